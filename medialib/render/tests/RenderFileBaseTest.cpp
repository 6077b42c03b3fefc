#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <thread>
#include <unistd.h>

#include "core/Utf8Text.h"
#include "params/IParameterList.h"
#include "params/ParamTypes.h"
#include "render/RenderFileBase.h"

namespace fs = std::filesystem;

namespace {

class FakeVideo : public IKuReadVideoStream
{
public:
    int64_t frames = 3;
    double rate = 25;
    int32_t colourSpace = -1; // -1: frames carry no metadata
    int32_t width = 64, height = 32;

    std::shared_ptr<IKuReadFile> GetFile() override { return nullptr; }
    int32_t GetMediaType() override { return kMediaVideo; }
    int32_t GetStreamId() override { return 0; }
    int64_t GetDuration() override { return 0; }
    HRESULT GetMetadata(KuPropertyMap*) override { return 0; }
    HRESULT GetStreamInfo(KuPropertyMap*) override { return 0; }
    int64_t GetFrameCount() override { return frames; }
    HRESULT GetFormat(VideoStreamFormat* format) override
    {
        format->SetTiming(rate, 0, 1.0);
        format->imageAttributes = MakeImageAttributes(width, height, 4098);
        return 0;
    }
    HRESULT GetCodecData(KuCodecData*) override { return KU_E_NOTIMPL; }
    HRESULT PrefetchFrame(int64_t) override { return 0; }
    HRESULT CancelPrefetch(int64_t) override { return 0; }
    HRESULT GetFrame(int64_t, std::shared_ptr<IImage>*) override { return KU_E_NOTIMPL; }
    HRESULT GetFrameWithMetadata(int64_t, std::shared_ptr<IImage>*, std::shared_ptr<IParameterList>* list) override
    {
        if (colourSpace < 0)
            return KU_E_NOTIMPL;
        ParameterHandle p = nullptr;
        (*list)->AddParameter(kParameterTypeInt, u"OutputColorSpace", &p);
        (*list)->SetIntValue(p, colourSpace);
        return 0;
    }
    HRESULT GetFrameAtPosition(int64_t, int64_t*, std::shared_ptr<IImage>*) override { return KU_E_NOTIMPL; }
    HRESULT ReadFrameData(int64_t, uint8_t, std::shared_ptr<IBuffer>*, KuFrameDataInfo*) override { return KU_E_NOTIMPL; }
    HRESULT GetFrameDataInfo(int64_t, uint8_t, KuFrameDataInfo*) override { return KU_E_NOTIMPL; }
    HRESULT GetDecodeOptions(StreamDecodeOptions*) override { return KU_E_NOTIMPL; }
};

// Writes every picture unit to the path it was opened with and confirms it,
// unless told to stay silent or to report failures.
class FakeMuxer : public IMuxer
{
public:
    bool confirm = true;
    bool failWrites = false;
    HRESULT openResult = 0;
    std::string path;
    std::vector<std::string> units;
    std::vector<bool> closes;
    std::function<void(bool)> callback;

