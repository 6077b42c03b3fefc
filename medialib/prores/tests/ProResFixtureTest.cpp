// The frame decoder on clips that ffmpeg makes, against ffmpeg's own decode.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "ProResTestSupport.h"
#include "prores/ProResFrameDecoder.h"
#include "prores/ProResWriters.h"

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

// A 4:4:4 picture with an alpha ramp from left to right.
std::string Alpha444(const std::string& size, int frames = 1)
{
    return "-f lavfi -i \"testsrc2=size=" + size +
           ":rate=25,format=yuva444p10le,geq=lum='lum(X,Y)':cb='cb(X,Y)':cr='cr(X,Y)':a='1023*X/W'\" -frames:v " +
           std::to_string(frames) + " ";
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

namespace {

// A picture on a common scale: Y, Cb, Cr as 10-bit codes (fractions kept),
// A as 0..1, or R, G, B as 0..1; chroma per pixel.
struct Planes
{
    std::vector<double> c[4]; // Y/R, Cb/G, Cr/B, A
    bool rgb = false;
    bool alpha = false;
};

uint32_t LE16(const uint8_t* p)
{
    return p[0] | (p[1] << 8);
}
uint32_t BE16(const uint8_t* p)
{
    return (p[0] << 8) | p[1];
}
uint32_t BE32(const uint8_t* p)
{
    return (uint32_t(p[0]) << 24) | (p[1] << 16) | (p[2] << 8) | p[3];
}
float Float(const uint8_t* p)
{
    float f;
    std::memcpy(&f, p, 4);
    return f;
}

// Our bytes of one format into planes.
Planes Read(uint32_t format, const std::vector<uint8_t>& bytes, int32_t rowBytes, int32_t w, int32_t h)
{
    Planes out;
    for (auto& p : out.c)
        p.assign(size_t(w) * h, 0.0);
    auto set = [&](int plane, int32_t x, int32_t y, double v) { out.c[plane][size_t(y) * w + x] = v; };
    for (int32_t y = 0; y < h; ++y) {
        const uint8_t* row = bytes.data() + size_t(y) * rowBytes;
        for (int32_t x = 0; x < w; ++x) {
            const uint8_t* pair = row;
            switch (format) {
            case fmt::k2vuy:
                pair = row + 4 * (x / 2);
                set(0, x, y, (x & 1 ? pair[3] : pair[1]) * 4.0);
                set(1, x, y, pair[0] * 4.0);
                set(2, x, y, pair[2] * 4.0);
                break;
            case fmt::kW216:
            case fmt::kV216:
                pair = row + 8 * (x / 2);
                set(0, x, y, LE16(pair + (x & 1 ? 6 : 2)) / 64.0);
                set(1, x, y, LE16(pair) / 64.0);
                set(2, x, y, LE16(pair + 4) / 64.0);
                break;
            case fmt::kY408:
            case fmt::kR408: {
                const uint8_t* p = row + 4 * x;
                set(3, x, y, p[0] / 255.0);
                set(0, x, y, (p[1] + (format == fmt::kR408 ? 16 : 0)) * 4.0);
                set(1, x, y, p[2] * 4.0);
                set(2, x, y, p[3] * 4.0);
                out.alpha = true;
                break;
            }
            case fmt::kV408: {
                const uint8_t* p = row + 4 * x;
                set(1, x, y, p[0] * 4.0);
                set(0, x, y, p[1] * 4.0);
                set(2, x, y, p[2] * 4.0);
                set(3, x, y, (p[3] - 16) / 219.0);
                out.alpha = true;
                break;
            }
            case fmt::kY416: {
                const uint8_t* p = row + 8 * x;
                set(3, x, y, LE16(p) / 65535.0);
                set(0, x, y, LE16(p + 2) / 64.0);
                set(1, x, y, LE16(p + 4) / 64.0);
                set(2, x, y, LE16(p + 6) / 64.0);
                out.alpha = true;
                break;
            }
            case fmt::kR4fl: {
                const uint8_t* p = row + 16 * x;
                set(3, x, y, Float(p));
                set(0, x, y, (Float(p + 4) * 8160.0 - 3584.0) / 8.0 + 512.0);
                set(1, x, y, (Float(p + 8) * 8160.0 - 4096.0) / 8.0 + 512.0);
                set(2, x, y, (Float(p + 12) * 8160.0 - 4096.0) / 8.0 + 512.0);
                out.alpha = true;
                break;
            }
            case fmt::kArgb:
            case fmt::kBgra: {
                const uint8_t* p = row + 4 * x;
                const bool argb = format == fmt::kArgb;
                set(3, x, y, (argb ? p[0] : p[3]) / 255.0);
                set(0, x, y, (argb ? p[1] : p[2]) / 255.0);
                set(1, x, y, (argb ? p[2] : p[1]) / 255.0);
                set(2, x, y, (argb ? p[3] : p[0]) / 255.0);
                out.rgb = out.alpha = true;
                break;
            }
            case fmt::kN302:
            case fmt::kR10k:
            case fmt::kR210: {
                const uint8_t* p = row + 4 * x;
                const uint32_t word = format == fmt::kN302 ? (uint32_t(p[3]) << 24) | (p[2] << 16) | (p[1] << 8) | p[0]
                                                           : BE32(p);
                const int shift = format == fmt::kR210 ? 0 : 2;
                set(0, x, y, ((word >> (20 + shift)) & 1023) / 1023.0);
                set(1, x, y, ((word >> (10 + shift)) & 1023) / 1023.0);
                set(2, x, y, ((word >> shift) & 1023) / 1023.0);
                out.rgb = true;
                break;
            }
            case fmt::kB64a: {
                const uint8_t* p = row + 8 * x;
                set(3, x, y, BE16(p) / 65535.0);
                set(0, x, y, BE16(p + 2) / 65535.0);
                set(1, x, y, BE16(p + 4) / 65535.0);
                set(2, x, y, BE16(p + 6) / 65535.0);
                out.rgb = out.alpha = true;
                break;
            }
            default: break;
            }
        }
    }
    return out;
}

// RGB of the reference: full-range, from 10-bit Y'CbCr.
void ToRgb(Planes& p, int matrix)
{
    double kr = 0.299, kb = 0.114;
    if (matrix == 1)
        kr = 0.2126, kb = 0.0722;
    if (matrix == 9)
        kr = 0.2627, kb = 0.0593;
    const double kg = 1 - kr - kb;
    for (size_t i = 0; i < p.c[0].size(); ++i) {
        const double y = (p.c[0][i] - 64) / 876.0, cb = (p.c[1][i] - 512) / 896.0, cr = (p.c[2][i] - 512) / 896.0;
        const double r = y + 2 * (1 - kr) * cr, b = y + 2 * (1 - kb) * cb;
        const double g = (y - kr * r - kb * b) / kg;
        p.c[0][i] = std::min(1.0, std::max(0.0, r));
        p.c[1][i] = std::min(1.0, std::max(0.0, g));
        p.c[2][i] = std::min(1.0, std::max(0.0, b));
    }
    p.rgb = true;
}

double PlanePsnr(const std::vector<double>& a, const std::vector<double>& b, double peak)
{
    double sum = 0;
    for (size_t i = 0; i < a.size(); ++i)
        sum += (a[i] - b[i]) * (a[i] - b[i]);
    return sum == 0 ? 999.0 : 10 * std::log10(peak * peak * double(a.size()) / sum);
}

} // namespace

// Every output format against ffmpeg's decode of the same frame, one table
// of format x clip. 4:2:2 chroma is compared where the stream carries it
// (even pixels); odd pixels are the formats' own interpolation or repeat,
// and 4:2:2 formats keep the even pixels' chroma of 4:4:4 clips.
TEST(ProResFixture, EveryOutputFormatAgainstTheReference)
{
    struct ClipCase
    {
        const char* name;
        std::string arguments;
        int32_t width, height;
        bool is444;
    } clips[] = {
        {"p2_64.mov", Source("64x64", 3) + "-c:v prores -profile:v 2 -pix_fmt yuv422p10le", 64, 64, false},
        {"ks4_64.mov", Alpha444("64x64") + "-c:v prores_ks -profile:v 4 -pix_fmt yuva444p10le", 64, 64, true},
        {"ks_odd.mov", Source("1918x1078", 1) + "-c:v prores_ks -profile:v 2 -pix_fmt yuv422p10le", 1918, 1078, false},
    };
    const uint32_t formats[] = {fmt::k2vuy, fmt::kV210, fmt::kY408, fmt::kR408, fmt::kV408,
                                fmt::kW216, fmt::kV216, fmt::kY416, fmt::kR4fl, fmt::kBgra,
                                fmt::kArgb, fmt::kN302, fmt::kR10k, fmt::kR210, fmt::kB64a};
    Decoder decoder;
    for (const ClipCase& clip : clips) {
        const std::string path = Fixture(clip.name, clip.arguments);
        ASSERT_FALSE(path.empty());
        const auto frames = CodedFrames(path);
        ASSERT_FALSE(frames.empty());
        const auto& frame = frames[0];
        const int matrixByte = frame[8 + 16];
        const int matrix = (matrixByte == 1 || matrixByte == 6 || matrixByte == 9) ? matrixByte
                                                                                  : (clip.height < 720 ? 6 : 1);
        const size_t n = size_t(clip.width) * clip.height;
        Planes reference;
        if (clip.is444) {
            const std::string raw = FfmpegRaw(path, "-pix_fmt yuva444p16le");
            ASSERT_EQ(raw.size(), n * 8);
            for (int k = 0; k < 4; ++k) {
                const auto plane = Plane16(raw, size_t(k), n);
                reference.c[k].resize(n);
                for (size_t i = 0; i < n; ++i)
                    reference.c[k][i] = k < 3 ? plane[i] / 64.0 : plane[i] / 65535.0;
            }
        } else {
            // The stream's own chroma at even pixels, the mean of the two
            // neighbours at odd ones (the last pixel pair keeps its own).
            const std::string raw = FfmpegRaw(path, "-pix_fmt yuv422p16le");
            const size_t half = size_t(clip.width + 1) / 2, chroma = half * clip.height;
            ASSERT_EQ(raw.size(), (n + 2 * chroma) * 2);
            const auto luma = Plane16(raw, 0, n);
            const auto* base = reinterpret_cast<const uint8_t*>(raw.data()) + n * 2;
            for (auto& plane : reference.c)
                plane.assign(n, 1.0);
            for (size_t i = 0; i < n; ++i) {
                const size_t x = i % clip.width, row = i / clip.width, c = x / 2;
                reference.c[0][i] = luma[i] / 64.0;
                for (int k = 1; k < 3; ++k) {
                    const uint8_t* plane = base + size_t(k - 1) * chroma * 2 + row * half * 2;
                    const double here = LE16(plane + 2 * c) / 64.0;
                    const double next = c + 1 < half ? LE16(plane + 2 * (c + 1)) / 64.0 : here;
                    reference.c[k][i] = (x % 2 == 0) ? here : (here + next) / 2;
                }
            }
        }
        Planes referenceRgb = reference;
        ToRgb(referenceRgb, matrix);
        for (uint32_t format : formats) {
            const char code[5] = {char(format >> 24), char(format >> 16), char(format >> 8), char(format), 0};
            SCOPED_TRACE(std::string(clip.name) + " " + (format == fmt::kArgb ? "ARGB" : code));
            Picture picture(clip.width, clip.height, format);
            ASSERT_EQ(ProResFrameDecoderDecode(decoder.handle, frame.data(), int32_t(frame.size()), &picture.buffer,
                                               0, 0),
                      int32_t(frame.size()));
            Planes ours;
            if (format == fmt::kV210) {
                std::vector<int32_t> y, cb, cr;
                UnpackV210(picture.bytes.data(), picture.buffer.rowBytes, clip.width, clip.height, y, cb, cr);
                for (auto& p : ours.c)
                    p.assign(n, 0.0);
                for (size_t i = 0; i < n; ++i) {
                    const size_t x = i % clip.width, row = i / clip.width;
                    ours.c[0][i] = y[i];
                    ours.c[1][i] = cb[row * ((clip.width + 1) / 2) + x / 2];
                    ours.c[2][i] = cr[row * ((clip.width + 1) / 2) + x / 2];
                }
            } else {
                ours = Read(format, picture.bytes, picture.buffer.rowBytes, clip.width, clip.height);
            }
            const Planes& theirs = ours.rgb ? referenceRgb : reference;
            // Formats with one Cb and Cr per pixel pair.
            const bool pairChroma =
                format == fmt::k2vuy || format == fmt::kV210 || format == fmt::kW216 || format == fmt::kV216;
            const double peak = ours.rgb ? 1.0 : 1023.0;
            for (int k = 0; k < 3; ++k) {
                std::vector<double> a, b;
                for (size_t i = 0; i < n; ++i)
                    if (ours.rgb || k == 0 || (clip.is444 && !pairChroma) || (i % clip.width) % 2 == 0) {
                        a.push_back(ours.c[k][i]);
                        b.push_back(theirs.c[k][i]);
                    }
                const double psnr = PlanePsnr(a, b, peak);
                EXPECT_GE(psnr, ours.rgb ? 45.0 : 50.0) << "plane " << k;
            }
            if (ours.alpha && clip.is444) {
                double worst = 0;
                for (size_t i = 0; i < n; ++i)
                    worst = std::max(worst, std::abs(ours.c[3][i] - reference.c[3][i]));
                // 8-bit forms round the coded alpha; ffmpeg keeps 10 of its bits.
                EXPECT_LE(worst, 1.0 / 255 + 1.0 / 1023) << "alpha";
            } else if (ours.alpha) {
                for (double a : ours.c[3])
                    ASSERT_NEAR(a, 1.0, 1e-6) << "opaque alpha";
            }
        }
    }
}

// Reduced decodes into 2vuy against ffmpeg's decode scaled by area.
TEST(ProResFixture, ReducedSizesAgainstFfmpegsScaledDecode)
{
    const std::string path = Fixture("p3_1080.mov", Source("1920x1080", 2) +
                                                        "-c:v prores -profile:v 3 -pix_fmt yuv422p10le");
    ASSERT_FALSE(path.empty());
    const auto frames = CodedFrames(path);
    ASSERT_FALSE(frames.empty());
    Decoder decoder;
    const struct
    {
        int32_t downscale, width, height;
        const char* scale;
    } cases[] = {{1, 1920, 540, "scale=iw:ih/2:flags=area"}, {2, 960, 540, "scale=iw/2:ih/2:flags=area"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.downscale);
        Picture picture(c.width, c.height, fmt::k2vuy, c.downscale);
        picture.buffer.rowBytes = int32_t(ProResBytesPerRow(1920, fmt::k2vuy, c.downscale));
        picture.bytes.assign(size_t(picture.buffer.rowBytes) * c.height, 0);
        picture.buffer.base = picture.bytes.data();
        ASSERT_EQ(ProResFrameDecoderDecode(decoder.handle, frames[0].data(), int32_t(frames[0].size()),
                                           &picture.buffer, c.downscale, 1),
                  int32_t(frames[0].size()));
        const std::string reference = FfmpegRaw(path, std::string("-vf ") + c.scale + " -pix_fmt uyvy422");
        ASSERT_EQ(reference.size(), size_t(c.width) * 2 * c.height);
        std::vector<int32_t> ours, theirs;
        for (int32_t r = 0; r < c.height; ++r)
            for (int32_t x = 0; x < c.width * 2; ++x) {
                ours.push_back(picture.bytes[size_t(r) * picture.buffer.rowBytes + x]);
                theirs.push_back(uint8_t(reference[size_t(r) * c.width * 2 + x]));
            }
        const double psnr = Psnr(ours, theirs, 255);
        std::printf("downscale %d: PSNR %.2f dB\n", c.downscale, psnr);
        EXPECT_GE(psnr, 35.0);
    }
}

// Vector members against their plain twins on whole frames: the same bytes.
TEST(ProResFixture, VectorAndPlainMembersGiveTheSameFrames)
{
    const std::string hq = Fixture("p3_1080.mov", Source("1920x1080", 2) + "-c:v prores -profile:v 3 -pix_fmt yuv422p10le");
    const std::string interlaced =
        Fixture("ks_il.mov", Source("1920x1080", 1) + "-c:v prores_ks -profile:v 3 -flags +ildct -top 1 -pix_fmt yuv422p10le");
    Decoder decoder;
    for (const std::string& path : {hq, interlaced}) {
        const auto frames = CodedFrames(path);
        ASSERT_FALSE(frames.empty());
        for (uint32_t format : {fmt::k2vuy, fmt::kV210})
            for (int32_t downscale = 0; downscale < 3; ++downscale) {
                if (format == fmt::kV210 && downscale != 0)
                    continue;
                std::vector<uint8_t> results[2];
                for (int vector = 0; vector < 2; ++vector) {
                    ProResSetVectorWriters(vector == 1);
                    Picture picture(1920, 1080, format, downscale);
                    ASSERT_GT(ProResFrameDecoderDecode(decoder.handle, frames[0].data(), int32_t(frames[0].size()),
                                                       &picture.buffer, downscale, 1),
                              0);
                    results[vector] = picture.bytes;
                }
                ProResSetVectorWriters(true);
                EXPECT_TRUE(results[0] == results[1]) << path << " " << format << " " << downscale;
            }
    }
}

// A real frame cut at every slice boundary (and inside slices), into every
// format that has alpha or a second stage: no byte past the picture's rows.
TEST(ProResFixture, FramesCutAtEverySliceBoundaryStayInsideTheBuffer)
{
    const std::string path = Fixture("ks4_64.mov", Alpha444("64x64") + "-c:v prores_ks -profile:v 4 -pix_fmt yuva444p10le");
    const auto frames = CodedFrames(path);
    ASSERT_FALSE(frames.empty());
    const std::vector<uint8_t>& frame = frames[0];
    // Frame header, picture header, slice table: the slices' end offsets.
    const size_t picture = 8 + ((frame[8] << 8) | frame[9]);
    const size_t table = picture + (frame[picture] >> 3);
    const size_t slices = (frame[picture + 5] << 8) | frame[picture + 6];
    std::vector<size_t> cuts;
    size_t at = table + 2 * slices;
    for (size_t s = 0; s < slices; ++s) {
        at += (frame[table + 2 * s] << 8) | frame[table + 2 * s + 1];
        cuts.push_back(at);
        cuts.push_back(at - 3);
    }
    ASSERT_EQ(at, frame.size());
    Decoder decoder;
    for (size_t cut : cuts)
        for (uint32_t format : {fmt::kB64a, fmt::kY416, fmt::kR4fl, fmt::kBgra, fmt::kV210, fmt::kY408}) {
            std::vector<uint8_t> bytes(frame.begin(), frame.begin() + cut);
            // The frame's own size field says what it holds now.
            bytes[0] = uint8_t(cut >> 24);
            bytes[1] = uint8_t(cut >> 16);
            bytes[2] = uint8_t(cut >> 8);
            bytes[3] = uint8_t(cut);
            Picture out(64, 64, format);
            const size_t end = size_t(out.buffer.rowBytes) * 64;
            const int32_t result =
                ProResFrameDecoderDecode(decoder.handle, bytes.data(), int32_t(bytes.size()), &out.buffer, 0, 0);
            for (size_t i = end; i < out.bytes.size(); ++i)
                ASSERT_EQ(out.bytes[i], 0xA5) << cut;
            // The slice table must lie inside the frame; then every cut decodes.
            if (cut >= table + 2 * slices)
                EXPECT_EQ(result, int32_t(cut));
            else
                EXPECT_EQ(result, kProResBadFrame);
        }
}

// The decoding tool on 4:4:4 MXF: R10k without alpha, b64a (ARGB16u) with
// it, against ffmpeg's decode through the colour matrix.
TEST(ProResFixture, DecodeToolWrites4444MxfAsDeepRgb)
{
    const struct
    {
        const char* name;
        std::string arguments;
        uint32_t format;
        const char* layout;
    } cases[] = {
        {"p4.mxf", Source("256x144", 2) + "-c:v prores -profile:v 4 -pix_fmt yuv444p10le -f mxf", fmt::kR10k,
         "R10k 256x144"},
        {"p4a.mxf", Alpha444("256x144", 2) + "-c:v prores -profile:v 4 -pix_fmt yuva444p10le -f mxf",
         fmt::kB64a, "ARGB16u 256x144"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = Fixture(c.name, c.arguments);
        ASSERT_FALSE(path.empty());
        const std::string out = path + ".out";
        bool ok = false;
        const std::string said = RunCommand(std::string(KUFILEIO_DECODE) + " '" + path + "' 1 '" + out + "' 2>&1", &ok);
        ASSERT_TRUE(ok) << said;
        EXPECT_NE(said.find(c.layout), std::string::npos) << said;
        const std::string bytes = RunCommand("cat '" + out + "'");
        std::remove(out.c_str());
        const int32_t w = 256, h = 144;
        const int32_t rowBytes = w * (c.format == fmt::kB64a ? 8 : 4);
        ASSERT_EQ(bytes.size(), size_t(rowBytes) * h);
        const Planes ours = Read(c.format, std::vector<uint8_t>(bytes.begin(), bytes.end()), rowBytes, w, h);
        const std::string raw = FfmpegRaw(path, "-pix_fmt yuva444p16le");
        const size_t n = size_t(w) * h;
        ASSERT_EQ(raw.size(), n * 8);
        Planes reference;
        for (int k = 0; k < 4; ++k) {
            const auto plane = Plane16(raw, size_t(k), n);
            reference.c[k].resize(n);
            for (size_t i = 0; i < n; ++i)
                reference.c[k][i] = k < 3 ? plane[i] / 64.0 : plane[i] / 65535.0;
        }
        Planes rgb = reference;
        ToRgb(rgb, 6); // below 720 rows and no matrix in the header: BT.601
        for (int k = 0; k < 3; ++k)
            EXPECT_GE(PlanePsnr(ours.c[k], rgb.c[k], 1.0), 45.0) << "plane " << k;
        if (c.format == fmt::kB64a) {
            double worst = 0;
            for (size_t i = 0; i < n; ++i)
                worst = std::max(worst, std::abs(ours.c[3][i] - reference.c[3][i]));
            EXPECT_LE(worst, 1.0 / 1023) << "alpha";
        }
    }
}
