// The MVC decoder over a scripted library: the input queue, pictures
// placed at their display offsets with 128 margins, the restart's rounds,
// and the answers that never reach the library.
#include <gtest/gtest.h>

#include <vector>

#include "decoders/MvcDecoder.h"
#include "imaging/ImageAttributes.h"
#include "imaging/ImageBuffers.h"
#include "imaging/Pools.h"

namespace {

// What the scripted library does.
struct Script
{
    uint32_t take = 4;        // bytes taken per call
    bool stall = false;       // take nothing
    uint32_t readyAt = 0;     // a picture is ready once this many bytes were taken (0 never)
    uint32_t takenTotal = 0;
    int32_t pictures = 0;
    uint32_t countAnswer = 0;
    uint32_t emptyAnswer = 0; // the count query's answer once no picture is left
    uint32_t countCalls = 0, releases = 0, discontinues = 0;
    uint32_t flags = kJvtdWholeFrame;
    int32_t offsetX = 0, offsetY = 0;
    int32_t width = 0, height = 0;
    std::vector<uint8_t> y, u, v;
};
Script g;

uint32_t FakeCreate(JvtdInstance* instance, uint32_t)
{
    *instance = &g;
    return 0;
}
uint32_t FakeOk(JvtdInstance) { return 0; }
uint32_t FakeMode(JvtdInstance, uint32_t) { return 0; }
uint32_t FakeRelease(JvtdInstance* instance)
{
    *instance = nullptr;
    return 0;
}
uint32_t FakeNal(JvtdInstance, JvtdNalResult* result, const JvtdNalInput* input)
{
    const uint32_t took = g.stall ? 0 : std::min(g.take, input->count);
    result->words[1] = took;
    const bool before = g.readyAt && g.takenTotal >= g.readyAt;
    g.takenTotal += took;
    if (!before && g.readyAt && g.takenTotal >= g.readyAt)
    {
        ++g.pictures;
        return kJvtdPictureReady;
    }
    return 0;
}
uint32_t FakeCount(JvtdInstance, int32_t* count)
{
    ++g.countCalls;
    *count = g.pictures;
    return g.pictures > 0 ? g.countAnswer : g.emptyAnswer;
}
uint32_t FakeGetPicture(JvtdInstance, JvtdPictureInfo* info, JvtdPicture* picture, void*)
{
    if (g.pictures <= 0)
        return 0x80004005;
    info->words[0] = 0x10;
    info->words[1] = 7;
    picture->y = g.y.data();
    picture->u = g.u.data();
    picture->v = g.v.data();
    picture->flags = g.flags;
    picture->width = uint32_t(g.width);
    picture->height = uint32_t(g.height);
    picture->lumaPitch = uint32_t(g.width);
    picture->chromaPitch = uint32_t(g.width / 2);
    return 0;
}
uint32_t FakeReleasePicture(JvtdInstance)
{
    ++g.releases;
    --g.pictures;
    return 0;
}
uint32_t FakeSideInfo(JvtdInstance, uint32_t, uint32_t type, void* out, uint32_t size)
{
    std::memset(out, 0, size);
    if (type == kJvtdSideDisplay)
    {
        auto* words = static_cast<uint32_t*>(out);
        words[0] = 1;
        words[1] = uint32_t(g.offsetX);
        words[2] = uint32_t(g.offsetY);
    }
    return 0;
}
uint32_t FakeFlush(JvtdInstance, void*) { return 0; }
uint32_t FakeDiscontinue(JvtdInstance)
{
    ++g.discontinues;
    return 0;
}

class MvcDecoderTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        g = Script();
        saved = Jvtd();
        JvtdBinding& b = Jvtd();
        for (void*& e : b.entries)
            e = nullptr;
        b.entries[kJvtdCreateInstanceEx] = reinterpret_cast<void*>(&FakeCreate);
        b.entries[kJvtdInitialize] = reinterpret_cast<void*>(&FakeOk);
        b.entries[kJvtdSetLightModeBIT] = reinterpret_cast<void*>(&FakeMode);
        b.entries[kJvtdReleaseInstance] = reinterpret_cast<void*>(&FakeRelease);
        b.entries[kJvtdNALUnit] = reinterpret_cast<void*>(&FakeNal);
        b.entries[kJvtdGetNumUnpullPicture] = reinterpret_cast<void*>(&FakeCount);
        b.entries[kJvtdGetPicture] = reinterpret_cast<void*>(&FakeGetPicture);
        b.entries[kJvtdReleasePicture] = reinterpret_cast<void*>(&FakeReleasePicture);
        b.entries[kJvtdGetSideInfo] = reinterpret_cast<void*>(&FakeSideInfo);
        b.entries[kJvtdFinalizePicture] = reinterpret_cast<void*>(&FakeOk);
        b.entries[kJvtdFlushPicture] = reinterpret_cast<void*>(&FakeFlush);
        b.entries[kJvtdDiscontinue] = reinterpret_cast<void*>(&FakeDiscontinue);
        b.loaded = true;
        MVCDecoder::SetRestartWait(1);
    }
    void TearDown() override
    {
        Jvtd() = saved;
        MVCDecoder::SetRestartWait(50);
    }
    void Picture(int32_t w, int32_t h)
    {
        g.width = w;
        g.height = h;
        g.y.resize(size_t(w) * h);
        for (size_t i = 0; i < g.y.size(); ++i)
            g.y[i] = uint8_t(i / size_t(w) % 100); // row number
        g.u.assign(size_t(w / 2) * (h / 2), 40);
        g.v.assign(size_t(w / 2) * (h / 2), 200);
        g.pictures = 1;
    }
    JvtdBinding saved;
};