    HRESULT setStreamHeader(const void*, int32_t) override { return 0; }
    HRESULT open(const VideoStreamFormat*, int32_t, const KuAudioStreamDesc*, int32_t, const std::string& p) override
    {
        path = p;
        return openResult;
    }
    HRESULT addVideo(bool sideData, const MuxerFrame& frame) override
    {
        if (sideData)
            return 0;
        units.emplace_back(static_cast<const char*>(frame.data), static_cast<std::size_t>(frame.size));
        std::ofstream(path, std::ios::binary | std::ios::app) << units.back();
        if (failWrites)
            callback(false);
        else if (confirm)
            callback(true);
        return 0;
    }
    HRESULT addAudio(uint8_t, const void*, int32_t) override { return 0; }
    HRESULT close(bool abort) override
    {
        closes.push_back(abort);
        return 0;
    }
    HRESULT setParameters(std::shared_ptr<IParameterList>) override { return 0; }
    HRESULT setProgressCallback(std::function<void(bool)> c) override
    {
        callback = std::move(c);
        return 0;
    }
};

class Progress : public IKuProgress
{
public:
    uint64_t cancelAt = ~0ull;
    std::vector<uint64_t> seen;
    HRESULT ReservedSlot0() override { return 0; }
    uint64_t GetPosition() override { return seen.empty() ? 0 : seen.back(); }
    HRESULT Cancel() override { return 0; }
    HRESULT SetPosition(uint64_t position) override
    {
        seen.push_back(position);
        return position >= cancelAt ? KU_E_CANCELLED : 0;
    }
    HRESULT ReservedSlot4() override { return 0; }
    HRESULT ReservedSlot5() override { return 0; }
    HRESULT ReservedSlot6() override { return 0; }
};

// A render file whose "encoder" writes the frame number as the unit.
class TestRenderFile : public RenderFileBase
{
public:
    TestRenderFile(const fs::path& out, std::shared_ptr<IKuReadVideoStream> video, std::shared_ptr<FakeMuxer> muxer,
                   std::shared_ptr<IParameterList> settings = nullptr)
        : RenderFileBase(nullptr, KuRenderTarget{FromUtf8(out.string()), std::move(settings)}, nullptr,
                         std::move(video)),
          m_fakeMuxer(std::move(muxer))
    {
    }
    std::vector<int64_t> encoded;
    std::vector<int64_t> audio;
    HRESULT failEncodeAt = -1;
    bool withEncoder = true;

protected:
    std::shared_ptr<IMuxer> CreateMuxer(int64_t) override { return m_fakeMuxer; }
    HRESULT PrepareAudio() override { return 0; }
    HRESULT WriteAudio(int64_t frame) override
    {
        audio.push_back(frame);
        return 0;
    }
    HRESULT FinishAudio() override { return 0; }
    HRESULT InitVideoEncoder() override { return withEncoder ? 0 : RenderFileBase::InitVideoEncoder(); }
    HRESULT EncodeFrame(int64_t frame) override
    {
        if (frame == failEncodeAt)
            return KU_E_FAIL;
        encoded.push_back(frame);
        m_text = "frame" + std::to_string(frame) + ";";
        MuxUnit unit;
        unit.data = reinterpret_cast<const uint8_t*>(m_text.data());
        unit.size = static_cast<uint32_t>(m_text.size());
        return WriteUnit(0, unit);
    }
    HRESULT FinishVideo() override { return 0; }
    std::shared_ptr<IEncodeVideo> CreateVideoEncoder() override { return nullptr; }
    HRESULT ChooseEncoderSettings(EncodeOptions*, EncoderSettings*) override { return 0; }
    HRESULT InitializeEncoder(EncodeOptions, EncoderSettings*) override { return 0; }

private:
    std::shared_ptr<FakeMuxer> m_fakeMuxer;
    std::string m_text;
};

class RenderFileBaseTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_folder = fs::temp_directory_path() / ("render-base-" + std::to_string(::getpid()));
        fs::remove_all(m_folder);
        fs::create_directories(m_folder);
        m_out = m_folder / "out.mxf";
    }
    void TearDown() override { fs::remove_all(m_folder); }
    // Files in the folder other than the output.
    std::size_t Leftovers()
    {
        std::size_t n = 0;
        for (const auto& entry : fs::directory_iterator(m_folder))
            if (entry.path() != m_out)
                ++n;
        return n;
    }
    std::string ReadOut()
    {
        std::ifstream in(m_out, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
    fs::path m_folder;
    fs::path m_out;
};

} // namespace

TEST(RenderFileBaseParts, ThreadStatusKeepsFirstFailureAndMarksTimeOut)
{
    ThreadStatus done(2);
    done.Advance();
    done.Advance();
    EXPECT_TRUE(done.WaitFor(0));
    EXPECT_EQ(done.Result(), 0);

    ThreadStatus late(2);
    late.Advance();
    EXPECT_FALSE(late.WaitFor(0));
    EXPECT_EQ(late.Result(), 1);

    ThreadStatus failed(3);
    failed.Fail(KU_E_CANCELLED);
    failed.Fail(KU_E_FAIL);
    EXPECT_TRUE(failed.IsStopped());
    EXPECT_FALSE(failed.WaitFor(1000));
    EXPECT_EQ(failed.Result(), KU_E_CANCELLED);

    // A waiter is woken by the last Advance from another thread.
    ThreadStatus woken(1);
    std::thread t([&woken] { woken.Advance(); });
    EXPECT_TRUE(woken.WaitFor(10000));
    t.join();
}

TEST(RenderFileBaseParts, HighFrameRatesAndAudioPositions)
{
    struct Rate
    {
        uint32_t n, d;
        bool high;
    } rates[] = {{48000, 1001, true}, {48, 1, true},     {50, 1, true},   {100, 2, true}, {60000, 1001, true},
                 {60, 1, true},       {25, 1, false},    {30000, 1001, false}, {50, 0, false}, {0, 0, false}};
    for (const auto& r : rates)
        EXPECT_EQ(IsHighFrameRate(r.n, r.d), r.high) << r.n << "/" << r.d;

    EXPECT_EQ(FrameStartSample(0, 50, 48000), 0);
    EXPECT_EQ(FrameStartSample(1, 50, 48000), 960);
    EXPECT_EQ(FrameStartSample(0, 50, 48000) - FrameStartSample(-1, 50, 48000), 959);
    // 29.97: 1601 or 1602 samples per frame, 8008 in five frames.
    EXPECT_EQ(FrameStartSample(5, 30000.0 / 1001, 48000), 8008);
}

