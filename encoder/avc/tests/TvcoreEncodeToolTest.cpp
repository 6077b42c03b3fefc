// The encoder as a program drives it: tvcore-encode over libtvcore.so and
// xavc-encode over the XAVC library, on noisy test pictures. FFmpeg reads
// the streams (profile, level, picture count) and its decode equals the
// encoder's own local decoded pictures bit for bit.
#include <cstdlib>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "H264Oracle.h"
#include "XavcProfileTable.h"

using tvcore::test::RunCommand;
using tvcore::test::TempPath;

namespace {

constexpr int kPictures = 10;

struct Source {
    std::string pixelFormat;
    int width, height;
};

// Ten noisy pictures per layout, made once.
std::string SourceFile(const Source& s, int pictures = kPictures)
{
    static std::map<std::string, std::string> made;
    const std::string key = s.pixelFormat + std::to_string(s.width) + "x" + std::to_string(s.height) + "-" +
                            std::to_string(pictures);
    auto it = made.find(key);
    if (it != made.end())
        return it->second;
    const std::string path = TempPath("src-" + key + ".yuv");
    const std::string cmd = "ffmpeg -v error -y -f lavfi -i 'testsrc2=size=" + std::to_string(s.width) + "x" +
                            std::to_string(s.height) + ":rate=60000/1001,noise=alls=12:allf=t+u' -frames:v " +
                            std::to_string(pictures) + " -pix_fmt " + s.pixelFormat + " -f rawvideo " + path;
    std::string log;
    if (RunCommand(cmd, &log) != 0) {
        ADD_FAILURE() << log;
        return {};
    }
    return made[key] = path;
}

// The per-picture hashes of ffmpeg's framemd5 of a file.
std::vector<std::string> FrameHashes(const std::string& input)
{
    std::string out;
    RunCommand("ffmpeg -v error " + input + " -f framemd5 -", &out);
    std::vector<std::string> hashes;
    std::istringstream lines(out);
    for (std::string line; std::getline(lines, line);) {
        if (line.empty() || line[0] == '#')
            continue;
        hashes.push_back(line.substr(line.rfind(',') + 1));
    }
    return hashes;
}

std::string RawInput(const Source& s, const std::string& path)
{
    return "-f rawvideo -pix_fmt " + s.pixelFormat + " -s " + std::to_string(s.width) + "x" +
           std::to_string(s.height) + " -i " + path;
}

// profile, level and picture count as ffprobe reads them.
std::string Probe(const std::string& stream)
{
    std::string out;
    RunCommand("ffprobe -v error -count_frames -show_entries stream=profile,level,nb_read_frames -of "
               "default=noprint_wrappers=1 " + stream,
               &out);
    return out;
}

std::string Expected(const std::string& profile, int level, int pictures)
{
    return "profile=" + profile + "\nlevel=" + std::to_string(level) + "\nnb_read_frames=" +
           std::to_string(pictures) + "\n";
}

int Encode(const std::string& format, const std::string& in, const std::string& out, const std::string& options,
           std::string* log)
{
    return RunCommand(std::string(TVCORE_ENCODE_TOOL) + " " + format + " " + in + " " + out + " " + options, log);
}

struct FormatCase {
    const char* format;
    Source source;
    const char* profile;
    int cabac;
};

} // namespace

TEST(TvcoreEncodeTool, IntraFormatsDecodeToTheLocalDecodedPictures)
{
    const FormatCase cases[] = {
        {"1107", {"yuv422p10le", 1920, 1080}, "High 4:2:2 Intra", 0},
        {"1104", {"yuv422p10le", 1920, 1080}, "High 4:2:2 Intra", 0},
        {"1004", {"yuv420p10le", 1440, 1080}, "High 10 Intra", 1},
    };
    for (const FormatCase& c : cases) {
        SCOPED_TRACE(c.format);
        const auto* row = kuvo_xavc_encoder::FindXavcProfile(uint32_t(std::stoi(c.format)));
        ASSERT_NE(nullptr, row);
        const std::string src = SourceFile(c.source);
        const std::string stream = TempPath(std::string("o") + c.format + ".h264");
        const std::string recon = TempPath(std::string("r") + c.format + ".yuv");
        std::string log;
        ASSERT_EQ(0, Encode(c.format, src, stream, "--recon " + recon, &log)) << log;
        EXPECT_EQ(Expected(c.profile, int(row->level), kPictures), Probe(stream));
        std::string trace;
        RunCommand("ffmpeg -i " + stream + " -c copy -bsf:v trace_headers -f null - 2>&1 | grep -m1 "
                   "entropy_coding_mode_flag",
                   &trace);
        EXPECT_NE(std::string::npos, trace.find("= " + std::to_string(c.cabac))) << trace;
        const std::vector<std::string> decoded = FrameHashes("-i " + stream);
        EXPECT_EQ(size_t(kPictures), decoded.size());
        EXPECT_EQ(decoded, FrameHashes(RawInput(c.source, recon)));
    }
}

