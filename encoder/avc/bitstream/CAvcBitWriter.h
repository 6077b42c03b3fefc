// The bit writer every byte of the output passes through: bit fields are
// gathered into 32-bit words, emulation prevention runs on each completed
// word, and when the buffer runs out the writer turns into a bit counter.
// Each NAL unit is one Attach - write - Flush cycle.
#pragma once

#include <cstdint>

#include "CVBNObject.h"

namespace tvcore {

// The caller's description of a NAL unit: byte 0 unused, nal_ref_idc, and
// nal_unit_type whose upper three bits the pipeline may use as marks.
struct NalHeaderInfo {
    uint8_t reserved = 0;
    uint8_t nalRefIdc = 0;
    uint8_t nalUnitType = 0;
};

class CMpxBitPointer : public CVBNObject {};

class CMpxEpBitWriter : public CMpxBitPointer {
public:
    // Zero-run state that switches emulation prevention off.
    static constexpr uint8_t kNoEmulationPrevention = 4;

    // Starts a cycle at any byte address; capacity 0 makes the cycle count only.
    uint32_t Attach(uint8_t* address, int32_t capacityBytes, int32_t startBitOffset, uint32_t pending,
                    uint8_t zeroRunState);
    // Appends the low count (0..32) bits of value, most significant first.
    void WriteBits(uint32_t value, int count);
    // Ends the cycle: stores the pending bytes with emulation prevention.
    void Flush();
    void GetPosition(uint8_t** nextByte, int32_t* bitOffset, uint8_t* zeroRunState) const;

    // Size of what the cycle wrote, emulation-prevention bytes included.
    int32_t SizeInBits() const { return writeOffset * 8 + bitPosition - startBitOffset; }
    bool CountOnly() const { return (status & kStatusBufferFull) != 0; }
    // Moves the position on by bits without storing anything (the counting
    // coders fold their counts in so).
    void AdvanceUnstored(int32_t bits);

    uint8_t* buffer = nullptr;
    int32_t capacity = 0;
    int32_t bitPosition = 0;
    int32_t writeOffset = 0;
    int32_t startBitOffset = 0;
    uint32_t pendingBits = 0;
    uint8_t zeroRunState = 0;
    int32_t examinedBytes = 0;
    int32_t emulationBytes = 0;

private:
    // Emulation prevention over bytes[from..count): returns the new count.
    int Protect(uint8_t* bytes, int count, int from);
    void StoreBytes(int32_t offset, const uint8_t* bytes, int count);

    uint8_t lastByte_ = 0;
    bool storedAny_ = false;
};

class CAvcBitWriter : public CMpxEpBitWriter {
public:
    uint32_t Initialize() { return status; }
    void Finish() {}

    // ue(v) and se(v); the label names the syntax element and reaches nothing.
    int WriteUe(uint32_t value, const char* label);
    int WriteSe(int32_t value, const char* label);
    void AlignWithZeros();
    void WriteZeroWords(int count);
    void WriteNalHeader(const NalHeaderInfo& info);
    // rbsp_trailing_bits: a 1 and zeros up to the byte boundary, one field.
    void WriteTrailingBits();
    // scaling_list(): the default-list shortcut and the cut trailing run.
    void WriteScalingList(const uint8_t* rasterList, int listIndex, int trailingRun);
};

// Code lengths of ue(v) and se(v), for sizes computed ahead and for counting.
int UeLength(uint32_t value);
int SeLength(int32_t value);

} // namespace tvcore
