// The transport-stream reader as the registry uses it: the content probe,
// files opened through the class, pictures equal to ffmpeg's decode at any
// position, the picture pool and prefetching, and audio against ffmpeg.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "decoders/VideoDecoder.h"
#include "imaging/ImageBuffers.h"
#include "imaging/Pools.h"
#include "model/tests/ContainerFixtures.h"
#include "params/IParameterList.h"
#include "serial/KuPropertyMap.h"
#include "streams/M2TSReadFile.h"
#include "streams/M2TSReadFileClass.h"
#include "streams/M2TSReadVideoStream.h"

namespace {

_KuString Wide(const std::string& s) { return _KuString(s.begin(), s.end()); }

std::shared_ptr<IPEVideoDecoderPool> AnyPool()
{
    // The reader only keeps the pool: any non-empty pointer will do.
    return std::shared_ptr<IPEVideoDecoderPool>(reinterpret_cast<IPEVideoDecoderPool*>(1),
                                                [](IPEVideoDecoderPool*) {});
}

// A head of packets: a PAT, then a PMT listing the stream types.
std::vector<uint8_t> Head(bool prefixed, const std::vector<uint8_t>& types, bool pmtFits = true)
{
    const size_t size = prefixed ? 192 : 188;
    std::vector<uint8_t> out;
    auto packet = [&](uint16_t pid, const std::vector<uint8_t>& section) {
        std::vector<uint8_t> p(size, 0xFF);
        size_t at = prefixed ? 4 : 0;
        if (prefixed)
            p[0] = p[1] = p[2] = p[3] = 0;
        p[at++] = 0x47;
        p[at++] = uint8_t(0x40 | (pid >> 8));
        p[at++] = uint8_t(pid);
        p[at++] = 0x10;
        p[at++] = 0; // pointer field
        std::memcpy(&p[at], section.data(), std::min(section.size(), size - at));
        out.insert(out.end(), p.begin(), p.end());
    };
    packet(0, {0x00, 0xB0, 13, 0, 1, 0xC1, 0, 0, 0, 1, 0xE1, 0x00, 0, 0, 0, 0});
    std::vector<uint8_t> pmt = {0x02, 0xB0, 0, 0, 1, 0xC1, 0, 0, 0xE1, 0x01, 0xF0, 0x00};
    uint16_t pid = 0x1011;
    for (uint8_t type : types)
    {
        pmt.insert(pmt.end(), {type, uint8_t(0xE0 | (pid >> 8)), uint8_t(pid), 0xF0, 0x00});
        ++pid;
    }
    pmt.insert(pmt.end(), {0, 0, 0, 0}); // CRC, not checked
    const size_t length = pmtFits ? pmt.size() - 3 : 1000;
    pmt[1] = uint8_t(0xB0 | (length >> 8));
    pmt[2] = uint8_t(length);
    packet(0x100, pmt);
    return out;
}

struct Opened
{
    std::shared_ptr<M2TSReadFileClass> readerClass;
    std::shared_ptr<IKuReadFile> file;
    HRESULT hr = KU_E_FAIL;
};

Opened Open(const std::string& path)
{
    Opened o;
    o.readerClass = std::make_shared<M2TSReadFileClass>();
    if (o.readerClass->Initialize(AnyPool()) < 0)
        return o;
    o.hr = o.readerClass->OpenFile(o.file, Wide(path));
    return o;
}

// ffmpeg's pictures of the file as planar 4:2:0 bytes, one string each.
std::vector<std::string> FfmpegPictures(const std::string& path, size_t pictureSize)
{
    const std::string raw =
        containertest::Run("ffmpeg -nostdin -v error -i '" + path + "' -map 0:v:0 -f rawvideo -pix_fmt yuv420p -");
    std::vector<std::string> pictures;
    for (size_t at = 0; at + pictureSize <= raw.size(); at += pictureSize)
        pictures.push_back(raw.substr(at, pictureSize));
    return pictures;
}

std::string Bytes(const std::shared_ptr<IImage>& image)
{
    ImageMapGuard guard(image, kMapRead);
    return std::string(static_cast<const char*>(guard.Data()), image->GetSize());
}

} // namespace