TEST_F(MvcDecoderTest, UntakenBytesWaitInTheQueue)
{
    MVCDecoder decoder;
    ASSERT_EQ(0, decoder.Configure(nullptr));
    std::vector<uint8_t> bytes(16, 0xAB);
    int32_t consumed = 0;
    // A picture becomes ready after 8 bytes: the rest waits, the call answers 0.
    g.readyAt = 8;
    EXPECT_EQ(0, decoder.PutData(bytes.data(), 16, &consumed));
    EXPECT_EQ(16, consumed);
    EXPECT_EQ(8u, g.takenTotal);
    EXPECT_EQ(1u, decoder.QueuedBuffers());
    uint8_t ready = 0;
    EXPECT_EQ(0, decoder.QueryStatus(&ready));
    EXPECT_EQ(1, ready);
    EXPECT_EQ(16u, g.takenTotal);
    EXPECT_EQ(0u, decoder.QueuedBuffers());

    // A library that takes nothing: the bytes wait, and later buffers queue behind them.
    g.stall = true;
    EXPECT_EQ(0, decoder.PutData(bytes.data(), 6, &consumed));
    EXPECT_EQ(1u, decoder.QueuedBuffers());
    EXPECT_EQ(0, decoder.PutData(bytes.data(), 5, &consumed));
    EXPECT_EQ(5, consumed);
    EXPECT_EQ(2u, decoder.QueuedBuffers());
    g.stall = false;
    g.pictures = 0;
    EXPECT_EQ(0, decoder.QueryStatus(&ready));
    EXPECT_EQ(0, ready);
    EXPECT_EQ(0u, decoder.QueuedBuffers());
    EXPECT_EQ(27u, g.takenTotal);

    // All taken with a picture ready: 1.
    g.readyAt = 30;
    EXPECT_EQ(1, decoder.PutData(bytes.data(), 3, &consumed));
    EXPECT_EQ(KU_E_INVALIDARG, decoder.PutData(nullptr, 0, &consumed));
}

TEST_F(MvcDecoderTest, PicturesArePlacedWithGreyMargins)
{
    auto pool = MakeImagePool();
    MVCDecoder decoder;
    ASSERT_EQ(0, decoder.Configure(nullptr));
    const struct
    {
        const char* name;
        int32_t pw, ph, iw, ih, ox, oy;
    } cases[] = {
        {"1080 lines into 1088", 1920, 1080, 1920, 1088, 0, 0},
        {"offset 4 rows down", 64, 32, 64, 32, 0, 4},
        {"offset 6 columns right", 64, 32, 64, 32, 6, 0},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        Picture(c.pw, c.ph);
        g.offsetX = c.ox;
        g.offsetY = c.oy;
        std::shared_ptr<IImage> image = pool->CreateImage(MakeImageAttributes(c.iw, c.ih, kPixelI420));
        ASSERT_EQ(0, decoder.GetDecodedFrame(&image, nullptr));
        EXPECT_EQ(0, g.pictures) << "released";
        auto* m = static_cast<uint8_t*>(image->Map(kMapRead));
        ASSERT_NE(nullptr, m);
        for (int32_t row = 0; row < c.ih; ++row)
            for (int32_t col = 0; col < c.iw; ++col)
            {
                const int32_t sr = row - c.oy, sc = col - c.ox;
                const uint8_t want = sr >= 0 && sr < c.ph && sc >= 0 && sc < c.pw ? uint8_t(sr % 100) : 128;
                ASSERT_EQ(want, m[size_t(row) * c.iw + col]) << row << "," << col;
            }
        const uint8_t* u = m + size_t(c.iw) * c.ih;
        const uint8_t* v = u + size_t(c.iw / 2) * (c.ih / 2);
        for (int32_t row = 0; row < c.ih / 2; ++row)
            for (int32_t col = 0; col < c.iw / 2; ++col)
            {
                const int32_t sr = row - c.oy / 2, sc = col - c.ox / 2;
                const bool inside = sr >= 0 && sr < c.ph / 2 && sc >= 0 && sc < c.pw / 2;
                ASSERT_EQ(inside ? 40 : 128, u[size_t(row) * (c.iw / 2) + col]) << row << "," << col;
                ASSERT_EQ(inside ? 200 : 128, v[size_t(row) * (c.iw / 2) + col]) << row << "," << col;
            }
        image->Unmap();
    }
}

