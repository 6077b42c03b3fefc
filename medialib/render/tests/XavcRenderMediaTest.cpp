// XAVC Intra MXF rendered through the XAVC library encoder, with the plain
// libx264 library in the core's place; and with the real core, which codes
// nothing yet, a render that fails without leaving a file.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <unistd.h>

#include "CMediaFile.h"
#include "CameraMetadata.h"
#include "core/GuidText.h"
#include "core/KuGuids.h"
#include "core/KuSharedLibrary.h"
#include "core/Utf8Text.h"
#include "fileio/FIOHost.h"
#include "fileio/RendererProxy.h"
#include "fileio/SharedByteStreams.h"
#include "imaging/ImageBuffers.h"
#include "imaging/Pools.h"
#include "mxf/CMXFFileParserZarkit.h"
#include "mxf/CZtLumriMXFFileZarkit.h"
#include "params/IParameterList.h"
#include "params/ParamTypes.h"
#include "render/KuvoXavcRenderFile.h"

namespace fs = std::filesystem;

namespace {

// Moving v210 ramps, 1920 x 1080 at 25 frames per second.
class RampVideo : public IKuReadVideoStream
{
public:
    explicit RampVideo(int64_t frames) : m_frames(frames), m_pool(MakeImagePool()) {}
    std::shared_ptr<IKuReadFile> GetFile() override { return nullptr; }
    int32_t GetMediaType() override { return kMediaVideo; }
    int32_t GetStreamId() override { return 0; }
    int64_t GetDuration() override { return 0; }
    HRESULT GetMetadata(KuPropertyMap*) override { return 0; }
    HRESULT GetStreamInfo(KuPropertyMap*) override { return 0; }
    int64_t GetFrameCount() override { return m_frames; }
    HRESULT GetFormat(VideoStreamFormat* format) override
    {
        format->SetTiming(25, 0, 1.0);
        format->rateNumerator = 25;
        format->rateDenominator = 1;
        format->imageAttributes = MakeImageAttributes(1920, 1080, 4098);
        return 0;
    }
    HRESULT GetCodecData(KuCodecData*) override { return KU_E_NOTIMPL; }
    HRESULT PrefetchFrame(int64_t) override { return 0; }
    HRESULT CancelPrefetch(int64_t) override { return 0; }
    HRESULT GetFrame(int64_t frame, std::shared_ptr<IImage>* image) override
    {
        *image = m_pool->CreateImage(MakeImageAttributes(1920, 1080, 4098));
        if (!*image)
            return KU_E_OUTOFMEMORY;
        auto* p = static_cast<uint8_t*>((*image)->Map(2));
        const uint32_t size = (*image)->GetSize();
        const uint32_t pitch = size / 1080;
        for (uint32_t row = 0; row < 1080; ++row)
            for (uint32_t w = 0; w + 4 <= pitch; w += 4) {
                const uint32_t v = (w + row + uint32_t(frame) * 16) % 800 + 100;
                const uint32_t word = v | (v << 10) | (v << 20);
                std::memcpy(p + row * pitch + w, &word, 4);
            }
        (*image)->Unmap();
        return 0;
    }
    HRESULT GetFrameWithMetadata(int64_t, std::shared_ptr<IImage>*, std::shared_ptr<IParameterList>*) override
    {
        return KU_E_NOTIMPL;
    }
    HRESULT GetFrameAtPosition(int64_t, int64_t*, std::shared_ptr<IImage>*) override { return KU_E_NOTIMPL; }
    HRESULT ReadFrameData(int64_t, uint8_t, std::shared_ptr<IBuffer>*, KuFrameDataInfo*) override { return KU_E_NOTIMPL; }
    HRESULT GetFrameDataInfo(int64_t, uint8_t, KuFrameDataInfo*) override { return KU_E_NOTIMPL; }
    HRESULT GetDecodeOptions(StreamDecodeOptions*) override { return KU_E_NOTIMPL; }

private:
    int64_t m_frames;
    std::shared_ptr<IImagePool> m_pool;
};

// A stereo 24-bit 48 kHz tone, channel 1 an octave above channel 0.
class ToneAudio : public IKuReadAudioStream
{
public:
    explicit ToneAudio(int64_t samples) : m_samples(samples) {}
    std::shared_ptr<IKuReadFile> GetFile() override { return nullptr; }
    int32_t GetMediaType() override { return kMediaAudio; }
    int32_t GetStreamId() override { return 1; }
    int64_t GetDuration() override { return 0; }
    HRESULT GetMetadata(KuPropertyMap*) override { return 0; }
    HRESULT GetStreamInfo(KuPropertyMap*) override { return 0; }
    int32_t GetReserved() override { return 0; }
    int64_t GetSampleCount() override { return m_samples; }
    HRESULT GetFormat(KuAudioStreamDesc* format) override
    {
        format->formatId = kAudioFormatLinearPcm;
        format->sampleRate = 48000;
        format->channelCount = 2;
        format->bitsPerSample = 24;
        format->bytesPerFrame = 6;
        format->framesPerPacket = 1;
        format->bytesPerPacket = 6;
        return 0;
    }
    HRESULT GetNativeFormat(KuAudioStreamDesc* format) override { return GetFormat(format); }
    HRESULT ReadSamples(int64_t start, void* destination, int64_t frames, uint64_t* delivered) override
    {
        auto* out = static_cast<uint8_t*>(destination);
        int64_t n = 0;
        for (; n < frames && start + n < m_samples; ++n)
            for (int c = 0; c < 2; ++c) {
                const int32_t v = ((start + n) * (c + 1) * 64) % 4096 * 1024 - 2097152;
                for (int b = 0; b < 3; ++b)
                    out[(n * 2 + c) * 3 + b] = static_cast<uint8_t>(v >> (8 * b));
            }
        *delivered = static_cast<uint64_t>(n);
        return n == 0 ? KU_S_FALSE : 0;
    }
    HRESULT ReadNativeSamples(int64_t, std::shared_ptr<IBuffer>*, int64_t, uint64_t*) override { return KU_E_NOTIMPL; }

private:
    int64_t m_samples;
};

std::string RunCommand(const std::string& command)
{
    std::string out;
    if (FILE* pipe = ::popen(command.c_str(), "r")) {
        char buf[4096];
        size_t n;
        while ((n = std::fread(buf, 1, sizeof buf, pipe)) > 0)
            out.append(buf, n);
        ::pclose(pipe);
    }
    return out;
}

class XavcRender : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_folder = fs::temp_directory_path() / ("xavc-render-" + std::to_string(::getpid()));
        fs::remove_all(m_folder);
        fs::create_directories(m_folder / "lib");
        fs::create_directories(m_folder / "out");
    }
    void TearDown() override
    {
        KuSharedLibrary::SetPathMode(0, "");
        fs::remove_all(m_folder);
    }
    void UseCore(const char* coreFile)
    {
        const fs::path built = KUVO_BUILD_LIB_DIR;
        const fs::path lib = m_folder / "lib";
        const auto over = fs::copy_options::overwrite_existing;
        fs::copy_file(built / "libKuvoXAVCEncoder.so", lib / "libKuvoXAVCEncoder.so", over);
        fs::copy_file(built / "libtvenc.so", lib / "libtvenc.so", over);
        fs::copy_file(built / coreFile, lib / "libtvcore.so", over);
        KuSharedLibrary::SetPathMode(2, lib.string());
    }
    std::size_t FilesInOut()
    {
        std::size_t n = 0;
        for (auto it = fs::directory_iterator(m_folder / "out"); it != fs::directory_iterator(); ++it)
            ++n;
        return n;
    }
    fs::path m_folder;
};

} // namespace

