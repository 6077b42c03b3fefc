// The program-stream reader: the content test, files made by ffmpeg opened
// through the class, pictures equal to ffmpeg's decode at any position, the
// pool and prefetching, and 16-bit samples equal to ffmpeg's.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "imaging/ImageBuffers.h"
#include "imaging/Pools.h"
#include "model/tests/ContainerFixtures.h"
#include "pipeline/mpegps/MpegPsReadFile.h"
#include "pipeline/mpegps/MpegPsReadStreams.h"
#include "serial/KuPropertyMap.h"

namespace {

_KuString Wide(const std::string& s) { return _KuString(s.begin(), s.end()); }

struct Opened
{
    std::shared_ptr<MPEGPSReadFileClass> readerClass = std::make_shared<MPEGPSReadFileClass>();
    std::shared_ptr<IKuReadFile> file;
    HRESULT hr = KU_E_FAIL;
};

Opened Open(const std::string& path)
{
    Opened o;
    if ((o.hr = o.readerClass->Init(nullptr)) == 0)
        o.hr = o.readerClass->OpenFile(o.file, Wide(path));
    return o;
}

std::string Bytes(const std::shared_ptr<IImage>& image)
{
    ImageMapGuard guard(image, kMapRead);
    return std::string(static_cast<const char*>(guard.Data()), image->GetSize());
}

} // namespace

TEST(MPEGPSReadFileClass, ContentTest)
{
    std::vector<uint8_t> head(400, 0);
    const uint8_t pack[] = {0, 0, 1, 0xBA, 0x44};
    std::memcpy(head.data(), pack, sizeof pack);
    MPEGPSReadFileClass readerClass;
    EXPECT_TRUE(readerClass.CanRead(head.data(), 5, u"clip.xyz"));
    EXPECT_FALSE(readerClass.CanRead(head.data(), 5, u"clip"));
    head[4] = 0x24; // an MPEG-1 pack
    EXPECT_FALSE(readerClass.CanRead(head.data(), 5, u"clip.mpg"));
    EXPECT_FALSE(readerClass.CanRead(head.data(), uint32_t(head.size()), u"clip.mpg"));
    head[0] = head[188] = head[376] = 0x47;
    EXPECT_TRUE(readerClass.CanRead(head.data(), uint32_t(head.size()), u"clip.ts"));
    EXPECT_FALSE(readerClass.CanRead(head.data(), 376, u"clip.ts"));
    std::memcpy(head.data(), "DVDVIDEO-", 9);
    EXPECT_TRUE(readerClass.CanRead(head.data(), uint32_t(head.size()), u"VIDEO_TS.IFO"));
    const uint8_t sequence[] = {0, 0, 1, 0xB3};
    std::memcpy(head.data(), sequence, sizeof sequence);
    EXPECT_TRUE(readerClass.CanRead(head.data(), uint32_t(head.size()), u"clip.m2v"));
}