TEST(M2TSReadFileClass, ProbeAcceptsWhatTheReaderDecodes)
{
    M2TSReadFileClass readerClass;
    const struct
    {
        const char* name;
        bool prefixed;
        std::vector<uint8_t> types;
        bool fits;
        bool accepted;
    } cases[] = {
        {"avc with lpcm, 192", true, {0x1B, 0x80}, true, true},
        {"avc with 0x80, 188 (mpeg-2 there)", false, {0x1B, 0x80}, true, true},
        {"avc with ac-3", false, {0x1B, 0x81}, true, true},
        {"avc with mvc", true, {0x1B, 0x20}, true, false},
        {"avc with aac only", false, {0x1B, 0x0F}, true, true},
        {"mpeg-2 with ac-3-like", false, {0x02, 0x81}, true, false},
        {"mpeg-2 with mpeg audio", false, {0x02, 0x04}, true, true},
        {"avc with mpeg audio", false, {0x1B, 0x03}, true, false},
        {"vc-1 alone", false, {0xEA}, true, false},
        {"section not fitting", false, {0x1B}, false, false},
    };
    for (const auto& c : cases)
    {
        const std::vector<uint8_t> head = Head(c.prefixed, c.types, c.fits);
        EXPECT_EQ(c.accepted, readerClass.CanRead(head.data(), uint32_t(head.size()), u"clip.ts")) << c.name;
        EXPECT_EQ(c.accepted, readerClass.CanRead(head.data(), uint32_t(head.size()), u"clip.TS")) << c.name;
        // Cut inside the PMT: nothing read past the end, nothing decided.
        EXPECT_FALSE(readerClass.CanRead(head.data(), uint32_t(head.size() - (c.prefixed ? 192 : 188) + 20),
                                         u"clip.ts"))
            << c.name;
    }
    const std::vector<uint8_t> mvc = Head(true, {0x1B, 0x20});
    EXPECT_TRUE(readerClass.CanRead(mvc.data(), uint32_t(mvc.size()), u"/a.b/clip.M2TS"));
    EXPECT_TRUE(readerClass.CanRead(nullptr, 0, u"clip.mts"));
    const std::vector<uint8_t> avc = Head(false, {0x1B});
    EXPECT_FALSE(readerClass.CanRead(avc.data(), uint32_t(avc.size()), u"clip"));
    EXPECT_FALSE(readerClass.CanRead(avc.data(), 4, u"clip.ts"));
    std::vector<uint8_t> both = avc;
    both[4] = 0x47;
    EXPECT_FALSE(readerClass.CanRead(both.data(), uint32_t(both.size()), u"clip.ts"));
    // The first complete PMT decides, whatever follows.
    std::vector<uint8_t> twice = Head(false, {0x02, 0x81});
    const std::vector<uint8_t> good = Head(false, {0x1B});
    twice.insert(twice.end(), good.begin(), good.end());
    EXPECT_FALSE(readerClass.CanRead(twice.data(), uint32_t(twice.size()), u"x.ts"));
}