// Five ramp pictures through the XAVC Intra class over the given core read
// back as High 4:2:2 Intra in MXF.
void ExpectHdIntraMxf(const fs::path& out)
{
    kuvo::XavcRenderFile file(nullptr, KuRenderTarget{FromUtf8(out.string()), nullptr}, nullptr,
                              std::make_shared<RampVideo>(5));
    ASSERT_EQ(file.Render(nullptr), 0);
    ASSERT_TRUE(fs::exists(out));
    const std::string probe = RunCommand("ffprobe -v error -show_entries stream=codec_name,profile,width,height,"
                                         "pix_fmt:format=format_name -of default=nw=1 '" + out.string() + "' 2>&1");
    EXPECT_NE(probe.find("codec_name=h264"), std::string::npos) << probe;
    EXPECT_NE(probe.find("profile=High 4:2:2 Intra"), std::string::npos) << probe;
    EXPECT_NE(probe.find("width=1920"), std::string::npos) << probe;
    EXPECT_NE(probe.find("height=1080"), std::string::npos) << probe;
    EXPECT_NE(probe.find("format_name=mxf"), std::string::npos) << probe;
    const std::string frames = RunCommand("ffmpeg -v error -i '" + out.string() + "' -f framemd5 - 2>&1 | grep -vc '^#'");
    EXPECT_EQ(std::atoi(frames.c_str()), 5) << frames;
}