TEST_F(RenderFileBaseTest, RenderMovesTheFileIntoPlace)
{
    auto video = std::make_shared<FakeVideo>();
    video->colourSpace = 0x100000;
    auto muxer = std::make_shared<FakeMuxer>();
    TestRenderFile file(m_out, video, muxer);
    Progress progress;
    ASSERT_EQ(file.Render(&progress), 0);
    EXPECT_EQ(ReadOut(), "frame0;frame1;frame2;");
    EXPECT_EQ(Leftovers(), 0u);
    // The temporary was made in the output folder.
    EXPECT_EQ(fs::path(muxer->path).parent_path(), m_folder);
    EXPECT_EQ(muxer->closes, std::vector<bool>{false});
    EXPECT_EQ(progress.seen, (std::vector<uint64_t>{0, 1, 2}));
    EXPECT_EQ(file.audio, (std::vector<int64_t>{0, 1, 2}));
    int32_t colour = 0;
    auto metadata = file.GetMetadata();
    ParameterHandle p = metadata->FindParameter(u"OutputColorSpace");
    ASSERT_NE(p, nullptr);
    metadata->GetIntValue(p, colour);
    EXPECT_EQ(colour, 0x100000);
}

TEST_F(RenderFileBaseTest, OddFrameCountAtHighRateRendersTheLastFrameTwice)
{
    struct Case
    {
        double rate;
        int64_t frames;
        std::vector<int64_t> encoded;
        std::vector<int64_t> audio;
    } cases[] = {{50, 1, {0, 0}, {0, -1}}, {25, 1, {0}, {0}}, {50, 2, {0, 1}, {0, 1}}};
    for (const auto& c : cases) {
        auto video = std::make_shared<FakeVideo>();
        video->rate = c.rate;
        video->frames = c.frames;
        TestRenderFile file(m_out, video, std::make_shared<FakeMuxer>());
        ASSERT_EQ(file.Render(nullptr), 0) << c.rate;
        EXPECT_EQ(file.encoded, c.encoded) << c.rate;
        EXPECT_EQ(file.audio, c.audio) << c.rate;
        EXPECT_TRUE(file.GetMetadata()->FindParameter(u"OutputColorSpace") == nullptr);
    }
}

TEST_F(RenderFileBaseTest, FailuresAndCancelLeaveNoFile)
{
    // No frames: refused before any file is made.
    {
        auto video = std::make_shared<FakeVideo>();
        video->frames = 0;
        TestRenderFile file(m_out, video, std::make_shared<FakeMuxer>());
        EXPECT_EQ(file.Render(nullptr), KU_E_NO_FRAMES);
    }
    // A cancel at the first report.
    {
        auto muxer = std::make_shared<FakeMuxer>();
        TestRenderFile file(m_out, std::make_shared<FakeVideo>(), muxer);
        Progress progress;
        progress.cancelAt = 0;
        EXPECT_EQ(file.Render(&progress), KU_E_CANCELLED);
        EXPECT_EQ(file.encoded, std::vector<int64_t>{0});
        EXPECT_FALSE(muxer->closes.empty());
        EXPECT_TRUE(muxer->closes.back());
    }
    // A failed encode, a failed write, a muxer that cannot open, no encoder.
    {
        TestRenderFile file(m_out, std::make_shared<FakeVideo>(), std::make_shared<FakeMuxer>());
        file.failEncodeAt = 1;
        EXPECT_EQ(file.Render(nullptr), KU_E_FAIL);
    }
    {
        auto muxer = std::make_shared<FakeMuxer>();
        muxer->failWrites = true;
        TestRenderFile file(m_out, std::make_shared<FakeVideo>(), muxer);
        EXPECT_EQ(file.Render(nullptr), KU_E_MUXER);
    }
    {
        auto muxer = std::make_shared<FakeMuxer>();
        muxer->openResult = KU_E_OPEN_FAILED;
        TestRenderFile file(m_out, std::make_shared<FakeVideo>(), muxer);
        EXPECT_EQ(file.Render(nullptr), KU_E_OPEN_FAILED);
    }
    {
        TestRenderFile file(m_out, std::make_shared<FakeVideo>(), std::make_shared<FakeMuxer>());
        file.withEncoder = false;
        EXPECT_EQ(file.Render(nullptr), KU_E_NO_ENCODER);
    }
    EXPECT_FALSE(fs::exists(m_out));
    EXPECT_EQ(Leftovers(), 0u);
}

