#include "SimPushSeed.h"

#include <cstdio>

std::string SimSeedClipId(int n)
{
    // Clip numbers whose middle digit is 1 to 9 (the servers' own pattern),
    // from 111 up, then the low ones; 900 per letter.
    int seen = -1;
    int number = 0;
    const int want = n % 900;
    for (int k = 0; k < 1000 && seen < want; ++k) {
        number = (111 + k) % 1000;
        if ((number / 10) % 10 != 0)
            ++seen;
    }
    char id[8];
    std::snprintf(id, sizeof id, "%03d%c", number, char('A' + (n / 900) % 6));
    return id;
}

uint16_t SimSeedClipFileId(int n) { return uint16_t(1000 + n); }

std::vector<SimClip> SimSeedEntries(int clips, int recordTrains, uint32_t serial)
{
    std::vector<SimClip> out;
    out.reserve(std::size_t(clips > 0 ? clips : 0) + std::size_t(recordTrains > 0 ? recordTrains : 0));
    for (int t = 0; t < recordTrains && t < 999; ++t) {
        SimClip c;
        c.entryType = 0x80;
        c.fileId = uint16_t(t + 1);
        c.fileName = "RT" + std::to_string(t + 1);
        c.length = 9000;
        c.startTimecode = 0x09000000;  // 09:00:00:00
        c.recording = t == 0;
        c.identity.fill(uint8_t(0xA0 + t));
        c.materialId.fill(uint8_t(0xB0 + t));
        out.push_back(c);
    }
    for (int n = 0; n < clips && n < kSimSeedMaxClips; ++n) {
        SimClip c;
        c.entryType = 0x60;
        c.fileId = SimSeedClipFileId(n);
        c.clipId = SimSeedClipId(n);
        c.fileName = "C" + c.clipId;
        char name[40];
        std::snprintf(name, sizeof name, "Clip %d of %08x", n + 1, unsigned(serial));
        for (const char* p = name; *p; ++p)
            c.clipName.push_back(char16_t(*p));
        c.length = 300;
        c.startTimecode = 0x10000000;  // 10:00:00:00
        c.inOffset = 0;
        c.outOffset = c.length - 1;
        // A file of its own: identity bytes never all zero.
        c.identity.fill(uint8_t(n & 0xFF));
        c.identity[0] = uint8_t(0x80 | (n >> 8));
        c.materialId.fill(uint8_t(0x40 + (n & 0x3F)));
        out.push_back(c);
    }
    return out;
}
