#include <gtest/gtest.h>

#include <cstring>

#include "fileio/ConvertVideoStreams.h"
#include "fileio/KuFileClasses.h"
#include "fileio/tests/TestStreams.h"
#include "imaging/ImageBuffers.h"
#include "params/ParamBuilder.h"

namespace K = RenderSettingsKey;

namespace {

// A file whose only answer is its metadata list.
class MetadataFile : public IKuReadFile
{
public:
    int32_t timeScale = 0;
    int64_t samples = 0;
    int32_t variable = 0;

    HRESULT GetMetadataParameters(const std::shared_ptr<IParameterList>& target, int32_t) override
    {
        param_builder::int_param(target, u"isVariableFrameRate").set_value(variable);
        param_builder::int_param(target, u"TimeScale").set_value(timeScale);
        param_builder::int64_param(target, u"Samples").set_value(samples);
        return KU_S_OK;
    }
    HRESULT Close() override { return KU_S_OK; }
    bool IsOpen() override { return true; }
    HRESULT Open() override { return KU_S_OK; }
    HRESULT GetPath(_KuString&) override { return KU_E_NOTIMPL; }
    int64_t GetDuration() override { return 0; }
    uint32_t GetFileType() override { return 0; }
    HRESULT GetAudioFormat(KuAudioRenderFormat&) override { return KU_E_NOTIMPL; }
    int32_t GetAudioStreamCount() override { return 0; }
    HRESULT GetAudioStream(std::shared_ptr<IKuReadAudioStream>&, int32_t) override { return KU_E_NOTIMPL; }
    int32_t GetVideoStreamCount() override { return 1; }
    HRESULT GetVideoStream(std::shared_ptr<IKuReadVideoStream>&, uint32_t, const StreamDecodeOptions*,
                           std::shared_ptr<IImagePool>) override
    {
        return KU_E_NOTIMPL;
    }
    HRESULT GetVideoOutputInfo(KuVideoOutputInfo&) override { return KU_E_NOTIMPL; }
    HRESULT GetMetadata(KuPropertyMap&) override { return KU_E_NOTIMPL; }
    HRESULT MoveTo(const _KuString&) override { return KU_E_NOTIMPL; }
    std::shared_ptr<IKuReadFileClass> GetReadFileClass() override { return nullptr; }
};

// I420 frames whose every byte is the frame number, at a chosen rate.
class RateStream : public TestVideoStream
{
public:
    RateStream(int64_t frames, double rate, uint32_t width = 8, uint32_t height = 4, int32_t interlace = 0)
        : TestVideoStream(frames, width, height, 8192), m_rate(rate), m_interlace(interlace)
    {
        fillFrame = [this, width, height](int64_t frame, std::shared_ptr<IImage>* image) {
            *image = m_pool->CreateImage(MakeImageAttributes(int32_t(width), int32_t(height), 8192));
            auto* p = static_cast<uint8_t*>((*image)->Map(kMapWrite));
            std::memset(p, int(frame), (*image)->GetSize());
            if (lines)
                lines(p);
            (*image)->Unmap();
            return KU_S_OK;
        };
    }
    HRESULT GetFormat(VideoStreamFormat* format) override
    {
        TestVideoStream::GetFormat(format);
        format->frameRate = m_rate;
        format->interlaceType = m_interlace;
        return KU_S_OK;
    }
    std::shared_ptr<IKuReadFile> GetFile() override { return file; }

    std::shared_ptr<MetadataFile> file = std::make_shared<MetadataFile>();
    std::function<void(uint8_t*)> lines;

private:
    double m_rate;
    int32_t m_interlace;
    std::shared_ptr<IImagePool> m_pool = MakeImagePool();
};

struct Observer : IKuRenderEventHandler
{
    std::vector<int64_t> frames;
    HRESULT failWith = KU_S_OK;
    HRESULT VideoFrameDecodeNotification(int64_t& frame, std::shared_ptr<IImage>&) override
    {
        frames.push_back(frame);
        return failWith;
    }
};

uint8_t FirstByte(const std::shared_ptr<IImage>& image)
{
    const auto* p = static_cast<const uint8_t*>(image->Map(kMapRead));
    const uint8_t v = p ? p[0] : 0xFF;
    image->Unmap();
    return v;
}

SettingsList Settings(int width, int height, double rate, int pixelType = 8192, int mode = 0)
{
    SettingsList list = CreateParameterList();
    VideoStreamFormat f;
    f.imageAttributes = MakeImageAttributes(width, height, uint32_t(pixelType));
    f.frameRate = rate;
    WriteVideoInputSettings(list, f);
    SetIntParameterInGroup(list, K::ConverterGroup, K::ScalingMode, mode);
    return list;
}

} // namespace

