#include "CMediaFile.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <thread>

#include "CameraMetadata.h"
#include "CLumriAudioFormat.h"
#include "CLumriFrameMap.h"
#include "CLumriSampleMap.h"
#include "CLumriVideoFormat.h"

namespace {

// A file whose channels the tests build by hand, with the parse run as
// the parser classes run it.
class HandMadeFile : public CMediaFile
{
public:
    using CMediaFile::CMediaFile;
    using CMediaFile::ComputeBitRates;
    using CMediaFile::SetDefaultPixelAspectRatio;
    using CMediaFile::StartParsing;
};

CLumriAudioFormat* NewPcm(uint32_t channels, uint32_t bitsPerSample, uint32_t pitch, uint32_t firstBit)
{
    auto* format = new CLumriAudioFormat;
    format->SetChannelCount(channels);
    format->SetBitsPerSample(bitsPerSample);
    format->SetSubSampleBitPitch(pitch);
    format->SetFirstSampleBitOffset(firstBit);
    format->SetStartOffset(3);
    format->SetSamplesPerPack(1);
    format->SetSamplesPerSecond(48000);
    format->SetBytesPerPack(channels * bitsPerSample / 8);
    return format;
}

TEST(MediaFile, NewCameraMetadataHoldsOnlyTheDummyValue)
{
    CameraMetadata metadata;
    ASSERT_EQ(1u, metadata.values.size());
    EXPECT_EQ(0, boost::any_cast<int>(metadata.values.at("dummy")));
}

TEST(MediaFile, StreamsNumberTheMonoSubChannelsOfMultiChannelAudio)
{
    HandMadeFile file;
    CXMFMetaChannel* video = file.AddChannel();
    auto* videoFormat = new CLumriVideoFormat;
    ASSERT_EQ(0u, file.SetChannelVideoFormat(videoFormat, video));
    auto* frameMap = new CLumriFixedFrameSizeMap(0, 100, 100, 10);
    ASSERT_EQ(0u, file.SetChannelFrameMap(frameMap, video));
    CXMFMetaChannel* stereo = file.AddChannel();
    CLumriAudioFormat* stereoFormat = NewPcm(2, 24, 32, 8);
    ASSERT_EQ(0u, file.SetChannelAudioFormat(stereoFormat, stereo));
    auto* stereoMap = new CLumriFixedSamplePacketSizeMap(0, 0, 1, 8, 48000);
    ASSERT_EQ(0u, file.SetChannelSampleMap(stereoMap, stereo));
    CXMFMetaChannel* mono = file.AddChannel();
    ASSERT_EQ(0u, file.SetChannelAudioFormat(NewPcm(1, 24, 0, 0), mono));

    EXPECT_EQ(3, file.GetChannelCount());
    EXPECT_EQ(4, file.GetStreamCount());
    EXPECT_EQ(1, file.GetVideoStreamCount());
    EXPECT_EQ(3, file.GetAudioStreamCount());
    EXPECT_EQ(1, file.GetVideoChannelCount());
    EXPECT_EQ(2, file.GetAudioChannelCount());

    CXMFMetaChannel* stream = nullptr;
    const CXMFMetaChannel* expected[] = {video, stereo->GetSubChannel(0), stereo->GetSubChannel(1), mono};
    for (uint16_t s = 0; s < 4; ++s)
    {
        ASSERT_EQ(0u, file.GetStream(&stream, s));
        EXPECT_EQ(expected[s], stream) << "stream " << s;
    }
    EXPECT_EQ(12u, file.GetStream(&stream, 4));
    EXPECT_EQ(nullptr, stream);

    // Each mono sub-channel reads its own bits of the shared packs and the
    // channel's sample map.
    for (uint16_t i = 0; i < 2; ++i)
    {
        SCOPED_TRACE(i);
        CLumriAudioFormat* sub = nullptr;
        ASSERT_EQ(0u, file.GetAudioFormat(&sub, static_cast<uint16_t>(1 + i)));
        auto* overrides = dynamic_cast<CLumriAudioFormatOverrides*>(sub);
        ASSERT_NE(nullptr, overrides);
        EXPECT_EQ(stereoFormat, overrides->GetDelegate());
        EXPECT_EQ(0x1280u, overrides->GetOverrideMask());
        EXPECT_EQ(1u, sub->GetChannelCount());
        EXPECT_EQ(1u, sub->GetSamplesPerPack());
        EXPECT_EQ(8u + 32u * i, sub->GetFirstSampleBitOffset());
        EXPECT_EQ(3, sub->GetStartOffset());
        EXPECT_EQ(24u, sub->GetBitsPerSample());
        CLumriSampleMap* map = nullptr;
        ASSERT_EQ(0u, file.GetSampleMap(&map, static_cast<uint16_t>(1 + i)));
        EXPECT_EQ(stereoMap, map);
    }

    // Items of the other type by stream: the formats and the camera
    // metadata give 13, the maps 4; all clear the output.
    CLumriVideoFormat* vf = videoFormat;
    EXPECT_EQ(13u, file.GetVideoFormat(&vf, 3));
    EXPECT_EQ(nullptr, vf);
    CLumriFrameMap* fm = frameMap;
    EXPECT_EQ(4u, file.GetFrameMap(&fm, 3));
    EXPECT_EQ(nullptr, fm);
    CameraMetadata* cm = nullptr;
    EXPECT_EQ(13u, file.GetCameraMetadata(&cm, 1));
    CLumriAudioFormat* af = stereoFormat;
    EXPECT_EQ(13u, file.GetAudioFormat(&af, 0));
    EXPECT_EQ(nullptr, af);
    CLumriSampleMap* sm = stereoMap;
    EXPECT_EQ(4u, file.GetSampleMap(&sm, 0));
    EXPECT_EQ(nullptr, sm);
    EXPECT_EQ(2u, file.GetVideoFormat(nullptr, 0));

    uint16_t next = 1;
    EXPECT_EQ(0u, file.FindNextAudioStream(next));
    EXPECT_EQ(1, next);
    next = 1;
    EXPECT_EQ(3u, file.FindNextVideoStream(next));
    uint16_t index = 1;
    EXPECT_EQ(0u, file.FindNextAudioChannel(index));
    EXPECT_EQ(1, index);
    index = 3;
    EXPECT_EQ(3u, file.FindNextAudioChannel(index));
}

TEST(MediaFile, ChannelWithOneSubChannelIsItselfTheStream)
{
    HandMadeFile file;
    CXMFMetaChannel* channel = file.AddChannel();
    ASSERT_EQ(0u, file.SetChannelAudioFormat(NewPcm(1, 16, 0, 0), channel));
    CXMFMetaChannel* sub = channel->AddSubChannel();
    EXPECT_TRUE(sub->IsSubChannel());
    EXPECT_EQ(1, file.GetStreamCount());
    CXMFMetaChannel* stream = nullptr;
    ASSERT_EQ(0u, file.GetStream(&stream, 0));
    EXPECT_EQ(channel, stream);
}

TEST(MediaFile, AttachAndChannelAccessorCodes)
{
    HandMadeFile file;
    CXMFMetaChannel* video = file.AddChannel();
    CXMFMetaChannel* audio = file.AddChannel();
    EXPECT_TRUE(video->IsUntyped());
    auto* format = new CLumriVideoFormat;
    EXPECT_EQ(2u, file.SetChannelVideoFormat(nullptr, video));
    EXPECT_EQ(3u, file.SetChannelVideoFormat(format, nullptr));
    EXPECT_TRUE(video->IsUntyped());
    ASSERT_EQ(0u, file.SetChannelVideoFormat(format, video));
    EXPECT_TRUE(video->IsVideo());
    auto* camera = new CameraMetadata;
    ASSERT_EQ(0u, file.SetChannelCameraMetadata(camera, video));
    ASSERT_EQ(0u, file.SetChannelAudioFormat(NewPcm(1, 16, 0, 0), audio));
    EXPECT_TRUE(audio->IsAudio());
    CLumriAudioFormat* pcm = NewPcm(1, 16, 0, 0);
    EXPECT_EQ(4u, file.SetChannelAudioFormat(pcm, video));
    delete pcm;
    EXPECT_EQ(2u, file.SetChannelAudioFormat(nullptr, audio));
    auto* map = new CLumriFixedFrameSizeMap(0, 1, 1, 1);
    EXPECT_EQ(4u, file.SetChannelFrameMap(map, audio));
    delete map;
    EXPECT_EQ(3u, file.SetChannelId(7, nullptr));
    ASSERT_EQ(0u, file.SetChannelId(7, audio));

    auto* const sentinel = reinterpret_cast<CLumriVideoFormat*>(&file);
    struct Case
    {
        const char* name;
        uint32_t (CMediaFile::*access)(CLumriVideoFormat**, const CXMFMetaChannel*) const;
        const CXMFMetaChannel* channel;
        uint32_t code;
        CLumriVideoFormat* after;
    };
    const Case cases[] = {
        {"get", &CMediaFile::GetChannelVideoFormat, video, 0, format},
        {"get, no channel", &CMediaFile::GetChannelVideoFormat, nullptr, 3, sentinel},
        {"get, audio", &CMediaFile::GetChannelVideoFormat, audio, 4, sentinel},
        {"fetch", &CMediaFile::FetchChannelVideoFormat, video, 0, format},
        {"fetch, no channel", &CMediaFile::FetchChannelVideoFormat, nullptr, 3, nullptr},
        {"fetch, audio", &CMediaFile::FetchChannelVideoFormat, audio, 4, nullptr},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        CLumriVideoFormat* out = sentinel;
        EXPECT_EQ(c.code, (file.*c.access)(&out, c.channel));
        EXPECT_EQ(c.after, out);
        EXPECT_EQ(2u, (file.*c.access)(nullptr, c.channel));
    }

    CameraMetadata* cameraOut = nullptr;
    EXPECT_EQ(0u, file.GetCameraMetadataAt(&cameraOut, 0));
    EXPECT_EQ(camera, cameraOut);
    EXPECT_EQ(4u, file.GetCameraMetadataAt(&cameraOut, 1));
    EXPECT_EQ(nullptr, cameraOut);
    CLumriVideoFormat* formatOut = format;
    EXPECT_EQ(3u, file.GetVideoFormatAt(&formatOut, 2));
    EXPECT_EQ(nullptr, formatOut);
    EXPECT_EQ(nullptr, audio->GetVideoFormat());
    EXPECT_EQ(nullptr, video->GetAudioFormat());

    CXMFMetaChannel* byId = nullptr;
    ASSERT_EQ(0u, file.GetChannelById(&byId, 7));
    EXPECT_EQ(audio, byId);
    EXPECT_EQ(3u, file.GetChannelById(&byId, 8));
    EXPECT_EQ(nullptr, byId);
    EXPECT_EQ(3u, file.GetChannel(&byId, 2));
}

TEST(MediaFile, RecordsStayValidWhenTheChannelArrayGrows)
{
    HandMadeFile file;
    std::vector<CLumriVideoFormat*> formats;
    std::vector<CLumriFrameMap*> maps;
    std::vector<CameraMetadata*> cameras;
    for (uint32_t i = 0; i < 40; ++i)
    {
        CXMFMetaChannel* channel = file.AddChannel();
        formats.push_back(new CLumriVideoFormat);
        maps.push_back(new CLumriFixedFrameSizeMap(0, i + 1, i + 1, 1));
        cameras.push_back(new CameraMetadata);
        ASSERT_EQ(0u, file.SetChannelVideoFormat(formats.back(), channel));
        ASSERT_EQ(0u, file.SetChannelFrameMap(maps.back(), channel));
        ASSERT_EQ(0u, file.SetChannelCameraMetadata(cameras.back(), channel));
        ASSERT_EQ(0u, file.SetChannelId(100 + i, channel));
    }
    ASSERT_EQ(40, file.GetChannelCount());
    for (uint16_t i = 0; i < 40; ++i)
    {
        CXMFMetaChannel* channel = nullptr;
        ASSERT_EQ(0u, file.GetChannel(&channel, i));
        EXPECT_EQ(100u + i, channel->GetId());
        EXPECT_EQ(formats[i], channel->GetVideoFormat());
        EXPECT_EQ(maps[i], channel->GetFrameMap());
        EXPECT_EQ(i + 1u, channel->GetFrameMap()->GetLargestFrameSize());
        EXPECT_EQ(cameras[i], channel->GetCameraMetadata());
    }
}

TEST(MediaFile, CountsFromTheFileStopAtTheSixteenBitLimit)
{
    HandMadeFile file;
    CXMFMetaChannel* channel = file.AddChannel();
    CLumriAudioFormat* format = NewPcm(70000, 16, 0, 0);
    ASSERT_EQ(0u, file.SetChannelAudioFormat(format, channel));
    EXPECT_EQ(UINT16_MAX, channel->GetSubChannelCount());
    EXPECT_EQ(nullptr, channel->AddSubChannel());
    CLumriAudioFormat* last = nullptr;
    ASSERT_EQ(0u, file.GetAudioFormat(&last, UINT16_MAX - 1));
    EXPECT_EQ(16u * (UINT16_MAX - 1), last->GetFirstSampleBitOffset());
}

struct AspectCase
{
    const char* name;
    uint32_t codec, width, height, aspectX, aspectY, rateNum, rateDen;
    uint32_t expectX, expectY;
};

TEST(MediaFile, DefaultPixelAspectRatio)
{
    const AspectCase cases[] = {
        {"I-frame 16:9 at 25", CLumriVideoFormat::kCodecPlenar50, 720, 608, 16, 9, 25, 1, 118, 81},
        {"DV 16:9 at 29.97", CLumriVideoFormat::kCodecDv25, 720, 480, 16, 9, 30000, 1001, 40, 33},
        {"I-frame 4:3 at 25", CLumriVideoFormat::kCodecPlenar30, 720, 608, 4, 3, 25, 1, 59, 54},
        {"I-frame 4:3 at 29.97", CLumriVideoFormat::kCodecPlenar40, 720, 512, 4, 3, 30000, 1001, 10, 11},
        {"square HD", CLumriVideoFormat::kCodecUnknown, 1920, 1080, 16, 9, 25, 1, 1, 1},
        {"anamorphic HD", CLumriVideoFormat::kCodecUnknown, 1440, 1080, 16, 9, 25, 1, 17280, 12960},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        HandMadeFile file;
        CXMFMetaChannel* channel = file.AddChannel();
        auto* format = new CLumriVideoFormat;
        format->SetCodec(c.codec);
        format->SetSourceSizeX(c.width);
        format->SetSourceSizeY(c.height);
        format->SetScreenAspectX(c.aspectX);
        format->SetScreenAspectY(c.aspectY);
        format->SetFPSNumerator(c.rateNum);
        format->SetFPSDenominator(c.rateDen);
        ASSERT_EQ(0u, file.SetChannelVideoFormat(format, channel));
        file.SetDefaultPixelAspectRatio();
        uint32_t x = 0, y = 0;
        format->GetPixelAspectRatio(x, y);
        EXPECT_EQ(c.expectX, x);
        EXPECT_EQ(c.expectY, y);
        // A ratio already known stays.
        format->SetPixelAspectRatio(3, 2);
        file.SetDefaultPixelAspectRatio();
        format->GetPixelAspectRatio(x, y);
        EXPECT_EQ(3u, x);
    }
}

TEST(MediaFile, BitRatesOfConstantFramesAndPcm)
{
    HandMadeFile file;
    CXMFMetaChannel* video = file.AddChannel();
    auto* format = new CLumriVideoFormat;
    format->SetFPSNumerator(25);
    format->SetFPSDenominator(1);
    format->SetFrameCount(50);
    ASSERT_EQ(0u, file.SetChannelVideoFormat(format, video));
    ASSERT_EQ(0u, file.SetChannelFrameMap(new CLumriFixedFrameSizeMap(0, 1000, 1000, 50), video));
    CXMFMetaChannel* audio = file.AddChannel();
    CLumriAudioFormat* pcm = NewPcm(2, 24, 0, 0);
    ASSERT_EQ(0u, file.SetChannelAudioFormat(pcm, audio));
    ASSERT_EQ(0u, file.SetChannelSampleMap(new CLumriFixedSamplePacketSizeMap(0, 0, 1, 6, 96000), audio));
    file.ComputeBitRates();
    file.ComputeBitRates(); // both threads may compute: the total must not double
    EXPECT_EQ(200000u, format->GetAvgBitRate());
    EXPECT_EQ(200000u, format->GetMaxBitRate());
    EXPECT_EQ(2304000u, pcm->GetAvgBitRate());
    EXPECT_EQ(2304000u, pcm->GetMaxBitRate());
    EXPECT_EQ(2304000u, file.GetTotalAudioBitRate());
    EXPECT_EQ(0u, file.GetOverallBitRate()); // no stream held
}

// ---------------------------------------------------------------------------
// The parse on its thread and closing

std::atomic<int> g_destroyed{0};

class ThreadedFile : public CMediaFile
{
public:
    enum class Mode { Plain, Throw, FollowUntilStop, IgnoreStop };
    ThreadedFile(std::shared_ptr<CIpeByteStream> stream, Mode mode) : CMediaFile(std::move(stream)), m_mode(mode) {}
    ~ThreadedFile() override { ++g_destroyed; }
    using CMediaFile::StartParsing;

