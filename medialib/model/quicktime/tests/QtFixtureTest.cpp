// QuickTime and MP4 files made by ffmpeg at test time, opened as callers
// open them and compared with what ffprobe reads from the same files:
// formats, frame maps in file and display order, sample maps.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <thread>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "CLumriAudioFormat.h"
#include "CLumriFrameIndex.h"
#include "CLumriFrameMap.h"
#include "CLumriSampleMap.h"
#include "CLumriVideoFormat.h"
#include "CMediaFile.h"
#include "fileio/SharedByteStreams.h"
#include "model/quicktime/QtFile.h"
#include "model/tests/ContainerFixtures.h"

using namespace containertest;

namespace {

struct Packet
{
    int stream = 0;
    int64_t pts = 0;
    int64_t dts = 0;
    uint64_t size = 0;
    uint64_t pos = 0;
    bool key = false;
};

std::vector<Packet> Probe(const std::string& path)
{
    std::vector<Packet> out;
    std::istringstream in(Run("ffprobe -v error -show_entries packet=stream_index,pts,dts,size,pos,flags -of csv '" +
                              path + "'"));
    std::string line;
    while (std::getline(in, line))
    {
        Packet p;
        long long pts = 0, dts = 0;
        unsigned long long size = 0, pos = 0;
        char flags[8] = {};
        if (std::sscanf(line.c_str(), "packet,%d,%lld,%lld,%llu,%llu,%7s", &p.stream, &pts, &dts, &size, &pos,
                        flags) == 6)
        {
            p.pts = pts, p.dts = dts, p.size = size, p.pos = pos, p.key = flags[0] == 'K';
            out.push_back(p);
        }
    }
    return out;
}

std::string ProbeValue(const std::string& path, const std::string& stream, const std::string& entry)
{
    std::string value = Run("ffprobe -v error -select_streams " + stream + " -show_entries stream=" + entry +
                            " -of default=nw=1:nk=1 '" + path + "'");
    value.erase(std::remove(value.begin(), value.end(), '\n'), value.end());
    return value;
}

uint16_t AudioStream(CMediaFile& file)
{
    uint16_t stream = 0;
    file.FindNextAudioStream(stream);
    return stream;
}

struct Opened
{
    explicit Opened(const std::string& path)
    {
        rc = CMediaFile::OpenFile(std::u16string(path.begin(), path.end()), file);
    }
    ~Opened() { CMediaFile::CloseFile(file); }
    CMediaFile* file = nullptr;
    uint32_t rc = 99;
};

// The video frames of the map in file order (by stream index) against
// ffprobe's packets of stream 0.
void ExpectFrameMapMatches(CMediaFile& file, const std::vector<Packet>& packets, int stream, bool displayOrder)
{
    CLumriFrameMap* map = nullptr;
    ASSERT_EQ(CMediaFile::kOk, file.GetFrameMap(&map, 0));
    ASSERT_TRUE(map);
    std::vector<Packet> video;
    for (const Packet& p : packets)
        if (p.stream == stream)
            video.push_back(p);
    ASSERT_EQ(video.size(), map->GetFrameCount());
    // Display order: the stored order sorted by presentation time. AVC maps
    // keep the stored order; their decoder reorders.
    std::vector<Packet> shown = video;
    if (displayOrder)
        std::stable_sort(shown.begin(), shown.end(), [](const Packet& a, const Packet& b) { return a.pts < b.pts; });
    for (size_t i = 0; i < video.size(); ++i)
    {
        CLumriFrameIndex stored;
        ASSERT_TRUE(map->GetStreamIndex(i, stored)) << i;
        EXPECT_EQ(video[i].pos, stored.GetFrameStart()) << "stream order " << i;
        EXPECT_EQ(video[i].size, stored.GetFrameSize()) << "stream order " << i;
        CLumriFrameIndex displayed;
        ASSERT_TRUE(map->GetFrameIndex(i, displayed)) << i;
        EXPECT_EQ(shown[i].pos, displayed.GetFrameStart()) << "display order " << i;
        if (shown[i].key)
        {
            EXPECT_EQ(0, displayed.GetFrameType()) << "key frame " << i;
        }
    }
}

} // namespace