TEST(ConvertReadVideoStream, MapsTargetFramesBySourceRate)
{
    struct Case
    {
        double sourceRate, targetRate;
        int64_t sourceFrames, expectedCount;
        std::vector<uint8_t> firstBytes; // of target frames 0, 1, 2, ...
    };
    const Case cases[] = {
        {50, 25, 100, 50, {0, 2, 4, 6}},
        {25, 50, 100, 199, {0, 0, 1, 1, 2}},
        {29.97, 30, 100, 100, {0, 1, 2, 3}},
    };
    auto pool = MakeImagePool();
    for (const Case& c : cases) {
        auto source = std::make_shared<RateStream>(c.sourceFrames, c.sourceRate);
        ConvertReadVideoStream stream(pool);
        ASSERT_EQ(stream.Init(source, 8, 4, 8192, c.targetRate, 1.0, 0), KU_S_OK);
        EXPECT_EQ(stream.GetFrameCount(), c.expectedCount) << c.sourceRate << " -> " << c.targetRate;
        for (size_t i = 0; i < c.firstBytes.size(); ++i) {
            std::shared_ptr<IImage> image;
            ASSERT_EQ(stream.GetFrame(int64_t(i), &image), KU_S_OK);
            EXPECT_EQ(FirstByte(image), c.firstBytes[i]) << c.sourceRate << " frame " << i;
        }
        VideoStreamFormat format;
        ASSERT_EQ(stream.GetFormat(&format), KU_S_OK);
        EXPECT_EQ(format.frameRate, c.targetRate);
        EXPECT_EQ(format.interlaceType, 0);
    }
}

TEST(ConvertReadVideoStream, SameSizePassesThroughAndSmallerIsScaled)
{
    auto pool = MakeImagePool();
    auto source = std::make_shared<RateStream>(4, 25, 16, 8);
    std::shared_ptr<IImage> direct;
    ASSERT_EQ(source->GetFrame(2, &direct), KU_S_OK);

    ConvertReadVideoStream same(pool);
    ASSERT_EQ(same.Init(source, 16, 8, 8192, 25, 1.0, 0), KU_S_OK);
    std::shared_ptr<IImage> image;
    source->fillFrame = [&](int64_t, std::shared_ptr<IImage>* out) {
        *out = direct;
        return KU_S_OK;
    };
    ASSERT_EQ(same.GetFrame(0, &image), KU_S_OK);
    EXPECT_EQ(image, direct); // shared, not copied

    auto small = std::make_shared<RateStream>(4, 25, 16, 8);
    ConvertReadVideoStream scaled(pool);
    ASSERT_EQ(scaled.Init(small, 8, 4, 8192, 25, 1.0, 0), KU_S_OK);
    ASSERT_EQ(scaled.GetFrame(3, &image), KU_S_OK);
    EXPECT_EQ(image->GetWidth(), 8);
    EXPECT_EQ(image->GetHeight(), 4);
    EXPECT_EQ(FirstByte(image), 3); // a flat picture stays flat

    VideoStreamFormat format;
    ASSERT_EQ(scaled.GetFormat(&format), KU_S_OK);
    EXPECT_EQ(format.imageAttributes->GetWidth(), 8);
    EXPECT_EQ(format.rateNumerator, 25u);
}

TEST(ConvertReadVideoStream, ReadFailuresAndObserverFailuresReachTheCaller)
{
    auto pool = MakeImagePool();
    auto source = std::make_shared<RateStream>(3, 25);
    ConvertReadVideoStream stream(pool);
    ASSERT_EQ(stream.Init(source, 8, 4, 8192, 25, 1.0, 0), KU_S_OK);
    Observer observer;
    stream.SetDecodeObserver(&observer);
    std::shared_ptr<IImage> image;
    EXPECT_EQ(stream.GetFrame(5, &image), KU_E_FAIL); // past the source
    EXPECT_FALSE(image);
    ASSERT_EQ(stream.GetFrame(0, &image), KU_S_OK);
    ASSERT_EQ(stream.GetFrame(1, &image), KU_S_OK);
    EXPECT_EQ(observer.frames, (std::vector<int64_t>{0, 1})); // each source frame once
    observer.failWith = KU_E_OUTOFMEMORY;
    EXPECT_EQ(stream.GetFrame(2, &image), KU_E_OUTOFMEMORY);

    ConvertReadVideoStream zeroRate(pool);
    EXPECT_EQ(zeroRate.Init(source, 8, 4, 8192, 0.0, 1.0, 0), KU_E_INVALIDARG);
    EXPECT_EQ(zeroRate.GetFrame(0, &image), KU_E_FAIL);
}