TEST_F(XavcRender, HdIntraMxfReadsBackAsHigh422Intra)
{
    UseCore("libtvenc.so");
    ExpectHdIntraMxf(m_folder / "out" / "hd.mxf");
    EXPECT_EQ(FilesInOut(), 1u);
}

// The AVC encoder library as built codes the intra pictures itself.
TEST_F(XavcRender, HdIntraMxfOverTheRealCore)
{
    UseCore("libtvcore.so");
    ExpectHdIntraMxf(m_folder / "out" / "hd.mxf");
    EXPECT_EQ(FilesInOut(), 1u);
}

TEST_F(XavcRender, StereoSourceGivesTwoMonoTracks)
{
    UseCore("libtvenc.so");
    const fs::path out = m_folder / "out" / "audio.mxf";
    auto settings = CreateParameterList();
    ParameterHandle p = nullptr;
    settings->AddParameter(kParameterTypeInt, u"AudioMaxSampleFrameSize", &p);
    settings->SetIntValue(p, 1920);
    kuvo::XavcRenderFile file(nullptr, KuRenderTarget{FromUtf8(out.string()), settings},
                              std::make_shared<ToneAudio>(3 * 1920 - 100), std::make_shared<RampVideo>(3));
    ASSERT_EQ(file.Render(nullptr), 0);
    const std::string probe = RunCommand("ffprobe -v error -select_streams a -show_entries stream=channels,"
                                         "sample_rate,bits_per_raw_sample,bits_per_sample -of csv=p=0 '" +
                                         out.string() + "' 2>&1");
    EXPECT_EQ(probe, "48000,1,24,24\n48000,1,24,24\n") << probe;

    // Channel 1 of the source is track 1 of the file: compare its samples.
    const std::string left = RunCommand("ffmpeg -v error -i '" + out.string() +
                                        "' -map 0:a:1 -f s24le - | od -An -tx1 -N12 -v | tr -d ' \n'");
    std::vector<uint8_t> expected(4 * 6);
    uint64_t delivered = 0;
    ToneAudio(100).ReadSamples(0, expected.data(), 4, &delivered);
    char hex[64] = {};
    for (int n = 0; n < 4; ++n)
        for (int b = 0; b < 3; ++b)
            std::snprintf(hex + (n * 3 + b) * 2, 3, "%02x", expected[(n * 2 + 1) * 3 + b]);
    EXPECT_EQ(left, hex);
}

TEST_F(XavcRender, AudioWithoutFrameLimitFails)
{
    UseCore("libtvenc.so");
    const fs::path out = m_folder / "out" / "audio.mxf";
    kuvo::XavcRenderFile file(nullptr, KuRenderTarget{FromUtf8(out.string()), nullptr},
                              std::make_shared<ToneAudio>(4000), std::make_shared<RampVideo>(2));
    EXPECT_EQ(file.Render(nullptr), KU_E_AUDIO_FRAME_TOO_LONG);
    EXPECT_EQ(FilesInOut(), 0u);
}