    int ThreadParse() override
    {
        AddChannel();
        switch (m_mode)
        {
        case Mode::Plain: return CMediaFile::ThreadParse();
        case Mode::Throw: throw std::runtime_error("bad file");
        case Mode::FollowUntilStop:
            m_growing = true;
            m_parseDone.Set();
            m_stop.Wait(ipeEvent::kInfinite);
            return 0;
        case Mode::IgnoreStop:
            m_parseDone.Set();
            release.Wait(5000);
            return 0;
        }
        return 0;
    }

    ipeManualEvent release;

private:
    Mode m_mode;
};

class MediaFileThread : public ::testing::Test
{
protected:
    void SetUp() override
    {
        g_destroyed = 0;
        // One file per test: ctest runs the tests of this program side by side.
        m_path = ::testing::TempDir() + "media_file_" +
                 ::testing::UnitTest::GetInstance()->current_test_info()->name() + ".bin";
        std::ofstream(m_path, std::ios::binary) << std::string(4096, 'x');
    }
    void TearDown() override
    {
        CMediaFile::SetCloseWaitMilliseconds(5000);
        std::remove(m_path.c_str());
    }
    std::shared_ptr<CIpeByteStream> Stream() const
    {
        const std::u16string path(m_path.begin(), m_path.end());
        return std::make_shared<CIpeByteStream>(path.c_str(), false);
    }
    static void WaitUntilDestroyed(int count)
    {
        for (int i = 0; i < 500 && g_destroyed < count; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    std::string m_path;
};

TEST_F(MediaFileThread, ParseEndsReleasesTheStreamWhichIsReopenedOnDemand)
{
    for (auto mode : {ThreadedFile::Mode::Plain, ThreadedFile::Mode::Throw})
    {
        auto* file = new ThreadedFile(Stream(), mode);
        file->StartParsing(); // returns also when the parse throws
        EXPECT_EQ(1, file->GetChannelCount());
        EXPECT_NE(std::string::npos, file->GetParseReport().find("--parse time = "));
        EXPECT_EQ(std::string::npos, file->GetParseReport().find("--file is growing"));
        for (int i = 0; i < 500 && file->IsParsing(); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        EXPECT_FALSE(file->IsParsing());
        // The thread released the stream; it comes back from the path.
        auto stream = file->GetByteStream();
        ASSERT_TRUE(stream);
        EXPECT_EQ(4096, stream->getStreamSize());
        std::vector<uint8_t> bytes(4);
        int64_t position = 4092;
        uint64_t size = 4;
        EXPECT_TRUE(file->ReadAt(bytes.data(), position, size, false));
        EXPECT_EQ('x', bytes[3]);
        position = 5000;
        EXPECT_FALSE(file->ReadAt(bytes.data(), position, size, false));
        const auto start = std::chrono::steady_clock::now();
        EXPECT_EQ(0u, CMediaFile::CloseFile(file));
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(1000)); // well inside the 5 s bound
    }
    EXPECT_EQ(2, g_destroyed);
    EXPECT_EQ(0u, CMediaFile::CloseFile(nullptr));

    HandMadeFile pathless;
    EXPECT_FALSE(pathless.GetByteStream());
    EXPECT_EQ(0, pathless.GetStreamSize());
}

TEST_F(MediaFileThread, CloseEndsAFileBeingFollowed)
{
    auto* file = new ThreadedFile(Stream(), ThreadedFile::Mode::FollowUntilStop);
    file->StartParsing();
    EXPECT_TRUE(file->IsGrowing());
    EXPECT_NE(std::string::npos, file->GetParseReport().find("--file is growing "));
    EXPECT_EQ(0u, file->GetOverallBitRate()); // not computed while growing
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(0u, CMediaFile::CloseFile(file));
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(1000));
    EXPECT_EQ(1, g_destroyed);
}

TEST_F(MediaFileThread, ThreadOutlivingTheCloseDestroysTheFileWhenItEnds)
{
    CMediaFile::SetCloseWaitMilliseconds(20);
    auto* file = new ThreadedFile(Stream(), ThreadedFile::Mode::IgnoreStop);
    file->StartParsing();
    EXPECT_EQ(0u, CMediaFile::CloseFile(file));
    EXPECT_EQ(0, g_destroyed); // still in use by its thread
    file->release.Set();
    WaitUntilDestroyed(1);
    EXPECT_EQ(1, g_destroyed);
}

TEST_F(MediaFileThread, CodecDataComesFromTheFirstIFrameInsideTheFile)
{
    // A DNxHD frame of 2000 bytes at offset 100 of a 4096-byte file.
    std::string bytes(4096, 'x');
    std::string frame(2000, '\0');
    frame[2] = 0x02, frame[3] = 0x80, frame[4] = 0x01;
    frame[42] = 1238 >> 8, frame[43] = static_cast<char>(1238 & 0xFF);
    bytes.replace(100, frame.size(), frame);
    std::ofstream(m_path, std::ios::binary | std::ios::trunc) << bytes;

    struct Case
    {
        const char* name;
        uint32_t codec;
        uint64_t frameStart;
        bool result;
        uint32_t codecDataLength;
    };
    const Case cases[] = {
        {"inside the file", CLumriVideoFormat::kCodecDnxhd, 100, true, 1024},
        {"past the end of the file", CLumriVideoFormat::kCodecDnxhd, 3000, false, 0},
        {"not a DNxHD frame", CLumriVideoFormat::kCodecDnxhd, 0, false, 0},
        {"codec needing nothing", CLumriVideoFormat::kCodecUnknown, 3000, true, 0},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        HandMadeFile file(Stream());
        CXMFMetaChannel* channel = file.AddChannel();
        auto* format = new CLumriVideoFormat;
        format->SetCodec(c.codec);
        ASSERT_EQ(0u, file.SetChannelVideoFormat(format, channel));
        auto* map = new CLumriVariableFrameSizeMap;
        map->AddFrame(c.frameStart, 2000, CLumriFrameIndex::kI, 0, 0);
        ASSERT_EQ(0u, file.SetChannelFrameMap(map, channel));
        EXPECT_EQ(c.result, file.LoadCodecData());
        ASSERT_EQ(c.codecDataLength, format->GetCodecDataLength());
        if (c.codecDataLength)
        {
            EXPECT_EQ(0, std::memcmp(frame.data(), format->GetCodecData(), c.codecDataLength));
        }
    }
    HandMadeFile empty(Stream());
    EXPECT_FALSE(empty.LoadCodecData());
}

} // namespace