TEST(DeinterlaceFrame, RebuildsTheOtherFieldFromItsNeighbours)
{
    // 4x4 luma rows 10, 20, 30, 40; 2x2 chroma planes rows 100, 200 and 50, 60.
    const uint8_t source[24] = {10, 10, 10, 10, 20, 20, 20, 20, 30, 30, 30, 30, 40, 40, 40, 40,
                                100, 100, 200, 200, 50, 50, 60, 60};
    uint8_t out[24] = {};
    DeinterlaceFrame(source, out, 4, 4, true); // odd lines kept
    const uint8_t first[24] = {20, 20, 20, 20, 20, 20, 20, 20, 30, 30, 30, 30, 40, 40, 40, 40,
                               200, 200, 200, 200, 60, 60, 60, 60};
    EXPECT_EQ(0, std::memcmp(out, first, 24));
    DeinterlaceFrame(source, out, 4, 4, false); // even lines kept
    const uint8_t second[24] = {10, 10, 10, 10, 20, 20, 20, 20, 30, 30, 30, 30, 30, 30, 30, 30,
                                100, 100, 100, 100, 50, 50, 50, 50};
    EXPECT_EQ(0, std::memcmp(out, second, 24));
}

TEST(ConvertReadVideoStream, InterlacedSourceIsDeliveredProgressive)
{
    auto pool = MakeImagePool();
    auto source = std::make_shared<RateStream>(2, 25, 4, 4, 1);
    source->lines = [](uint8_t* p) {
        for (int row = 0; row < 4; ++row)
            std::memset(p + row * 4, row % 2 ? 100 : 0, 4);
    };
    ConvertReadVideoStream stream(pool);
    ASSERT_EQ(stream.Init(source, 4, 4, 8192, 25, 1.0, 0), KU_S_OK);
    std::shared_ptr<IImage> image;
    ASSERT_EQ(stream.GetFrame(0, &image), KU_S_OK);
    const auto* p = static_cast<const uint8_t*>(image->Map(kMapRead));
    for (int row = 0; row < 4; ++row)
        EXPECT_EQ(p[row * 4], 100) << row; // the even lines are averages of odd ones
    image->Unmap();
}

TEST(VFRConvertReadVideoStream, PicksSourceFramesByTime)
{
    auto pool = MakeImagePool();
    auto source = std::make_shared<RateStream>(3, 29.97);
    source->file->variable = 1;
    source->file->timeScale = 30000;
    source->file->samples = 4004;
    const int64_t durations[] = {1001, 1001, 2002};
    source->frameParameters = [&](int64_t frame, std::shared_ptr<IParameterList>* list) {
        if (frame >= 0 && frame < 3)
            param_builder::int64_param(*list, u"stts.samplecount").set_value(durations[frame]);
    };
    std::vector<std::shared_ptr<IKuReadVideoStream>> out;
    Observer observer;
    ASSERT_EQ(MakeConvertVideoStreams(&observer, pool, source, {Settings(8, 4, 30000.0 / 1001)}, &out), KU_S_OK);
    ASSERT_EQ(out.size(), 1u);
    ASSERT_TRUE(std::dynamic_pointer_cast<VFRConvertReadVideoStream>(out[0]));
    EXPECT_EQ(out[0]->GetFrameCount(), 4); // 4004 units of 1001
    const uint8_t expected[] = {0, 1, 2, 2, 0};
    for (int64_t i = 0; i < 5; ++i) {
        std::shared_ptr<IImage> image;
        ASSERT_EQ(out[0]->GetFrame(i == 4 ? 0 : i, &image), KU_S_OK);
        EXPECT_EQ(FirstByte(image), expected[i]) << i;
    }
}