// The render road: a one-GOP MPEG-2 MXF opened by the host, decoded to I420,
// converted to v210 by the renderer proxy and rendered by the XAVC Intra
// class that the proxy's settings name.
TEST_F(XavcRender, RendererProxyRendersAnOpenedSource)
{
    UseCore("libtvenc.so");
    // The decoders' modules load from the same folder as the encoder's.
    for (const auto& entry : fs::directory_iterator(KUVO_BUILD_LIB_DIR)) {
        const fs::path staged = m_folder / "lib" / entry.path().filename();
        if (entry.path().extension() == ".so" && !fs::exists(staged))
            fs::create_symlink(entry.path(), staged);
    }
    const fs::path source = m_folder / "mpeg2.mxf";
    RunCommand("ffmpeg -nostdin -v error -y -f lavfi -i testsrc2=size=1920x1080:rate=25:duration=0.4 -f lavfi "
               "-i sine=frequency=440:sample_rate=48000:duration=0.4 -ac 2 -c:v mpeg2video -pix_fmt yuv422p "
               "-b:v 20M -c:a pcm_s24le -f mxf '" + source.string() + "' 2>&1");
    ASSERT_TRUE(fs::exists(source));
    auto host = std::make_shared<FIOHost>();
    std::shared_ptr<IKuReadFile> reader;
    ASSERT_GE(host->OpenFileWithPool(reader, FromUtf8(source.string()), MakeBufferPool()), 0);
    std::shared_ptr<IKuReadVideoStream> video;
    std::shared_ptr<IKuReadAudioStream> audio;
    StreamDecodeOptions planar;
    planar.outputPixelType = 8192;
    ASSERT_GE(reader->GetVideoStream(video, 0, &planar, MakeImagePool()), 0);
    ASSERT_GE(reader->GetAudioStream(audio, 0), 0);

    const fs::path out = m_folder / "out" / "proxy.mxf";
    ku_fileio::RenderRequest request{};
    request.frameWidth = 1920;
    request.frameHeight = 1080;
    request.frameRate = 25;
    request.videoBitrate = 111820800; // the bit rate of the 1080p25 preset
    request.sampleRate = 48000;
    request.channelCount = 2;
    const std::u16string path = FromUtf8(out.string());
    std::copy(path.begin(), path.end(), request.outputPath);
    const std::u16string id = GuidToString(CLSID_XavcRenderClass);
    std::copy(id.begin(), id.end(), request.renderClassId);
    RendererProxy proxy(host, request);
    proxy.SetSourceStreams(video, audio);
    ASSERT_EQ(proxy.Initialize(), 0);
    EXPECT_EQ(proxy.TotalFrames(), 10u);
    ASSERT_EQ(proxy.Start(true), 0);
    int32_t result = -1;
    proxy.GetResult(&result);
    ASSERT_EQ(result, 0);
    // The render reports the frames done before each confirmed one: 9 of 10
    // at the last report.
    double progress = 0;
    proxy.GetProgress(&progress);
    EXPECT_DOUBLE_EQ(progress, 0.9);
    const std::string probe = RunCommand("ffprobe -v error -select_streams v -show_entries stream=codec_name,profile,"
                                         "width,height -of compact=p=0 '" + out.string() + "' 2>&1");
    EXPECT_EQ(probe, "codec_name=h264|profile=High 4:2:2 Intra|width=1920|height=1080\n");
    const std::string frames =
        RunCommand("ffmpeg -v error -i '" + out.string() + "' -map 0:v -f framemd5 - 2>&1 | grep -vc '^#'");
    EXPECT_EQ(std::atoi(frames.c_str()), 10) << frames;
    // The stereo source as two mono 24-bit tracks.
    const std::string sound = RunCommand("ffprobe -v error -select_streams a -show_entries stream=codec_name,channels "
                                         "-of compact=p=0 '" + out.string() + "' 2>&1");
    EXPECT_EQ(sound, "codec_name=pcm_s24le|channels=1\ncodec_name=pcm_s24le|channels=1\n");
    // Pictures like the source's: the colour bars survive decode, packing and
    // coding (PSNR of the luma above 35 dB).
    const std::string psnr = RunCommand("ffmpeg -nostdin -i '" + source.string() + "' -i '" + out.string() +
                                        "' -lavfi '[0:v]format=yuv422p10le[a];[1:v]format=yuv422p10le[b];[a][b]psnr' "
                                        "-f null - 2>&1 | grep -o 'y:[0-9.]*' | tail -1");
    EXPECT_GT(std::atof(psnr.c_str() + 2), 35.0) << psnr;
}

namespace {

// Ramps starting at 10:00:00:00 whose frames carry their LTC (BCD, frames in
// the low byte) and a W-Log2 output colour space.
class TimedRampVideo : public RampVideo
{
public:
    using RampVideo::RampVideo;
    HRESULT GetFormat(VideoStreamFormat* format) override
    {
        RampVideo::GetFormat(format);
        format->startTime = 36000LL * 10000000;
        return 0;
    }
    HRESULT GetFrameWithMetadata(int64_t frame, std::shared_ptr<IImage>* image,
                                 std::shared_ptr<IParameterList>* metadata) override
    {
        const auto add = [&](const char16_t* key, int32_t value) {
            ParameterHandle p = nullptr;
            (*metadata)->AddParameter(kParameterTypeInt, key, &p);
            (*metadata)->SetIntValue(p, value);
        };
        add(u"OutputColorSpace", 0x1000);
        add(u"LTC", 0x10000000 | int32_t(frame)); // 10:00:00:0f
        add(u"UB", 0x55);
        return GetFrame(frame, image);
    }
};

// Every value of a KLV item with this key, in file order (4-byte lengths).
std::vector<std::string> ItemsWithKey(const std::string& file, const std::vector<uint8_t>& key)
{
    std::vector<std::string> values;
    const std::string k(key.begin(), key.end());
    for (size_t at = file.find(k); at != std::string::npos && at + 20 <= file.size(); at = file.find(k, at + 1)) {
        if (uint8_t(file[at + 16]) != 0x83)
            continue;
        const size_t length = size_t(uint8_t(file[at + 17])) << 16 | size_t(uint8_t(file[at + 18])) << 8 |
                              size_t(uint8_t(file[at + 19]));
        values.push_back(file.substr(at + 20, length));
    }
    return values;
}

} // namespace

