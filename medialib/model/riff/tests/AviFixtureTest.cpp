// AVI files made by ffmpeg, opened as callers open them and compared with
// ffprobe's packets: DV video with PCM audio through the OpenDML indexes,
// and a file past 1 GiB.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/statvfs.h>

#include <fstream>
#include <iterator>
#include <sstream>
#include <utility>
#include <vector>

#include "CLumriAudioFormat.h"
#include "CLumriFrameIndex.h"
#include "CLumriFrameMap.h"
#include "CLumriSampleMap.h"
#include "CLumriVideoFormat.h"
#include "CMediaFile.h"
#include "IpeByteStream.h"
#include "model/riff/AviFile.h"
#include "model/riff/WavFile.h"
#include "model/tests/ContainerFixtures.h"

using namespace containertest;

namespace {

using Extents = std::vector<std::pair<uint64_t, uint64_t>>; // position, size

// The frame map of the video and the sample map of the audio against
// ffprobe's packets: every frame and every packet where ffprobe finds it.
void ExpectMapsMatchProbe(CMediaFile& file, const std::string& path)
{
    Extents videoPackets, audioPackets;
    std::istringstream in(containertest::Run("ffprobe -v error -show_entries packet=stream_index,pos,size -of csv '" + path + "'"));
    std::string line;
    while (std::getline(in, line))
    {
        int stream = 0;
        unsigned long long pos = 0, size = 0;
        if (std::sscanf(line.c_str(), "packet,%d,%llu,%llu", &stream, &size, &pos) == 3)
            (stream == 0 ? videoPackets : audioPackets).emplace_back(pos, size);
    }
    ASSERT_FALSE(videoPackets.empty());
    ASSERT_FALSE(audioPackets.empty());
    CXMFMetaChannel* video = nullptr;
    ASSERT_EQ(CMediaFile::kOk, file.GetChannelById(&video, CZtLumriRIFFFile::kVideoId));
    CLumriFrameMap* frames = video->GetFrameMap();
    ASSERT_TRUE(frames);
    ASSERT_EQ(videoPackets.size(), frames->GetFrameCount());
    EXPECT_EQ(videoPackets.size(), video->GetVideoFormat()->GetFrameCount());
    for (size_t i = 0; i < videoPackets.size(); ++i)
    {
        CLumriFrameIndex index;
        ASSERT_TRUE(frames->GetFrameIndex(i, index));
        EXPECT_EQ(videoPackets[i].first, index.GetFrameStart()) << i;
        EXPECT_EQ(videoPackets[i].second, index.GetFrameSize()) << i;
    }

    CXMFMetaChannel* audio = nullptr;
    ASSERT_EQ(CMediaFile::kOk, file.GetChannelById(&audio, CZtLumriRIFFFile::kAudioId));
    CLumriAudioFormat* sound = audio->GetAudioFormat();
    ASSERT_TRUE(sound);
    EXPECT_EQ(48000u, sound->GetSamplesPerSecond());
    uint64_t bytes = 0;
    for (const auto& p : audioPackets)
        bytes += p.second;
    EXPECT_EQ(bytes / sound->GetBytesPerPack(), sound->GetSampleCount());
    CLumriSampleMap* samples = audio->GetSampleMap();
    ASSERT_TRUE(samples);
    ASSERT_EQ(audioPackets.size(), samples->GetEntryCount());
    for (size_t i = 0; i < audioPackets.size(); ++i)
    {
        CLumriPacketIndex packet;
        ASSERT_TRUE(samples->GetPacketForIndex(uint32_t(i), packet));
        EXPECT_EQ(int64_t(audioPackets[i].first), packet.GetPacketStart()) << i;
        EXPECT_EQ(int64_t(audioPackets[i].second), packet.GetPacketSize()) << i;
    }
}

} // namespace

TEST(AviFixtures, DvWithPcm)
{
    const std::string path = Make("dv.avi", "-c:v dvvideo -s 720x576 -pix_fmt yuv420p -r 25 -c:a pcm_s16le");
    ASSERT_FALSE(path.empty()) << "ffmpeg";
    CMediaFile* file = nullptr;
    ASSERT_EQ(CMediaFile::kOk, CMediaFile::OpenFile(std::u16string(path.begin(), path.end()), file));
    ASSERT_EQ(2, file->GetChannelCount());
    CXMFMetaChannel* video = nullptr;
    ASSERT_EQ(CMediaFile::kOk, file->GetChannelById(&video, CZtLumriRIFFFile::kVideoId));
    CLumriVideoFormat* format = video->GetVideoFormat();
    ASSERT_TRUE(format);
    EXPECT_EQ(uint64_t(CLumriVideoFormat::kCodecDv25), format->GetCodec());
    EXPECT_EQ(720u, format->GetScreenSizeX());
    EXPECT_EQ(576u, format->GetScreenSizeY());
    EXPECT_EQ(25u, format->GetFPSNumerator() / format->GetFPSDenominator());
    EXPECT_EQ(4u, format->GetScreenAspectX());
    ExpectMapsMatchProbe(*file, path);
    CMediaFile::CloseFile(file);
}