TEST(ConvertVideoFactory, AcceptsOnlyI420KeepingOrReducingTheSize)
{
    auto source = std::make_shared<RateStream>(2, 25, 16, 8);
    EXPECT_TRUE(CanConvertVideoStream(source, Settings(16, 8, 25)));
    EXPECT_TRUE(CanConvertVideoStream(source, Settings(8, 4, 25)));
    EXPECT_FALSE(CanConvertVideoStream(source, Settings(32, 8, 25)));
    EXPECT_FALSE(CanConvertVideoStream(source, Settings(16, 9, 25)));
    EXPECT_FALSE(CanConvertVideoStream(source, Settings(16, 8, 25, 256)));
    auto bgra = std::make_shared<TestVideoStream>(2, 16, 8, 256);
    EXPECT_FALSE(CanConvertVideoStream(bgra, Settings(16, 8, 25)));
    SettingsList noInterlace = Settings(16, 8, 25);
    noInterlace->RemoveParameter(noInterlace->FindParameter(K::InterlaceType));
    EXPECT_FALSE(CanConvertVideoStream(source, noInterlace));

    auto pool = MakeImagePool();
    std::vector<std::shared_ptr<IKuReadVideoStream>> out;
    EXPECT_EQ(MakeConvertVideoStreams(nullptr, pool, source, {Settings(8, 4, 25, 8192, 3)}, &out), KU_E_SCALING_MODE);
    SettingsList noRate = Settings(8, 4, 25);
    noRate->RemoveParameter(noRate->FindParameter(K::FrameRate));
    EXPECT_EQ(MakeConvertVideoStreams(nullptr, pool, source, {noRate}, &out), KU_E_INVALIDARG);
    EXPECT_TRUE(out.empty());
    ASSERT_EQ(MakeConvertVideoStreams(nullptr, pool, source, {Settings(8, 4, 50), Settings(16, 8, 25)}, &out), KU_S_OK);
    ASSERT_EQ(out.size(), 2u);
    EXPECT_EQ(out[0]->GetFrameCount(), 3); // 2 frames at 25 become 3 at 50
}

// I420 asked as v210: every sample widened to 10 bits in its v210 place, and
// a last group past the width (14 = 2 x 6 + 2) repeating the last samples.
TEST(ConvertVideoFactory, V210IsPackedFromTheI420Pictures)
{
    constexpr uint32_t w = 14, h = 4;
    auto source = std::make_shared<TestVideoStream>(2, w, h, 8192);
    auto pool = MakeImagePool();
    source->fillFrame = [&](int64_t, std::shared_ptr<IImage>* image) -> HRESULT {
        *image = pool->CreateImage(MakeImageAttributes(w, h, 8192));
        auto* p = static_cast<uint8_t*>((*image)->Map(kMapWrite));
        for (uint32_t i = 0; i < w * h; ++i)
            p[i] = uint8_t(16 + i);                       // Y
        for (uint32_t i = 0; i < (w / 2) * (h / 2); ++i) {
            p[w * h + i] = uint8_t(100 + i);              // Cb
            p[w * h + (w / 2) * (h / 2) + i] = uint8_t(200 + i); // Cr
        }
        (*image)->Unmap();
        return KU_S_OK;
    };
    EXPECT_TRUE(CanConvertVideoStream(source, Settings(w, h, 25, 4098)));
    EXPECT_FALSE(CanConvertVideoStream(std::make_shared<TestVideoStream>(2, w, h, 4098), Settings(w, h, 25, 4098)));
    std::vector<std::shared_ptr<IKuReadVideoStream>> out;
    ASSERT_EQ(MakeConvertVideoStreams(nullptr, pool, source, {Settings(w, h, 25, 4098)}, &out), KU_S_OK);
    VideoStreamFormat format;
    ASSERT_GE(out[0]->GetFormat(&format), 0);
    EXPECT_EQ(format.imageAttributes->GetPixelType(), 4098u);
    std::shared_ptr<IImage> image;
    ASSERT_GE(out[0]->GetFrame(1, &image), 0);
    const auto* words = static_cast<const uint32_t*>(image->Map(kMapRead));
    const uint32_t pitch = image->GetSize() / h / 4;
    for (uint32_t y = 0; y < h; ++y) {
        // The samples of the row in v210 order: Cb Y Cr Y, per pixel pair.
        std::vector<uint32_t> got;
        for (uint32_t g = 0; g < 3; ++g)
            for (uint32_t k = 0; k < 4; ++k)
                for (uint32_t s = 0; s < 3; ++s)
                    got.push_back((words[y * pitch + g * 4 + k] >> (10 * s)) & 1023);
        for (uint32_t x = 0; x < 18; ++x) {
            const uint32_t cx = std::min(x, w - 1), c = std::min(x / 2, w / 2 - 1);
            EXPECT_EQ(got[x * 2 + 1], uint32_t(16 + y * w + cx) << 2) << "Y " << x << "," << y;
            if (x % 2 == 0) {
                EXPECT_EQ(got[x * 2], uint32_t(100 + (y / 2) * (w / 2) + c) << 2) << "Cb " << x << "," << y;
                EXPECT_EQ(got[x * 2 + 2], uint32_t(200 + (y / 2) * (w / 2) + c) << 2) << "Cr " << x << "," << y;
            }
        }
    }
    image->Unmap();
}
