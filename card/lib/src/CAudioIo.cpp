// Audio in and out of the board: parsing captured audio blocks into the
// caller's PCM and ancillary buffers (with silence when the block is missing
// or wrong), packing the caller's buffers into output blocks, and the input,
// output and channel configuration commands.
#include "CAudioMng.h"
#include "ManagerWaits.h"
#include "VideoFormats.h"

#include <algorithm>
#include <chrono>
#include <cstring>

namespace qtx60 {

namespace {

constexpr uint32_t kNoPort = 0x83000005;
constexpr uint32_t kNoBlock = 0x83000007;
constexpr uint32_t kNotConfirmed = 0x8800000D;
constexpr uint32_t kSubstituted = 0x08000003;
constexpr uint32_t kQuadLayout = 0x42000004;
constexpr uint32_t kCaptureHalf = 0x20000;
constexpr uint32_t kGroupArea17 = 6144;
constexpr uint32_t kGroupArea18 = 0x8000;
constexpr uint32_t kAncEntry = 320;

const uint32_t kSequences[8][5] = {
    {800, 800, 800, 800, 800},     {960, 960, 960, 960, 960},     {1600, 1600, 1600, 1600, 1600},
    {1920, 1920, 1920, 1920, 1920}, {2000, 2000, 2000, 2000, 2000}, {2002, 2002, 2002, 2002, 2002},
    {801, 801, 800, 801, 801},     {1602, 1601, 1602, 1601, 1602},
};

uint32_t get32(const uint8_t* p, uint32_t offset)
{
    uint32_t v;
    std::memcpy(&v, p + offset, 4);
    return v;
}
void put32(uint8_t* p, uint32_t offset, uint32_t v) { std::memcpy(p + offset, &v, 4); }
uint16_t get16(const uint8_t* p, uint32_t offset)
{
    uint16_t v;
    std::memcpy(&v, p + offset, 2);
    return v;
}
void put16(uint8_t* p, uint32_t offset, uint16_t v) { std::memcpy(p + offset, &v, 2); }
uint16_t getBig16(const uint8_t* p, uint32_t offset) { return static_cast<uint16_t>(p[offset] << 8 | p[offset + 1]); }
void putBig16(uint8_t* p, uint32_t offset, uint16_t v)
{
    p[offset] = static_cast<uint8_t>(v >> 8);
    p[offset + 1] = static_cast<uint8_t>(v);
}
uint32_t roundUp(uint32_t n, uint32_t unit) { return (n + unit - 1) / unit * unit; }

int firstBit(uint32_t bits)
{
    for (int i = 0; i < 32; ++i)
        if (bits & (1u << i))
            return i;
    return -1;
}

} // namespace

uint32_t CAudioMng::SequenceValue(int32_t mode, int index)
{
    return kSequences[mode & 7][((index % 5) + 5) % 5];
}

uint32_t CAudioMng::SplitLine(int row) const
{
    const VideoFormatRow& r = FormatRow(row);
    if (r.width > 720 && r.width <= 2048)
        return 562;
    if (r.code == 0 || r.code == 16)
        return 262;
    if (r.code == 1 || r.code == 17)
        return 312;
    return 1125;
}

uint32_t CAudioMng::ConfigInput(uint32_t mode, uint32_t group)
{
    m_inputConfig = static_cast<int32_t>(((group << 8) & 0x1FF) + (mode & 0xF));
    m_dummyCount = 0;
    m_seqIndex = 0;
    return m_packets->AumIn(group, mode, (mode >> 16) & 3);
}

uint32_t CAudioMng::WaitOutputDone(uint32_t ports)
{
    std::unique_lock<std::mutex> lock(m_audioLock);
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(Waits().outputMs);
    for (int p = 0; p < 4; ++p)
        if ((ports & (1u << p)) && !m_outputCondition[p].wait_until(lock, deadline, [&] { return m_outputDone[p] != 0; }))
            return kNotConfirmed;
    return 0;
}

uint32_t CAudioMng::ConfigOutput(uint32_t mode, uint32_t flags)
{
    if ((flags & 0xFFFF00) == 0)
        return kNoPort;
    int port;
    uint32_t portByte;
    bool direct = (flags >> 16) & 0xF;
    if (direct) {
        port = firstBit((flags >> 16) & 0xF);
        portByte = static_cast<uint32_t>(port);
    } else {
        port = firstBit((flags >> 8) & 0xF);
        if (port < 0)
            return kNoPort;
        portByte = static_cast<uint32_t>(port) | 0x10;
    }
    uint8_t packet[192] = {};
    uint8_t* payload = packet + 16;
    uint32_t kind = (mode & 3) == 1 ? 4 : (mode & 3) == 0 ? 8 : 0;
    payload[0] = static_cast<uint8_t>(kind | ((mode >> 3) & 1) << 4 | (flags & 3));
    put32(payload, 44, (mode >> 8) & 0xFF);
    if (!direct)
        put32(payload, 48, static_cast<uint32_t>(m_seqMode[port]));
    put32(payload, 60, ((mode >> 4) & 1) << 16 | mode >> 16);
    put32(payload, 68, portByte);
    if (payload[0] == 0 || !direct || !(flags & 1))
        return m_packets->AumOut(packet, 0xFFFFFFFF, 0xFFFFFFFF);
    {
        std::lock_guard<std::mutex> lock(m_audioLock);
        m_outputDone[port] = 0;
        uint32_t sent = m_packets->AumOut(packet, 0xFFFFFFFF, 0xFFFFFFFF);
        if (sent != 0)
            return sent;
    }
    uint32_t waited = WaitOutputDone(1u << port);
    if (waited != 0)
        return waited;
    return m_board->WriteChannelReg(1, 4 + static_cast<uint32_t>(port));
}

void CAudioMng::MakeDummyAudio(void* ancillary, void* pcm)
{
    auto* anc = static_cast<uint8_t*>(ancillary);
    auto* out = static_cast<uint8_t*>(pcm);
    if (m_lastAncBytes > 0)
        std::memcpy(anc, m_lastAnc, static_cast<size_t>(m_lastAncBytes));
    else
        std::memset(anc, 0, 256);
    std::memset(out, 0, 256);
    uint32_t mode = static_cast<uint32_t>(m_inputConfig) & 0xF;
    bool wide = (m_inputConfig & 0x100) != 0;   // 16-byte samples
    uint32_t groups = mode == 15 ? (wide ? 4 : 16) : mode == 3 ? (wide ? 2 : 8) : (wide ? 1 : 4);
    uint32_t first = mode == 2 ? (wide ? 1 : 4) : 0;
    uint32_t area = wide ? kGroupArea18 : kGroupArea17;
    uint32_t samples = SequenceValue(m_seqMode[0], m_seqIndex);
    uint32_t bytes = wide ? std::min<uint32_t>(samples * 16, 0x8000) : std::min<uint32_t>(samples * 3, 6144);
    for (uint32_t g = first; g < first + groups && g < 16; ++g) {
        out[16 + 8 * g] = wide ? 18 : 17;
        put16(out, 22 + 8 * g, static_cast<uint16_t>(bytes));
        std::memset(out + 256 + area * g, 0, bytes);
    }
    out[0] = static_cast<uint8_t>(std::min<uint32_t>(first + groups, 16));
}

uint32_t CAudioMng::ParsePackets(uint32_t size, uint32_t, uint8_t* anc, uint8_t* pcm, uint32_t& samples0,
                                 uint32_t& samples4)
{
    std::memset(pcm, 0, 256);
    std::memset(anc, 0, 256);
    uint32_t errors = 0, groupsSeen = 0, kept = 0;
    bool anyGroup = false;
    uint32_t samples[8] = {}, filled[8] = {};
    uint8_t types[8] = {};
    for (uint32_t at = 0; at + 128 <= size && at + 128 <= kCaptureHalf; at += 128) {
        const uint8_t* unit = m_capture + at;
        uint8_t type = unit[0];
        uint16_t count = get16(unit, 6);
        if (type == 17 || type == 18) {
            uint32_t g = type == 17 ? unit[2] : (unit[2] >> 2) & 1;
            uint32_t limit = type == 17 ? 120 : 112;
            uint32_t area = type == 17 ? kGroupArea17 - 1 : kGroupArea18 - 1;
            if (g >= 8 || count < 1 || count > limit || filled[g] + count > area)
                continue;
            std::memcpy(pcm + 256 + (type == 17 ? kGroupArea17 : kGroupArea18) * g + filled[g], unit + 8, count);
            filled[g] += count;
            samples[g] += type == 17 ? count / 3u : count >> 4;
            types[g] = type;
            groupsSeen |= g;
            anyGroup = true;
        } else if (type == 64 || type == 65) {
            if (kept >= 12)
                continue;
            uint32_t i = kept++;
            anc[16 + 8 * i] = type;
            put16(anc, 20 + 8 * i, get16(unit, 4));
            if (count >= 1 && count <= 319 && at + 8 + count <= kCaptureHalf) {
                put16(anc, 22 + 8 * i, count);
                std::memcpy(anc + 256 + kAncEntry * i, unit + 8, count);
            }
        } else {
            ++errors;
        }
    }
    uint32_t groups = anyGroup ? groupsSeen + 1 : 0;
    pcm[0] = static_cast<uint8_t>(groups);
    for (uint32_t g = 0; g < groups && g < 8; ++g) {
        pcm[16 + 8 * g] = types[g];
        put16(pcm, 22 + 8 * g, static_cast<uint16_t>(filled[g]));
    }
    anc[0] = static_cast<uint8_t>(kept);
    samples0 = samples[0];
    samples4 = samples[4];
    return errors;
}

bool CAudioMng::GoodRead(uint32_t samples0, uint32_t samples4, uint32_t, const uint8_t*) const
{
    uint32_t samples = samples0 ? samples0 : samples4;
    int64_t expected = SequenceValue(m_seqMode[0], 0);
    int64_t diff = int64_t(samples) - expected;
    return diff > -20 && diff < 20;
}

bool CAudioMngQtx60::GoodRead(uint32_t samples0, uint32_t, uint32_t port, const uint8_t* info) const
{
    if (get32(info, 248) == 1)
        return true;
    int64_t diff = int64_t(samples0) - SequenceValue(m_seqMode[port], 0);
    return diff > -20 && diff < 20;
}

uint32_t CAudioMng::ReadAudio(const void* infoRecord, void* ancillary, void* pcm)
{
    if (!ancillary || !pcm || !infoRecord)
        return kMngInvalidParameter;
    std::lock_guard<std::mutex> lock(m_readLock);
    const auto* info = static_cast<const uint8_t*>(infoRecord);
    uint32_t address = get32(info, 240), size = get32(info, 244);
    bool qtx = dynamic_cast<CAudioMngQtx60*>(this) != nullptr;
    uint32_t port = qtx ? get32(info, 252) : 0;
    if (port > 3)
        port = 0;
    uint32_t errors = 0, samples0 = 0, samples4 = 0;
    bool read = address != 0 && size >= 1 && size <= kCaptureHalf;
    if (read) {
        uint32_t bytes = qtx ? kCaptureHalf : roundUp(size, 1024);
        uint32_t r = m_board->DmaRead(m_capture, static_cast<int32_t>(address), static_cast<int32_t>(bytes), 0);
        if (r != 0)
            return r;
        errors = ParsePackets(qtx ? kCaptureHalf : size, port, static_cast<uint8_t*>(ancillary),
                              static_cast<uint8_t*>(pcm), samples0, samples4);
    }
    if (read && errors == 0 && GoodRead(samples0, samples4, port, info)) {
        auto* anc = static_cast<uint8_t*>(ancillary);
        if (qtx) {
            m_board->Log(3, 0x800, "InAum[%d] %x/%x (%d,%d) Err=%d", port, address, size, samples0, samples4, 0);
        } else if (anc[0] > 0) {
            uint32_t n = anc[0];
            m_lastAncBytes = static_cast<int32_t>(n > 50 ? 0x4000 : 256 + kAncEntry * n);
            std::memcpy(m_lastAnc, anc, static_cast<size_t>(m_lastAncBytes));
        }
        return 0;
    }
    if (qtx)
        m_board->Log(2, 0x800, "DummyAudio[%d] %x/%x (%d,%d) Err=%d", port, address, size, samples0, samples4, errors);
    else
        m_board->Log(2, 0x800, "DummyAudio %x/%x (%d,%d) Err=%d", address, size, samples0, samples4, errors);
    ++m_dummyCount;
    MakeDummyAudio(ancillary, pcm);
    m_seqIndex = (m_seqIndex + 1) % 5;
    return kSubstituted;
}

uint32_t CAudioMngQtx60::ParsePackets(uint32_t, uint32_t port, uint8_t* anc, uint8_t* pcm, uint32_t& samples0,
                                      uint32_t& samples4)
{
    const uint8_t* block = m_capture;
    int row = static_cast<int>(m_portFormatIndex[port]);
    uint8_t requested = anc[4];
    std::memset(anc, 0, 256);
    uint32_t layout = requested == 2 ? 2 : 1;
    anc[4] = static_cast<uint8_t>(layout);
    if (layout == 2) {
        for (int k = 0; k < 12; ++k) {
            const ChannelState& e = m_channelState[port][k];
            if (!e.a)
                continue;
            anc[16 + 8 * k] = static_cast<uint8_t>(64 + e.enabled);
            anc[17 + 8 * k] = e.a;
            anc[18 + 8 * k] = e.b;
            put16(anc, 20 + 8 * k, e.c);
            if (e.d) {
                anc[16 + 8 * (k + 12)] = static_cast<uint8_t>(64 + e.enabled);
                anc[17 + 8 * (k + 12)] = e.a;
                anc[18 + 8 * (k + 12)] = e.b;
                put16(anc, 20 + 8 * (k + 12), e.d);
            }
        }
    }
    uint32_t mask = getBig16(block, 4) | uint32_t(getBig16(block, 6)) << 12;
    uint32_t entry = 0, packets = 0;
    for (uint32_t slot = 0; slot < 24; ++slot) {
        if (!(mask & (1u << slot)))
            continue;
        uint32_t i = layout == 2 ? slot : entry++;
        const uint8_t* d = block + 8 + 8 * slot;
        anc[16 + 8 * i] = static_cast<uint8_t>(0x40 | (d[3] & 1));
        anc[17 + 8 * i] = d[0];
        anc[18 + 8 * i] = d[1];
        uint16_t line = getBig16(d, 4);
        if (FormatRow(row).scan == 4 && i < 2 && line > 562)
            line = static_cast<uint16_t>(line - 562);
        put16(anc, 20 + 8 * i, line);
        put16(anc, 22 + 8 * i, d[2]);
        std::memcpy(anc + 256 + 256 * i, block + 256 + 256 * slot, d[2]);
        ++packets;
    }
    anc[0] = static_cast<uint8_t>(packets);
    std::memset(pcm, 0, 256);
    uint32_t errors = 0, highest = 0;
    uint16_t groups = getBig16(block, 16388);
    samples0 = samples4 = 0;
    for (uint32_t g = 0; g < 16; ++g) {
        if (!(groups & (1u << g)))
            continue;
        uint16_t count = getBig16(block, 16392 + 4 * g + 2);
        pcm[16 + 8 * g] = block[16384];
        if (count <= kGroupArea17) {
            put16(pcm, 22 + 8 * g, count);
            std::memcpy(pcm + 256 + kGroupArea17 * g, block + 16640 + kGroupArea17 * g, count);
        } else {
            put16(pcm, 22 + 8 * g, static_cast<uint16_t>(kGroupArea17));
            ++errors;
        }
        uint32_t samples = std::min<uint32_t>(count, kGroupArea17) / 3;
        if (g == 0)
            samples0 = samples;
        if (g == 4)
            samples4 = samples;
        highest = g + 1;
    }
    pcm[0] = static_cast<uint8_t>(highest);
    return errors;
}

void CAudioMng::PackPackets(const uint8_t* anc, const uint8_t* pcm, uint8_t* block, uint32_t, uint8_t& counter,
                            Packed& out)
{
    uint32_t at = 0;
    int row = static_cast<int>(m_sysFormat & 0xFF);
    const VideoFormatRow& r = FormatRow(row);
    bool onePass = r.scan == 1 || r.scan == 3;
    uint32_t split = SplitLine(row);
    if (anc) {
        uint32_t n = anc[0];
        if (n > 12) {
            ++out.errors;
            n = 12;
        }
        for (int pass = 0; pass < (onePass ? 1 : 2); ++pass) {
            uint32_t start = at;
            for (uint32_t i = 0; i < n; ++i) {
                uint16_t line = get16(anc, 20 + 8 * i), count = get16(anc, 22 + 8 * i);
                if (!onePass && (pass == 0) != (line < split))
                    continue;
                if (count < 1 || count > kAncEntry) {
                    if (pass == 0 || onePass)
                        ++out.errors;
                    continue;
                }
                uint32_t bytes = roundUp(8 + count, 128);
                std::memset(block + at, 0, bytes);
                block[at] = anc[16 + 8 * i];
                block[at + 1] = counter++;
                put16(block, at + 4, line);
                put16(block, at + 6, count);
                std::memcpy(block + at + 8, anc + 256 + kAncEntry * i, count);
                at += bytes;
            }
            uint32_t padded = start + roundUp(at - start, 256);
            std::memset(block + at, 0, padded - at);
            at = padded;
            (pass == 0 ? out.pass1 : out.pass2) = at - start;
        }
    }
    uint32_t pcmStart = at;
    if (pcm) {
        uint32_t groups = pcm[0];
        if (groups > 8) {
            ++out.errors;
            groups = 8;
        }
        struct Group
        {
            uint32_t g, type, count, done;
        };
        std::vector<Group> list;
        for (uint32_t g = 0; g < groups; ++g) {
            uint32_t type = pcm[16 + 8 * g], count = get16(pcm, 22 + 8 * g);
            if (count == 0)
                continue;
            bool ok = (type == 17 && count <= 6143) || (type == 18 && g <= 1 && count < 0x8000);
            if (!ok) {
                ++out.errors;
                continue;
            }
            list.push_back({g, type, count, 0});
            if (g == 0)
                out.samples = type == 17 ? count / 3 : count / 16;
            if (g == 0)
                out.channelMask |= 1;
            if ((type == 17 && g == 4) || (type == 18 && g == 1))
                out.channelMask |= 2;
            out.sampleSize = type == 17 ? 4 : 8;
        }
        if (out.samples == 0)
            for (const auto& grp : list)
                if ((grp.type == 17 && grp.g == 4) || (grp.type == 18 && grp.g == 1))
                    out.samples = grp.type == 17 ? grp.count / 3 : grp.count / 16;
        bool more = true;
        while (more) {
            more = false;
            for (auto& grp : list) {
                if (grp.done >= grp.count)
                    continue;
                uint32_t slice = std::min(grp.count - grp.done, grp.type == 17 ? 120u : 112u);
                if (at + 128 > kCaptureHalf) {
                    ++out.errors;
                    grp.done = grp.count;
                    continue;
                }
                std::memset(block + at, 0, 128);
                block[at] = static_cast<uint8_t>(grp.type);
                block[at + 1] = counter++;
                block[at + 2] = static_cast<uint8_t>(grp.type == 18 ? grp.g * 4 : grp.g);
                put16(block, at + 6, static_cast<uint16_t>(slice));
                uint32_t area = grp.type == 17 ? kGroupArea17 : kGroupArea18;
                std::memcpy(block + at + 8, pcm + 256 + area * grp.g + grp.done, slice);
                grp.done += slice;
                at += 128;
                more = more || grp.done < grp.count;
            }
        }
        uint32_t padded = pcmStart + roundUp(at - pcmStart, 512);
        std::memset(block + at, 0, padded - at);
        at = padded;
    }
    out.pcmBytes = at - pcmStart;
    out.blockBytes = roundUp(at, 1024);
    if (out.errors)
        m_board->Log(1, 0x800, "TxAumData Error = %d", out.errors);
}

void CAudioMngQtx60::PackPackets(const uint8_t* anc, const uint8_t* pcm, uint8_t* block, uint32_t port, uint8_t&,
                                 Packed& out)
{
    std::memset(block, 0, 256);
    std::memset(block + 16384, 0, 256);
    out.timecode = 0xFFFFFFFF;
    out.flag = 0;
    out.pcmPacked = 0;
    int row = static_cast<int>(m_portFormatIndex[port]);
    const VideoFormatRow& r = FormatRow(row);
    uint32_t split = 0;   // 0: every line in the first field
    if (!(r.scan == 1 || r.scan == 3 || r.scan == 4 || r.scan == 5)) {
        if (r.width > 720 && r.width <= 2048)
            split = 562;
        else if (r.code == 0 || r.code == 16)
            split = 262;
        else if (r.code == 1 || r.code == 17)
            split = 312;
    }
    bool narrow = r.width <= 720;
    uint32_t end = 16640;
    if (anc) {
        uint32_t layout = anc[4];
        uint32_t wanted = anc[0], found = 0;
        uint32_t nextFirst = narrow ? 4 : 3, nextSecond = narrow ? 16 : 15;
        uint32_t pairs = 0;
        for (uint32_t i = 0; i < 24 && found < wanted; ++i) {
            uint8_t type = anc[16 + 8 * i];
            uint8_t id1, id2;
            uint16_t line = get16(anc, 20 + 8 * i), count = get16(anc, 22 + 8 * i);
            const uint8_t* data;
            uint32_t bytes;
            if (layout == 1 || layout == 2) {
                id1 = anc[17 + 8 * i];
                id2 = anc[18 + 8 * i];
                data = anc + 256 + 256 * i;
                bytes = count;
                if (layout == 2 && (count == 0 || id1 == 0))
                    continue;   // an empty slot
                ++found;
                if (count < 1 || count > 255)
                    continue;
            } else {
                ++found;
                if (count < 3 || count > 258)
                    continue;
                data = anc + 256 + kAncEntry * i;
                id1 = data[0];
                id2 = data[1];
                data += 3;
                bytes = count - 3u;
            }
            bool second = split && line >= split;
            uint32_t slot;
            if (layout == 2) {
                slot = i;
            } else if (id1 == 0x60 && id2 == 0x60) {
                slot = narrow ? 1 : ((line == 9 || line == 571) ? 0 : 1) + (second ? 12 : 0);
            } else {
                slot = second ? nextSecond++ : nextFirst++;
            }
            if (slot > 23)
                continue;
            uint8_t* d = block + 8 + 8 * slot;
            d[0] = id1;
            d[1] = id2;
            d[2] = static_cast<uint8_t>(bytes);
            d[3] = type != 64 ? 1 : 0;
            putBig16(d, 4, line);
            std::memcpy(block + 256 + 256 * slot, data, bytes);
            uint32_t maskOffset = slot < 12 ? 4 : 6;
            putBig16(block, maskOffset, static_cast<uint16_t>(getBig16(block, maskOffset) | 1u << (slot % 12)));
            block[0] = 12;
            if (id1 == 0x60 && id2 == 0x60 && out.timecode == 0xFFFFFFFF && bytes >= 16) {
                const uint8_t* t = data;
                uint32_t frames = ((t[2] >> 4) & 3) * 10 + (t[0] >> 4);
                uint32_t seconds = ((t[6] >> 4) & 7) * 10 + (t[4] >> 4);
                uint32_t minutes = ((t[10] >> 4) & 7) * 10 + (t[8] >> 4);
                uint32_t hours = ((t[14] >> 4) & 3) * 10 + (t[12] >> 4);
                out.timecode = (frames & 0x3F) | ((t[1] >> 3) & 1) << 7 | seconds << 8 | minutes << 16 |
                               (hours & 0x3F) << 24 | ((t[2] >> 6) & 1u) << 31;
            }
            if (slot == 0 && r.scan == 4 && bytes >= 2 && (data[1] & 8) && !(data[1] & 7))
                out.flag = 1;
            if (layout == 2) {
                uint32_t k = slot % 12;
                uint32_t lineWord = slot < 12 ? line : uint32_t(line) << 16;
                if (slot >= 12 && out.descriptors[2 * k + 1] != 0) {
                    out.descriptors[2 * k + 1] |= uint32_t(line) << 16;
                } else {
                    out.descriptors[2 * k] = 0x80000000u | (type != 64 ? 1u : 0u) << 17 | uint32_t(id2) << 8 | id1;
                    out.descriptors[2 * k + 1] = lineWord;
                    ++pairs;
                    out.descriptors[0] = (out.descriptors[0] & ~0x7F000000u) | (pairs & 0x7F) << 24;
                }
            }
        }
    }
    if (pcm) {
        uint32_t groups = std::min<uint32_t>(pcm[0], 16);
        block[16386] = static_cast<uint8_t>(groups);
        uint32_t mask = 0, rounded0 = 0;
        for (uint32_t g = 0; g < groups; ++g) {
            uint32_t count = get16(pcm, 22 + 8 * g);
            if (count < 1 || count > 6143)
                continue;
            std::memcpy(block + 16640 + kGroupArea17 * g, pcm + 256 + kGroupArea17 * g, count);
            mask |= 1u << g;
            block[16392 + 4 * g] = static_cast<uint8_t>(g);
            putBig16(block, 16392 + 4 * g + 2, static_cast<uint16_t>(count));
            block[16384] = pcm[16 + 8 * g];
            if (g == 0) {
                out.samples = count / 3;
                rounded0 = roundUp(count, 256);
            }
            out.pcmPacked += roundUp(count, 256);
            end = std::max(end, 16640 + kGroupArea17 * g + count);
        }
        putBig16(block, 16388, static_cast<uint16_t>(mask));
        uint32_t quads = 0;
        for (int q = 0; q < 4; ++q)
            if (mask & (0xFu << (4 * q)))
                quads |= 1u << q;
        if (quads == 1) {
            out.quads = 3;
            out.pcmPacked += 4 * rounded0;
        } else if (quads == 3) {
            out.quads = 3;
        } else if (quads == 7) {
            out.quads = 15;
            out.pcmPacked += 4 * rounded0;
        } else if (quads == 15) {
            out.quads = 15;
        } else {
            out.quads = 0;
            out.pcmPacked = 0;
            out.result = kQuadLayout;
        }
        if (out.pcmPacked)
            out.pcmPacked += 256;
    }
    out.blockBytes = roundUp(end, 1024);
}

void CAudioMng::OutputPayload(const Packed& p, bool haveData, const uint8_t*, uint32_t address, uint32_t options,
                              uint32_t, const uint32_t* sync, uint32_t* w)
{
    w[0] = options;
    w[1] = haveData ? 0 : 17;
    w[2] = p.channelMask;
    w[3] = p.sampleSize;
    w[4] = address;
    w[5] = p.pass1;
    w[6] = address + p.pass1 + p.pass2;
    w[7] = p.pcmBytes / 2;
    w[8] = address + p.pass1;
    w[9] = p.pass2;
    w[10] = address + p.pass1 + p.pass2 + p.pcmBytes / 2;
    w[11] = p.pcmBytes - p.pcmBytes / 2;
    w[13] = static_cast<uint32_t>(m_seqMode[0]);
    w[15] = p.samples;
    if ((options & 0xF00) && sync)
        w[17] = *sync;
}

void CAudioMngQtx60::OutputPayload(const Packed& p, bool haveData, const uint8_t* pcm, uint32_t address,
                                   uint32_t options, uint32_t port, const uint32_t* sync, uint32_t* w)
{
    w[0] = options;
    w[1] = haveData ? 0 : 17;
    w[2] = p.quads;
    w[3] = 4;
    w[4] = address;
    w[5] = 0x4000;
    w[6] = address + 0x4000;
    w[7] = p.pcmPacked;
    w[13] = p.flag << 8 | static_cast<uint32_t>(m_seqMode[port]);
    w[15] = p.samples;
    if (pcm && get32(pcm, 4))
        w[16] = get32(pcm, 4);
    if ((options & 0xF00) && sync)
        w[17] = (*sync & 0x7FFFFFFF) | p.flag << 31;
    w[18] = port;
    for (int i = 0; i < 24; ++i)
        w[20 + i] = p.descriptors[i];
}

uint32_t CAudioMng::WriteAudio(const void* ancillary, const void* pcm, uint32_t address, uint32_t options,
                               uint32_t value, uint32_t control, uint32_t* inoutSync)
{
    std::lock_guard<std::mutex> lock(m_writeLock);
    uint32_t portBits = (control >> 16) & 0xF;
    if (portBits == 0 || (control & 0xFFFFFF) < 256)
        return kNoPort;
    int port = firstBit(portBits);
    uint32_t kind = control & 0xFF;
    bool qtx = dynamic_cast<CAudioMngQtx60*>(this) != nullptr;
    uint32_t channel = 4 + static_cast<uint32_t>(port);
    AudioRing& ring = m_outputRings[qtx ? port : 0];
    if (((kind >= 1 && kind <= 63) || kind == 128) && !(qtx && (options & 0x10))) {
        uint32_t used = 0;
        uint32_t r = m_board->ReadChannelReg(&used, channel);
        if (r != 0)
            return r;
        if (used >= m_ringBlocks[qtx ? port : 0])
            return kNoBlock;
        if (kind == 128)
            return 0;
    }
    bool haveData = ancillary || pcm;
    Packed packed;
    uint8_t* block = m_capture + kCaptureHalf;
    if (haveData) {
        if (kind < 64) {
            ring.position += ring.lastBlock + ring.padding;
            uint32_t padded = roundUp(kCaptureHalf, ring.alignment ? ring.alignment : 0x20000);
            if (uint64_t(ring.position) + padded > uint64_t(ring.base) + ring.size)
                ring.position = ring.base;
            ring.lastBlock = kCaptureHalf;
            ring.padding = padded - kCaptureHalf;
            address = ring.position;
        }
        PackPackets(static_cast<const uint8_t*>(ancillary), static_cast<const uint8_t*>(pcm), block,
                    static_cast<uint32_t>(port), m_counter, packed);
        uint32_t r = m_board->DmaWrite(block, static_cast<int32_t>(address), static_cast<int32_t>(packed.blockBytes), 0);
        if (r != 0)
            return r;
    }
    uint8_t packet[192] = {};
    auto* words = reinterpret_cast<uint32_t*>(packet + 16);
    OutputPayload(packed, haveData, static_cast<const uint8_t*>(pcm), address, options, static_cast<uint32_t>(port),
                  inoutSync, words);
    if (options & 0x10) {
        std::lock_guard<std::mutex> audio(m_audioLock);
        for (int p = 0; p < 4; ++p)
            if (portBits & (1u << p))
                m_outputDone[p] = 0;
    }
    uint32_t sent = m_packets->AumOut(packet, value, qtx ? packed.timecode : 0xFFFFFFFF);
    if (sent != 0)
        return sent;
    uint32_t outcome = 0;
    if (options & 0x10) {
        outcome = WaitOutputDone(portBits);
        if (outcome == 0)
            outcome = m_board->WriteChannelReg(1, channel);
    }
    if (kind < 64 && haveData) {
        outcome = m_board->WriteChannelReg(0, channel);
        uint32_t used = 0;
        if (inoutSync && m_board->ReadChannelReg(&used, channel) == 0) {
            uint32_t blocks = m_ringBlocks[qtx ? port : 0];
            *inoutSync = (used < blocks ? blocks - used : 0) | (qtx ? packed.flag << 31 : 0);
        }
    }
    if (qtx && outcome == 0)
        return packed.result;
    return outcome;
}

uint32_t CAudioMng::MeasureAudio(const void* ancillary, const void* pcm, void* scratch, uint32_t*, uint32_t* flag,
                                 void*, uint32_t* layout, uint32_t* size)
{
    if (flag)
        *flag = 0;
    if (!(ancillary || pcm) || !scratch)
        return 0;
    uint8_t counter = 0;
    Packed packed;
    PackPackets(static_cast<const uint8_t*>(ancillary), static_cast<const uint8_t*>(pcm),
                static_cast<uint8_t*>(scratch), 0, counter, packed);
    if (layout)
        *layout = packed.channelMask;
    if (size)
        *size = packed.pass1 + packed.pass2 + packed.pcmBytes;
    return 0;
}

uint32_t CAudioMngQtx60::MeasureAudio(const void* ancillary, const void* pcm, void* scratch, uint32_t* timecode,
                                      uint32_t* flag, void* descriptors, uint32_t* layout, uint32_t* size)
{
    if (flag)
        *flag = 0;
    if (!size || (*size & 0xFF) >= 4 || !scratch)
        return 0;
    uint32_t port = *size & 0xFF;
    uint8_t counter = 0;
    Packed packed;
    PackPackets(static_cast<const uint8_t*>(ancillary), static_cast<const uint8_t*>(pcm),
                static_cast<uint8_t*>(scratch), port, counter, packed);
    if (timecode)
        *timecode = packed.timecode;
    if (flag)
        *flag = packed.flag;
    if (descriptors && ancillary && static_cast<const uint8_t*>(ancillary)[4] == 2)
        std::memcpy(descriptors, packed.descriptors, sizeof packed.descriptors);
    if (layout)
        *layout |= packed.quads;
    *size = 0x4000 + packed.pcmPacked;
    return 0;
}

uint32_t CAudioMng::ConfigChannel(uint32_t flags, uint32_t channel, uint32_t a, uint32_t b, uint32_t c, uint32_t d,
                                  uint32_t enable, void* status)
{
    uint32_t kind = flags & 0xFF;
    bool kindOk = (kind >= 1 && kind <= 3) || kind == 17 || kind == 18;
    if (!kindOk || channel > 9)
        return kMngInvalidParameter;
    uint32_t port = (flags >> 16) & 3;
    uint8_t packet[48] = {};
    auto* w = reinterpret_cast<uint32_t*>(packet + 16);
    if (flags & 0x10) {
        if (!status)
            return 0;
        std::unique_lock<std::mutex> lock(m_audioLock);
        put32(m_status[port], 16, 0);
        w[0] = port;
        w[7] = kind;
        uint32_t sent = m_packets->AumInf(packet);
        if (sent != 0)
            return sent;
        auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(Waits().outputMs);
        if (!m_statusCondition[port].wait_until(lock, deadline,
                                                [&] { return (get32(m_status[port], 16) & 0x80000000u) != 0; }))
            return kNotConfirmed;
        // The status carries a channel mask, a count and per channel an
        // enable byte, two bytes and two values.
        const uint8_t* st = m_status[port];
        auto* out = static_cast<uint8_t*>(status);
        uint16_t mask = get16(st, 20);
        out[0] = st[20];
        out[1] = st[21];
        out[2] = st[22];
        for (int ch = 0; ch < 12; ++ch) {
            uint8_t* e = out + 4 + 8 * ch;
            std::memset(e, 0, 8);
            if (!(mask & (1u << ch)))
                continue;
            const uint8_t* src = st + 24 + 8 * ch;
            e[0] = (src[0] & 1) ? 0 : 1;
            e[1] = src[1];
            e[2] = src[2];
            std::memcpy(e + 4, src + 4, 4);
        }
        return 0;
    }
    if ((flags & 1) && channel + 2 < 12)
        m_channelState[port][channel + 2] = {static_cast<uint8_t>(a), static_cast<uint8_t>(b),
                                             static_cast<uint8_t>(enable == 0), static_cast<uint16_t>(c),
                                             static_cast<uint16_t>(d)};
    w[0] = port;
    w[1] = channel;
    w[2] = a & 0xFF;
    w[3] = b & 0xFFFF;
    w[4] = c & 0xFFFF;
    w[5] = d & 0xFFFF;
    w[6] = enable & 0xFF;
    w[7] = kind;
    return m_packets->AumInf(packet);
}

} // namespace qtx60