// An AVI past the 1 GiB of its first RIFF list goes on in extension lists
// found only through the OpenDML indexes. Intra-coded noise at the finest
// quantiser passes 1 GiB in under twenty seconds of pictures.
TEST(AviFixtures, OpenDmlPastOneGibibyte)
{
    const std::string dir = ::testing::TempDir();
    struct statvfs space = {};
    ASSERT_EQ(0, ::statvfs(dir.c_str(), &space));
    if (uint64_t(space.f_bavail) * space.f_frsize < (uint64_t(4) << 30))
        GTEST_SKIP() << "under 4 GiB free in " << dir;
    const std::string path = dir + "/" + std::to_string(getpid()) + "-opendml.avi";
    g_fixtures->made.push_back(path);
    ASSERT_EQ(0, std::system(("ffmpeg -nostdin -v error -y -f lavfi -i testsrc2=size=1920x1080:rate=25 -f lavfi -i "
                              "sine=sample_rate=48000 -t 18 -vf noise=alls=30:allf=t -c:v mpeg2video -g 1 -qmin 1 "
                              "-qmax 1 -c:a pcm_s16le '" + path + "'").c_str()));
    struct stat info = {};
    ASSERT_EQ(0, ::stat(path.c_str(), &info));
    ASSERT_GT(uint64_t(info.st_size), uint64_t(1) << 30) << "the fixture must pass the first RIFF list";
    CMediaFile* file = nullptr;
    ASSERT_EQ(CMediaFile::kOk, CMediaFile::OpenFile(std::u16string(path.begin(), path.end()), file));
    ASSERT_EQ(2, file->GetChannelCount());
    ExpectMapsMatchProbe(*file, path);
    CMediaFile::CloseFile(file);
    std::remove(path.c_str());
}

namespace {

// Parses bytes as AVI and as WAV with their maps; answers the AVI result.
int ParseRiffBytes(const std::string& bytes, const std::string& path)
{
    std::ofstream(path, std::ios::binary | std::ios::trunc).write(bytes.data(), std::streamsize(bytes.size()));
    auto stream = std::make_shared<CIpeByteStream>(std::u16string(path.begin(), path.end()).c_str(), false);
    CZtLumriRIFFFile avi(stream);
    const int result = static_cast<int>(avi.ParseStreams());
    CZtLumriWavFile wav(stream);
    if (wav.ParseStreams() == 0)
        wav.BuildSampleMap();
    return result;
}

} // namespace

TEST(AviFixtures, CutAndMutatedFilesFailCleanly)
{
    for (const char* options : {"-c:v dvvideo -s 720x576 -pix_fmt yuv420p -r 25 -c:a pcm_s16le -t 0.2", "-vn -c:a pcm_s16le -t 0.2"})
    {
        const std::string source = Make(std::string(options).find("-vn") != std::string::npos ? "hostile.wav" : "hostile.avi", options);
        ASSERT_FALSE(source.empty());
        std::ifstream in(source, std::ios::binary);
        const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        const std::string path = source + ".cut";
        g_fixtures->made.push_back(path);
        ParseRiffBytes(bytes, path);
        // Cut at every chunk boundary of the first 16 KiB and inside each chunk.
        for (size_t at = 12; at + 8 <= std::min<size_t>(bytes.size(), 16384);)
        {
            const uint32_t length = uint8_t(bytes[at + 4]) | (uint8_t(bytes[at + 5]) << 8) |
                                    (uint8_t(bytes[at + 6]) << 16) | (uint32_t(uint8_t(bytes[at + 7])) << 24);
            for (size_t cut : {at, at + 6, at + 8 + length / 2})
                ParseRiffBytes(bytes.substr(0, std::min(cut, bytes.size())), path);
            // Into lists, past other chunks.
            const bool list = bytes.compare(at, 4, "LIST") == 0;
            at += list ? 12 : 8 + length + (length & 1);
        }
        // Bounded mutations of the headers in a 16 KiB head of the file.
        const std::string head = bytes.substr(0, 16384);
        for (size_t at = 0; at < std::min<size_t>(head.size(), 4096); at += 13)
            for (char value : {char(0x00), char(0xFF), char(0x80)})
            {
                std::string mutated = head;
                mutated[at] = value;
                ParseRiffBytes(mutated, path);
            }
    }
}