TEST(M2TSReadFile, PicturesEqualFfmpegAtAnyPosition)
{
    const struct
    {
        const char* name;
        const char* options;
        uint32_t audioCode;
    } cases[] = {
        {"pictures.m2ts",
         "-c:v libx264 -g 12 -bf 2 -pix_fmt yuv420p -c:a pcm_bluray -f mpegts -mpegts_m2ts_mode 1", 0x6C70636D},
        {"pictures.ts", "-c:v mpeg2video -g 12 -bf 2 -c:a mp2 -f mpegts", 0x2E6D7032},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        const std::string path = containertest::Make(c.name, c.options);
        ASSERT_FALSE(path.empty()) << "ffmpeg";
        Opened o = Open(path);
        ASSERT_EQ(0, o.hr);
        IKuReadFile& file = *o.file;
        EXPECT_TRUE(file.IsOpen());
        EXPECT_EQ(1, file.GetVideoStreamCount());
        EXPECT_EQ(1, file.GetAudioStreamCount());
        // 50 pictures at 25: two seconds, the audio within a tenth of that.
        EXPECT_EQ(20000000, file.GetDuration());
        KuAudioRenderFormat format;
        ASSERT_EQ(0, file.GetAudioFormat(format));
        EXPECT_EQ(c.audioCode, format.desc.formatId);
        EXPECT_EQ(48000.0, format.desc.sampleRate);
        KuVideoOutputInfo outputs;
        ASSERT_EQ(0, file.GetVideoOutputInfo(outputs));
        EXPECT_EQ(std::vector<int32_t>{8192}, outputs.pixelTypes);

        std::shared_ptr<IKuReadVideoStream> stream;
        StreamDecodeOptions options;
        auto pool = MakeImagePool();
        ASSERT_EQ(0, file.GetVideoStream(stream, 0, &options, pool));
        EXPECT_EQ(50, stream->GetFrameCount());
        VideoStreamFormat vf;
        ASSERT_EQ(0, stream->GetFormat(&vf));
        EXPECT_EQ(320, vf.imageAttributes->GetWidth());
        EXPECT_EQ(240, vf.imageAttributes->GetHeight());
        EXPECT_DOUBLE_EQ(25.0, vf.frameRate);

        const std::vector<std::string> theirs = FfmpegPictures(path, 320 * 240 * 3 / 2);
        ASSERT_EQ(50u, theirs.size());
        // Forward, then back across GOPs, then a jump to the end and back.
        for (int64_t frame : {0, 1, 2, 3, 17, 5, 40, 41, 13, 49, 48, 30, 0})
        {
            // A fresh pool each time, so every read decodes.
            auto fresh = MakeImagePool();
            std::shared_ptr<IKuReadVideoStream> reader;
            ASSERT_EQ(0, file.GetVideoStream(reader, 0, &options, fresh));
            std::shared_ptr<IImage> image;
            ASSERT_EQ(0, reader->GetFrame(frame, &image)) << frame;
            EXPECT_TRUE(Bytes(image) == theirs[size_t(frame)]) << "frame " << frame;
        }
        // The same stream reading on at random: pool entries keep each picture.
        for (int64_t frame : {7, 33, 8, 47, 2, 49})
        {
            std::shared_ptr<IImage> image;
            ASSERT_EQ(0, stream->GetFrame(frame, &image)) << frame;
            EXPECT_TRUE(Bytes(image) == theirs[size_t(frame)]) << "frame " << frame;
        }
        // A seek to the last picture passes over pictures that only come
        // out at the end of the data: they wait in the pool.
        {
            std::shared_ptr<IKuReadVideoStream> reader;
            ASSERT_EQ(0, file.GetVideoStream(reader, 0, &options, MakeImagePool()));
            std::shared_ptr<IImage> last, before;
            ASSERT_EQ(0, reader->GetFrame(49, &last));
            ASSERT_EQ(0, reader->GetFrame(48, &before));
            EXPECT_EQ(1u, static_cast<M2TSReadVideoStream&>(*reader).DecodeCount());
            EXPECT_TRUE(Bytes(before) == theirs[48]);
        }
        // Past the last picture: 1 and black.
        std::shared_ptr<IImage> past;
        EXPECT_EQ(KU_S_FALSE, stream->GetFrame(50, &past));
        ASSERT_TRUE(past);
        const std::string black = Bytes(past);
        EXPECT_EQ(std::string(320 * 240, '\0') + std::string(320 * 240 / 2, char(128)), black);
    }
}

TEST(M2TSReadVideoStream, PoolPrefetchAndRefusals)
{
    const std::string path = containertest::Make("prefetch.ts", "-c:v mpeg2video -g 12 -an -f mpegts");
    ASSERT_FALSE(path.empty()) << "ffmpeg";
    Opened o = Open(path);
    ASSERT_EQ(0, o.hr);
    EXPECT_EQ(0, o.file->GetAudioStreamCount());
    std::shared_ptr<IKuReadAudioStream> audio;
    EXPECT_EQ(static_cast<HRESULT>(0x8004E1CB), o.file->GetAudioStream(audio, 0));
    KuAudioRenderFormat untouched;
    untouched.desc.sampleRate = 7;
    EXPECT_EQ(0, o.file->GetAudioFormat(untouched));
    EXPECT_EQ(7.0, untouched.desc.sampleRate);

    StreamDecodeOptions refused;
    refused.outputPixelType = 4098;
    std::shared_ptr<IKuReadVideoStream> none;
    EXPECT_EQ(static_cast<HRESULT>(0x8004E00A), o.file->GetVideoStream(none, 0, &refused, MakeImagePool()));
    EXPECT_EQ(static_cast<HRESULT>(0x8004E1C6), o.file->GetVideoStream(none, 1, nullptr, MakeImagePool()));
    EXPECT_FALSE(none);

    std::shared_ptr<IKuReadVideoStream> stream;
    StreamDecodeOptions options;
    ASSERT_EQ(0, o.file->GetVideoStream(stream, 0, &options, MakeImagePool()));
    auto& counted = static_cast<M2TSReadVideoStream&>(*stream);
    std::shared_ptr<IImage> first, again;
    ASSERT_EQ(0, stream->GetFrame(10, &first));
    ASSERT_EQ(0, stream->GetFrame(10, &again));
    EXPECT_EQ(1u, counted.DecodeCount());
    EXPECT_EQ(Bytes(first), Bytes(again));

    // A prefetched picture is collected, not decoded a second time.
    ASSERT_EQ(0, stream->PrefetchFrame(20));
    ASSERT_EQ(0, stream->PrefetchFrame(20));
    std::shared_ptr<IImage> fetched;
    ASSERT_EQ(0, stream->GetFrame(20, &fetched));
    EXPECT_EQ(2u, counted.DecodeCount());
    ASSERT_TRUE(fetched);

    // The file closed: streams keep working, MoveTo changes nothing.
    EXPECT_EQ(0, o.file->Close());
    EXPECT_FALSE(o.file->IsOpen());
    EXPECT_EQ(0, o.file->MoveTo(u"/elsewhere.ts"));
    _KuString kept;
    o.file->GetPath(kept);
    EXPECT_EQ(Wide(path), kept);
    std::shared_ptr<IImage> later;
    EXPECT_EQ(0, stream->GetFrame(30, &later));
    KuPropertyMap info;
    ASSERT_EQ(0, stream->GetStreamInfo(&info));
    EXPECT_EQ(u"MPEG-2 Long GOP", info[u"kStreamInfo_VideoStreamType"].AsString());
    EXPECT_EQ(u"YCbCr 4:2:0 8", info[u"kStreamInfo_VideoColorSampling"].AsString());
}