TEST_F(RenderFileBaseTest, ExistingOutputIsKeptWhenARenderFails)
{
    std::ofstream(m_out) << "previous";
    TestRenderFile file(m_out, std::make_shared<FakeVideo>(), std::make_shared<FakeMuxer>());
    file.failEncodeAt = 0;
    EXPECT_EQ(file.Render(nullptr), KU_E_FAIL);
    EXPECT_EQ(ReadOut(), "previous");
    EXPECT_EQ(Leftovers(), 0u);
}

TEST_F(RenderFileBaseTest, OutputFolderMissingFailsBeforeWriting)
{
    const fs::path out = m_folder / "no-such-folder" / "out.mxf";
    auto muxer = std::make_shared<FakeMuxer>();
    TestRenderFile file(out, std::make_shared<FakeVideo>(), muxer);
    EXPECT_LT(file.Render(nullptr), 0);
    EXPECT_TRUE(muxer->path.empty());
    EXPECT_FALSE(fs::exists(out));
}

TEST_F(RenderFileBaseTest, SettingsFlags)
{
    auto settings = CreateParameterList();
    struct Probe : TestRenderFile
    {
        using TestRenderFile::TestRenderFile;
        using RenderFileBase::IsParallelEncodeAllowed;
        using RenderFileBase::IsTwoPass;
        using RenderFileBase::IsWriteSeekable;
    };
    Probe none(m_out, std::make_shared<FakeVideo>(), std::make_shared<FakeMuxer>());
    EXPECT_TRUE(none.IsWriteSeekable());
    EXPECT_FALSE(none.IsTwoPass());
    EXPECT_FALSE(none.IsParallelEncodeAllowed());
    ParameterHandle p = nullptr;
    settings->AddParameter(kParameterTypeInt, u"MXFWriteSeekable", &p);
    settings->SetIntValue(p, 0);
    settings->AddParameter(kParameterTypeInt, u"VideoTwoPass", &p);
    settings->SetIntValue(p, 1);
    Probe some(m_out, std::make_shared<FakeVideo>(), std::make_shared<FakeMuxer>(), settings);
    EXPECT_FALSE(some.IsWriteSeekable());
    EXPECT_TRUE(some.IsTwoPass());
    EXPECT_FALSE(some.IsParallelEncodeAllowed());
}

// ---- The XAVC Intra render class ----
#include "core/GuidText.h"
#include "core/KuPresetGuids.h"
#include "fileio/RenderSettings.h"
#include "render/KuvoXavcRenderFile.h"
#include "render/XavcRenderFile.h"
#include "render/XavcRenderFileClass.h"

namespace {

const BuiltInClassInfo& XavcInfo()
{
    for (const BuiltInClassInfo& info : MediaRendererClasses())
        if (std::string(info.name) == "XavcRenderFileClass")
            return info;
    throw std::runtime_error("no XAVC Intra class row");
}

_KuString Text(const std::shared_ptr<IParameterList>& list, const char16_t* key)
{
    _KuString t;
    if (ParameterHandle p = list->FindParameter(key))
        list->GetStringValue(p, t);
    return t;
}

} // namespace

TEST(XavcRenderClass, OffersEveryPresetRowWithItsEncoderSuffix)
{
    auto renderClass = MakeRenderFileClass(XavcInfo());
    ASSERT_NE(dynamic_cast<XavcRenderFileClass*>(renderClass.get()), nullptr);
    std::vector<KuRenderTemplate> templates;
    EXPECT_EQ(renderClass->GetTemplates(templates), 0);
    ASSERT_EQ(templates.size(), 55u);
    std::size_t kuvoRows = 0;
    for (std::size_t i = 0; i < templates.size(); ++i) {
        const auto& t = templates[i].settings;
        const RenderPresetEntry& row = XavcIntraRenderPresets().rows[i];
        const _KuString name = Text(t, u"FIOTemplateName");
        EXPECT_EQ(name, Text(t, u"FIOTemplateNameLocalized"));
        EXPECT_EQ(Text(t, u"FIOGuidTemplate"), GuidToString(row.presetId));
        EXPECT_EQ(Text(t, u"FIOGuidOwner"), u"CLSID_XavcRenderClass");
        int32_t pixelType = 0, samples = 0, channels = 0;
        EXPECT_EQ(GetIntParameter(t, u"PixelType", &pixelType), 0);
        EXPECT_EQ(pixelType, row.video.pixelType);
        GetIntParameter(t, u"AudioMaxSampleFrameSize", &samples);
        EXPECT_GE(samples, 1024);
        GetIntParameter(t, u"ChannelCount", &channels);
        EXPECT_EQ(channels, 8);
        const bool kuvo = pixelType == 4098 || pixelType == 8192;
        kuvoRows += kuvo;
        EXPECT_EQ(name, row.displayName + (kuvo ? u" (Kuvo)" : u" (MainConcept)"));
    }
    EXPECT_GT(kuvoRows, 0u);
    EXPECT_LT(kuvoRows, 55u);
}

