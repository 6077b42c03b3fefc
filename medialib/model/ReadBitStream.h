// Bit readers over byte buffers: bits most significant first, bytes,
// big-endian integers, MPEG PES time stamps and start codes. A derived
// reader refills the buffer; the memory reader has nothing to refill.
// Results: 0 success, 1 the refill had no more data, negative failure.
#pragma once

#include <cstdint>

#include "params/ParamTypes.h"

constexpr HRESULT kBitsUnexpectedByte = static_cast<HRESULT>(0x8004E1D5);
constexpr HRESULT kBitsNoData = static_cast<HRESULT>(0x8004E007);

class ReadBitStream
{
public:
    virtual ~ReadBitStream() = default;
    // Fills buffer (capacity bytes) from the source and sets limit.
    virtual HRESULT Refill(uint8_t* buffer, uint32_t capacity, uint32_t* limit) = 0;

    HRESULT ReadBit(uint8_t* bit);
    HRESULT ReadBits(uint32_t* value, uint32_t count);
    HRESULT SkipBits(uint32_t count);
    HRESULT ReadByte(uint8_t* byte);
    HRESULT ReadBytes(uint8_t* destination, uint32_t destinationSize, uint32_t count, uint32_t* read);
    HRESULT SkipBytes(uint32_t count);
    HRESULT ByteAlign();
    HRESULT ReadExpGolomb(uint32_t* value);
    HRESULT ReadUInt16BE(uint16_t* value);
    HRESULT ReadUInt32BE(uint32_t* value);
    // The 33-bit time stamp of five bytes, times 100.
    HRESULT ReadPesTimestamp(uint64_t* value);
    HRESULT ExpectByte(uint32_t value);
    HRESULT ExpectSyncByte();
    HRESULT ExpectBytes(const uint8_t* expected, uint32_t length);
    HRESULT GetRemainingBytes(uint32_t* count) const;
    HRESULT GetRemainingBuffer(const uint8_t** data, uint32_t* length) const;
    HRESULT FindStartCode(uint32_t* skipped);
    HRESULT SkipStartCode(uint32_t* skipped);
    HRESULT PeekBuffer(const uint8_t** data, uint32_t* count);
    HRESULT Compact();

    uint64_t GetBitCounter() const { return m_bitCounter; }
    bool IsAligned() const { return m_bitMask == 0; }

protected:
    // Sets the buffer without refilling.
    void SetBuffer(const uint8_t* buffer, uint32_t capacity, uint32_t limit)
    {
        m_buffer = const_cast<uint8_t*>(buffer);
        m_capacity = capacity;
        m_limit = limit;
    }

private:
    HRESULT FetchByte(uint8_t* byte);

    uint64_t m_bitCounter = 0;
    uint8_t* m_buffer = nullptr;
    uint32_t m_capacity = 0;
    uint32_t m_position = 0;
    uint32_t m_limit = 0;
    uint8_t m_current = 0;
    uint8_t m_bitMask = 0;

    friend HRESULT AttachSubStream(class MemoryReadBitStream& target, ReadBitStream& source, uint32_t offset,
                                   uint32_t length);
};

class MemoryReadBitStream : public ReadBitStream
{
public:
    HRESULT Refill(uint8_t*, uint32_t, uint32_t*) override { return 1; }
    // E_INVALIDARG for null data or size 0.
    HRESULT Attach(const uint8_t* data, uint32_t size);
};

// Attaches target to length bytes of source's unread data, offset bytes on.
HRESULT AttachSubStream(MemoryReadBitStream& target, ReadBitStream& source, uint32_t offset, uint32_t length);
// The offset of the first 00 00 01: 0 found, 1 not found.
HRESULT FindStartCodeOffset(const uint8_t* data, uint32_t length, uint32_t* offset);
// The next 00 00 01 xx in [begin, end), continuing state; the pointer after
// xx, or end.
const uint8_t* ScanStartCode(const uint8_t* begin, const uint8_t* end, uint32_t& state);
// Replaces the array by a new one of newSize holding the used bytes.
HRESULT GrowByteArray(uint8_t*& array, uint32_t used, uint32_t newSize);