TEST(QtFixtures, ProResMovWithPcm)
{
    const std::string path = Make("prores.mov", "-c:v prores -profile:v 3 -c:a pcm_s24le");
    ASSERT_FALSE(path.empty()) << "ffmpeg";
    Opened opened(path);
    ASSERT_EQ(CMediaFile::kOk, opened.rc);
    CMediaFile& file = *opened.file;
    EXPECT_EQ(1, file.GetVideoChannelCount());
    EXPECT_EQ(1, file.GetAudioChannelCount());
    CLumriVideoFormat* video = nullptr;
    ASSERT_EQ(CMediaFile::kOk, file.GetVideoFormat(&video, 0));
    EXPECT_EQ(uint64_t(CLumriVideoFormat::kCodecProRes), video->GetCodec());
    EXPECT_EQ(320u, video->GetScreenSizeX());
    EXPECT_EQ(240u, video->GetScreenSizeY());
    EXPECT_EQ(50u, video->GetFrameCount());
    EXPECT_EQ(25.0, double(video->GetFPSNumerator()) / video->GetFPSDenominator());
    EXPECT_EQ(10u, video->GetBitDepth());
    const std::vector<Packet> packets = Probe(path);
    ExpectFrameMapMatches(file, packets, 0, true);

    CLumriAudioFormat* audio = nullptr;
    ASSERT_EQ(CMediaFile::kOk, file.GetAudioFormat(&audio, AudioStream(file)));
    EXPECT_EQ(48000u, audio->GetSamplesPerSecond());
    EXPECT_EQ(24u, audio->GetBitsPerSample());
    EXPECT_EQ(96000u, audio->GetSampleCount());
    CLumriSampleMap* samples = nullptr;
    ASSERT_EQ(CMediaFile::kOk, file.GetSampleMap(&samples, AudioStream(file)));
    // Every packet of samples lies where ffprobe finds one.
    std::vector<uint64_t> positions;
    for (const Packet& p : packets)
        if (p.stream == 1)
            positions.push_back(p.pos);
    CLumriPacketIndex packet;
    int64_t sample = 0;
    size_t seen = 0;
    while (samples->GetFirstPacketForSamples(*audio, sample, int64_t(audio->GetSampleCount()), packet) &&
           packet.GetSampleCount() > 0 && seen < positions.size() + 2)
    {
        EXPECT_NE(positions.end(), std::find(positions.begin(), positions.end(), uint64_t(packet.GetPacketStart())))
            << packet.GetPacketStart();
        sample = packet.GetSampleNumber() + packet.GetSampleCount();
        ++seen;
    }
    EXPECT_EQ(int64_t(audio->GetSampleCount()), sample);
}

TEST(QtFixtures, AvcMp4WithBFramesAndAac)
{
    const std::string path = Make("avc.mp4", "-c:v libx264 -g 12 -bf 2 -c:a aac");
    ASSERT_FALSE(path.empty()) << "ffmpeg";
    Opened opened(path);
    ASSERT_EQ(CMediaFile::kOk, opened.rc);
    CMediaFile& file = *opened.file;
    CLumriVideoFormat* video = nullptr;
    ASSERT_EQ(CMediaFile::kOk, file.GetVideoFormat(&video, 0));
    EXPECT_EQ(uint64_t(CLumriVideoFormat::kCodecAvc), video->GetCodec());
    EXPECT_EQ(50u, video->GetFrameCount());
    EXPECT_GT(video->GetCodecDataLength(), 0u) << "the stsd with its avcC";
    ExpectFrameMapMatches(file, Probe(path), 0, false);

    CLumriAudioFormat* audio = nullptr;
    ASSERT_EQ(CMediaFile::kOk, file.GetAudioFormat(&audio, AudioStream(file)));
    EXPECT_EQ(uint64_t(CLumriAudioFormat::kCodecAac), audio->GetAudioCodecFlag());
    EXPECT_EQ(48000u, audio->GetSamplesPerSecond());
    EXPECT_EQ(uint32_t(std::stoi(ProbeValue(path, "a:0", "channels"))), audio->GetChannelCount());
    EXPECT_EQ(uint32_t(std::stoi(ProbeValue(path, "a:0", "extradata_size"))), audio->GetAudioCodecDataLength())
        << "the AudioSpecificConfig";
    // The edit list skips the encoder's priming (the first packet's negative
    // time to ffprobe); the AAC encoder delay comes on top.
    int64_t firstAudioPts = 0;
    for (const Packet& p : Probe(path))
        if (p.stream == 1)
        {
            firstAudioPts = p.pts;
            break;
        }
    EXPECT_EQ(2112 - firstAudioPts, audio->GetStartOffset());
}