TEST(XavcRenderClass, AudioFrameSizes)
{
    struct Case
    {
        uint32_t n, d;
        int32_t samples;
    } cases[] = {{24000, 1001, 2016}, {25, 1, 1920}, {30000, 1001, 1632}, {50, 1, 1024}, {60000, 1001, 1024},
                 {24, 1, 2016},       {30, 1, 1600}};
    for (const auto& c : cases)
        EXPECT_EQ(AudioMaxSampleFrameSize(c.n, c.d), c.samples) << c.n << "/" << c.d;
}

TEST(XavcRenderClass, RenderFileByPixelType)
{
    auto renderClass = MakeRenderFileClass(XavcInfo());
    auto settings = CreateParameterList();
    std::vector<std::shared_ptr<IKuReadVideoStream>> video = {std::make_shared<FakeVideo>()};
    std::shared_ptr<IKuRenderFile> file;
    EXPECT_EQ(renderClass->CreateRenderFile(file, {KuRenderTarget{u"/tmp/x.mxf", settings}}, {}, {}), KU_E_POINTER);
    // Without "PixelType", and with the other encoder's 8199: the MainConcept
    // twin, whose encoder the library lacks, so its render fails cleanly.
    ASSERT_EQ(renderClass->CreateRenderFile(file, {KuRenderTarget{u"/tmp/x.mxf", settings}}, {}, video), 0);
    EXPECT_NE(dynamic_cast<XavcRenderFile*>(file.get()), nullptr);
    ParameterHandle p = nullptr;
    settings->AddParameter(kParameterTypeInt, u"PixelType", &p);
    settings->SetIntValue(p, 8199);
    file.reset();
    ASSERT_EQ(renderClass->CreateRenderFile(file, {KuRenderTarget{u"/tmp/x.mxf", settings}}, {}, video), 0);
    ASSERT_NE(dynamic_cast<XavcRenderFile*>(file.get()), nullptr);
    const fs::path folder = fs::temp_directory_path() / ("render-mc-" + std::to_string(::getpid()));
    fs::create_directories(folder);
    std::shared_ptr<IKuRenderFile> mc;
    auto hd = std::make_shared<FakeVideo>();
    hd->width = 1920;
    hd->height = 1080;
    renderClass->CreateRenderFile(mc, {KuRenderTarget{FromUtf8((folder / "mc.mxf").string()), settings}}, {}, {hd});
    EXPECT_EQ(mc->Render(nullptr), KU_E_NO_ENCODER);
    EXPECT_TRUE(fs::is_empty(folder));
    fs::remove_all(folder);
    settings->SetIntValue(p, 4098);
    ASSERT_EQ(renderClass->CreateRenderFile(file, {KuRenderTarget{u"/tmp/x.mxf", settings}}, {}, video), 0);
    ASSERT_NE(dynamic_cast<kuvo::XavcRenderFile*>(file.get()), nullptr);
    EXPECT_EQ(file->GetRenderFileClass(), renderClass);
    _KuString path;
    file->GetPath(path);
    EXPECT_EQ(path, u"/tmp/x.mxf");
}

namespace {

// Input settings of a video description, as the renderer proxy makes them.
std::shared_ptr<IParameterList> InputFor(int32_t width, int32_t height, double rate, int32_t interlace,
                                         uint32_t pixelType, int64_t bitRate)
{
    VideoStreamFormat video;
    video.imageAttributes = MakeImageAttributes(width, height, pixelType);
    video.frameRate = rate;
    video.interlaceType = interlace;
    video.pixelAspectRatio = 1.0;
    video.bitRate = bitRate;
    std::shared_ptr<IParameterList> list;
    MakeInputSettingsList(&list, video, KuAudioStreamDesc{});
    return list;
}

} // namespace

