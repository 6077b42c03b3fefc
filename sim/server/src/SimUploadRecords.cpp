#include "SimUploadRecords.h"

#include <cstring>

namespace {

constexpr std::size_t kHeader = 264;
constexpr std::size_t kItem = 100;
constexpr std::size_t kTracks = 9;
constexpr std::size_t kFixedSlots = 100;
constexpr std::size_t kMaxItems = 300;
constexpr std::size_t kFixedTrack = 4 + kFixedSlots * kItem;
constexpr std::size_t kFixedSize = kHeader + kTracks * kFixedTrack;
constexpr std::size_t kMaxServers = 32;
constexpr std::size_t kCharSuperSize = 308;
constexpr uint8_t kEmptyCell = 0x80;

uint32_t Be32(const uint8_t* p) { return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3]; }
uint16_t Be16(const uint8_t* p) { return uint16_t(p[0] << 8 | p[1]); }
uint16_t Le16(const uint8_t* p) { return uint16_t(p[0] | p[1] << 8); }
uint32_t Le32(const uint8_t* p) { return uint32_t(Le16(p)) | uint32_t(Le16(p + 2)) << 16; }

SimEditItem DecodeItem(const uint8_t* p)
{
    SimEditItem item;
    item.kind = p[0];
    item.serial = Be32(p + 4);
    item.fileId = Be16(p + 10);
    item.channel = p[68];
    item.entryNumber = Le16(p + 69);
    item.in = int32_t(Be32(p + 72));
    item.out = int32_t(Be32(p + 76));
    item.flags = p[80];
    item.playDurationBcd = Le32(p + 84);
    item.audioCode = p[88];
    item.audioDurationBcd = Le16(p + 90);
    item.videoCode = p[92];
    item.videoDurationBcd = Le16(p + 94);
    return item;
}

bool FixedCountsFit(const std::vector<uint8_t>& data)
{
    for (std::size_t t = 0; t < kTracks; ++t)
        if (Be16(data.data() + kHeader + t * kFixedTrack) > kFixedSlots)
            return false;
    return true;
}

std::string Cells(const uint8_t* p, std::size_t n, bool stopAtEmpty)
{
    std::string text;
    for (std::size_t i = 0; i < n; ++i) {
        if (p[i] == kEmptyCell || p[i] == 0) {
            if (stopAtEmpty)
                break;
            text += ' ';
        } else {
            text += char(p[i]);
        }
    }
    return text;
}

} // namespace

bool DecodeEditList(const std::vector<uint8_t>& data, SimEditList& out, std::string& error)
{
    out = SimEditList();
    if (data.size() < kHeader + kTracks * 4) {
        error = "edit list shorter than its header";
        return false;
    }
    const uint8_t* h = data.data();
    if (h[4] > kMaxServers) {
        error = "edit list names more than 32 remote servers";
        return false;
    }
    out.receiveNeed = h[1];
    for (std::size_t i = 0; i < h[4]; ++i)
        out.remoteServers.emplace_back(Be32(h + 8 + i * 8), h[8 + i * 8 + 4]);

    // Every track full to 100 items reads the same in both layouts.
    out.fixedLayout = data.size() == kFixedSize && FixedCountsFit(data);
    std::size_t at = kHeader;
    for (std::size_t t = 0; t < kTracks; ++t) {
        if (data.size() - at < 4) {
            error = "edit list ends inside a track count";
            return false;
        }
        const std::size_t count = Be16(data.data() + at);
        const std::size_t slots = out.fixedLayout ? kFixedSlots : count;
        if (count > (out.fixedLayout ? kFixedSlots : kMaxItems) || (data.size() - at - 4) / kItem < slots) {
            error = "edit list track " + std::to_string(t) + " claims " + std::to_string(count) + " items";
            return false;
        }
        for (std::size_t i = 0; i < count; ++i)
            out.tracks[t].push_back(DecodeItem(data.data() + at + 4 + i * kItem));
        at += 4 + slots * kItem;
    }
    if (at != data.size()) {
        error = "edit list has " + std::to_string(data.size() - at) + " bytes after its tracks";
        return false;
    }
    return true;
}

bool DecodeCutOutRecords(const std::vector<uint8_t>& data, std::vector<SimCutOutRecord>& out, std::string& error)
{
    out.clear();
    if (data.size() % 12 != 0) {
        error = "cut-out data is not a whole number of 12-byte records";
        return false;
    }
    for (std::size_t at = 0; at < data.size(); at += 12) {
        float v[3];
        for (int k = 0; k < 3; ++k) {
            const uint32_t bits = Be32(data.data() + at + 4 * k);
            std::memcpy(&v[k], &bits, sizeof bits);
        }
        out.push_back({v[0], v[1], v[2]});
    }
    return true;
}

bool DecodeStillPoints(const std::vector<uint8_t>& data, std::vector<SimStillPoint>& out, std::string& error)
{
    out.clear();
    if (data.size() % 4 != 0) {
        error = "still points are not a whole number of words";
        return false;
    }
    for (std::size_t at = 0; at < data.size(); at += 4) {
        const uint32_t word = Be32(data.data() + at);
        if ((word & 0xC0000000u) == 0xC0000000u) {
            error = "still point stops in neither direction";
            return false;
        }
        SimStillPoint p;
        p.frame = int32_t(word & 0x0FFFFFFFu);
        p.stopForward = !(word & 0x80000000u);
        p.stopReverse = !(word & 0x40000000u);
        out.push_back(p);
    }
    return true;
}

bool DecodeCharSuperRecords(const std::vector<uint8_t>& data, std::vector<SimCharSuper>& out, std::string& error)
{
    out.clear();
    if (data.empty() || data.size() % kCharSuperSize != 0) {
        error = "character data is not a whole number of 308-byte records";
        return false;
    }
    for (std::size_t at = 0; at < data.size(); at += kCharSuperSize) {
        const uint8_t* r = data.data() + at;
        SimCharSuper c;
        c.displayOn = r[0] != 0;
        c.prerollSeconds = r[2];
        c.postrollSeconds = r[3];
        c.in = int32_t(Be32(r + 4));
        c.out = int32_t(Be32(r + 8));
        c.title = Cells(r + 24, 20, true);
        for (std::size_t n = 0; n < c.lines.size(); ++n)
            c.lines[n] = Cells(r + 48 + 44 * n, 40, false);
        out.push_back(c);
    }
    return true;
}
