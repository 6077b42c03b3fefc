// kufileio-dump and kufileio-decode on transport and program streams, from
// the disk and through "http:" from nginx on loopback: the dump agrees with
// ffprobe, and pictures read from the start or after a seek equal ffmpeg's
// framemd5 of the file.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "model/tests/ContainerFixtures.h"
#include "streams/tests/NginxServer.h"

// In ContainerDecodeToolTest.cpp: the hashes of framemd5 lines, in order.
std::vector<std::string> FrameHashes(const std::string& framemd5);

namespace {

struct Fixture
{
    const char* name;
    const char* options;
    const char* reader;
    const char* audio; // the dump's audio format
};

const Fixture kFixtures[] = {
    {"avc-ac3.m2ts", "-c:v libx264 -g 12 -bf 2 -pix_fmt yuv420p -b:v 20M -c:a ac3 -f mpegts -mpegts_m2ts_mode 1",
     "m2ts", "ac-3"},
    {"avc-ac3.ts", "-c:v libx264 -g 12 -bf 2 -pix_fmt yuv420p -b:v 20M -c:a ac3 -f mpegts", "m2ts", "ac-3"},
    {"mpeg2-mp2.ts", "-c:v mpeg2video -g 12 -bf 2 -c:a mp2 -f mpegts", "m2ts", ".mp2"},
    {"avc-lpcm.m2ts", "-c:v libx264 -g 12 -bf 2 -pix_fmt yuv420p -c:a pcm_bluray -f mpegts -mpegts_m2ts_mode 1",
     "m2ts", "lpcm"},
    {"interlaced.ts", "-c:v mpeg2video -flags +ildct+ilme -top 1 -g 12 -bf 2 -c:a mp2 -f mpegts", "m2ts", ".mp2"},
    {"program.mpg", "-c:v mpeg2video -g 12 -bf 2 -c:a mp2 -f vob", "mpeg-ps", ".mp2"},
};

class StreamTools : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        s_site = ::testing::TempDir() + "/" + std::to_string(getpid()) + "-streamtools";
        ASSERT_EQ(0, std::system(("mkdir -p '" + s_site + "/site'").c_str()));
        for (const Fixture& f : kFixtures)
        {
            const std::string path = containertest::Make(f.name, f.options);
            ASSERT_FALSE(path.empty()) << f.name;
            ASSERT_EQ(0, std::system(("cp '" + path + "' '" + s_site + "/site/" + f.name + "'").c_str()));
            s_local.push_back(path);
        }
        if (httptest::NginxPath())
            s_server = std::make_unique<httptest::Nginx>(s_site + "/nginx", "127.0.0.4", s_site + "/site");
    }
    static void TearDownTestSuite()
    {
        s_server.reset();
        std::system(("rm -rf '" + s_site + "'").c_str());
    }
    // Each fixture's path on the disk, then its address when nginx runs.
    static std::vector<std::pair<std::string, const Fixture*>> Places()
    {
        std::vector<std::pair<std::string, const Fixture*>> out;
        for (size_t i = 0; i < s_local.size(); ++i)
            out.emplace_back(s_local[i], &kFixtures[i]);
        if (s_server && s_server->Running())
            for (const Fixture& f : kFixtures)
                out.emplace_back(s_server->Url(f.name), &f);
        else
            ADD_FAILURE() << "nginx is not running (scripts/install-deps installs it)";
        return out;
    }

    static std::string s_site;
    static std::vector<std::string> s_local;
    static std::unique_ptr<httptest::Nginx> s_server;
};

std::string StreamTools::s_site;
std::vector<std::string> StreamTools::s_local;
std::unique_ptr<httptest::Nginx> StreamTools::s_server;

std::string Said(const std::string& command) { return containertest::Run(command + " 2>/dev/null"); }

} // namespace

TEST_F(StreamTools, DumpAgreesWithFfprobe)
{
    for (const auto& [place, fixture] : Places())
    {
        SCOPED_TRACE(place);
        const std::string local = s_local[size_t(fixture - kFixtures)];
        // The first line: the stream may be listed again under its program.
        std::string frames = containertest::Run("ffprobe -v error -count_frames -select_streams v:0 -show_entries "
                                                "stream=nb_read_frames -of csv=p=0 '" + local + "'");
        frames = frames.substr(0, frames.find_first_of(",\n"));
        ASSERT_FALSE(frames.empty());
        const std::string said = Said(std::string(KUFILEIO_DUMP) + " '" + place + "'");
        EXPECT_NE(std::string::npos, said.find(std::string("reader ") + fixture->reader)) << said;
        EXPECT_NE(std::string::npos, said.find("video streams 1\naudio streams 1\n")) << said;
        EXPECT_NE(std::string::npos, said.find("video 320x240 rate 25 frames " + frames + "\n")) << said;
        EXPECT_NE(std::string::npos, said.find(std::string("audio 0 format ") + fixture->audio + " rate 48000"))
            << said;
    }
}

TEST_F(StreamTools, DecodeEqualsFfmpegFromTheStartAndAfterSeeks)
{
    const std::string raw = s_site + "/pictures.raw";
    for (const auto& [place, fixture] : Places())
    {
        SCOPED_TRACE(place);
        const std::string local = s_local[size_t(fixture - kFixtures)];
        const std::vector<std::string> theirs = FrameHashes(containertest::Run(
            "ffmpeg -nostdin -v error -i '" + local + "' -map 0:v:0 -pix_fmt yuv420p -f framemd5 -"));
        ASSERT_EQ(50u, theirs.size());
        // Everything from the start; a seek into a later GOP; the last
        // pictures, which only leave the decoder at the end of the data.
        for (const auto& [first, count] : std::vector<std::pair<int, int>>{{0, 50}, {29, 7}, {46, 4}})
        {
            const std::string said = Said(std::string(KUFILEIO_DECODE) + " '" + place + "' " + std::to_string(count) +
                                          " '" + raw + "' " + std::to_string(first));
            EXPECT_NE(std::string::npos, said.find("layout I420 320x240")) << said;
            EXPECT_NE(std::string::npos, said.find("frames " + std::to_string(count) + "\n")) << said;
            const std::vector<std::string> ours = FrameHashes(containertest::Run(
                "ffmpeg -nostdin -v error -f rawvideo -pix_fmt yuv420p -s 320x240 -r 25 -i '" + raw +
                "' -f framemd5 -"));
            EXPECT_EQ(std::vector<std::string>(theirs.begin() + first, theirs.begin() + first + count), ours)
                << "from " << first;
        }
    }
}

TEST_F(StreamTools, MissingAndCutFilesFail)
{
    const std::string cut = s_site + "/site/cut.m2ts";
    ASSERT_EQ(0, std::system(("head -c 1000 '" + s_local[0] + "' > '" + cut + "'").c_str()));
    std::vector<std::string> places = {s_site + "/none.m2ts", cut};
    if (s_server && s_server->Running())
        places.push_back(s_server->Url("none.m2ts"));
    for (const std::string& place : places)
    {
        SCOPED_TRACE(place);
        EXPECT_NE(0, std::system((std::string(KUFILEIO_DUMP) + " '" + place + "' >/dev/null 2>&1").c_str()));
        EXPECT_NE(0, std::system((std::string(KUFILEIO_DECODE) + " '" + place + "' 5 '" + s_site +
                                  "/none.raw' >/dev/null 2>&1")
                                     .c_str()));
    }
}
