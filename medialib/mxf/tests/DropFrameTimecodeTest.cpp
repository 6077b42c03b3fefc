// Drop-frame timecodes at minute and ten-minute boundaries: MXF files that
// ffmpeg writes at 30000/1001 with a start timecode, read back by the MXF
// reader, give the start ffprobe reports and the labels that follow it.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "CMediaFile.h"
#include "MxfTestSupport.h"
#include "core/KuTimeFormat.h"

namespace {

std::string Text(const KuTimecode& tc)
{
    char text[32];
    std::snprintf(text, sizeof text, "%02u:%02u:%02u;%02u", tc.hours, tc.minutes, tc.seconds, tc.frames);
    return text;
}

} // namespace

TEST(DropFrameTimecodes, StartAndFollowingLabelsOfFfmpegFiles)
{
    struct Case
    {
        const char* start;
        const char* next;
    };
    const Case cases[] = {{"00:09:59;29", "00:10:00;00"}, {"00:09:59;28", "00:09:59;29"}, {"00:00:59;29", "00:01:00;02"}};
    KuTimeFormat format(kKuTimeSamples);
    format.SetFormat(kKuTimeTimecode2997Drop);
    ASSERT_EQ(TimeFormatFromFrameRate(30000.0 / 1001.0, true), kKuTimeTimecode2997Drop);
    for (const Case& c : cases) {
        const std::string path = (std::filesystem::current_path() / "df.mxf").string();
        const std::string command = std::string("ffmpeg -nostdin -v error -y -f lavfi -i testsrc2=size=320x240:rate=30000/1001 "
                                                "-frames:v 3 -c:v mpeg2video -timecode '") +
                                    c.start + "' '" + path + "'";
        ASSERT_EQ(std::system(command.c_str()), 0) << command;
        const auto probe = mxftest::probeFormat(path);
        ASSERT_EQ(probe.count("format.tags.timecode"), 1u);
        EXPECT_EQ(probe.at("format.tags.timecode"), c.start);

        CMediaFile* file = nullptr;
        ASSERT_EQ(CMediaFile::OpenFile(std::u16string(path.begin(), path.end()), file), CMediaFile::kOk);
        const int64_t start = file->GetStartTimecode();
        CMediaFile::CloseFile(file);
        EXPECT_EQ(Text(format.FramesToTimecode(start, false, false)), c.start);
        EXPECT_EQ(Text(format.FramesToTimecode(start + 1, false, false)), c.next);
        // And back: the label gives the frame count the reader found.
        EXPECT_EQ(format.TimecodeToFrames(format.FramesToTimecode(start, false, false)), static_cast<uint32_t>(start));
    }
}
