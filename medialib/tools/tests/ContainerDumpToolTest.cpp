// kufileio-dump on QuickTime, MP4, AVI and WAV files made by ffmpeg: the
// channels, picture sizes, frame maps and sample maps it prints against
// ffprobe's streams and packets of the same files.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace {

std::string Output(const std::string& command)
{
    std::string out;
    FILE* pipe = ::popen(command.c_str(), "r");
    if (!pipe)
        return out;
    char buffer[4096];
    std::size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0)
        out.append(buffer, n);
    ::pclose(pipe);
    return out;
}

struct Packet
{
    long long pts = 0;
    unsigned long long pos = 0;
    unsigned long long size = 0;
    long long duration = 0;
    bool key = false;
};

struct Probed
{
    std::map<std::string, int> streamOfType; // "video"/"audio" -> index
    std::string videoSize;
    std::map<int, std::vector<Packet>> packets;
};

Probed Probe(const std::string& path)
{
    Probed out;
    std::istringstream streams(
        Output("ffprobe -v error -show_entries stream=index,codec_type,width,height -of csv '" + path + "'"));
    std::string line;
    while (std::getline(streams, line))
    {
        int index = 0;
        char type[16] = {};
        if (std::sscanf(line.c_str(), "stream,%d,%15[a-z]", &index, type) != 2)
            continue;
        out.streamOfType[type] = index;
        unsigned width = 0, height = 0;
        if (std::string(type) == "video" &&
            std::sscanf(line.c_str(), "stream,%*d,video,%u,%u", &width, &height) == 2)
            out.videoSize = std::to_string(width) + "x" + std::to_string(height);
    }
    std::istringstream packets(Output("ffprobe -v error -show_entries packet=stream_index,pts,duration,size,pos,flags "
                                      "-of csv '" + path + "'"));
    while (std::getline(packets, line))
    {
        int stream = 0;
        Packet p;
        char flags[8] = {};
        if (std::sscanf(line.c_str(), "packet,%d,%lld,%lld,%llu,%llu,%7s", &stream, &p.pts, &p.duration, &p.size,
                        &p.pos, flags) == 6)
        {
            p.key = flags[0] == 'K';
            out.packets[stream].push_back(p);
        }
    }
    return out;
}

struct FrameLine
{
    unsigned long long start = 0, size = 0;
    std::string type;
};

struct PacketLine
{
    long long first = 0, start = 0, count = 0, size = 0;
};

struct Dumped
{
    unsigned channels = 0;
    std::string videoSize;
    long long frameCount = -1;
    std::vector<FrameLine> stored, displayed;
    long long samples = -1;
    std::vector<PacketLine> packets;
};

Dumped Dump(const std::string& path)
{
    Dumped out;
    std::istringstream lines(Output(std::string(KUFILEIO_DUMP) + " '" + path + "'"));
    std::string line;
    while (std::getline(lines, line))
    {
        FrameLine f;
        PacketLine p;
        unsigned i = 0;
        char type[8] = {};
        char size[32] = {};
        long long count = 0;
        if (std::sscanf(line.c_str(), "channels %u", &out.channels) == 1)
            continue;
        if (std::sscanf(line.c_str(), "Screen Size : %31s", size) == 1)
        {
            out.videoSize = size;
            continue;
        }
        if (std::sscanf(line.c_str(), "Frame Count : %lld", &count) == 1)
            out.frameCount = count;
        else if (std::sscanf(line.c_str(), "  s %u %llu %llu %7s", &i, &f.start, &f.size, type) == 4)
        {
            f.type = type;
            out.stored.push_back(f);
        }
        else if (std::sscanf(line.c_str(), "  d %u %llu %llu %7s", &i, &f.start, &f.size, type) == 4)
        {
            f.type = type;
            out.displayed.push_back(f);
        }
        else if (std::sscanf(line.c_str(), "  packets %u samples %lld", &i, &count) == 2)
            out.samples = count;
        else if (std::sscanf(line.c_str(), "  p %u %lld %lld %lld %lld", &i, &p.first, &p.start, &p.count, &p.size) == 5)
            out.packets.push_back(p);
    }
    return out;
}

void ExpectFramesMatch(const Dumped& dumped, std::vector<Packet> video, bool displayReordered, const char* name)
{
    EXPECT_EQ(static_cast<long long>(video.size()), dumped.frameCount) << name;
    ASSERT_EQ(video.size(), dumped.stored.size()) << name;
    ASSERT_EQ(video.size(), dumped.displayed.size()) << name;
    for (size_t i = 0; i < video.size(); ++i)
    {
        EXPECT_EQ(video[i].pos, dumped.stored[i].start) << name << " stream order " << i;
        EXPECT_EQ(video[i].size, dumped.stored[i].size) << name << " stream order " << i;
        EXPECT_EQ(video[i].key, dumped.stored[i].type == "I") << name << " stream order " << i;
    }
    // AVC maps keep the stored order, their decoder reorders; the other
    // maps list frames as they are shown.
    if (displayReordered)
        std::stable_sort(video.begin(), video.end(), [](const Packet& a, const Packet& b) { return a.pts < b.pts; });
    for (size_t i = 0; i < video.size(); ++i)
        EXPECT_EQ(video[i].pos, dumped.displayed[i].start) << name << " display order " << i;
}