TEST(M2TSReadAudioStream, SamplesEqualFfmpeg)
{
    const std::string path = containertest::Make("audio.ts", "-c:v mpeg2video -c:a mp2 -f mpegts");
    ASSERT_FALSE(path.empty()) << "ffmpeg";
    Opened o = Open(path);
    ASSERT_EQ(0, o.hr);
    std::shared_ptr<IKuReadAudioStream> stream;
    ASSERT_EQ(0, o.file->GetAudioStream(stream, 0));
    KuAudioStreamDesc decoded, native;
    ASSERT_EQ(0, stream->GetFormat(&decoded));
    ASSERT_EQ(0, stream->GetNativeFormat(&native));
    EXPECT_EQ(kAudioFormatLinearPcm, decoded.formatId);
    EXPECT_EQ(1u, decoded.formatFlags);
    EXPECT_EQ(32u, decoded.bitsPerSample);
    EXPECT_EQ(0x2E6D7032u, native.formatId);
    EXPECT_EQ(0u, native.formatFlags);
    const uint32_t channels = decoded.channelCount;
    ASSERT_GE(channels, 1u);

    const std::string raw =
        containertest::Run("ffmpeg -nostdin -v error -i '" + path + "' -map 0:a:0 -f f32le -c:a pcm_f32le -");
    const size_t theirs = raw.size() / sizeof(float) / channels;
    ASSERT_GT(theirs, 40000u);
    auto sample = [&](size_t frame, uint32_t ch) {
        float v;
        std::memcpy(&v, raw.data() + (frame * channels + ch) * sizeof(float), sizeof v);
        return v;
    };
    // From the start and from a position in the middle of a unit.
    for (int64_t start : {int64_t(0), int64_t(20000)})
    {
        std::vector<float> ours(4800 * channels);
        uint64_t got = 0;
        ASSERT_EQ(0, stream->ReadSamples(start, ours.data(), 4800, &got)) << start;
        ASSERT_EQ(4800u, got);
        double worst = 0;
        for (size_t i = 0; i < 4800; ++i)
            for (uint32_t ch = 0; ch < channels; ++ch)
                worst = std::max(worst, double(std::fabs(ours[i * channels + ch] - sample(size_t(start) + i, ch))));
        // Another MPEG audio decoder than ffmpeg's: a few steps of 16 bits
        // apart, while a sample out of place would be 7e-3 off.
        EXPECT_LT(worst, 1e-3) << start;
    }
    // Beyond the end: 1 and nothing.
    std::vector<float> tail(1024 * channels);
    uint64_t got = 99;
    EXPECT_EQ(KU_S_FALSE, stream->ReadSamples(stream->GetSampleCount() + 10, tail.data(), 1024, &got));
    EXPECT_EQ(0u, got);
    KuPropertyMap info;
    ASSERT_EQ(0, stream->GetStreamInfo(&info));
    EXPECT_EQ(u"M2A", info[u"kStreamInfo_AudioStreamType"].AsString());
}

