#include "TimecodeRecords.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>

namespace {

uint16_t Get16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }

} // namespace

uint32_t NextTimecode(uint32_t timecode, int rate, int dropFrame)
{
    uint32_t hh = (timecode >> 24) & 0x3F, mm = (timecode >> 16) & 0x3F, ss = (timecode >> 8) & 0x3F,
             ff = timecode & 0x3F;
    if (rate > 30) {
        if (!(timecode & 0x80))
            return hh << 24 | mm << 16 | ss << 8 | ff | 0x80;
        rate /= 2;
    }
    if (static_cast<int>(ff + 1) < rate) {
        ++ff;
    } else {
        ff = 0;
        if (++ss >= 60) {
            ss = 0;
            if (++mm >= 60) {
                mm = 0;
                if (++hh >= 24)
                    hh = 0;
            }
        }
    }
    if (dropFrame && ss == 0 && mm % 10 != 0 && ff < 2)
        ff = 2;
    return hh << 24 | mm << 16 | ss << 8 | ff;
}

uint32_t DecodeAtc(const uint8_t* w, int* flags, uint32_t* userBits, int family50)
{
    const uint32_t frames = ((w[2] >> 4) & 3) * 10 + (w[0] >> 4);
    const uint32_t seconds = ((w[6] >> 4) & 7) * 10 + (w[4] >> 4);
    const uint32_t minutes = ((w[10] >> 4) & 7) * 10 + (w[8] >> 4);
    const uint32_t hours = ((w[14] >> 4) & 3) * 10 + (w[12] >> 4);
    int f = (w[2] >> 6) & 1;
    if ((w[1] & 0xF) == 8)
        f |= 0x10;
    if (((family50 ? w[14] : w[6]) >> 7) & 1)
        f |= 0x20;
    if (flags)
        *flags = f;
    if (userBits) {
        auto pair = [&](int high, int low) { return uint32_t((w[high] & 0xF0) | (w[low] >> 4)); };
        *userBits = pair(3, 1) | pair(7, 5) << 8 | pair(11, 9) << 16 | pair(15, 13) << 24;
    }
    return hours << 24 | minutes << 16 | seconds << 8 | frames;
}

int ReadAtcPair(const uint8_t* area, int family50, int wantSecond, uint32_t* first, int* firstFlags,
                uint32_t* second, int* secondFlags)
{
    uint32_t mode;
    std::memcpy(&mode, area + 4, 4);
    if (mode != 2)
        return -1;
    const uint8_t* header0 = area + 16;
    if (header0[1] == 0x60 && header0[2] == 0x60 && first)
        *first = DecodeAtc(area + 256, firstFlags, nullptr, family50);
    const uint8_t* header12 = area + 16 + 12 * 8;
    if (wantSecond && header12[1] == 0x60 && header12[2] == 0x60 && second)
        *second = DecodeAtc(area + 3328, secondFlags, nullptr, family50);
    return 0;
}

uint32_t BuildAumRecord(uint8_t* destination, const uint8_t* ancillary, const uint8_t* audio, int print,
                        uint32_t audioAreaBytes)
{
    const uint32_t packets = ancillary[0], blocks = audio[0];
    uint32_t mode;
    std::memcpy(&mode, ancillary + 4, 4);
    // Ancillary part: headers (count rounded up to even), then payloads.
    const uint32_t packetHeaders = (packets + 1) & ~1u;
    uint32_t ancillaryBytes = 8 * std::min<uint32_t>(packetHeaders, 24);
    uint8_t* out = destination ? destination + kAumHeaderBytes : nullptr;
    if (out)
        std::memcpy(out, ancillary + 16, ancillaryBytes);
    uint32_t taken = 0, payloadSlot = 0;
    for (uint32_t slot = 0; slot < 24 && taken < packets; ++slot) {
        const uint32_t length = std::min<uint32_t>(Get16(ancillary + 16 + 8 * slot + 6), 256);
        const uint32_t padded = (length + 31) & ~31u;
        if (mode == 2 && padded == 0)
            continue;
        ++taken;
        if (payloadSlot < 24) {
            if (out)
                std::memcpy(out + ancillaryBytes, ancillary + 256 + 256 * payloadSlot, padded);
            ++payloadSlot;
        }
        ancillaryBytes += padded;
    }
    // Audio part: headers, then the blocks padded to 512 bytes.
    const uint32_t blockHeaders = (blocks + 1) & ~1u;
    const uint32_t stride = audio[16] == 0x11 ? 6144 : 32768;
    uint32_t audioBytes = 8 * std::min<uint32_t>(blockHeaders, 30);
    uint8_t* audioOut = out ? out + ancillaryBytes : nullptr;
    if (audioOut)
        std::memcpy(audioOut, audio + 16, audioBytes);
    for (uint32_t k = 0; k < blocks && 16 + 8 * k + 8 <= 256; ++k) {
        const uint32_t length = Get16(audio + 16 + 8 * k + 6);
        uint32_t padded = (length + 511) & ~511u;
        const uint64_t from = 256 + uint64_t(k) * stride;
        // Nothing is read past the area.
        if (from >= audioAreaBytes)
            padded = 0;
        else
            padded = static_cast<uint32_t>(std::min<uint64_t>(padded, audioAreaBytes - from));
        if (audioOut)
            std::memcpy(audioOut + audioBytes, audio + from, padded);
        audioBytes += padded;
    }
    const uint32_t total = kAumHeaderBytes + ancillaryBytes + audioBytes;
    if (destination) {
        destination[0] = static_cast<uint8_t>(packets);
        destination[1] = static_cast<uint8_t>(blocks);
        destination[2] = static_cast<uint8_t>(mode);
        destination[3] = static_cast<uint8_t>(mode >> 8);
        std::memcpy(destination + 4, &total, 4);
        std::memcpy(destination + 8, &ancillaryBytes, 4);
        std::memcpy(destination + 12, &audioBytes, 4);
    }
    if (print)
        std::printf("M%d(%04x) A%d(%04x) %04x\n", packets, ancillaryBytes, blocks, audioBytes, total);
    return packets == 0 && blocks == 0 ? 0 : total;
}

uint64_t CounterNow()
{
    return static_cast<uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count());
}

uint64_t CounterFrequency()
{
    using period = std::chrono::steady_clock::period;
    return static_cast<uint64_t>(period::den / period::num);
}

uint64_t ElapsedMicroseconds(uint64_t start, uint64_t end)
{
    return static_cast<uint64_t>(static_cast<unsigned __int128>(end - start) * 1000000u / CounterFrequency());
}