TEST(XavcRenderClass, MakeSettingsMatchesThePresetOfTheInput)
{
    auto renderClass = MakeRenderFileClass(XavcInfo());
    // Exact: the settings are the input list itself, named after the row.
    auto input = InputFor(1920, 1080, 25.0, 0, 4098, 111820800LL);
    std::shared_ptr<IParameterList> settings;
    ASSERT_EQ(renderClass->MakeSettings(settings, input, 0), 0);
    EXPECT_EQ(settings, input);
    EXPECT_EQ(Text(settings, u"FIOTemplateName"), u"XAVC Intra 1920x1080-25p");
    EXPECT_EQ(Text(settings, u"FIOGuidOwner"), u"CLSID_XavcRenderClass");
    EXPECT_EQ(Text(settings, u"FIOGuidTemplate"),
              GuidToString(CLSID_XavcRenderClass_Preset_XAVC_Intra_1920x1080_25p_Kuvo));
    // Its audio is what the render writes: 24-bit integers, at most one
    // frame's samples per unit.
    int32_t bits = 0, limit = 0;
    GetIntParameter(settings, u"BitsPerSample", &bits);
    GetIntParameter(settings, u"AudioMaxSampleFrameSize", &limit);
    EXPECT_EQ(bits, 24);
    EXPECT_EQ(limit, 1920);
    // 29.97 given as a double finds the 30000/1001 row.
    settings.reset();
    EXPECT_EQ(renderClass->MakeSettings(settings, InputFor(1920, 1080, 29.97, 0, 4098, 111083520LL), 0), 0);
    EXPECT_EQ(Text(settings, u"FIOTemplateName"), u"XAVC Intra 1920x1080-29.97p");

    // Another bit rate or pixel type: no row without the loose flag, and the
    // caller's list is left alone.
    auto other = InputFor(1920, 1080, 25.0, 0, 8192, 50000000LL);
    settings.reset();
    EXPECT_EQ(renderClass->MakeSettings(settings, other, 0), static_cast<HRESULT>(0x8004E1CE));
    EXPECT_EQ(settings, nullptr);
    // Loose: the first row of that raster, written out with its suffix.
    ASSERT_EQ(renderClass->MakeSettings(settings, other, 1), 0);
    ASSERT_NE(settings, nullptr);
    EXPECT_NE(settings, other);
    EXPECT_EQ(Text(settings, u"FIOTemplateName"), u"XAVC Intra 1920x1080-25p (MainConcept)");
    int32_t pixelType = 0;
    GetIntParameter(settings, u"PixelType", &pixelType);
    EXPECT_EQ(pixelType, 8199);
    // A raster no row has.
    settings.reset();
    EXPECT_EQ(renderClass->MakeSettings(settings, InputFor(1000, 500, 25.0, 0, 4098, 0), 1),
              static_cast<HRESULT>(0x8004E1CE));
}

TEST(XavcRenderClass, MainConceptPresetChoices)
{
    struct Case
    {
        uint32_t width;
        std::vector<const char16_t*> labels;
        int32_t chosen; // -1: left as it was
    } cases[] = {
        {3840, {u"100 VBR", u"300 VBR"}, 1},
        {4096, {u"300 VBR"}, 0},
        {2048, {u"300 VBR", u"100 VBR"}, 1},
        {1920, {u"300 VBR", u"100 VBR"}, -1},
        {3840, {u"100 VBR", u"", u"300 VBR"}, -1}, // the walk ends at the empty label
        {3840, {u"300 vbr"}, -1},                  // letter case counts
    };
    for (const Case& c : cases) {
        auto preset = CreateParameterList();
        ParameterHandle rate = nullptr, pixel = nullptr;
        preset->AddParameter(kParameterTypeChoice, u"EncoderDataRate", &rate);
        preset->AddParameter(kParameterTypeInt, u"EncoderPixelType", &pixel);
        for (std::size_t i = 0; i < c.labels.size(); ++i)
            preset->SetStringAttribute(rate, kAttrChoiceLabel, c.labels[i], static_cast<uint32_t>(i));
        preset->SetIntValue(rate, -1);
        ApplyXavcIntraPresetChoices(preset, c.width);
        int32_t chosen = 0, pixelType = 0;
        preset->GetIntValue(rate, chosen);
        preset->GetIntValue(pixel, pixelType);
        EXPECT_EQ(chosen, c.chosen) << c.width;
        EXPECT_EQ(pixelType, 1);
    }
    // A preset without the two parameters is used as it is.
    auto bare = CreateParameterList();
    ApplyXavcIntraPresetChoices(bare, 3840);
    EXPECT_EQ(bare->FindParameter(u"EncoderPixelType"), nullptr);
}

#include <condition_variable>
#include <deque>
#include <mutex>

#include "imaging/ImageBuffers.h"
#include "imaging/Pools.h"
#include "render/MxfVideoEncThreadRenderFile.h"