TEST(M2TSReadFile, CutAndMutatedFilesEndInErrorsNotCrashes)
{
    const std::string path =
        containertest::Make("hostile.m2ts", "-c:v libx264 -g 12 -pix_fmt yuv420p -c:a pcm_bluray -f mpegts "
                                            "-mpegts_m2ts_mode 1");
    ASSERT_FALSE(path.empty()) << "ffmpeg";
    const std::string bytes = containertest::Run("cat '" + path + "'");
    ASSERT_FALSE(bytes.empty());
    const std::string damaged = path + ".damaged.m2ts";
    const struct
    {
        const char* name;
        size_t keep;  // bytes kept from the start
        size_t every; // 0: no mutation; else one byte in every this many flipped
    } cases[] = {
        {"cut in the first packet", 100, 0},
        {"cut after the tables", 192 * 4 + 50, 0},
        {"cut in the middle", bytes.size() / 2 + 77, 0},
        {"every 997th byte flipped", bytes.size(), 997},
        {"every 101st byte flipped", bytes.size(), 101},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        std::string changed = bytes.substr(0, c.keep);
        for (size_t i = c.every; c.every && i < changed.size(); i += c.every)
            changed[i] = char(changed[i] ^ 0x5A);
        {
            std::ofstream(damaged, std::ios::binary | std::ios::trunc) << changed;
        }
        Opened o = Open(damaged);
        EXPECT_EQ(o.hr < 0, !o.file);
        if (!o.file)
            continue;
        std::shared_ptr<IKuReadVideoStream> video;
        if (o.file->GetVideoStream(video, 0, nullptr, MakeImagePool()) >= 0)
            for (int64_t frame : {int64_t(0), video->GetFrameCount() / 2, video->GetFrameCount() - 1, int64_t(3)})
            {
                std::shared_ptr<IImage> image;
                video->GetFrame(frame, &image);
            }
        std::shared_ptr<IKuReadAudioStream> audio;
        if (o.file->GetAudioStream(audio, 0) >= 0)
        {
            std::vector<float> samples(4096 * 8);
            uint64_t got = 0;
            audio->ReadSamples(0, samples.data(), 4096, &got);
            audio->ReadSamples(audio->GetSampleCount() / 2, samples.data(), 4096, &got);
            EXPECT_LE(got, 4096u);
        }
    }
    std::remove(damaged.c_str());
}

TEST(M2TSReadFile, CameraPacksBecomeParametersAndTheStartTime)
{
    // A user-data message of four packs: time code 10:32:45:00,
    // date, time, maker 0x108.
    const std::string packs = "MDPM\x04\x13\x80\x45\x32\x10\x18\x12\x20\x14\x06\x19\x20\x10\x15\x30\xE0\x01\x08\x12\x34";
    const std::string path = containertest::Make(
        "camera.ts", "-c:v libx264 -g 12 -pix_fmt yuv420p -bsf:v 'h264_metadata=sei_user_data="
                     "17ee8c60f84d11d98cd60800200c9a66+" + packs + "' -an -f mpegts");
    ASSERT_FALSE(path.empty()) << "ffmpeg";
    Opened o = Open(path);
    ASSERT_EQ(0, o.hr);
    auto list = CreateParameterList();
    ASSERT_EQ(0, o.file->GetMetadataParameters(list, 0));
    ASSERT_TRUE(list->FindParameter(u"h264_sei_modified_dv_pack_meta"));
    EXPECT_TRUE(list->FindParameter(u"modifieddvpackmeta_timecode_present_flag"));
    _KuString maker;
    if (ParameterHandle h = list->FindParameter(u"modifieddvpackmeta_make"))
        list->GetStringValue(h, maker);
    EXPECT_EQ(u"Kuvo", maker);
    std::shared_ptr<IKuReadVideoStream> stream;
    ASSERT_EQ(0, o.file->GetVideoStream(stream, 0, nullptr, MakeImagePool()));
    VideoStreamFormat format;
    ASSERT_EQ(0, stream->GetFormat(&format));
    EXPECT_EQ(int64_t(10 * 3600 + 32 * 60 + 45) * 10000000, format.startTime);

    // Without camera packs: nothing is added.
    const std::string plain = containertest::Make("plain.ts", "-c:v libx264 -an -f mpegts");
    Opened p = Open(plain);
    ASSERT_EQ(0, p.hr);
    auto none = CreateParameterList();
    ASSERT_EQ(0, p.file->GetMetadataParameters(none, 0));
    EXPECT_FALSE(none->FindParameter(u"h264_sei_modified_dv_pack_meta"));
}
