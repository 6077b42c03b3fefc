// The transport-stream packet layer: program tables, layout detection, PID
// routing and PES assembly, on hand-made packets for the edge cases and on
// files made by ffmpeg, checked against ffprobe's packets.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "model/ReadBitStream.h"
#include "model/tests/ContainerFixtures.h"
#include "streams/TsDemuxer.h"

namespace {

using Bytes = std::vector<uint8_t>;

// One 188-byte packet: header, optional adaptation field (its length byte
// given), payload, and 0xFF stuffing after the payload.
Bytes Packet(uint16_t pid, bool unitStart, const Bytes& payload, int adaptationLength = -1, bool error = false)
{
    Bytes p = {0x47, uint8_t((error ? 0x80 : 0) | (unitStart ? 0x40 : 0) | (pid >> 8)), uint8_t(pid & 0xFF),
               uint8_t(adaptationLength >= 0 ? 0x30 : 0x10)};
    if (adaptationLength >= 0)
    {
        p.push_back(uint8_t(adaptationLength));
        p.insert(p.end(), size_t(std::min(adaptationLength, 183)), 0xFF);
    }
    p.insert(p.end(), payload.begin(), payload.end());
    p.resize(188, 0xFF);
    return p;
}

// A section of the table id with its body; section_length counts the body
// and four CRC bytes (not checked by the reader).
Bytes Section(uint8_t tableId, const Bytes& body, int lengthOverride = -1)
{
    const uint32_t length = lengthOverride >= 0 ? uint32_t(lengthOverride) : uint32_t(body.size() + 4);
    Bytes s = {0x00, tableId, uint8_t(0xB0 | (length >> 8)), uint8_t(length & 0xFF)};
    s.insert(s.end(), body.begin(), body.end());
    s.insert(s.end(), {0xDE, 0xAD, 0xBE, 0xEF});
    return s;
}

Bytes PatBody(const std::vector<std::pair<uint16_t, uint16_t>>& programs) // program, PMT PID
{
    Bytes b = {0x00, 0x01, 0xC1, 0x00, 0x00};
    for (const auto& p : programs)
        b.insert(b.end(), {uint8_t(p.first >> 8), uint8_t(p.first), uint8_t(0xE0 | (p.second >> 8)),
                           uint8_t(p.second)});
    return b;
}

struct Es
{
    uint8_t type;
    uint16_t pid;
    uint8_t infoLength;
};

Bytes PmtBody(const std::vector<Es>& streams)
{
    Bytes b = {0x00, 0x01, 0xC1, 0x00, 0x00, 0xE1, 0x00, 0xF0, 0x00};
    for (const Es& e : streams)
    {
        b.insert(b.end(), {e.type, uint8_t(0xE0 | (e.pid >> 8)), uint8_t(e.pid), 0xF0, e.infoLength});
        b.insert(b.end(), e.infoLength, 0x05);
    }
    return b;
}

// A PES header with the given PTS_DTS_flags byte and time stamps.
Bytes PesHeader(uint8_t flags, uint64_t pts, uint64_t dts = 0)
{
    const auto stamp = [](uint8_t prefix, uint64_t t) {
        return Bytes{uint8_t(prefix << 4 | ((t >> 29) & 0x0E) | 1), uint8_t(t >> 22), uint8_t(((t >> 14) & 0xFE) | 1),
                     uint8_t(t >> 7), uint8_t(((t << 1) & 0xFE) | 1)};
    };
    Bytes h = {0x00, 0x00, 0x01, 0xE0, 0x00, 0x00, 0x80, flags, 0x00};
    if (flags >= 0x80)
    {
        const Bytes p = stamp(flags >= 0xC0 ? 3 : 2, pts);
        h.insert(h.end(), p.begin(), p.end());
    }
    if (flags >= 0xC0)
    {
        const Bytes d = stamp(1, dts);
        h.insert(h.end(), d.begin(), d.end());
    }
    h[8] = uint8_t(h.size() - 9);
    return h;
}

Bytes Concat(Bytes a, const Bytes& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// Records what a stream handler is told.
class Recorder : public IStreamEventHandler
{
public:
    struct Start
    {
        uint16_t pid;
        uint32_t packet;
        uint8_t ptsFlag, dtsFlag;
        uint64_t pts, dts;
        uint32_t payloadSize;
    };
    HRESULT Attach(const _KuString&, PesReader* reader, int32_t, uint16_t pid) override
    {
        attached.push_back(pid);
        current = reader;
        return 0;
    }
    HRESULT OnPesStart(const TsPacketInfo& info, uint32_t size) override
    {
        starts.push_back({info.pid, info.packetIndex, info.ptsFlag, info.dtsFlag, info.pts, info.dts, size});
        units[info.pid].emplace_back();
        return 0;
    }
    HRESULT OnPayload(uint32_t, bool, const uint8_t* data, uint32_t size) override
    {
        payload.insert(payload.end(), data, data + size);
        return 0;
    }
    HRESULT OnEndOfStream() override { return 0; }
    HRESULT Close() override { return 0; }

    std::vector<uint16_t> attached;
    std::vector<Start> starts;
    Bytes payload;
    std::map<uint16_t, std::vector<uint64_t>> units; // PES payload sizes per PID
    PesReader* current = nullptr;
};

HRESULT Feed(TsDemuxer& demuxer, const Bytes& packet, uint32_t index, TsPacketInfo* out = nullptr)
{
    MemoryReadBitStream reader;
    EXPECT_EQ(0, reader.Attach(packet.data(), uint32_t(packet.size())));
    TsPacketInfo info{};
    const HRESULT hr = demuxer.ProcessPacket(info, index, reader);
    if (out)
        *out = info;
    return hr;
}

// PAT -> PMT 0x100 listing the given streams.
void FeedTables(TsDemuxer& demuxer, const std::vector<Es>& streams)
{
    ASSERT_EQ(0, (Feed(demuxer, Packet(0, true, Section(0, PatBody({{1, 0x100}}))), 0)));
    ASSERT_EQ(0, Feed(demuxer, Packet(0x100, true, Section(2, PmtBody(streams))), 1));
}

TEST(TsTables, SectionsAreCheckedAndMapsOnlyGrow)
{
    struct Case
    {
        const char* name;
        Bytes packet;
        HRESULT result;
        std::vector<uint16_t> pmtPids;
    };
    const Case cases[] = {
        {"one program", Packet(0, true, Section(0, PatBody({{1, 0x100}}))), 0, {0x100}},
        {"network PID left out", Packet(0, true, Section(0, PatBody({{0, 0x10}, {2, 0x200}}))), 0, {0x200}},
        {"section_length 12", Packet(0, true, Section(0, PatBody({{1, 0x100}}), 12)), KU_E_FAIL, {}},
        {"other table id", Packet(0, true, Section(0x42, PatBody({{1, 0x100}}))), kBitsUnexpectedByte, {}},
        {"syntax bit clear", [] {
             Bytes p = Packet(0, true, Section(0, PatBody({{1, 0x100}})));
             p[6] &= 0x7F;
             return p;
         }(), KU_E_FAIL, {}},
        {"length beyond the buffer", Packet(0, true, Section(0, PatBody({{1, 0x100}}), 1022)), KU_E_FAIL, {}},
        {"reserved bits of a PID clear", [] {
             Bytes p = Packet(0, true, Section(0, PatBody({{1, 0x100}, {2, 0x200}})));
             p[4 + 1 + 3 + 5 + 4 + 2] &= 0x1F; // second entry's PID word
             return p;
         }(), KU_E_FAIL, {0x100}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        ProgramAssociationTable pat;
        MemoryReadBitStream reader;
        ASSERT_EQ(0, reader.Attach(c.packet.data() + 4, 184));
        EXPECT_EQ(c.result, pat.ProcessPacket(true, reader));
        std::vector<uint16_t> pids;
        for (const auto& p : pat.Programs())
            pids.push_back(p.first);
        EXPECT_EQ(c.pmtPids, pids);
    }
}

TEST(TsTables, SectionAcrossPacketsIsParsedOnItsLastByte)
{
    // 40 PMT entries of 5 bytes: 213 section bytes, over two packets.
    std::vector<Es> streams;
    for (uint16_t i = 0; i < 40; ++i)
        streams.push_back({0x1B, uint16_t(0x200 + i), 0});
    const Bytes section = Section(2, PmtBody(streams));
    ProgramMapTable pmt;
    const Bytes first(section.begin(), section.begin() + 184), rest(section.begin() + 184, section.end());
    MemoryReadBitStream a, b, c;
    ASSERT_EQ(0, a.Attach(first.data(), 184));
    EXPECT_EQ(0, pmt.ProcessPacket(true, a));
    EXPECT_TRUE(pmt.Streams().empty());
    Bytes second = rest;
    second.resize(184, 0xFF);
    ASSERT_EQ(0, b.Attach(second.data(), 184));
    EXPECT_EQ(0, pmt.ProcessPacket(false, b));
    ASSERT_EQ(40u, pmt.Streams().size());
    uint8_t type = 0;
    EXPECT_EQ(0, pmt.GetStreamType(0x227, &type));
    EXPECT_EQ(0x1B, type);
    EXPECT_EQ(KU_E_FAIL, pmt.GetStreamType(0x228, &type));
    // The section is complete: a further continuation has nowhere to go.
    ASSERT_EQ(0, c.Attach(second.data(), 184));
    EXPECT_EQ(KU_E_FAIL, pmt.ProcessPacket(false, c));
}

TEST(TsTables, ProgramMapEntriesAndLimits)
{
    struct Case
    {
        const char* name;
        Bytes section;
        HRESULT result;
        std::vector<uint16_t> pids;
    };
    const Case cases[] = {
        {"last entry without descriptors", Section(2, PmtBody({{0x1B, 0x1011, 3}, {0x81, 0x1100, 0}})), 0,
         {0x1011, 0x1100}},
        {"descriptors past the loop", [] {
             Bytes s = Section(2, PmtBody({{0x1B, 0x1011, 0}}));
             s[4 + 9 + 4] = 0x40; // ES_info_length 64 in a 5-byte loop
             return s;
         }(), KU_E_FAIL, {}},
        {"program info fills the section", [] {
             Bytes s = Section(2, PmtBody({{0x1B, 0x1011, 0}}));
             s[4 + 8] = 0x20;
             return s;
         }(), KU_E_FAIL, {}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        ProgramMapTable pmt;
        Bytes payload = c.section;
        payload.resize(184, 0xFF);
        MemoryReadBitStream reader;
        ASSERT_EQ(0, reader.Attach(payload.data(), 184));
        EXPECT_EQ(c.result, pmt.ProcessPacket(true, reader));
        std::vector<uint16_t> pids;
        for (const auto& e : pmt.Streams())
            pids.push_back(e.first);
        EXPECT_EQ(c.pids, pids);
    }
}

TEST(TsDemuxer, StreamTypesMapToKinds)
{
    const struct
    {
        uint8_t type;
        int32_t kind188, kind192;
    } cases[] = {{0x01, 1, 1}, {0x02, 1, 1}, {0x03, 7, 7}, {0x04, 7, 7}, {0x06, 6, 6}, {0x81, 6, 6},
                 {0x83, 6, 6}, {0x1B, 2, 2}, {0x20, 4, 4}, {0x80, 1, 8}, {0xEA, 3, 3}, {0x0F, 0, 0}};
    for (const auto& c : cases)
    {
        EXPECT_EQ(c.kind188, TsDemuxer::StreamTypeToKind(c.type, 188)) << int(c.type);
        EXPECT_EQ(c.kind192, TsDemuxer::StreamTypeToKind(c.type, 192)) << int(c.type);
    }
}

TEST(TsDemuxer, RoutesPidsAndAssemblesPesHeaders)
{
    TsDemuxer demuxer;
    Recorder recorder;
    ASSERT_EQ(0, (demuxer.ConnectHandlerSet({{kTsKindAvc, &recorder}, {kTsKindAc3, &recorder}})));
    // Two PMTs list 0x300: the lower PMT PID (0x100, VC-1) decides.
    ASSERT_EQ(0, (Feed(demuxer, Packet(0, true, Section(0, PatBody({{2, 0x180}, {1, 0x100}}))), 0)));
    ASSERT_EQ(0, (Feed(demuxer, Packet(0x180, true, Section(2, PmtBody({{0x1B, 0x300, 0}, {0x1B, 0x201, 0}}))), 1)));
    ASSERT_EQ(0, (Feed(demuxer, Packet(0x100, true, Section(2, PmtBody({{0xEA, 0x300, 0}, {0x81, 0x202, 0},
                                                                        {0x1B, 0x200, 0}}))), 2)));
    int32_t kind = -1;
    EXPECT_EQ(0, demuxer.GetStreamKind(0x300, &kind));
    EXPECT_EQ(kTsKindVc1, kind);
    EXPECT_EQ(KU_E_FAIL, demuxer.GetStreamKind(0x400, &kind));

    const Bytes body = {0xAA, 0xBB, 0xCC};
    TsPacketInfo info{};
    // Payload before the stream's first unit start is dropped.
    EXPECT_EQ(0, Feed(demuxer, Packet(0x200, false, body), 3, &info));
    EXPECT_TRUE(recorder.payload.empty());
    // A VC-1 stream is never routed.
    EXPECT_EQ(0, Feed(demuxer, Packet(0x300, true, Concat(PesHeader(0x80, 1000), body)), 4, &info));
    EXPECT_EQ(0u, info.pid);
    EXPECT_TRUE(recorder.starts.empty());

    // PTS and DTS, PTS only, and the forbidden flags 01 read as none.
    const struct
    {
        uint16_t pid;
        uint8_t flags;
        uint64_t pts, dts;
        uint8_t ptsFlag, dtsFlag;
    } starts[] = {{0x200, 0xC0, 0x1FFFFFFFFull, 12345, 1, 1}, {0x202, 0x80, 90000, 0, 1, 0},
                  {0x201, 0x40, 0, 0, 0, 0}};
    uint32_t index = 5;
    for (const auto& s : starts)
    {
        recorder.payload.clear();
        EXPECT_EQ(0, Feed(demuxer, Packet(s.pid, true, Concat(PesHeader(s.flags, s.pts, s.dts), body)), index, &info));
        ASSERT_FALSE(recorder.starts.empty());
        const Recorder::Start& got = recorder.starts.back();
        EXPECT_EQ(s.pid, got.pid);
        EXPECT_EQ(index, got.packet);
        EXPECT_EQ(s.ptsFlag, got.ptsFlag);
        EXPECT_EQ(s.dtsFlag, got.dtsFlag);
        EXPECT_EQ(s.pts * 100 * s.ptsFlag, got.pts);
        EXPECT_EQ(s.dts * 100 * s.dtsFlag, got.dts);
        EXPECT_EQ(1u, info.headerFlag);
        EXPECT_EQ(s.ptsFlag ? 0 : 1, info.IsUnitStartWithPts(info.kind));
        // The payload runs to the end of the packet (stuffing included).
        EXPECT_EQ(188u - 4 - PesHeader(s.flags, s.pts, s.dts).size(), got.payloadSize);
        ASSERT_EQ(got.payloadSize, recorder.payload.size());
        EXPECT_EQ(body, Bytes(recorder.payload.begin(), recorder.payload.begin() + 3));
        ++index;
    }
    // Streams were created in file order; wiring a set attaches in PID order.
    Recorder second;
    ASSERT_EQ(0, (demuxer.ConnectHandlerSet({{kTsKindAvc, &second}, {kTsKindAc3, &second}})));
    EXPECT_EQ((std::vector<uint16_t>{0x200, 0x201, 0x202}), second.attached);
}

TEST(TsDemuxer, PesHeaderSplitOverTwoPackets)
{
    TsDemuxer demuxer;
    Recorder recorder;
    ASSERT_EQ(0, (demuxer.ConnectHandlerSet({{kTsKindAvc, &recorder}})));
    FeedTables(demuxer, {{0x1B, 0x200, 0}});
    // An adaptation field leaves 6 bytes for the 19-byte header.
    const Bytes header = PesHeader(0xC0, 3003, 1501);
    TsPacketInfo info{};
    ASSERT_EQ(0, Feed(demuxer, Packet(0x200, true, Bytes(header.begin(), header.begin() + 6), 177), 2, &info));
    EXPECT_EQ(0u, info.headerFlag);
    EXPECT_TRUE(recorder.starts.empty());
    const Bytes rest = Concat(Bytes(header.begin() + 6, header.end()), {1, 2, 3});
    ASSERT_EQ(0, Feed(demuxer, Packet(0x200, false, rest), 3, &info));
    EXPECT_EQ(1u, info.headerFlag);
    EXPECT_EQ(300300u, info.pts);
    EXPECT_EQ(150100u, info.dts);
    // No unit start in the completing packet: its payload comes alone.
    EXPECT_TRUE(recorder.starts.empty());
    ASSERT_EQ(188u - 4 - 13, recorder.payload.size());
    EXPECT_EQ((Bytes{1, 2, 3}), Bytes(recorder.payload.begin(), recorder.payload.begin() + 3));
}

TEST(TsDemuxer, DamagedPacketsAreRefused)
{
    struct Case
    {
        const char* name;
        Bytes packet;
        HRESULT result;
    };
    const Bytes start = Concat(PesHeader(0x80, 1), {9, 9});
    const Case cases[] = {
        {"transport error", Packet(0x200, false, {1, 2, 3}, -1, true), kTsTransportError},
        {"no sync byte", [] {
             Bytes p = Packet(0x200, false, {1});
             p[0] = 0x46;
             return p;
         }(), kBitsUnexpectedByte},
        {"adaptation field only", Packet(0x200, false, {}, 183), kBitsNoData},
        {"adaptation field past the packet", [] {
             Bytes p = Packet(0x200, false, {}, 183);
             p[4] = 200;
             return p;
         }(), KU_E_FAIL},
        {"no start code prefix", Packet(0x200, true, Bytes{0, 0, 2, 0xE0, 0, 0, 0x80, 0, 0}), KU_E_FAIL},
        {"time stamp past the header", Packet(0x200, true, Bytes{0, 0, 1, 0xE0, 0, 0, 0x80, 0x80, 2, 0x21, 0}),
         KU_E_FAIL},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        TsDemuxer demuxer;
        Recorder recorder;
        ASSERT_EQ(0, (demuxer.ConnectHandlerSet({{kTsKindAvc, &recorder}})));
        FeedTables(demuxer, {{0x1B, 0x200, 0}});
        // The stream is forwarding payload when the damaged packet comes.
        ASSERT_EQ(0, Feed(demuxer, Packet(0x200, true, start), 2));
        recorder.payload.clear();
        recorder.starts.clear();
        EXPECT_EQ(c.result, Feed(demuxer, c.packet, 3));
        EXPECT_TRUE(recorder.payload.empty());
        EXPECT_TRUE(recorder.starts.empty());
    }
    // Before the first unit start an adaptation-only packet is ignored.
    TsDemuxer demuxer;
    FeedTables(demuxer, {{0x1B, 0x200, 0}});
    EXPECT_EQ(0, (Feed(demuxer, Packet(0x200, false, {}, 183), 2)));
}

// Writes bytes to a temporary file removed at the end of the program.
std::string WriteTemp(const std::string& name, const Bytes& bytes)
{
    const std::string path = ::testing::TempDir() + "/" + std::to_string(getpid()) + "-" + name;
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    containertest::g_fixtures->made.push_back(path);
    return path;
}

_KuString Wide(const std::string& s) { return _KuString(s.begin(), s.end()); }

TEST(TsPacketFile, LayoutDetection)
{
    const Bytes pat = Packet(0, true, Section(0, PatBody({{1, 0x100}})));
    Bytes ts188, ts192, ambiguous, tail;
    for (int i = 0; i < 10; ++i)
    {
        ts188 = Concat(ts188, pat);
        ts192 = Concat(Concat(ts192, {0, 0, 0, uint8_t(i)}), pat);
    }
    ambiguous = ts188;
    ambiguous[4] = 0x47;
    tail = Concat(ts188, Bytes(188 * 7 + 100, 0));
    const struct
    {
        const char* name;
        Bytes bytes;
        HRESULT result;
        uint32_t size, count;
    } cases[] = {
        {"188", ts188, 0, 188, 10},
        {"192", ts192, 0, 192, 10},
        {"bytes 0 and 4 both sync", ambiguous, KU_E_FAIL, 0, 0},
        {"zero-filled tail", tail, 0, 188, 10},
        {"shorter than a packet", Bytes(ts188.begin(), ts188.begin() + 187), KU_E_FAIL, 0, 0},
        {"192 cut inside the second prefix", Bytes(ts192.begin(), ts192.begin() + 190), KU_E_FAIL, 0, 0},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        TsDemuxer demuxer;
        ASSERT_EQ(0, demuxer.CreateHandlers());
        EXPECT_EQ(c.result, demuxer.OpenDetect(Wide(WriteTemp("layout.ts", c.bytes))));
        uint32_t size = 0, count = 0;
        uint8_t prefix = 0;
        demuxer.GetPacketLayout(&size, &count, &prefix);
        if (c.result == 0)
        {
            EXPECT_EQ(c.size, size);
            EXPECT_EQ(c.count, count);
            EXPECT_EQ(c.size == 192, prefix != 0);
            TsPacketInfo info{};
            EXPECT_EQ(0, demuxer.ReadAndProcessPacket(info, count - 1));
            EXPECT_EQ(KU_E_INVALIDARG, demuxer.ReadAndProcessPacket(info, count));
            EXPECT_EQ(1u, demuxer.Pat().Programs().count(0x100));
        }
    }
}

// ffmpeg's files, read packet by packet: video PES packets and their PTS
// and sizes equal ffprobe's packets; audio bytes add up to ffprobe's.
TEST(TsDemuxerFixtures, PesPacketsMatchFfprobe)
{
    const struct
    {
        const char* name;
        const char* options;
        uint32_t size;
    } cases[] = {
        {"x.m2ts", "-c:v libx264 -b:v 2M -c:a ac3 -f mpegts -mpegts_m2ts_mode 1", 192},
        {"x.ts", "-c:v libx264 -b:v 2M -c:a ac3 -f mpegts", 188},
        {"m2v.ts", "-c:v mpeg2video -c:a mp2 -f mpegts", 188},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        const std::string path = containertest::Make(c.name, c.options);
        ASSERT_FALSE(path.empty()) << "ffmpeg";
        std::map<int, std::vector<std::pair<uint64_t, uint64_t>>> expected; // by PID: pts, size
        std::istringstream probe(containertest::Run(
            "ffprobe -v error -show_entries stream=index,id:packet=stream_index,pts,size -of csv '" + path + "'"));
        std::map<int, int> pidOf;
        std::string line;
        std::vector<std::tuple<int, uint64_t, uint64_t>> packets;
        while (std::getline(probe, line))
        {
            int index = 0;
            unsigned pid = 0;
            unsigned long long pts = 0, size = 0;
            if (std::sscanf(line.c_str(), "stream,%d,0x%x", &index, &pid) == 2)
                pidOf[index] = int(pid);
            else if (std::sscanf(line.c_str(), "packet,%d,%llu,%llu", &index, &pts, &size) == 3)
                packets.emplace_back(index, pts, size);
        }
        ASSERT_EQ(2u, pidOf.size());
        for (const auto& p : packets)
            expected[pidOf[std::get<0>(p)]].emplace_back(std::get<1>(p), std::get<2>(p));

        TsDemuxer demuxer;
        ASSERT_EQ(0, demuxer.CreateHandlers());
        ASSERT_EQ(0, demuxer.OpenDetect(Wide(path)));
        uint32_t size = 0, count = 0;
        demuxer.GetPacketLayout(&size, &count, nullptr);
        EXPECT_EQ(c.size, size);
        Recorder recorder;
        ASSERT_EQ(0, (demuxer.ConnectHandlerSet({{1, &recorder}, {2, &recorder}, {6, &recorder}, {7, &recorder}})));
        std::map<uint16_t, uint64_t> bytes;
        for (uint32_t i = 0; i < count; ++i)
        {
            TsPacketInfo info{};
            const size_t before = recorder.payload.size();
            ASSERT_EQ(0, demuxer.ReadAndProcessPacket(info, i)) << i;
            const uint64_t delta = recorder.payload.size() - before;
            bytes[info.pid] += delta;
            // ffmpeg starts every PES header at a packet start, so each
            // packet's payload belongs to the PID's latest unit.
            if (!recorder.units[info.pid].empty())
                recorder.units[info.pid].back() += delta;
        }
        const int videoPid = pidOf[0], audioPid = pidOf[1];
        std::vector<std::pair<uint64_t, uint64_t>> video;
        size_t unit = 0;
        for (const auto& s : recorder.starts)
            if (s.pid == videoPid)
            {
                ASSERT_LT(unit, recorder.units[s.pid].size());
                video.emplace_back(s.pts / 100, recorder.units[s.pid][unit++]);
            }
        EXPECT_EQ(expected[videoPid], video);
        uint64_t audioBytes = 0;
        for (const auto& p : expected[audioPid])
            audioBytes += p.second;
        EXPECT_EQ(audioBytes, bytes[uint16_t(audioPid)]);
    }
}

} // namespace

namespace {

// Cut and mutated copies of an ffmpeg file: every packet ends in success or
// one of the packet layer's own errors, and a cut file counts whole packets.
TEST(TsDemuxerFixtures, CutAndMutatedFilesGiveErrors)
{
    const std::string path = containertest::Make("hostile.m2ts", "-c:v libx264 -b:v 2M -c:a ac3 -f mpegts "
                                                                 "-mpegts_m2ts_mode 1");
    ASSERT_FALSE(path.empty()) << "ffmpeg";
    std::ifstream in(path, std::ios::binary);
    const Bytes original((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    ASSERT_GT(original.size(), 192u * 100);
    uint32_t seed = 12345;
    const auto next = [&seed] { return seed = seed * 1103515245u + 12345u; };
    size_t failures = 0; // over all rounds: the damage reaches the checks
    for (int round = 0; round < 12; ++round)
    {
        SCOPED_TRACE(round);
        Bytes bytes = original;
        const size_t cut = 192 * 50 + next() % (original.size() - 192 * 50);
        if (round % 3 == 0)
            bytes.resize(cut);
        for (int i = 0; i < 400; ++i)
            bytes[next() % bytes.size()] ^= uint8_t(1u << (next() % 8));
        bytes[4] = 0x47; // keep the layout detectable
        bytes[0] = 0x00;
        TsDemuxer demuxer;
        ASSERT_EQ(0, demuxer.CreateHandlers());
        ASSERT_EQ(0, demuxer.OpenDetect(Wide(WriteTemp("hostile-copy.m2ts", bytes))));
        uint32_t count = 0;
        demuxer.GetPacketLayout(nullptr, &count, nullptr);
        EXPECT_LE(count, bytes.size() / 192);
        Recorder recorder;
        ASSERT_EQ(0, (demuxer.ConnectHandlerSet({{1, &recorder}, {2, &recorder}, {6, &recorder}, {7, &recorder}})));
        for (uint32_t i = 0; i < count; ++i)
        {
            TsPacketInfo info{};
            const HRESULT hr = demuxer.ReadAndProcessPacket(info, i);
            if (hr >= 0)
                continue;
            ++failures;
            EXPECT_TRUE(hr == KU_E_FAIL || hr == kBitsUnexpectedByte || hr == kTsTransportError || hr == kBitsNoData)
                << std::hex << hr;
        }
    }
    EXPECT_GT(failures, 0u);
}

} // namespace

TEST(TsDemuxerDump, StreamsAndNalListingBesideTheFile)
{
    const std::string path = containertest::Make("dump.ts", "-c:v libx264 -g 10 -an -f mpegts");
    ASSERT_FALSE(path.empty()) << "ffmpeg";
    const std::string pid = containertest::Run("ffprobe -v error -select_streams v:0 -show_entries stream=id "
                                               "-of csv=p=0 '" + path + "'");
    ASSERT_FALSE(pid.empty());
    const std::string es = path + ".es." + std::to_string(std::stoul(pid, nullptr, 16)) + ".AVC";
    const std::string listing = path + ".nal.info." + std::to_string(std::stoul(pid, nullptr, 16)) + ".txt";
    {
        TsDemuxer demuxer;
        ASSERT_EQ(0, demuxer.CreateHandlers());
        ASSERT_EQ(0, demuxer.OpenDetect(Wide(path)));
        ASSERT_EQ(0, demuxer.ConnectDumpHandlers());
        uint32_t count = 0;
        ASSERT_EQ(0, demuxer.GetPacketLayout(nullptr, &count, nullptr));
        for (uint32_t i = 0; i < count; ++i)
        {
            TsPacketInfo info{};
            ASSERT_GE(demuxer.ReadAndProcessPacket(info, i), 0) << i;
        }
    }
    const std::string ours = containertest::Run("cat '" + es + "'");
    const std::string theirs =
        containertest::Run("ffmpeg -nostdin -v error -i '" + path + "' -map 0:v -c copy -f h264 -");
    EXPECT_FALSE(ours.empty());
    EXPECT_TRUE(ours == theirs) << ours.size() << " against " << theirs.size();
    const std::string lines = containertest::Run("cat '" + listing + "'");
    EXPECT_EQ(0u, lines.find("start of AU[0]\nnal_unit_type = 9\nstart of AU[1]\n")) << lines.substr(0, 80);
    // One line pair per picture.
    size_t units = 0;
    for (size_t at = lines.find("start of AU["); at != std::string::npos; at = lines.find("start of AU[", at + 1))
        ++units;
    EXPECT_EQ(50u, units);
    std::remove(es.c_str());
    std::remove(listing.c_str());
}