// Each frame's camera metadata goes into its ANC data element, and its LTC
// into the system item once the first frame's timecode equals the start.
TEST_F(XavcRender, FrameDataUnitsReachTheFile)
{
    UseCore("libtvenc.so");
    const fs::path out = m_folder / "out" / "timed.mxf";
    auto settings = CreateParameterList();
    ParameterHandle p = nullptr;
    settings->AddParameter(kParameterTypeInt, u"EnableLTC", &p);
    settings->SetIntValue(p, 1);
    kuvo::XavcRenderFile file(nullptr, KuRenderTarget{FromUtf8(out.string()), settings}, nullptr,
                              std::make_shared<TimedRampVideo>(3));
    ASSERT_EQ(file.Render(nullptr), 0);
    std::ifstream in(out, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), {});
    const std::vector<std::string> system =
        ItemsWithKey(bytes, {6, 0x0E, 0x2B, 0x34, 2, 5, 1, 1, 0x0D, 1, 3, 1, 4, 1, 1, 0});
    ASSERT_EQ(system.size(), 3u);
    for (size_t i = 0; i < 3; ++i) {
        ASSERT_EQ(system[i].size(), 57u);
        const std::string stamp = system[i].substr(40, 17);
        EXPECT_EQ(uint8_t(stamp[0]), 0x81) << i;
        EXPECT_EQ(uint8_t(stamp[1]), i) << i;   // frames
        EXPECT_EQ(uint8_t(stamp[4]), 0x10) << i; // hours
        EXPECT_EQ(uint8_t(stamp[5]), 0x55) << i; // user bits
    }
    const std::vector<std::string> anc =
        ItemsWithKey(bytes, {6, 0x0E, 0x2B, 0x34, 1, 2, 1, 1, 0x0D, 1, 3, 1, 0x17, 1, 2, 1});
    ASSERT_EQ(anc.size(), 3u);
    for (const std::string& a : anc) {
        ASSERT_GT(a.size(), 20u);
        EXPECT_GE(uint8_t(a[1]), 1);          // packets
        EXPECT_EQ(uint8_t(a[3]), 11);         // line 11
        EXPECT_EQ(uint8_t(a[16]), 0x43);      // DID
        EXPECT_NE(a.find("W-Log2"), std::string::npos);
    }
    // The MXF reader's pass over the essence takes the camera values back
    // from the frames: the W-Log2 capture gamma and its gamma for CDL.
    CZtLumriMXFFileZarkit read(OpenSharedByteStream(FromUtf8(out.string()).c_str()));
    auto parser = std::make_shared<CMXFFileParserZarkit>();
    const int32_t parsed = parser->ParseIncremental(&read);
    parser->ReleaseReader();
    ASSERT_EQ(0, parsed);
    size_t cameraSets = 0;
    for (const boost::any& item : read.GetMetadataItems())
        if (const auto* object = boost::any_cast<std::shared_ptr<zarkit::AcquisitionMetadataObject>>(&item))
            cameraSets += std::dynamic_pointer_cast<zarkit::CameraUnitMetadata>(*object) != nullptr;
    EXPECT_EQ(3u, cameraSets) << "one per frame";
    CameraMetadata* camera = nullptr;
    ASSERT_EQ(CMediaFile::kOk, read.GetCameraMetadataAt(&camera, 0));
    ASSERT_NE(nullptr, camera);
    EXPECT_EQ(4, camera->GetGammaForCDL());
    EXPECT_EQ((std::pair<uint8_t, uint8_t>(0x05, 0x08)), camera->GetCaptureGammaEquation());
    // ffmpeg still reads the pictures.
    const std::string frames =
        RunCommand("ffmpeg -v error -i '" + out.string() + "' -map 0:v -f framemd5 - 2>&1 | grep -vc '^#'");
    EXPECT_EQ(std::atoi(frames.c_str()), 3) << frames;
}