namespace {

// Frames whose first byte is the frame number, each with its number as
// "OutputColorSpace" in its metadata.
class NumberedVideo : public FakeVideo
{
public:
    HRESULT GetFrame(int64_t frame, std::shared_ptr<IImage>* image) override
    {
        *image = m_pool->CreateImage(MakeImageAttributes(width, height, 4098));
        auto* p = static_cast<uint8_t*>((*image)->Map(2));
        p[0] = static_cast<uint8_t>(frame);
        (*image)->Unmap();
        return 0;
    }
    HRESULT GetFrameWithMetadata(int64_t frame, std::shared_ptr<IImage>* image,
                                 std::shared_ptr<IParameterList>* list) override
    {
        ParameterHandle p = nullptr;
        (*list)->AddParameter(kParameterTypeInt, u"OutputColorSpace", &p);
        (*list)->SetIntValue(p, static_cast<int32_t>(frame));
        return GetFrame(frame, image);
    }

private:
    std::shared_ptr<IImagePool> m_pool = MakeImagePool();
};

// An encoder with a thread of its own: each queued picture becomes the unit
// "pic<N>" in the output buffer queued with it, handed to the callback on
// the encoder's thread, in order, a little later.
class ThreadedEncoder : public IEncodeVideo
{
public:
    ~ThreadedEncoder()
    {
        {
            std::lock_guard<std::mutex> hold(m_mutex);
            m_stop = true;
        }
        m_changed.notify_all();
        if (m_thread.joinable())
            m_thread.join();
    }
    int GetEncoderType() override { return 0; }
    int GetCodecType() override { return 0; }
    HRESULT GetTemplates(std::vector<EncoderSettings>&) override { return 0; }
    HRESULT CheckSettings(const EncoderSettings&) override { return 0; }
    HRESULT NormalizeSettings(const EncoderSettings&) override { return 0; }
    HRESULT GetVideoFormat(const EncoderSettings&, VideoStreamFormat&) override { return KU_E_NOTIMPL; }
    HRESULT FindTemplate(const std::vector<EncoderSettings>&, const VideoStreamFormat&, int& index) override
    {
        index = 0;
        return 0;
    }
    HRESULT GetEncodeOptions(EncodeOptions&) override { return 0; }
    HRESULT Open(const EncodeOptions*, const EncoderSettings&) override
    {
        m_thread = std::thread([this] { Work(); });
        return 0;
    }
    HRESULT GetOutputBufferSize(uint32_t& size, uint32_t& alignment) override
    {
        size = 64;
        alignment = 0;
        return 0;
    }
    HRESULT SetOutputBuffer(uint8_t*, uint32_t) override { return KU_E_NOTIMPL; }
    HRESULT AddOutputBuffer(uint8_t*, uint32_t) override { return KU_E_NOTIMPL; }
    HRESULT EncodePicture(const uint8_t*, uint32_t) override { return KU_E_NOTIMPL; }
    bool HasEncodedFrame() override { return false; }
    HRESULT GetEncodedFrameData(uint8_t*&, int&, int&) override { return KU_E_NO_ENCODED_FRAME; }
    bool HasEncodedGroup() override { return false; }
    HRESULT GetEncodedGroup(std::vector<EncodedFrame>&) override { return KU_E_NOTIMPL; }
    // Waits until every queued picture was delivered.
    HRESULT Finish(bool) override
    {
        std::unique_lock<std::mutex> hold(m_mutex);
        m_changed.wait(hold, [this] { return m_jobs.empty() && !m_busy; });
        return 0;
    }
    HRESULT TakeOutputBuffers(std::vector<EncodedFrame>&) override { return KU_E_NOTIMPL; }
    HRESULT EncodePictureDirect(const uint8_t* picture, uint32_t size, uint8_t** data, int* dataSize,
                                bool deliver) override
    {
        if (!deliver || !data || !*data || !dataSize || size == 0)
            return KU_E_INVALIDARG;
        std::lock_guard<std::mutex> hold(m_mutex);
        m_jobs.push_back(Job{picture[0], *data, *dataSize});
        m_changed.notify_all();
        return 0;
    }
    HRESULT SetOutputCallback(std::function<void(const uint8_t*, int)> callback) override
    {
        m_callback = std::move(callback);
        return 0;
    }
    HRESULT SetEventCallback(std::function<void(int)>) override { return 0; }

