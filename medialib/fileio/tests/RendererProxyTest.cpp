// The renderer proxy with a render class of the test's own: settings, the
// converting streams it puts in place, progress, cancel, frame and error
// callbacks.
#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <cstring>
#include <mutex>

#include "core/GuidText.h"
#include "fileio/CKuFileIOManager.h"
#include "fileio/RendererProxy.h"
#include "fileio/tests/TestStreams.h"
#include "imaging/ImageBuffers.h"

namespace {

const GUID kTestClass = {0x1a2b3c4d, 0x1111, 0x2222, {0x33, 0x33, 0x44, 0x44, 0x55, 0x55, 0x66, 0x66}};

// Reads every converted frame and the audio of it, reporting the position
// after each frame; stops at the first refused report.
class TestRenderFile : public IKuRenderFile
{
public:
    TestRenderFile(std::vector<std::shared_ptr<IKuReadAudioStream>> audio,
                   std::vector<std::shared_ptr<IKuReadVideoStream>> video)
        : m_audio(std::move(audio)), m_video(std::move(video)) {}

    std::shared_ptr<IKuRenderFileClass> GetRenderFileClass() override { return nullptr; }
    HRESULT GetPath(_KuString&) override { return KU_E_NOTIMPL; }
    HRESULT GetSettings(const std::shared_ptr<IParameterList>&) override { return KU_E_NOTIMPL; }
    HRESULT Render(IKuProgress* progress) override
    {
        const int64_t frames = m_video[0]->GetFrameCount();
        for (int64_t f = 0; f < frames; ++f) {
            if (gate) {
                std::unique_lock<std::mutex> hold(gate->mutex);
                gate->reached = f;
                gate->changed.notify_all();
                // Held at stopAt until opened; a cancel seen through the
                // position report ends the wait too.
                for (int i = 0; i < 10000 && !(gate->open || f < gate->stopAt); ++i) {
                    gate->changed.wait_for(hold, std::chrono::milliseconds(1));
                    if (progress->SetPosition(uint64_t(f)) < 0)
                        return KU_E_CANCELLED;
                }
            }
            std::shared_ptr<IImage> image;
            const HRESULT r = m_video[0]->GetFrame(f, &image);
            if (r < 0)
                return r;
            widths.push_back(image->GetWidth());
            std::vector<float> samples(1920 * 2);
            uint64_t got = 0;
            m_audio[0]->ReadSamples(f * 1920, samples.data(), 1920, &got);
            const HRESULT p = progress->SetPosition(uint64_t(f + 1));
            if (p < 0)
                return p;
        }
        return KU_S_OK;
    }

    struct Gate
    {
        std::mutex mutex;
        std::condition_variable changed;
        int64_t stopAt = 0;
        int64_t reached = -1;
        bool open = false;
    };
    std::shared_ptr<Gate> gate;
    std::vector<int32_t> widths;

private:
    std::vector<std::shared_ptr<IKuReadAudioStream>> m_audio;
    std::vector<std::shared_ptr<IKuReadVideoStream>> m_video;
};

class TestRenderClass : public IKuRenderFileClass
{
public:
    HRESULT GetClassID(GUID* id) override
    {
        *id = kTestClass;
        return KU_S_OK;
    }
    HRESULT GetReadClassID(GUID*) override { return KU_E_NOTIMPL; }
    int32_t GetMediaKinds() override { return kMediaAudio | kMediaVideo; }
    HRESULT GetCapabilities(const std::shared_ptr<IParameterList>&) override { return KU_E_NOTIMPL; }
    HRESULT GetFileTypeInfo(FileTypeInfo& info) override
    {
        info.displayName = u"Test";
        info.extensions = {u"tst"};
        return KU_S_OK;
    }
    int32_t GetClassAttribute() override { return 0; }
    HRESULT GetTemplates(std::vector<KuRenderTemplate>&) override { return KU_E_NOTIMPL; }
    HRESULT MakeSettings(std::shared_ptr<IParameterList>& settings, const std::shared_ptr<IParameterList>& input,
                         int32_t) override
    {
        settings = CreateParameterList();
        VideoStreamFormat v;
        ReadVideoInputSettings(input, &v);
        if (templateWidth)
            v.imageAttributes = MakeImageAttributes(templateWidth, v.imageAttributes->GetHeight(), 8192);
        WriteVideoInputSettings(settings, v);
        KuAudioStreamDesc a;
        a.formatId = kAudioFormatLinearPcm;
        a.formatFlags = 1;
        a.sampleRate = 48000;
        a.channelCount = 2;
        a.bitsPerSample = 32;
        a.bytesPerFrame = 8;
        a.framesPerPacket = 1;
        a.bytesPerPacket = 8;
        WriteAudioInputSettings(settings, a);
        lastInput = input;
        return KU_S_OK;
    }
    HRESULT CreateRenderFile(std::shared_ptr<IKuRenderFile>& out, const std::vector<KuRenderTarget>& targets,
                             const std::vector<std::shared_ptr<IKuReadAudioStream>>& audio,
                             const std::vector<std::shared_ptr<IKuReadVideoStream>>& video) override
    {
        lastTargets = targets;
        auto file = std::make_shared<TestRenderFile>(audio, video);
        file->gate = gate;
        lastFile = file;
        out = file;
        return KU_S_OK;
    }
    HRESULT GetCompatibleAudioFormat(KuAudioRenderFormat&, const KuAudioRenderFormat&) override { return KU_E_NOTIMPL; }
    HRESULT GetAudioFormats(std::vector<KuAudioRenderFormat>&) override { return KU_E_NOTIMPL; }
    HRESULT GetFormatConstraints(std::shared_ptr<IKuFormatConstraints>&) override { return KU_E_NOTIMPL; }
    HRESULT CreateAudioRenderFile(std::shared_ptr<IKuRenderFile>&, const _KuString&, const KuAudioRenderFormat&,
                                  std::shared_ptr<IKuReadAudioStream>, _KuString) override
    {
        return KU_E_NOTIMPL;
    }

