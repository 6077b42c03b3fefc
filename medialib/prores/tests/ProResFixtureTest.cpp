// The frame decoder on clips that ffmpeg makes, against ffmpeg's own decode.
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "ProResTestSupport.h"
#include "prores/ProResFrameDecoder.h"

using namespace prorestest;
namespace fmt = prores_format;

namespace {

std::string Source(const std::string& size, int frames)
{
    return "-f lavfi -i testsrc2=size=" + size + ":rate=25 -frames:v " + std::to_string(frames) + " ";
}

struct Clip
{
    const char* name;
    std::string arguments;
    int32_t width;
    int32_t height;
};

std::vector<Clip> Clips422()
{
    return {
        {"p2_64.mov", Source("64x64", 3) + "-c:v prores -profile:v 2 -pix_fmt yuv422p10le", 64, 64},
        {"p0_1080.mov", Source("1920x1080", 1) + "-c:v prores -profile:v 0 -pix_fmt yuv422p10le", 1920, 1080},
        {"p3_1080.mov", Source("1920x1080", 2) + "-c:v prores -profile:v 3 -pix_fmt yuv422p10le", 1920, 1080},
        {"ks_odd.mov", Source("1918x1078", 1) + "-c:v prores_ks -profile:v 2 -pix_fmt yuv422p10le", 1918, 1078},
        {"ks_il.mov", Source("1920x1080", 1) + "-c:v prores_ks -profile:v 3 -flags +ildct -top 1 -pix_fmt yuv422p10le",
         1920, 1080},
        {"ks_il_bff.mov",
         Source("720x486", 1) + "-c:v prores_ks -profile:v 2 -flags +ildct -top 0 -pix_fmt yuv422p10le", 720, 486},
    };
}

struct Decoder
{
    Decoder() : handle(ProResFrameDecoderOpen(0, nullptr)) {}
    ~Decoder() { ProResFrameDecoderClose(handle); }
    ProResFrameDecoderHandle* handle;
};

struct Picture
{
    Picture(int32_t width, int32_t height, uint32_t format, int32_t downscale = 0)
    {
        buffer.rowBytes = static_cast<int32_t>(ProResBytesPerRow(width, format, downscale));
        buffer.width = width;
        buffer.height = height;
        buffer.pixelFormat = format;
        bytes.assign(size_t(buffer.rowBytes) * height + 64, 0xA5);
        buffer.base = bytes.data();
    }
    ProResPixelBuffer buffer;
    std::vector<uint8_t> bytes;
};

// Frames of ffmpeg's raw output, one after another.
std::vector<int32_t> Plane16(const std::string& raw, size_t plane, size_t samples)
{
    std::vector<int32_t> out(samples);
    const auto* p = reinterpret_cast<const uint8_t*>(raw.data()) + plane * samples * 2;
    for (size_t i = 0; i < samples; ++i)
        out[i] = p[2 * i] | (p[2 * i + 1] << 8);
    return out;
}

} // namespace

TEST(ProResFixture, Frames422DecodeToV210WithinBoundsOfFfmpeg)
{
    Decoder decoder;
    ASSERT_NE(decoder.handle, nullptr);
    for (const Clip& clip : Clips422()) {
        SCOPED_TRACE(clip.name);
        const std::string path = Fixture(clip.name, clip.arguments);
        ASSERT_FALSE(path.empty());
        const auto frames = CodedFrames(path);
        ASSERT_FALSE(frames.empty());
        Picture picture(clip.width, clip.height, fmt::kV210);
        const auto& frame = frames[0];
        ASSERT_EQ(ProResFrameDecoderDecode(decoder.handle, frame.data(), int32_t(frame.size()), &picture.buffer, 0, 1),
                  int32_t(frame.size()));
        const std::string reference = FfmpegRaw(path, "-c:v v210");
        ASSERT_EQ(reference.size(), size_t(picture.buffer.rowBytes) * clip.height);
        std::vector<int32_t> y, cb, cr, ry, rcb, rcr;
        UnpackV210(picture.bytes.data(), picture.buffer.rowBytes, clip.width, clip.height, y, cb, cr);
        UnpackV210(reinterpret_cast<const uint8_t*>(reference.data()), picture.buffer.rowBytes, clip.width,
                   clip.height, ry, rcb, rcr);
        const double py = Psnr(y, ry, 1023), pcb = Psnr(cb, rcb, 1023), pcr = Psnr(cr, rcr, 1023);
        std::printf("%s v210: PSNR Y %.2f Cb %.2f Cr %.2f dB, largest error %d %d %d\n", clip.name, py, pcb, pcr,
                    LargestError(y, ry), LargestError(cb, rcb), LargestError(cr, rcr));
        EXPECT_GE(py, 50.0);
        EXPECT_GE(pcb, 50.0);
        EXPECT_GE(pcr, 50.0);
        // Nothing past the picture's rows.
        for (size_t i = size_t(picture.buffer.rowBytes) * clip.height; i < picture.bytes.size(); ++i)
            ASSERT_EQ(picture.bytes[i], 0xA5);
    }
}