TEST(MPEGPSReadFile, PicturesAndSamplesEqualFfmpeg)
{
    const std::string path = containertest::Make("ps.mpg", "-c:v mpeg2video -g 12 -bf 2 -c:a mp2 -f vob");
    ASSERT_FALSE(path.empty()) << "ffmpeg";
    Opened o = Open(path);
    ASSERT_EQ(0, o.hr);
    IKuReadFile& file = *o.file;
    EXPECT_EQ(0, file.Open()); // once open, stays open
    EXPECT_EQ(0x6D327073u, file.GetFileType());
    ASSERT_EQ(1, file.GetVideoStreamCount());
    ASSERT_EQ(1, file.GetAudioStreamCount());
    EXPECT_NEAR(20000000, file.GetDuration(), 300000); // the audio's last unit may run over
    KuAudioRenderFormat format;
    ASSERT_EQ(0, file.GetAudioFormat(format));
    EXPECT_EQ(0x2E6D7032u, format.desc.formatId);
    EXPECT_EQ(48000.0, format.desc.sampleRate);
    EXPECT_EQ(16u, format.desc.bitsPerSample);
    std::shared_ptr<IKuReadVideoStream> none;
    EXPECT_EQ(KU_E_STREAM_INDEX, file.GetVideoStream(none, 1, nullptr, MakeImagePool()));
    StreamDecodeOptions refused;
    refused.outputPixelType = 8194;
    EXPECT_EQ(static_cast<HRESULT>(0x8004E00A), file.GetVideoStream(none, 0, &refused, MakeImagePool()));
    refused.keepNativePixelType = 1; // then any type is taken, and I420 comes out
    EXPECT_EQ(0, file.GetVideoStream(none, 0, &refused, MakeImagePool()));

    std::shared_ptr<IKuReadVideoStream> stream;
    ASSERT_EQ(0, file.GetVideoStream(stream, 0, nullptr, MakeImagePool()));
    EXPECT_EQ(50, stream->GetFrameCount());
    EXPECT_EQ(20000000, stream->GetDuration());
    VideoStreamFormat vf;
    ASSERT_EQ(0, stream->GetFormat(&vf));
    EXPECT_EQ(320, vf.imageAttributes->GetWidth());
    EXPECT_EQ(25u, vf.rateNumerator);
    EXPECT_EQ(1u, vf.rateDenominator);
    EXPECT_EQ(0, vf.interlaceType);
    KuPropertyMap info;
    ASSERT_EQ(0, stream->GetStreamInfo(&info));
    EXPECT_EQ(u"MPEG-2 Long GOP", info[u"kStreamInfo_VideoStreamType"].AsString());

    const size_t size = 320 * 240 * 3 / 2;
    const std::string raw = containertest::Run("ffmpeg -nostdin -v error -i '" + path +
                                               "' -map 0:v:0 -f rawvideo -pix_fmt yuv420p -");
    ASSERT_EQ(50 * size, raw.size());
    auto& counted = static_cast<MPEGPSReadVideoStream&>(*stream);
    uint64_t decodes = 0;
    // Forward one by one, then back across groups and to the end.
    for (int64_t frame : {0, 1, 2, 3, 4, 30, 7, 49, 48, 12})
    {
        std::shared_ptr<IImage> image;
        ASSERT_EQ(0, stream->GetFrame(frame, &image)) << frame;
        EXPECT_TRUE(Bytes(image) == raw.substr(size_t(frame) * size, size)) << "frame " << frame;
        ++decodes;
    }
    EXPECT_EQ(decodes, counted.DecodeCount());
    // In the pool: no decode.
    std::shared_ptr<IImage> again;
    ASSERT_EQ(0, stream->GetFrame(30, &again));
    EXPECT_EQ(decodes, counted.DecodeCount());
    // Ahead on the worker, collected without a second decode.
    ASSERT_EQ(0, stream->PrefetchFrame(20));
    ASSERT_EQ(0, stream->PrefetchFrame(20));
    std::shared_ptr<IImage> fetched;
    ASSERT_EQ(0, stream->GetFrame(20, &fetched));
    EXPECT_EQ(decodes + 1, counted.DecodeCount());
    EXPECT_TRUE(Bytes(fetched) == raw.substr(20 * size, size));

    // The file closed, the streams read on.
    EXPECT_EQ(0, file.Close());
    std::shared_ptr<IKuReadAudioStream> audio;
    ASSERT_EQ(0, file.GetAudioStream(audio, 0));
    EXPECT_EQ(KU_E_STREAM_INDEX, file.GetAudioStream(audio, 1));
    KuAudioStreamDesc decoded;
    ASSERT_EQ(0, audio->GetFormat(&decoded));
    EXPECT_EQ(kAudioFormatLinearPcm, decoded.formatId);
    const uint32_t channels = decoded.channelCount;
    ASSERT_GE(channels, 1u);
    const std::string pcm = containertest::Run("ffmpeg -nostdin -v error -i '" + path +
                                               "' -map 0:a:0 -f s16le -c:a pcm_s16le -");
    const int64_t total = audio->GetSampleCount();
    EXPECT_EQ(int64_t(pcm.size() / 2 / channels), total);
    // From the start, across the 48000-frame chunks; then from the middle.
    for (int64_t start : {int64_t(0), int64_t(31111)})
    {
        const int64_t count = std::min<int64_t>(60000, total - start);
        std::vector<int16_t> ours(size_t(count) * channels);
        uint64_t got = 0;
        ASSERT_EQ(0, audio->ReadSamples(start, ours.data(), count, &got));
        ASSERT_EQ(uint64_t(count), got);
        const auto* theirs = reinterpret_cast<const int16_t*>(pcm.data()) + start * channels;
        // The MPEG audio decoder dithers its rounding with a state that runs
        // through the whole file: after a seek the last bit may differ, a
        // sample out of place would differ by hundreds.
        const int slack = start == 0 ? 0 : 1;
        const auto differs = std::mismatch(ours.begin(), ours.end(), theirs,
                                           [slack](int16_t a, int16_t b) { return std::abs(a - b) <= slack; });
        EXPECT_TRUE(differs.first == ours.end())
            << "from " << start << ", first difference at " << (differs.first - ours.begin()) << ": "
            << (differs.first == ours.end() ? 0 : *differs.first) << " against " << *differs.second;
    }
    std::vector<int16_t> tail(16 * channels);
    uint64_t got = 5;
    EXPECT_EQ(KU_S_FALSE, audio->ReadSamples(total, tail.data(), 16, &got));
    EXPECT_EQ(0u, got);
}

TEST(MPEGPSReadFile, VideoOnlyAndRefusedFiles)
{
    const std::string path = containertest::Make("ps-video.mpg", "-c:v mpeg2video -an -f vob");
    ASSERT_FALSE(path.empty()) << "ffmpeg";
    Opened o = Open(path);
    ASSERT_EQ(0, o.hr);
    EXPECT_EQ(0, o.file->GetAudioStreamCount());
    std::shared_ptr<IKuReadAudioStream> audio;
    EXPECT_EQ(KU_E_NO_STREAM, o.file->GetAudioStream(audio, 0));
    KuAudioRenderFormat untouched;
    untouched.desc.sampleRate = 7;
    EXPECT_EQ(0, o.file->GetAudioFormat(untouched));
    EXPECT_EQ(7.0, untouched.desc.sampleRate);

    // No video, a cut file and something else entirely: errors, no file.
    const std::string audioOnly = containertest::Make("ps-audio.mpg", "-vn -c:a mp2 -f vob");
    ASSERT_FALSE(audioOnly.empty());
    EXPECT_EQ(static_cast<HRESULT>(0x8004E00A), Open(audioOnly).hr);
    const std::string cut = ::testing::TempDir() + "/ps-cut.mpg";
    ASSERT_EQ(0, std::system(("head -c 3000 '" + path + "' > '" + cut + "'").c_str()));
    // A cut file opens with what it holds, or not at all; reads end without
    // a crash either way.
    Opened c = Open(cut);
    EXPECT_EQ(c.hr < 0, !c.file);
    if (c.file)
    {
        std::shared_ptr<IKuReadVideoStream> video;
        if (c.file->GetVideoStream(video, 0, nullptr, MakeImagePool()) == 0)
            for (int64_t frame = 0; frame < video->GetFrameCount(); ++frame)
            {
                std::shared_ptr<IImage> image;
                video->GetFrame(frame, &image);
            }
    }
    Opened missing = Open(cut + ".none");
    EXPECT_LT(missing.hr, 0);
    std::remove(cut.c_str());
}
