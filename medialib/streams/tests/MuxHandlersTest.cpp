// The diagnostic handler sets of the handler map, and the two-view writer
// and decode handlers on a written base/dependent NAL layout: each access
// unit's units of both views come out interleaved in decoding order, one
// pair after the other.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "decoders/VideoDecoder.h"
#include "fileio/KuResultCodes.h"
#include "streams/MvcDecodeHandlers.h"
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

// A written two-view layout: two access units per view; the dependent view
// with its own delimiter (24), subset SPS (15) and slices (20).
struct TwoViews
{
    Bytes aud = Unit({0x09, 0xF0}, true), sps = Unit({0x67, 0x64, 0x01}), pps = Unit({0x68, 0xEE}),
          idr = Unit({0x65, 0x88, 0x84}), p = Unit({0x41, 0x9A, 0x02}), aud2 = Unit({0x09, 0x30}, true);
    Bytes dAud = Unit({0x18, 0x01}, true), subset = Unit({0x0F, 0x02}), slice = Unit({0x14, 0x03}),
          dAud2 = Unit({0x18, 0x05}, true), slice2 = Unit({0x14, 0x06});
    Bytes base1 = Join({aud, sps, pps, idr}), base2 = Join({aud2, p});
    Bytes dep1 = Join({dAud, subset, slice}), dep2 = Join({dAud2, slice2});
    // The delimiters open each access unit, the dependent view's parameter
    // set comes before the base view's slice, each view's slice after.
    Bytes First() const { return Join({aud, sps, pps, dAud, subset, idr, slice}); }
    Bytes Second() const { return Join({aud2, dAud2, p, slice2}); }
};

// File order: each view's PES packet in turn, the payload split over two
// transport packets.
void Feed(IStreamEventHandler& h, const Bytes& unit)
{
    ASSERT_EQ(0, h.OnPesStart(Start(), uint32_t(unit.size())));
    const uint32_t half = uint32_t(unit.size() / 2);
    ASSERT_EQ(0, h.OnPayload(0, true, unit.data(), half));
    ASSERT_EQ(0, h.OnPayload(1, false, unit.data() + half, uint32_t(unit.size()) - half));
}

// Records every piece it is given, one per call.
class RecordingDecoder : public IDecodeVideo
{
public:
    int32_t GetDecoderKind() override { return 0; }
    int32_t GetCodecId() override { return 0; }
    HRESULT Open(const DecoderFormatSettings*, GpuDecodeContext*, const std::shared_ptr<IParameterList>*,
                 const uint8_t*, uint32_t, const uint8_t*, int32_t) override
    {
        return 0;
    }
    HRESULT Configure(const DecoderFormatSettings*) override { return 0; }
    HRESULT ApplyOptions() override { return ++resets, 0; }
    int32_t GetPixelType() override { return 0; }
    HRESULT SetPixelType(int32_t) override { return 0; }
    HRESULT QueryStatus(uint8_t* ready) override
    {
        *ready = uint8_t(!pieces.empty());
        return 0;
    }
    HRESULT SkipFrame() override { return 0; }
    HRESULT GetDecodedFrame(std::shared_ptr<IImage>*, DecodedFrameInfo* info) override
    {
        info->values[0] = int32_t(pieces.size());
        return 0;
    }
    HRESULT PutData(const uint8_t* data, uint32_t length, int32_t* consumed) override
    {
        if (data)
            pieces.emplace_back(data, data + length);
        *consumed = int32_t(length);
        return 0;
    }
    HRESULT GetMetadata(KuPropertyMap*) override { return 0; }
    HRESULT GetFrameSize(int32_t*, int32_t*) override { return 0; }

    Bytes All() const
    {
        Bytes out;
        for (const Bytes& p : pieces)
            out.insert(out.end(), p.begin(), p.end());
        return out;
    }
    std::vector<Bytes> pieces;
    int resets = 0;
};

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

    const TwoViews v;
    Feed(base, v.base1);
    Feed(dependent, v.dep1);
    Feed(base, v.base2);
    Feed(dependent, v.dep2);
    ASSERT_EQ(0, base.OnEndOfStream());
    ASSERT_EQ(0, dependent.OnEndOfStream());
    ASSERT_EQ(0, base.Close());

    std::ifstream in(output, std::ios::binary);
    const Bytes written((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(Join({v.First(), v.Second()}), written);
    std::remove(output.c_str());
}

TEST(MvcDecodeHandlers, UnitsReachTheDecoderOnePerCallOncePerPair)
{
    DecodeBaseEventHandler base;
    DecodeDependentEventHandler dependent;
    EXPECT_EQ(KU_E_INVALIDARG, dependent.Link(nullptr));
    ASSERT_EQ(0, dependent.Link(&base));
    RecordingDecoder decoder;
    ASSERT_EQ(0, base.SetDecoder(&decoder));
    ASSERT_EQ(0, base.Attach(u"clip.m2ts", nullptr, kTsKindAvc, 0x1011));
    ASSERT_EQ(0, dependent.Attach(u"clip.m2ts", nullptr, kTsKindMvc, 0x1012));
    const TwoViews v;
    // A view's packet is complete when its next one starts: the first pair
    // goes to the decoder when the dependent view's second packet begins.
    Feed(base, v.base1);
    Feed(dependent, v.dep1);
    Feed(base, v.base2);
    EXPECT_TRUE(decoder.pieces.empty());
    Feed(dependent, v.dep2);
    EXPECT_EQ(v.First(), decoder.All());
    // One call per NAL unit: 4 of the base view, 3 of the dependent one.
    EXPECT_EQ(7u, decoder.pieces.size());
    std::shared_ptr<IImage> picture;
    DecodedFrameInfo info{};
    EXPECT_EQ(0, base.GetPicture(&picture, &info));
    EXPECT_EQ(7, info.values[0]);

    // A seek drops what was gathered of both views; the next pair decodes
    // on its own.
    decoder.pieces.clear();
    ASSERT_EQ(0, base.Reset());
    EXPECT_EQ(1, decoder.resets);
    Feed(base, v.base2);
    Feed(dependent, v.dep2);
    ASSERT_EQ(0, base.OnEndOfStream());
    EXPECT_TRUE(decoder.pieces.empty());
    ASSERT_EQ(0, dependent.OnEndOfStream());
    EXPECT_EQ(v.Second(), decoder.All());
}