// Each packet of the sample map covers whole packets of ffprobe's (a chunk
// of PCM may be several of them): their bytes, their first sample, and
// the samples up to the next one.
void ExpectSamplesMatch(const Dumped& dumped, const std::vector<Packet>& audio, bool pcm, const char* name)
{
    ASSERT_FALSE(dumped.packets.empty()) << name;
    ASSERT_FALSE(audio.empty()) << name;
    unsigned long long dumpedBytes = 0, probedBytes = 0;
    long long probedDuration = 0;
    for (const Packet& p : audio)
        probedBytes += p.size, probedDuration += p.duration;
    for (const PacketLine& line : dumped.packets)
    {
        dumpedBytes += static_cast<unsigned long long>(line.size);
        long long bytes = 0, firstPts = 0, nextPts = -1;
        bool found = false;
        for (size_t i = 0; i < audio.size(); ++i)
        {
            const long long pos = static_cast<long long>(audio[i].pos);
            if (pos < line.start || pos >= line.start + line.size)
                continue;
            if (!found)
                firstPts = audio[i].pts, found = true;
            bytes += static_cast<long long>(audio[i].size);
            nextPts = i + 1 < audio.size() ? audio[i + 1].pts : -1;
        }
        ASSERT_TRUE(found) << name << " packet at " << line.start;
        EXPECT_EQ(line.size, bytes) << name << " packet at " << line.start;
        EXPECT_EQ(line.first - dumped.packets[0].first, firstPts - audio[0].pts) << name << " packet at " << line.start;
        if (nextPts >= 0)
        {
            EXPECT_EQ(line.count, nextPts - firstPts) << name << " packet at " << line.start;
        }
    }
    EXPECT_EQ(probedBytes, dumpedBytes) << name;
    if (pcm)
    {
        EXPECT_EQ(probedDuration, dumped.samples) << name;
    }
}

} // namespace

TEST(KuFileIODump, ChannelsFormatsAndMapsEqualFfprobe)
{
    struct Case
    {
        const char* name;
        const char* arguments;
        bool displayReordered;
        bool pcm;
    };
    // 24-bit WAV is written as WAVE_FORMAT_EXTENSIBLE, which the reader
    // refuses; 16-bit stands for WAV here.
    const Case cases[] = {
        {"prores.mov", "-s 320x240 -c:v prores -profile:v 3 -c:a pcm_s24le", true, true},
        {"avc.mp4", "-s 320x240 -c:v libx264 -g 12 -bf 2 -c:a aac", false, false},
        {"frag.mp4", "-s 320x240 -c:v libx264 -g 12 -bf 2 -c:a aac -movflags frag_keyframe+empty_moov", false, false},
        {"dv.avi", "-s 720x576 -c:v dvvideo -pix_fmt yuv420p -r 25 -c:a pcm_s16le", true, true},
        {"pcm.wav", "-vn -c:a pcm_s16le", true, true},
    };
    const std::string dir = ::testing::TempDir() + "/" + std::to_string(getpid()) + "-dump-";
    for (const Case& c : cases)
    {
        const std::string path = dir + c.name;
        ASSERT_EQ(0, std::system(("ffmpeg -nostdin -v error -y -f lavfi -i testsrc2=size=1920x1080:rate=25 -f lavfi "
                                  "-i sine=sample_rate=48000 -t 2 " + std::string(c.arguments) + " '" + path + "'")
                                     .c_str()))
            << c.name;
        const Probed probed = Probe(path);
        const Dumped dumped = Dump(path);
        EXPECT_EQ(probed.streamOfType.size(), dumped.channels) << c.name;
        const auto video = probed.streamOfType.find("video");
        if (video != probed.streamOfType.end())
        {
            EXPECT_EQ(probed.videoSize, dumped.videoSize) << c.name;
            ExpectFramesMatch(dumped, probed.packets.at(video->second), c.displayReordered, c.name);
        }
        const auto audio = probed.streamOfType.find("audio");
        if (audio != probed.streamOfType.end())
            ExpectSamplesMatch(dumped, probed.packets.at(audio->second), c.pcm, c.name);
        std::remove(path.c_str());
    }
}