    int32_t templateWidth = 0;
    std::shared_ptr<TestRenderFile::Gate> gate;
    SettingsList lastInput;
    std::vector<KuRenderTarget> lastTargets;
    std::shared_ptr<TestRenderFile> lastFile;
};

ku_fileio::RenderRequest Request(const char16_t* classId, int32_t width = 8, int32_t height = 4)
{
    ku_fileio::RenderRequest r{};
    r.frameWidth = width;
    r.frameHeight = height;
    r.frameRate = 25;
    r.videoBitrate = 50000000;
    r.sampleRate = 48000;
    r.channelCount = 2;
    std::u16string path = u"/tmp/out.tst";
    std::copy(path.begin(), path.end(), r.outputPath);
    std::u16string id = classId;
    std::copy(id.begin(), id.end(), r.renderClassId);
    return r;
}

struct Errors
{
    static std::vector<std::pair<int32_t, std::u16string>>& List()
    {
        static std::vector<std::pair<int32_t, std::u16string>> list;
        return list;
    }
    static void Callback(int32_t code, const char16_t* text, uint32_t length)
    {
        List().emplace_back(code, std::u16string(text, length));
    }
};

std::atomic<int> g_frames{0};
void FrameCallback(uint64_t user, uint32_t, ku_fileio::KuFileIoFrameDesc* desc)
{
    EXPECT_EQ(user, 77u);
    if (desc->buffer) {
        ++g_frames;
        desc->buffer->Release();
    }
}

class RendererProxyTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        host = std::make_shared<CKuFileIOManager>();
        renderClass = std::make_shared<TestRenderClass>();
        ASSERT_EQ(host->AddRenderClass(renderClass, kTestClass), KU_S_OK);
        video = std::make_shared<TestVideoStream>(10, 16, 8, 8192);
        audio = std::make_shared<TestAudioStream>(10 * 1920, 2, 48000);
        Errors::List().clear();
        g_frames = 0;
    }
    std::unique_ptr<RendererProxy> Make(const ku_fileio::RenderRequest& request, HRESULT* result)
    {
        auto proxy = std::make_unique<RendererProxy>(host, request);
        proxy->SetSourceStreams(video, audio);
        proxy->SetErrorCallback(&Errors::Callback);
        proxy->SetFrameCallback(77, &FrameCallback);
        *result = proxy->Initialize();
        return proxy;
    }
    std::u16string ClassText() const { return GuidToString(kTestClass); }

    std::shared_ptr<CKuFileIOManager> host;
    std::shared_ptr<TestRenderClass> renderClass;
    std::shared_ptr<TestVideoStream> video;
    std::shared_ptr<TestAudioStream> audio;
};

} // namespace

