// The diagnostic handler sets of the handler map, and the two-view writer on
// a written base/dependent NAL layout: each access unit's units of both
// views come out interleaved in decoding order, one pair after the other.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "fileio/KuResultCodes.h"
#include "streams/MuxStreamHandlers.h"
#include "streams/PesReader.h"
#include "streams/TsDescriptions.h"

namespace {

using Bytes = std::vector<uint8_t>;

// A unit with a three-byte start code, or four when it opens a payload.
Bytes Unit(std::initializer_list<uint8_t> body, bool first = false)
{
    Bytes out = first ? Bytes{0, 0, 0, 1} : Bytes{0, 0, 1};
    out.insert(out.end(), body);
    return out;
}

Bytes Join(std::initializer_list<Bytes> parts)
{
    Bytes out;
    for (const Bytes& p : parts)
        out.insert(out.end(), p.begin(), p.end());
    return out;
}

TsPacketInfo Start()
{
    TsPacketInfo info{};
    info.headerFlag = info.unitStart = 1;
    return info;
}

} // namespace

TEST(StreamHandlerMapSets, DumpAndMuxSetsCoverTheirKindsOnce)
{
    StreamHandlerMap map;
    NullStreamEventHandler none;
    IStreamEventHandler* unset = map.Find(kTsKindAvc);
    ASSERT_EQ(0, map.SetMuxHandlers());
    EXPECT_NE(unset, map.Find(kTsKindAvc));
    EXPECT_NE(nullptr, dynamic_cast<MuxBaseStreamEventHandler*>(map.Find(kTsKindAvc)));
    EXPECT_NE(nullptr, dynamic_cast<MuxDependentStreamEventHandler*>(map.Find(kTsKindMvc)));
    EXPECT_EQ(KU_E_INVALIDARG, map.SetMuxHandlers());
    // A set on kinds already taken is refused; a cleared map takes it.
    EXPECT_EQ(KU_E_INVALIDARG, map.SetDumpHandlers());
    map.Clear();
    ASSERT_EQ(0, map.SetDumpHandlers());
    for (int32_t kind : {kTsKindAvc, kTsKindMvc, kTsKindAc3, kTsKindLpcm})
        EXPECT_EQ(typeid(*map.Find(kTsKindAvc)), typeid(*map.Find(kind))) << kind;
    EXPECT_EQ(typeid(none), typeid(*map.Find(kTsKindMpegAudio)));
    MuxDependentStreamEventHandler orphan;
    EXPECT_EQ(KU_E_INVALIDARG, orphan.Link(nullptr));
}

TEST(MuxStreamHandlers, TwoViewsWrittenInterleavedInDecodingOrder)
{
    const std::string path = ::testing::TempDir() + "/" + std::to_string(getpid()) + "-mvc.m2ts";
    const std::string output = path + ".2ES.bsf";
    StreamHandlerMap map;
    ASSERT_EQ(0, map.SetMuxHandlers());
    IStreamEventHandler& base = *map.Find(kTsKindAvc);
    IStreamEventHandler& dependent = *map.Find(kTsKindMvc);
    const _KuString wide(path.begin(), path.end());
    ASSERT_EQ(0, base.Attach(wide, nullptr, kTsKindAvc, 0x1011));
    ASSERT_EQ(0, dependent.Attach(wide, nullptr, kTsKindMvc, 0x1012));

    // Two access units per view: delimiter, parameter sets, slices; the
    // dependent view with its own delimiter (24), subset SPS (15) and slices (20).
    const Bytes aud = Unit({0x09, 0xF0}, true), sps = Unit({0x67, 0x64, 0x01}), pps = Unit({0x68, 0xEE}),
                idr = Unit({0x65, 0x88, 0x84}), p = Unit({0x41, 0x9A, 0x02}), aud2 = Unit({0x09, 0x30}, true);
    const Bytes dAud = Unit({0x18, 0x01}, true), subset = Unit({0x0F, 0x02}), slice = Unit({0x14, 0x03}),
                dAud2 = Unit({0x18, 0x05}, true), slice2 = Unit({0x14, 0x06});
    const Bytes base1 = Join({aud, sps, pps, idr}), base2 = Join({aud2, p});
    const Bytes dep1 = Join({dAud, subset, slice}), dep2 = Join({dAud2, slice2});

    // File order: each view's PES packet in turn, the payload split over
    // two transport packets.
    auto feed = [](IStreamEventHandler& h, const Bytes& unit) {
        ASSERT_EQ(0, h.OnPesStart(Start(), uint32_t(unit.size())));
        const uint32_t half = uint32_t(unit.size() / 2);
        ASSERT_EQ(0, h.OnPayload(0, true, unit.data(), half));
        ASSERT_EQ(0, h.OnPayload(1, false, unit.data() + half, uint32_t(unit.size()) - half));
    };
    feed(base, base1);
    feed(dependent, dep1);
    feed(base, base2);
    feed(dependent, dep2);
    ASSERT_EQ(0, base.OnEndOfStream());
    ASSERT_EQ(0, dependent.OnEndOfStream());
    ASSERT_EQ(0, base.Close());

    std::ifstream in(output, std::ios::binary);
    const Bytes written((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // The delimiters open each access unit, the dependent view's parameter
    // set comes before the base view's slice, each view's slice after.
    const Bytes expected = Join({aud, sps, pps, dAud, subset, idr, slice, aud2, dAud2, p, slice2});
    EXPECT_EQ(expected, written);
    std::remove(output.c_str());
}
