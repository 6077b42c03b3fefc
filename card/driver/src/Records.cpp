// Record packing: each caller record occupies one stride on the card, the
// rest of the stride filled with a filler word. A block boundary may cut a
// stride; the carry says how much of it the next block still owes.
#include "Device.h"

#include <algorithm>
#include <cstring>

namespace {

constexpr uint32_t kFiller = 0x10801080;

void fill(uint8_t* destination, size_t bytes)
{
    for (size_t i = 0; i < bytes; ++i)
        destination[i] = static_cast<uint8_t>(kFiller >> (8 * (i & 3)));
}

// Copies up to n source bytes, never past the end of the source.
size_t copyRecord(uint8_t* destination, const uint8_t* source, size_t n, const uint8_t* sourceEnd)
{
    size_t have = source < sourceEnd ? static_cast<size_t>(sourceEnd - source) : 0;
    size_t count = std::min(n, have);
    std::memcpy(destination, source, count);
    fill(destination + count, n - count);
    return count;
}

} // namespace

uint8_t* PackRecords(uint8_t* destination, const uint8_t* source, uint32_t recordSize, uint32_t stride,
                     int32_t destinationBytes, int32_t* carry, const uint8_t* sourceEnd)
{
    int32_t d = destinationBytes;
    const uint8_t* src = source;
    int32_t c = *carry;
    if (c < 0 && d > 0) {
        int32_t owed = std::min(-c, d);
        int32_t rest = static_cast<int32_t>(recordSize) - (static_cast<int32_t>(stride) + c);
        if (rest > 0) {
            int32_t n = std::min(rest, owed);
            src += copyRecord(destination, src, static_cast<size_t>(n), sourceEnd);
            fill(destination + n, static_cast<size_t>(owed - n));
        } else {
            fill(destination, static_cast<size_t>(owed));
        }
        destination += owed;
        d -= owed;
        if (c + owed < 0) {
            // The block ended inside the stride it began with.
            *carry = c + owed;
            return const_cast<uint8_t*>(src);
        }
    }
    while (d >= static_cast<int32_t>(stride)) {
        src += copyRecord(destination, src, recordSize, sourceEnd);
        fill(destination + recordSize, stride - recordSize);
        destination += stride;
        d -= static_cast<int32_t>(stride);
    }
    if (d > 0) {
        int32_t n = std::min(d, static_cast<int32_t>(recordSize));
        src += copyRecord(destination, src, static_cast<size_t>(n), sourceEnd);
        fill(destination + n, static_cast<size_t>(d - n));
        *carry = d - static_cast<int32_t>(stride);
    } else {
        *carry = 0;
    }
    return const_cast<uint8_t*>(src);
}

uint8_t* UnpackRecords(uint8_t* destination, const uint8_t* source, uint32_t recordSize, uint32_t stride,
                       int32_t sourceBytes, int32_t* carry, const uint8_t* destinationEnd)
{
    int32_t d = sourceBytes;
    const uint8_t* src = source;
    auto put = [&](int32_t n) {
        size_t room = destination < destinationEnd ? static_cast<size_t>(destinationEnd - destination) : 0;
        size_t count = std::min(static_cast<size_t>(n), room);
        std::memcpy(destination, src, count);
        destination += count;
    };
    int32_t c = *carry;
    if (c < 0 && d > 0) {
        int32_t owed = std::min(-c, d);
        int32_t rest = static_cast<int32_t>(recordSize) - (static_cast<int32_t>(stride) + c);
        if (rest > 0)
            put(std::min(rest, owed));
        src += owed;
        d -= owed;
        if (c + owed < 0) {
            *carry = c + owed;
            return destination;
        }
    }
    while (d >= static_cast<int32_t>(stride)) {
        put(static_cast<int32_t>(recordSize));
        src += stride;
        d -= static_cast<int32_t>(stride);
    }
    if (d > 0) {
        put(std::min(d, static_cast<int32_t>(recordSize)));
        *carry = d - static_cast<int32_t>(stride);
    } else {
        *carry = 0;
    }
    return destination;
}