TEST_F(RendererProxyTest, RendersThroughConvertingStreamsWithProgressAndFrames)
{
    HRESULT r = KU_E_FAIL;
    auto proxy = Make(Request(ClassText().c_str()), &r);
    ASSERT_EQ(r, KU_S_OK);
    EXPECT_EQ(proxy->TotalFrames(), 10u);
    double progress = 1;
    proxy->GetProgress(&progress);
    EXPECT_EQ(progress, 0.0);
    ASSERT_EQ(proxy->Start(true), 0);
    EXPECT_FALSE(proxy->IsRunning());
    int32_t result = -1;
    EXPECT_FALSE(proxy->GetResult(&result));
    EXPECT_EQ(result, 0);
    proxy->GetProgress(&progress);
    EXPECT_EQ(progress, 1.0);
    EXPECT_EQ(g_frames.load(), 10);
    EXPECT_EQ(renderClass->lastFile->widths, std::vector<int32_t>(10, 8)); // scaled to the request
    // The converter's scaling mode sits in the input settings only.
    int32_t mode = -1;
    EXPECT_EQ(GetIntParameter(renderClass->lastInput, RenderSettingsKey::ScalingMode, &mode), KU_S_OK);
    int64_t bitRate = 0;
    GetInt64Parameter(renderClass->lastInput, RenderSettingsKey::VideoBitrate, &bitRate);
    EXPECT_EQ(bitRate, 50000000);
    EXPECT_EQ(renderClass->lastTargets.at(0).path, u"/tmp/out.tst");
    EXPECT_TRUE(Errors::List().empty());
}

TEST_F(RendererProxyTest, CreationRefusals)
{
    struct Case
    {
        std::u16string classId;
        int32_t width, height, scalingMode, templateWidth;
    };
    const Case cases[] = {
        {u"00000000-0000-0000-0000-000000000001", 8, 4, 0, 0}, // not registered
        {u"not a guid", 8, 4, 0, 0},
        {ClassText(), 32, 4, 0, 0},  // larger than the source
        {ClassText(), 8, 4, 3, 0},   // scaling mode out of range
        {ClassText(), 8, 4, 0, 12},  // the template changes the size
    };
    for (const Case& c : cases) {
        renderClass->templateWidth = c.templateWidth;
        ku_fileio::RenderRequest request = Request(c.classId.c_str(), c.width, c.height);
        request.scalingMode = c.scalingMode;
        HRESULT r = KU_S_OK;
        Make(request, &r);
        EXPECT_EQ(r, KU_E_OBJECT_MISSING) << c.width << " mode " << c.scalingMode;
    }
    // No class at all: nothing to render, and nothing fails.
    HRESULT r = KU_E_FAIL;
    auto idle = Make(Request(u""), &r);
    EXPECT_EQ(r, KU_S_OK);
    EXPECT_EQ(idle->Start(false), 0);
    EXPECT_FALSE(idle->IsRunning());
    int32_t result = -1;
    EXPECT_FALSE(idle->GetResult(&result));
    EXPECT_EQ(result, 0);
}

TEST_F(RendererProxyTest, CancelAtHalfEndsTheRenderAndReportsIt)
{
    auto gate = std::make_shared<TestRenderFile::Gate>();
    gate->stopAt = 5;
    renderClass->gate = gate;
    HRESULT r = KU_E_FAIL;
    auto proxy = Make(Request(ClassText().c_str()), &r);
    ASSERT_EQ(r, KU_S_OK);
    proxy->Start(false);
    {
        std::unique_lock<std::mutex> hold(gate->mutex);
        ASSERT_TRUE(gate->changed.wait_for(hold, std::chrono::seconds(10), [&] { return gate->reached == 5; }));
    }
    EXPECT_TRUE(proxy->IsRunning());
    double progress = 0;
    proxy->GetProgress(&progress);
    EXPECT_DOUBLE_EQ(progress, 0.5);
    proxy->Cancel();
    {
        std::lock_guard<std::mutex> hold(gate->mutex);
        gate->open = true;
    }
    gate->changed.notify_all();
    int32_t result = 0;
    EXPECT_TRUE(proxy->GetResult(&result));
    EXPECT_EQ(result, KU_E_CANCELLED);
    ASSERT_EQ(Errors::List().size(), 1u);
    EXPECT_EQ(Errors::List()[0].first, KU_E_CANCELLED);
    EXPECT_EQ(Errors::List()[0].second, u"RendererProxy::PerformVideo RendererProxy 442 /tmp/out.tst");
    EXPECT_LT(g_frames.load(), 10);
    // Asked again: the same answer, no exception.
    EXPECT_TRUE(proxy->GetResult(&result));
    EXPECT_EQ(result, KU_E_CANCELLED);
}

TEST_F(RendererProxyTest, ReleasingARunningProxyCancelsAndWaits)
{
    auto gate = std::make_shared<TestRenderFile::Gate>();
    gate->stopAt = 3;
    renderClass->gate = gate;
    HRESULT r = KU_E_FAIL;
    auto proxy = Make(Request(ClassText().c_str()), &r);
    ASSERT_EQ(r, KU_S_OK);
    proxy->Start(false);
    {
        std::unique_lock<std::mutex> hold(gate->mutex);
        ASSERT_TRUE(gate->changed.wait_for(hold, std::chrono::seconds(10), [&] { return gate->reached == 3; }));
    }
    proxy.reset(); // cancels, and returns only when the render task has ended
    EXPECT_EQ(renderClass->lastFile->widths.size(), 3u);
}