    std::atomic<int> maxWaiting{0};

private:
    struct Job
    {
        uint8_t number;
        uint8_t* out;
        int capacity;
    };
    void Work()
    {
        std::unique_lock<std::mutex> hold(m_mutex);
        for (;;) {
            m_changed.wait(hold, [this] { return m_stop || m_jobs.size() >= 2 || (!m_jobs.empty() && m_draining); });
            if (m_stop)
                return;
            maxWaiting = std::max<int>(maxWaiting, int(m_jobs.size()));
            Job job = m_jobs.front();
            m_jobs.pop_front();
            m_busy = true;
            hold.unlock();
            const std::string text = "pic" + std::to_string(job.number);
            std::memcpy(job.out, text.data(), text.size());
            m_callback(job.out, static_cast<int>(text.size()));
            hold.lock();
            m_busy = false;
            m_changed.notify_all();
        }
    }

    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::deque<Job> m_jobs;
    bool m_stop = false;
    bool m_busy = false;

public:
    // Deliver the last picture too (set before Finish).
    void Drain()
    {
        std::lock_guard<std::mutex> hold(m_mutex);
        m_draining = true;
        m_changed.notify_all();
    }

private:
    bool m_draining = false;
    std::thread m_thread;
    std::function<void(const uint8_t*, int)> m_callback;
};

// Records units in arrival order: data units as "D<colour space>", pictures
// as their text; confirms each picture.
class OrderMuxer : public FakeMuxer
{
public:
    std::vector<std::string> order;
    HRESULT addVideo(bool sideData, const MuxerFrame& frame) override
    {
        const std::string bytes(static_cast<const char*>(frame.data), static_cast<std::size_t>(frame.size));
        order.push_back(sideData ? "D" + bytes : bytes);
        if (!sideData && callback)
            callback(true);
        return 0;
    }
};

class ThreadedTestRenderFile : public MxfVideoEncThreadRenderFile
{
public:
    ThreadedTestRenderFile(const fs::path& out, std::shared_ptr<IKuReadVideoStream> video,
                           std::shared_ptr<IMuxer> muxer)
        : MxfVideoEncThreadRenderFile(nullptr, KuRenderTarget{FromUtf8(out.string()), nullptr}, nullptr,
                                      std::move(video)),
          m_fakeMuxer(std::move(muxer))
    {
    }
    std::shared_ptr<ThreadedEncoder> encoder = std::make_shared<ThreadedEncoder>();
    std::shared_ptr<QueueImagePtr> Images() const { return m_images; }

protected:
    std::shared_ptr<IMuxer> CreateMuxer(int64_t) override { return m_fakeMuxer; }
    std::shared_ptr<IEncodeVideo> CreateVideoEncoder() override { return encoder; }
    HRESULT ChooseEncoderSettings(EncodeOptions*, EncoderSettings*) override { return 0; }
    HRESULT FinishVideo() override
    {
        encoder->Drain();
        return MxfVideoEncThreadRenderFile::FinishVideo();
    }
    std::vector<uint8_t> FrameDataPayload(int32_t colourSpace, int32_t, int32_t) override
    {
        const std::string text = std::to_string(colourSpace);
        return std::vector<uint8_t>(text.begin(), text.end());
    }

private:
    std::shared_ptr<IMuxer> m_fakeMuxer;
};

} // namespace

TEST(QueueImagePtrTest, MapsWhileQueuedAndReleasesOldestFirst)
{
    auto pool = MakeImagePool();
    QueueImagePtr queue;
    std::vector<std::shared_ptr<IImage>> images;
    for (int i = 0; i < 3; ++i) {
        images.push_back(pool->CreateImage(MakeImageAttributes(8, 2, 4098)));
        auto* p = static_cast<uint8_t*>(images.back()->Map(2));
        p[0] = uint8_t(i);
        images.back()->Unmap();
    }
    for (int i = 0; i < 3; ++i) {
        const uint8_t* mapped = queue.Push(images[size_t(i)]);
        ASSERT_NE(mapped, nullptr);
        EXPECT_EQ(mapped[0], uint8_t(i));
    }
    EXPECT_EQ(queue.Push(nullptr), nullptr);
    EXPECT_EQ(queue.Size(), 3u);
    queue.ReleaseOldest();
    queue.ReleaseOldest();
    EXPECT_EQ(queue.Size(), 1u);
    queue.ReleaseOldest();
    queue.ReleaseOldest(); // empty: nothing happens
    EXPECT_EQ(queue.Size(), 0u);
}

TEST_F(RenderFileBaseTest, ThreadedEncoderPicturesFollowTheirDataUnitsInOrder)
{
    auto video = std::make_shared<NumberedVideo>();
    video->frames = 7;
    auto muxer = std::make_shared<OrderMuxer>();
    ThreadedTestRenderFile file(m_out, video, muxer);
    ASSERT_EQ(file.Render(nullptr), 0);
    std::vector<std::string> expected;
    for (int i = 0; i < 7; ++i) {
        expected.push_back("D" + std::to_string(i));
        expected.push_back("pic" + std::to_string(i));
    }
    EXPECT_EQ(muxer->order, expected);
    // The encoder held pictures back, and every source image was released.
    EXPECT_GE(file.encoder->maxWaiting.load(), 2);
    EXPECT_EQ(file.Images()->Size(), 0u);
    EXPECT_TRUE(fs::exists(m_out));
}