namespace {

std::string Alpha444(const std::string& size)
{
    return "-f lavfi -i \"testsrc2=size=" + size +
           ":rate=25,format=yuva444p10le,geq=lum='lum(X,Y)':cb='cb(X,Y)':cr='cr(X,Y)':a='1023*X/W'\" -frames:v 1 ";
}

} // namespace

TEST(ProResFixture, Frames4444DecodeToY416WithTheirAlpha)
{
    const Clip clips[] = {
        {"ks4_64.mov", Alpha444("64x64") + "-c:v prores_ks -profile:v 4 -pix_fmt yuva444p10le", 64, 64},
        {"ks4_1080.mov", Alpha444("1920x1080") + "-c:v prores_ks -profile:v 4 -pix_fmt yuva444p10le", 1920, 1080},
        {"ks5_1080.mov", Alpha444("1920x1080") + "-c:v prores_ks -profile:v 5 -pix_fmt yuva444p10le", 1920, 1080},
    };
    Decoder decoder;
    for (const Clip& clip : clips) {
        SCOPED_TRACE(clip.name);
        const std::string path = Fixture(clip.name, clip.arguments);
        ASSERT_FALSE(path.empty());
        const auto frames = CodedFrames(path);
        ASSERT_FALSE(frames.empty());
        Picture picture(clip.width, clip.height, fmt::kY416);
        const auto& frame = frames[0];
        ASSERT_EQ(ProResFrameDecoderDecode(decoder.handle, frame.data(), int32_t(frame.size()), &picture.buffer, 0, 0),
                  int32_t(frame.size()));
        const std::string reference = FfmpegRaw(path, "-pix_fmt yuva444p16le");
        const size_t samples = size_t(clip.width) * clip.height;
        ASSERT_EQ(reference.size(), samples * 8);
        // Our A, Y, Cb, Cr words per pixel into planes.
        std::vector<int32_t> ours[4];
        for (auto& plane : ours)
            plane.resize(samples);
        for (int32_t r = 0; r < clip.height; ++r)
            for (int32_t x = 0; x < clip.width; ++x) {
                const uint8_t* p = picture.bytes.data() + size_t(r) * picture.buffer.rowBytes + 8 * x;
                for (int k = 0; k < 4; ++k)
                    ours[k][size_t(r) * clip.width + x] = p[2 * k] | (p[2 * k + 1] << 8);
            }
        const char* names[3] = {"Y", "Cb", "Cr"};
        for (int k = 0; k < 3; ++k) {
            const auto theirs = Plane16(reference, k, samples);
            const double psnr = Psnr(ours[k + 1], theirs, 65535);
            std::printf("%s y416 %s: PSNR %.2f dB, largest error %d\n", clip.name, names[k], psnr,
                        LargestError(ours[k + 1], theirs));
            EXPECT_GE(psnr, 50.0);
        }
        // ffmpeg keeps 10 bits of the coded alpha: equal at that depth.
        auto alpha = Plane16(reference, 3, samples);
        for (size_t i = 0; i < samples; ++i) {
            alpha[i] >>= 6;
            ours[0][i] >>= 6;
        }
        EXPECT_EQ(LargestError(ours[0], alpha), 0);
    }
}

// The decoding tool on the four 4:2:2 profiles in MXF: every frame within
// the bounds of ffmpeg's decode.
TEST(ProResFixture, DecodeToolWritesEveryMxfProfile)
{
    for (int profile = 0; profile < 4; ++profile) {
        SCOPED_TRACE(profile);
        const std::string name = "p" + std::to_string(profile) + ".mxf";
        const std::string path = Fixture(name, Source("1920x1080", 2) + "-c:v prores -profile:v " +
                                                   std::to_string(profile) + " -pix_fmt yuv422p10le -f mxf");
        ASSERT_FALSE(path.empty());
        const std::string out = path + ".v210";
        bool ok = false;
        const std::string said = RunCommand(std::string(KUFILEIO_DECODE) + " '" + path + "' 2 '" + out + "' 2>&1", &ok);
        ASSERT_TRUE(ok) << said;
        EXPECT_NE(said.find("v210 1920x1080"), std::string::npos) << said;
        const std::string ours = RunCommand("cat '" + out + "'");
        std::remove(out.c_str());
        const std::string theirs =
            RunCommand("ffmpeg -v error -i '" + path + "' -map 0:v:0 -frames:v 2 -c:v v210 -f rawvideo -");
        ASSERT_EQ(ours.size(), theirs.size());
        const size_t frameBytes = theirs.size() / 2;
        for (size_t f = 0; f < 2; ++f) {
            std::vector<int32_t> y, cb, cr, ry, rcb, rcr;
            UnpackV210(reinterpret_cast<const uint8_t*>(ours.data() + f * frameBytes), 5120, 1920, 1080, y, cb, cr);
            UnpackV210(reinterpret_cast<const uint8_t*>(theirs.data() + f * frameBytes), 5120, 1920, 1080, ry, rcb,
                       rcr);
            EXPECT_GE(Psnr(y, ry, 1023), 50.0);
            EXPECT_GE(Psnr(cb, rcb, 1023), 50.0);
            EXPECT_GE(Psnr(cr, rcr, 1023), 50.0);
        }
    }
}