TEST_F(MvcDecoderTest, RefusedPicturesAreStillReleased)
{
    auto pool = MakeImagePool();
    MVCDecoder decoder;
    ASSERT_EQ(0, decoder.Configure(nullptr));
    const struct
    {
        const char* name;
        uint32_t pixelType, flags;
        HRESULT expected;
    } cases[] = {
        {"not I420", kPixelYV12, kJvtdWholeFrame, KU_E_INVALIDARG},
        {"no whole-frame planes", kPixelI420, 0, KU_E_INVALIDARG},
        {"unknown field layout", kPixelI420, kJvtdWholeFrame | 0x4000, KU_E_FAIL},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        Picture(16, 16);
        g.flags = c.flags;
        std::shared_ptr<IImage> image = pool->CreateImage(MakeImageAttributes(16, 16, c.pixelType));
        EXPECT_EQ(c.expected, decoder.GetDecodedFrame(&image, nullptr));
        EXPECT_EQ(0, g.pictures);
    }
    // No picture from the library: its failure, nothing released.
    g.releases = 0;
    std::shared_ptr<IImage> image = pool->CreateImage(MakeImageAttributes(16, 16, kPixelI420));
    EXPECT_EQ(kDecCodecFailed, decoder.GetDecodedFrame(&image, nullptr));
    EXPECT_EQ(0u, g.releases);

    int32_t w = 1, h = 1;
    EXPECT_EQ(KU_E_UNEXPECTED, decoder.GetFrameSize(&w, &h));
    EXPECT_EQ(0, decoder.SetPixelType(kPixelYV12));
    EXPECT_EQ(kPixelI420, decoder.GetPixelType());
    EXPECT_EQ(KU_E_FAIL, decoder.Open(nullptr, nullptr, nullptr, nullptr, 0, nullptr, 0));
    EXPECT_EQ(kCodecIdMvc, decoder.GetCodecId());
    EXPECT_EQ(kDecoderBuffering, decoder.GetDecoderKind());
}

TEST_F(MvcDecoderTest, RestartReleasesHeldPicturesInAtMostTenRounds)
{
    MVCDecoder decoder;
    ASSERT_EQ(0, decoder.Configure(nullptr));
    Picture(16, 16);
    g.pictures = 3;
    EXPECT_EQ(0, decoder.ApplyOptions());
    EXPECT_EQ(3u, g.releases);
    EXPECT_EQ(10u, g.countCalls) << "no end answer: every round is used";
    EXPECT_EQ(1u, g.discontinues);

    g = Script();
    Picture(16, 16);
    g.pictures = 2;
    g.emptyAnswer = kJvtdNoMorePictures;
    EXPECT_EQ(0, decoder.ApplyOptions());
    EXPECT_EQ(2u, g.releases);
    EXPECT_EQ(3u, g.countCalls);

    // A count answer with other bits while pictures remain is a failure.
    g = Script();
    Picture(16, 16);
    g.countAnswer = 0x80000001;
    EXPECT_EQ(kDecCodecFailed, decoder.ApplyOptions());
}

TEST_F(MvcDecoderTest, MissingEntryPointsFailTheCall)
{
    MVCDecoder decoder;
    ASSERT_EQ(0, decoder.Configure(nullptr));
    Jvtd().entries[kJvtdNALUnit] = nullptr;
    std::vector<uint8_t> bytes(8, 1);
    int32_t consumed = 0;
    EXPECT_EQ(kDecCodecFailed, decoder.PutData(bytes.data(), 8, &consumed));
    EXPECT_EQ(8, consumed);
    EXPECT_EQ(1u, decoder.QueuedBuffers()) << "the bytes not taken wait";
    Jvtd().entries[kJvtdInitialize] = nullptr;
    MVCDecoder second;
    EXPECT_EQ(kDecCodecFailed, second.Configure(nullptr));
}

} // namespace