TEST(QtFixtures, FragmentedMp4)
{
    const std::string path = Make("frag.mp4", "-c:v libx264 -g 12 -bf 0 -an -movflags frag_keyframe+empty_moov");
    ASSERT_FALSE(path.empty()) << "ffmpeg";
    Opened opened(path);
    ASSERT_EQ(CMediaFile::kOk, opened.rc);
    CLumriVideoFormat* video = nullptr;
    ASSERT_EQ(CMediaFile::kOk, opened.file->GetVideoFormat(&video, 0));
    // The parse-done event comes after the first fragment; the thread goes
    // on with the rest, and follows the file until the close ends it.
    const std::vector<Packet> packets = Probe(path);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (video->GetFrameCount() < 50 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_EQ(50u, video->GetFrameCount());
    EXPECT_TRUE(opened.file->IsGrowing());
    ExpectFrameMapMatches(*opened.file, packets, 0, false);
}

namespace {

// Top-level atoms of a file as (start, size).
std::vector<std::pair<size_t, size_t>> TopLevelAtoms(const std::string& bytes)
{
    std::vector<std::pair<size_t, size_t>> atoms;
    for (size_t at = 0; at + 8 <= bytes.size();)
    {
        const size_t size = (size_t(uint8_t(bytes[at])) << 24) | (size_t(uint8_t(bytes[at + 1])) << 16) |
                            (size_t(uint8_t(bytes[at + 2])) << 8) | uint8_t(bytes[at + 3]);
        if (size < 8 || at + size > bytes.size())
            break;
        atoms.emplace_back(at, size);
        at += size;
    }
    return atoms;
}

uint32_t WaitForFrames(CLumriVideoFormat& video, uint32_t wanted)
{
    // The reader looks for new fragments every two seconds.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (video.GetFrameCount() < wanted && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    return uint32_t(video.GetFrameCount());
}

} // namespace

// A fragmented file that ffmpeg writes to a pipe, grown on disk by appending
// its bytes as a recorder would: each fragment's moof with most of its media
// data first, then the rest. The frames counted follow the bytes present.
TEST(QtFixtures, FragmentedMp4FromAPipeGrowsAsBytesArrive)
{
    const std::string piped = ::testing::TempDir() + "/" + std::to_string(getpid()) + "-piped.mp4";
    g_fixtures->made.push_back(piped);
    ASSERT_EQ(0, std::system(("ffmpeg -nostdin -v error -y -f lavfi -i testsrc2=size=320x240:rate=25 -f lavfi -i "
                              "sine=sample_rate=48000 -t 1 -c:v libx264 -g 12 -bf 2 -c:a aac -movflags "
                              "frag_keyframe+empty_moov -f mp4 pipe:1 > '" + piped + "'").c_str()));
    std::ifstream in(piped, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const std::vector<Packet> packets = Probe(piped);
    const auto atoms = TopLevelAtoms(bytes);
    size_t firstFragmentEnd = 0;
    std::vector<size_t> moofs;
    for (const auto& atom : atoms)
        if (bytes.compare(atom.first + 4, 4, "moof") == 0)
            moofs.push_back(atom.first);
    ASSERT_GE(moofs.size(), 3u) << "fragments of twelve frames";
    firstFragmentEnd = moofs[1];

    // Video frames whose coded bytes lie before an end.
    auto framesBefore = [&packets](size_t end) {
        uint32_t n = 0;
        for (const Packet& p : packets)
            n += p.stream == 0 && p.pos + p.size <= end;
        return n;
    };

    const std::string growing = piped.substr(0, piped.size() - 4) + "-growing.mp4";
    g_fixtures->made.push_back(growing);
    std::ofstream out(growing, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), std::streamsize(firstFragmentEnd)).flush();
    Opened opened(growing);
    ASSERT_EQ(CMediaFile::kOk, opened.rc);
    CLumriVideoFormat* video = nullptr;
    ASSERT_EQ(CMediaFile::kOk, opened.file->GetVideoFormat(&video, 0));
    EXPECT_EQ(framesBefore(firstFragmentEnd), WaitForFrames(*video, framesBefore(firstFragmentEnd)));
    for (size_t f = 1; f < moofs.size(); ++f)
    {
        const size_t start = moofs[f];
        const size_t end = f + 1 < moofs.size() ? moofs[f + 1] : bytes.size();
        // The moof and its media data but for the last bytes (the sound of
        // the fragment comes last): no frame may be counted whose bytes are
        // not there yet, and none may be lost when they come.
        const auto moof = std::find_if(atoms.begin(), atoms.end(), [start](const auto& a) { return a.first == start; });
        ASSERT_TRUE(moof + 1 < atoms.end());
        const size_t half = (moof + 1)->first + (moof + 1)->second - 64;
        out.write(bytes.data() + start, std::streamsize(half - start)).flush();
        // Longer than the reader's look for new fragments, so that it meets
        // the part-written data.
        std::this_thread::sleep_for(std::chrono::milliseconds(4500));
        EXPECT_LE(video->GetFrameCount(), framesBefore(half)) << "fragment " << f;
        out.write(bytes.data() + half, std::streamsize(end - half)).flush();
        EXPECT_EQ(framesBefore(end), WaitForFrames(*video, framesBefore(end))) << "fragment " << f;
    }
    EXPECT_TRUE(opened.file->IsGrowing());
    ExpectFrameMapMatches(*opened.file, packets, 0, false);
    // The sound of every fragment, to the last sample's own duration.
    CLumriAudioFormat* audio = nullptr;
    ASSERT_EQ(CMediaFile::kOk, opened.file->GetAudioFormat(&audio, AudioStream(*opened.file)));
    EXPECT_EQ(std::stoull(ProbeValue(piped, "a:0", "duration_ts")), audio->GetSampleCount());
}

TEST(QtFixtures, NotAMovieIsRefused)
{
    const std::string path = ::testing::TempDir() + "/" + std::to_string(getpid()) + "-plain.mov";
    std::ofstream(path) << "just some text, no atoms";
    CMediaFile* file = nullptr;
    EXPECT_EQ(CMediaFile::kContentRefused, CMediaFile::OpenFile(std::u16string(path.begin(), path.end()), file));
    EXPECT_EQ(nullptr, file);
    std::remove(path.c_str());
}

namespace {

// Parses bytes as the parser thread would, without waiting for fragments
// that will not come; answers the parse result.
struct Hostile : CZtLumriQTFile
{
    using CZtLumriQTFile::CZtLumriQTFile;
    int Run()
    {
        m_stop.Set();
        const int parsed = Parse();
        ThreadParse();
        return parsed;
    }
};

int ParseBytes(const std::string& bytes, const std::string& path)
{
    std::ofstream(path, std::ios::binary | std::ios::trunc).write(bytes.data(), std::streamsize(bytes.size()));
    auto stream = std::make_shared<CIpeByteStream>(std::u16string(path.begin(), path.end()).c_str(), false);
    if (!IsQuickTimeFile(stream))
        return -1;
    Hostile file(stream);
    return file.Run();
}

} // namespace

TEST(QtFixtures, CutAndMutatedFilesFailCleanly)
{
    for (const char* options : {"-c:v libx264 -g 12 -bf 2 -c:a aac -t 0.4", "-c:v libx264 -g 12 -an -t 0.4 -movflags frag_keyframe+empty_moov"})
    {
        const std::string source = Make("hostile.mp4", options);
        ASSERT_FALSE(source.empty());
        std::ifstream in(source, std::ios::binary);
        const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        const std::string path = source + ".cut";
        g_fixtures->made.push_back(path);
        EXPECT_EQ(0, ParseBytes(bytes, path)) << options;
        // Cut at every top-level atom boundary and inside each atom.
        std::vector<size_t> cuts;
        for (size_t at = 0; at + 8 <= bytes.size();)
        {
            const uint32_t size = (uint32_t(uint8_t(bytes[at])) << 24) | (uint32_t(uint8_t(bytes[at + 1])) << 16) |
                                  (uint32_t(uint8_t(bytes[at + 2])) << 8) | uint8_t(bytes[at + 3]);
            cuts.push_back(at);
            cuts.push_back(at + 5);
            cuts.push_back(at + size / 2);
            if (size < 8)
                break;
            at += size;
        }
        for (size_t cut : cuts)
            ParseBytes(bytes.substr(0, std::min(cut, bytes.size())), path);
        // Bounded mutations of the movie header bytes: every 11th byte of the
        // first 4 KiB takes values that break sizes and counts.
        for (size_t at = 0; at < std::min<size_t>(bytes.size(), 4096); at += 11)
            for (char value : {char(0x00), char(0xFF), char(0x80)})
            {
                std::string mutated = bytes;
                mutated[at] = value;
                ParseBytes(mutated, path);
            }
    }
}
