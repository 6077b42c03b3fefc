#include "CAvcBitWriter.h"

#include <cstring>

namespace tvcore {

int UeLength(uint32_t value)
{
    const uint64_t v = uint64_t(value) + 1;
    int bits = 0;
    while ((v >> bits) > 1)
        ++bits;
    return 2 * bits + 1;
}

int SeLength(int32_t value)
{
    const uint32_t code = value > 0 ? 2u * uint32_t(value) - 1 : 2u * uint32_t(-int64_t(value));
    return UeLength(code);
}

uint32_t CMpxEpBitWriter::Attach(uint8_t* address, int32_t capacityBytes, int32_t startBitOffset_, uint32_t pending,
                                 uint8_t zeroRunState_)
{
    if (status & kStatusErrorState)
        return status;
    status &= ~kStatusBufferFull;
    buffer = address;
    capacity = capacityBytes;
    bitPosition = startBitOffset = startBitOffset_;
    pendingBits = pending;
    zeroRunState = zeroRunState_;
    examinedBytes = 0;
    emulationBytes = 0;
    storedAny_ = false;
    lastByte_ = 0;
    if (capacityBytes == 0)
        status |= kStatusBufferFull;
    const int a = int(reinterpret_cast<uintptr_t>(address) & 3);
    if (a == 0) {
        writeOffset = 0;
        return status;
    }
    // The first word is the aligned one holding the address: its leading
    // bytes belong to what the buffer already holds and go back unchanged.
    writeOffset = -a;
    if (!CountOnly()) {
        for (int i = 0; i < a; ++i)
            pendingBits = (pendingBits << 8) | address[i - a];
        examinedBytes = a;
    }
    bitPosition += 8 * a;
    if (-a > capacityBytes - 8)
        status |= kStatusBufferFull;
    return status;
}

int CMpxEpBitWriter::Protect(uint8_t* bytes, int count, int from)
{
    // Byte-by-byte clause 7.4.1: a 0x03 before any byte 0x00..0x03 that
    // follows two zero bytes; the output may grow by the inserted bytes.
    uint8_t out[16];
    int n = 0;
    for (int i = 0; i < from; ++i)
        out[n++] = bytes[i];
    for (int i = from; i < count; ++i) {
        const uint8_t x = bytes[i];
        if (zeroRunState == 2 && x <= 3) {
            out[n++] = 3;
            ++emulationBytes;
            zeroRunState = 0;
        }
        out[n++] = x;
        if (x == 0)
            zeroRunState = uint8_t(zeroRunState < 2 ? zeroRunState + 1 : 2);
        else
            zeroRunState = 0;
    }
    std::memcpy(bytes, out, size_t(n));
    return n;
}

void CMpxEpBitWriter::StoreBytes(int32_t offset, const uint8_t* bytes, int count)
{
    std::memcpy(buffer + offset, bytes, size_t(count));
    if (count > 0) {
        lastByte_ = bytes[count - 1];
        storedAny_ = true;
    }
}

void CMpxEpBitWriter::WriteBits(uint32_t value, int count)
{
    if (count <= 0)
        return;
    if (count < 32)
        value &= (1u << count) - 1;
    for (;;) {
        if (CountOnly()) {
            bitPosition += count;
            while (bitPosition >= 32) {
                writeOffset += 4;
                bitPosition -= 32;
            }
            return;
        }
        if (writeOffset > capacity - 8) {
            // The bits of this call are dropped; counting goes on from here.
            status |= kStatusBufferFull;
            return;
        }
        const int p = bitPosition + count;
        if (p < 32) {
            pendingBits = (count == 32 ? 0 : pendingBits << count) | value;
            bitPosition = p;
            return;
        }
        const int r = p - 32;
        const int take = 32 - bitPosition; // bits of value that complete the word
        uint32_t word = bitPosition == 0 ? 0 : pendingBits << (32 - bitPosition);
        word |= take == 0 ? 0 : uint32_t(uint64_t(value) >> r);
        const uint32_t rest = r == 0 ? 0 : value & ((1u << r) - 1);
        uint8_t bytes[16] = {uint8_t(word >> 24), uint8_t(word >> 16), uint8_t(word >> 8), uint8_t(word)};
        int n = 4;
        if (zeroRunState != kNoEmulationPrevention)
            n = Protect(bytes, 4, examinedBytes);
        StoreBytes(writeOffset, bytes, 4);
        writeOffset += 4;
        const int fell = n - 4;
        if (fell == 0) {
            examinedBytes = 0;
            pendingBits = rest;
            bitPosition = r;
            return;
        }
        // Bytes pushed out by insertions open the next word; they have
        // been examined already.
        pendingBits = 0;
        for (int i = 4; i < n; ++i)
            pendingBits = (pendingBits << 8) | bytes[i];
        bitPosition = 8 * fell;
        examinedBytes = fell;
        if (r == 0)
            return;
        value = rest;
        count = r;
    }
}

void CMpxEpBitWriter::Flush()
{
    if (CountOnly())
        return;
    const int pendingCount = bitPosition / 8;
    uint8_t bytes[16];
    for (int i = 0; i < pendingCount; ++i)
        bytes[i] = uint8_t(pendingBits >> (8 * (pendingCount - 1 - i)));
    int n = pendingCount;
    if (zeroRunState != kNoEmulationPrevention) {
        n = Protect(bytes, pendingCount, examinedBytes < pendingCount ? examinedBytes : pendingCount);
        // A unit may not end in a zero byte (cabac_zero_words).
        const bool endsInZero = n > 0 ? bytes[n - 1] == 0 : (storedAny_ && lastByte_ == 0);
        if (endsInZero) {
            bytes[n++] = 3;
            ++emulationBytes;
        }
    }
    if (writeOffset + n > capacity) {
        status |= kStatusBufferFull;
        return;
    }
    StoreBytes(writeOffset, bytes, n);
    bitPosition = 8 * n;
    examinedBytes = 0;
}

void CMpxEpBitWriter::GetPosition(uint8_t** nextByte, int32_t* bitOffset, uint8_t* zeroRunState_) const
{
    if (nextByte)
        *nextByte = buffer ? buffer + writeOffset + bitPosition / 8 : nullptr;
    if (bitOffset)
        *bitOffset = bitPosition % 8;
    if (zeroRunState_)
        *zeroRunState_ = zeroRunState;
}

void CMpxEpBitWriter::AdvanceUnstored(int32_t bits)
{
    const int32_t total = bits + bitPosition;
    writeOffset += total / 8;
    bitPosition = total % 8;
}

int CAvcBitWriter::WriteUe(uint32_t value, const char*)
{
    const int length = UeLength(value);
    const uint64_t code = uint64_t(value) + 1;
    if (length > 32) {
        WriteBits(0, length - 32);
        WriteBits(uint32_t(code), 32);
    } else {
        WriteBits(uint32_t(code), length);
    }
    return length;
}

int CAvcBitWriter::WriteSe(int32_t value, const char* label)
{
    const uint32_t code = value > 0 ? 2u * uint32_t(value) - 1 : 2u * uint32_t(-int64_t(value));
    return WriteUe(code, label);
}

void CAvcBitWriter::AlignWithZeros()
{
    const int r = bitPosition % 8;
    if (r)
        WriteBits(0, 8 - r);
}

void CAvcBitWriter::WriteZeroWords(int count)
{
    for (int i = 0; i < count; ++i)
        WriteBits(0, 16);
}

void CAvcBitWriter::WriteNalHeader(const NalHeaderInfo& info)
{
    WriteBits(0, 1);
    WriteBits(info.nalRefIdc, 2);
    WriteBits(info.nalUnitType & 0x1F, 5);
}

void CAvcBitWriter::WriteTrailingBits()
{
    const int k = 7 - bitPosition % 8;
    WriteBits(1u << k, k + 1);
}

} // namespace tvcore