// The slice layout does not depend on the worker count: the same stream
// comes out of one and of eight workers, though eight share each picture's
// loop filter in row bands and one filters it alone. The format's layout
// has several slices per picture, which the slice coding shares out.
TEST(TvcoreEncodeTool, WorkerCountLeavesTheStreamUnchanged)
{
    const Source source{"yuv422p10le", 1920, 1080};
    const std::string src = SourceFile(source, 2);
    std::vector<std::string> streams;
    for (const char* threads : {"1", "8"}) {
        SCOPED_TRACE(std::string("workers ") + threads);
        const std::string stream = TempPath(std::string("w") + threads + ".h264");
        const std::string recon = TempPath(std::string("w") + threads + ".yuv");
        std::string log;
        ASSERT_EQ(0, Encode("1107", src, stream, std::string("--threads ") + threads + " --recon " + recon, &log))
            << log;
        EXPECT_EQ(FrameHashes("-i " + stream), FrameHashes(RawInput(source, recon)));
        std::string bytes;
        RunCommand("md5sum < " + stream, &bytes);
        streams.push_back(bytes);
        std::string trace;
        RunCommand("ffmpeg -i " + stream + " -c copy -bsf:v trace_headers -f null - 2>&1 | grep -c "
                   "first_mb_in_slice",
                   &trace);
        // More than one slice per picture, so that workers could share one.
        EXPECT_GT(std::atoi(trace.c_str()), 2) << trace;
    }
    EXPECT_EQ(streams[0], streams[1]);
}

// A picture that fits its stream buffer at no QP is reported as an encoding
// error for that picture alone: its buffers come back, and the flat
// pictures before and after it are coded and decode to their local decoded
// pictures.
TEST(TvcoreEncodeTool, APictureThatFitsAtNoQpFailsAlone)
{
    const std::string flat = TempPath("flat.yuv"), noise = TempPath("noise.yuv"), src = TempPath("mix.yuv");
    std::string log;
    ASSERT_EQ(0, RunCommand("ffmpeg -v error -y -f lavfi -i color=gray:size=1920x1080 -frames:v 1 -pix_fmt "
                            "yuv422p10le -f rawvideo " + flat + " && ffmpeg -v error -y -f lavfi -i "
                            "'nullsrc=size=1920x1080,geq=random(1)*255:128:128' -frames:v 1 -pix_fmt yuv422p10le "
                            "-f rawvideo " + noise + " && cat " + flat + " " + noise + " " + flat + " " + flat +
                            " " + noise + " " + flat + " > " + src,
                            &log))
        << log;
    const std::string stream = TempPath("mix.h264"), recon = TempPath("mix-rec.yuv");
    // A stream buffer of 100000 bytes: a flat picture takes a few
    // thousand, a noisy one far more even at QP 51.
    // The tool ends with 1 when a picture was not coded.
    EXPECT_EQ(1, Encode("1107", src, stream, "--threads 8 --exparam 42865=800000 --recon " + recon, &log)) << log;
    EXPECT_NE(std::string::npos, log.find("picture 1 not coded: 0x00800000")) << log;
    EXPECT_NE(std::string::npos, log.find("picture 4 not coded: 0x00800000")) << log;
    EXPECT_NE(std::string::npos, log.find("6 pictures in, 4 coded, 2 failed")) << log;
    const std::vector<std::string> decoded = FrameHashes("-i " + stream);
    EXPECT_EQ(4u, decoded.size());
    EXPECT_EQ(decoded, FrameHashes(RawInput(Source{"yuv422p10le", 1920, 1080}, recon)));
}

// The XAVC library over the real libtvcore.so codes every picture.
TEST(TvcoreEncodeTool, XavcLibraryEncodesOverTheRealCore)
{
    const Source source{"yuv422p10le", 1920, 1080};
    const std::string src = SourceFile(source);
    for (const char* format : {"1107", "1104"}) {
        SCOPED_TRACE(format);
        const auto* row = kuvo_xavc_encoder::FindXavcProfile(uint32_t(std::stoi(format)));
        ASSERT_NE(nullptr, row);
        const std::string stream = TempPath(std::string("x") + format + ".h264");
        std::string log;
        ASSERT_EQ(0, RunCommand(std::string(XAVC_ENCODE_TOOL) + " --library " + TVCORE_BUILD_LIB_DIR +
                                    "/libKuvoXAVCEncoder.so " + format + " " + src + " " + stream,
                                &log))
            << log;
        EXPECT_EQ(Expected("High 4:2:2 Intra", int(row->level), kPictures), Probe(stream));
        std::string errors;
        EXPECT_EQ(0, RunCommand("ffmpeg -v error -xerror -i " + stream + " -f null -", &errors)) << errors;
        EXPECT_EQ("", errors);
    }
}
