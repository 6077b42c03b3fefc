#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <unistd.h>
#include <vector>

#include "fileio/ColorConversion.h"
#include "fileio/FrameScalers.h"
#include "imaging/ImageAttributes.h"

using ku_fileio::ColorConv;
using ku_fileio::ColorConvV210;

namespace fs = std::filesystem;

namespace {

using Converter = bool (*)(uint8_t*, const uint8_t*, uint32_t, uint32_t);

struct Variant
{
    const char* name;
    Converter argb16;
    Converter v210;
};

std::vector<Variant> Variants()
{
    std::vector<Variant> variants{{"plain", ConvertARGB16ToBGRA_Plain, ConvertV210ToBGRA_Plain}};
    if (HasSse2())
        variants.push_back({"sse2", ConvertARGB16ToBGRA_SSE2, ConvertV210ToBGRA_SSE2});
    variants.push_back({"chosen", ConvertARGB16ToBGRA, ConvertV210ToBGRA});
    return variants;
}

void PutArgb16(std::vector<uint8_t>& picture, size_t pixel, uint16_t a, uint16_t r, uint16_t g, uint16_t b)
{
    const uint16_t values[4] = {a, r, g, b};
    for (int c = 0; c < 4; ++c) {
        picture[pixel * 8 + 2 * c] = uint8_t(values[c] >> 8);
        picture[pixel * 8 + 2 * c + 1] = uint8_t(values[c] & 0xFF);
    }
}

// One v210 row of neutral pictures: every luma y, chroma cb and cr, except
// where the callback changes a component.
std::vector<uint8_t> V210Picture(uint32_t width, uint32_t height, uint16_t y, uint16_t cb, uint16_t cr)
{
    const uint32_t stride = (width + 47) / 48 * 128;
    std::vector<uint8_t> picture(size_t(stride) * height, 0);
    for (uint32_t row = 0; row < height; ++row) {
        for (uint32_t g = 0; g < (width + 5) / 6; ++g) {
            const uint32_t words[4] = {cb | uint32_t(y) << 10 | uint32_t(cr) << 20,
                                       y | uint32_t(cb) << 10 | uint32_t(y) << 20,
                                       cr | uint32_t(y) << 10 | uint32_t(cb) << 20,
                                       y | uint32_t(cr) << 10 | uint32_t(y) << 20};
            for (int w = 0; w < 4; ++w)
                for (int b = 0; b < 4; ++b)
                    picture[size_t(row) * stride + g * 16 + 4 * w + b] = uint8_t(words[w] >> (8 * b));
        }
    }
    return picture;
}

} // namespace

TEST(ColorConversion, Argb16ChannelValues)
{
    const uint16_t in[] = {0, 128, 129, 257, 32767, 32768, 65535};
    const uint8_t out[] = {0, 0, 1, 1, 127, 128, 255};
    for (const Variant& v : Variants()) {
        // One pixel per value, in every channel, with a picture width that
        // is not a multiple of four.
        std::vector<uint8_t> source(7 * 8), destination(7 * 4);
        for (size_t i = 0; i < 7; ++i)
            PutArgb16(source, i, in[i], in[i], in[i], in[i]);
        ASSERT_TRUE(v.argb16(destination.data(), source.data(), 7, 1));
        for (size_t i = 0; i < 7; ++i)
            for (int c = 0; c < 4; ++c)
                EXPECT_EQ(destination[i * 4 + c], out[i]) << v.name << " value " << in[i];
    }
}

TEST(ColorConversion, Argb16ChannelOrderRowOrderAndExtent)
{
    for (const Variant& v : Variants()) {
        // Width 5, two rows: pixel 0 of the top row is (A, R, G, B) =
        // (65535, 32768, 257, 0); the bottom row is all 65535.
        std::vector<uint8_t> source(5 * 8 * 2, 0);
        PutArgb16(source, 0, 65535, 32768, 257, 0);
        for (size_t p = 5; p < 10; ++p)
            PutArgb16(source, p, 65535, 65535, 65535, 65535);
        std::vector<uint8_t> destination(5 * 4 * 2 + 8, 0xCD);
        ASSERT_TRUE(v.argb16(destination.data(), source.data(), 5, 2));
        // Row 0 comes from the last source row.
        for (size_t i = 0; i < 20; ++i)
            EXPECT_EQ(destination[i], 255) << v.name;
        // B, G, R, A.
        EXPECT_EQ(destination[20], 0) << v.name;
        EXPECT_EQ(destination[21], 1) << v.name;
        EXPECT_EQ(destination[22], 128) << v.name;
        EXPECT_EQ(destination[23], 255) << v.name;
        for (size_t i = 40; i < destination.size(); ++i)
            EXPECT_EQ(destination[i], 0xCD) << v.name << " wrote past the picture";
    }
}

TEST(ColorConversion, V210Colours)
{
    struct Case { uint16_t y, cb, cr; uint8_t b, g, r; };
    const Case cases[] = {
        {64, 512, 512, 0, 0, 0},
        {940, 512, 512, 255, 255, 255},
        // 127.5 rounds to the even 128.
        {502, 512, 512, 128, 128, 128},
        // Red clamped from 1.789 x 255.
        {940, 64, 960, 18, 219, 255},
    };
    for (const Variant& v : Variants()) {
        for (const Case& c : cases) {
            const std::vector<uint8_t> source = V210Picture(12, 1, c.y, c.cb, c.cr);
            std::vector<uint8_t> destination(12 * 4);
            ASSERT_TRUE(v.v210(destination.data(), source.data(), 12, 1));
            for (int x = 0; x < 12; ++x) {
                EXPECT_EQ(destination[x * 4 + 0], c.b) << v.name << " Y " << c.y << " pixel " << x;
                EXPECT_EQ(destination[x * 4 + 1], c.g) << v.name << " Y " << c.y << " pixel " << x;
                EXPECT_EQ(destination[x * 4 + 2], c.r) << v.name << " Y " << c.y << " pixel " << x;
                EXPECT_EQ(destination[x * 4 + 3], 255) << v.name;
            }
        }
    }
}

TEST(ColorConversion, V210WidthsAndTheLastPixelsChroma)
{
    for (const Variant& v : Variants()) {
        std::vector<uint8_t> out(64);
        EXPECT_FALSE(v.v210(out.data(), V210Picture(6, 1, 64, 512, 512).data(), 5, 1)) << v.name;
        for (uint32_t width : {2u, 4u, 6u, 8u, 10u, 12u, 14u, 50u}) {
            // Neutral chroma except the last pair, which is strongly blue;
            // two rows so that row order shows.
            std::vector<uint8_t> source = V210Picture(width, 2, 502, 512, 512);
            const uint32_t stride = (width + 47) / 48 * 128;
            const uint32_t lastPair = width / 2 - 1;
            // Cb of pair j sits in group j / 3 at word/field 0:0, 1:1, 2:2.
            const uint32_t group = lastPair / 3, slot = lastPair % 3;
            uint8_t* word = &source[stride + group * 16 + 4 * slot];
            uint32_t value = uint32_t(word[0]) | uint32_t(word[1]) << 8 | uint32_t(word[2]) << 16 |
                             uint32_t(word[3]) << 24;
            value = (value & ~(0x3FFu << (10 * slot))) | (960u << (10 * slot));
            for (int b = 0; b < 4; ++b)
                word[b] = uint8_t(value >> (8 * b));
            std::vector<uint8_t> destination(width * 4 * 2 + 4, 0xCD);
            ASSERT_TRUE(v.v210(destination.data(), source.data(), width, 2)) << v.name << " " << width;
            // Destination row 0 is the changed bottom row; the last pixel
            // takes its own pair's blue, the one before it half of it.
            const uint8_t* row0 = destination.data();
            EXPECT_EQ(row0[(width - 1) * 4], row0[(width - 2) * 4]) << v.name << " " << width;
            EXPECT_GT(row0[(width - 1) * 4], 200) << v.name << " " << width;
            if (width >= 4) {
                EXPECT_EQ(row0[(width - 4) * 4], 128) << v.name << " " << width;
            }
            const uint8_t* row1 = destination.data() + width * 4;
            for (uint32_t x = 0; x < width; ++x)
                EXPECT_EQ(row1[x * 4], 128) << v.name << " " << width << " pixel " << x;
            EXPECT_EQ(destination[width * 8], 0xCD) << v.name << " wrote past the picture";
        }
    }
}

TEST(ColorConversion, VectorVariantsEqualTheirPlainTwins)
{
    if (!HasSse2())
        GTEST_SKIP() << "no vector variant on this processor";
    std::mt19937 random(1234);
    for (uint32_t width : {1u, 2u, 3u, 4u, 7u, 12u, 46u, 98u, 130u}) {
        const uint32_t height = 3;
        std::vector<uint8_t> argb(size_t(width) * 8 * height);
        for (uint8_t& b : argb)
            b = uint8_t(random());
        std::vector<uint8_t> plain(width * 4 * height), vector(width * 4 * height);
        ConvertARGB16ToBGRA_Plain(plain.data(), argb.data(), width, height);
        ConvertARGB16ToBGRA_SSE2(vector.data(), argb.data(), width, height);
        EXPECT_EQ(plain, vector) << "ARGB16 width " << width;

        if (width % 2)
            continue;
        std::vector<uint8_t> v210(size_t((width + 47) / 48 * 128) * height);
        for (uint8_t& b : v210)
            b = uint8_t(random());
        ConvertV210ToBGRA_Plain(plain.data(), v210.data(), width, height);
        ConvertV210ToBGRA_SSE2(vector.data(), v210.data(), width, height);
        EXPECT_EQ(plain, vector) << "v210 width " << width;
    }
}

TEST(ColorConversion, PixelTypesOfTheInstanceCodes)
{
    const std::pair<int32_t, int32_t> cases[] = {{256, 256}, {258, 259}, {259, 260}, {8196, 8198}, {8197, 8199},
                                                 {1031, 1031}, {4098, 4098}, {8192, 8192}, {65536, 65536},
                                                 {300, 0}, {8200, 0}, {65537, 0}, {0, 0}};
    for (const auto& c : cases)
        EXPECT_EQ(PixelTypeFromFileIoFormat(c.first), c.second) << c.first;
}

TEST(ColorConversion, WithoutTheScalerModule)
{
    const fs::path empty = fs::temp_directory_path() / ("kufileio-nomodule-" + std::to_string(::getpid()));
    fs::create_directories(empty);
    KuSharedLibrary::SetPathMode(2, empty.string() + "/");
    ColorConv conv;
    EXPECT_FALSE(conv.Init());
    MCScalerWraper wrapper;
    EXPECT_EQ(wrapper.Load(), KU_E_MODULE_LOAD);
    // The built-in conversions do not need it.
    ColorConvV210 v210;
    EXPECT_TRUE(v210.Init());
    KuSharedLibrary::SetPathMode(0, "");
    fs::remove_all(empty);
}

namespace {

VideoStreamFormat SourceFormat(uint32_t width, uint32_t height, double aspect)
{
    VideoStreamFormat format;
    format.imageAttributes = MakeImageAttributes(width, height, 8192);
    format.pixelAspectRatio = aspect;
    return format;
}

} // namespace

TEST(FrameScalers, ModuleRecordsForTheFitModes)
{
    struct Case
    {
        const char* what;
        uint32_t sw, sh;
        double sourceAspect;
        uint32_t tw, th;
        double targetAspect;
        int32_t mode;
        ScalerTransform expected;
    };
    auto transform = [](uint32_t cropOn, uint32_t scaleOn, uint32_t l, uint32_t t, uint32_t r, uint32_t b,
                        uint32_t tw, uint32_t th, uint32_t bl, uint32_t bt, uint32_t br, uint32_t bb) {
        ScalerTransform x{};
        x.cropOn = cropOn, x.scaleOn = scaleOn, x.word2 = 1, x.word15 = 1;
        x.sourceLeft = l, x.sourceTop = t, x.sourceRight = r, x.sourceBottom = b;
        x.targetWidth = tw, x.targetHeight = th;
        x.borderLeft = bl, x.borderTop = bt, x.borderRight = br, x.borderBottom = bb;
        return x;
    };
    const Case cases[] = {
        {"same size", 1920, 1080, 1.0, 1920, 1080, 1.0, 0, transform(0, 0, 0, 0, 0, 0, 1920, 1080, 0, 0, 0, 0)},
        {"anamorphic to square, fit width", 1440, 1080, 4.0 / 3.0, 1920, 1080, 1.0, 1,
         transform(0, 1, 0, 0, 0, 0, 1920, 1080, 0, 0, 0, 0)},
        {"letterbox", 1920, 1080, 1.0, 720, 576, 16.0 / 15.0, 1,
         transform(0, 1, 0, 0, 0, 0, 720, 432, 0, 72, 0, 72)},
        {"fit height crops the sides", 1920, 1080, 1.0, 1440, 1080, 1.0, 2,
         transform(1, 1, 240, 0, 1680, 1080, 1440, 1080, 0, 0, 0, 0)},
        {"pillarbox", 1440, 1080, 1.0, 1920, 1080, 1.0, 2,
         transform(0, 1, 0, 0, 0, 0, 1440, 1080, 240, 0, 240, 0)},
    };
    for (const Case& c : cases) {
        Stretch_MCScaler scaler;
        EXPECT_EQ(scaler.Setup(SourceFormat(c.sw, c.sh, c.sourceAspect), c.tw, c.th, c.targetAspect, c.mode), KU_S_OK)
            << c.what;
        EXPECT_EQ(std::memcmp(&scaler.Transform(), &c.expected, sizeof(ScalerTransform)), 0) << c.what;
        EXPECT_EQ(scaler.Input().rowBytes, c.sw) << c.what;
        EXPECT_EQ(scaler.Output().rowBytes, c.tw) << c.what;
    }
}

TEST(FrameScalers, ModuleLetterboxesWithBlack)
{
    const uint32_t sw = 64, sh = 36, tw = 48, th = 36;
    std::vector<uint8_t> source(sw * sh * 3 / 2, 200);
    Stretch_MCScaler scaler;
    // 64 x 36 square pixels into 48 x 36: 28 rows of picture between
    // borders of 4 rows.
    ASSERT_EQ(scaler.Setup(SourceFormat(sw, sh, 1.0), tw, th, 1.0, kScaleFitWidth), KU_S_OK);
    EXPECT_EQ(scaler.Transform().targetHeight, 28u);
    EXPECT_EQ(scaler.Transform().borderTop, 4u);
    std::vector<uint8_t> target(tw * th * 3 / 2, 0);
    ASSERT_EQ(scaler.Stretch(source.data(), uint32_t(source.size()), target.data(), uint32_t(target.size())), KU_S_OK);
    EXPECT_EQ(target[0], 16);                 // top border, black
    EXPECT_EQ(target[(th - 1) * tw], 16);     // bottom border
    EXPECT_NEAR(target[18 * tw + 24], 200, 2); // picture
    EXPECT_EQ(target[tw * th], 128);          // border chroma is neutral
}

TEST(FrameScalers, BuiltInDownscalerAveragesBlocks)
{
    std::mt19937 random(7);
    struct Case { uint32_t sw, sh, tw, th, block, step; };
    const Case cases[] = {{1920, 1080, 640, 360, 3, 1}, {3840, 2160, 640, 360, 6, 4}};
    for (const Case& c : cases) {
        std::vector<uint8_t> source(size_t(c.sw) * c.sh * 3 / 2);
        for (uint8_t& b : source)
            b = uint8_t(random());
        Stretch_I420_To_I420 scaler;
        ASSERT_EQ(scaler.Setup(c.sw, c.sh, c.tw, c.th), KU_S_OK);
        std::vector<uint8_t> target(size_t(c.tw) * c.th * 3 / 2);
        ASSERT_EQ(scaler.Stretch(source.data(), 0, target.data(), 0), KU_S_OK);
        for (uint32_t ty : {0u, 17u, c.th - 1}) {
            for (uint32_t tx : {0u, 101u, c.tw - 1}) {
                uint32_t sum = 0, count = 0;
                for (uint32_t y = ty * c.block; y < (ty + 1) * c.block; ++y) {
                    if (y % c.step)
                        continue;
                    for (uint32_t x = tx * c.block; x < (tx + 1) * c.block; ++x) {
                        if (x % c.step)
                            continue;
                        sum += source[size_t(y) * c.sw + x];
                        ++count;
                    }
                }
                EXPECT_EQ(target[size_t(ty) * c.tw + tx], (sum + count / 2) / count)
                    << c.sw << " sample " << tx << "," << ty;
            }
        }
    }
}

namespace {

// Raw frames made by ffmpeg, with ffmpeg's own BGRA conversion as the
// reference.
class FfmpegReference : public testing::Test
{
protected:
    void SetUp() override
    {
        m_folder = fs::temp_directory_path() / ("kufileio-ffmpeg-" + std::to_string(::getpid()));
        fs::create_directories(m_folder);
    }
    void TearDown() override { fs::remove_all(m_folder); }

    bool Run(const std::string& command)
    {
        return std::system((command + " -loglevel error -y").c_str()) == 0;
    }

    std::vector<uint8_t> Load(const std::string& name)
    {
        std::ifstream in(m_folder / name, std::ios::binary);
        return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
    }

    // Makes <name> in the given raw format and its BGRA reference.
    bool Make(const std::string& name, const std::string& encode, const std::string& decode, uint32_t w, uint32_t h)
    {
        const std::string size = std::to_string(w) + "x" + std::to_string(h);
        const std::string file = (m_folder / name).string();
        return Run("ffmpeg -f lavfi -i gradients=size=" + size + ":rate=25 -frames:v 1 " + encode + " -f rawvideo " +
                   file) &&
               Run("ffmpeg " + decode + " -s " + size + " -i " + file +
                   " -vf scale=in_color_matrix=bt709:in_range=tv:out_range=pc:flags=accurate_rnd+full_chroma_int,"
                   "vflip,format=bgra -f rawvideo " + file + ".bgra");
    }

    static int MaxDifference(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b)
    {
        int worst = 0;
        for (size_t i = 0; i < a.size(); ++i)
            worst = std::max(worst, std::abs(int(a[i]) - int(b[i])));
        return worst;
    }

    fs::path m_folder;
};

} // namespace

TEST_F(FfmpegReference, V210WithinTwoOfTheReference)
{
    const uint32_t w = 1920, h = 1080;
    ASSERT_TRUE(Make("g.v210", "-c:v v210", "-f v210", w, h));
    const std::vector<uint8_t> source = Load("g.v210"), reference = Load("g.v210.bgra");
    ASSERT_EQ(reference.size(), size_t(w) * h * 4);
    ASSERT_GE(source.size(), size_t((w + 47) / 48 * 128) * h);
    for (const Variant& v : Variants()) {
        std::vector<uint8_t> out(reference.size());
        ASSERT_TRUE(v.v210(out.data(), source.data(), w, h));
        EXPECT_LE(MaxDifference(out, reference), 2) << v.name;
    }
}

TEST_F(FfmpegReference, I420ThroughTheModuleWithinTwoOfTheReference)
{
    const uint32_t w = 1920, h = 1080;
    ASSERT_TRUE(Make("g.yuv", "-pix_fmt yuv420p", "-f rawvideo -pix_fmt yuv420p", w, h));
    const std::vector<uint8_t> source = Load("g.yuv"), reference = Load("g.yuv.bgra");
    ASSERT_EQ(reference.size(), size_t(w) * h * 4);
    ColorConv conv;
    ASSERT_TRUE(conv.Init());
    // The records as the frame read fills them.
    const ScalerPictureFormat input{ScalerFourCC("I420"), 0, 0, w, h};
    const ScalerPictureFormat output{ScalerFourCC("BGRA"), w * 4, 1, w, h};
    ScalerTransform transform{};
    transform.word2 = 1;
    transform.borderTop = h;
    transform.borderRight = w;
    transform.word15 = 1;
    std::vector<uint8_t> out(reference.size());
    ASSERT_TRUE(conv.Convert(input, output, transform, source.data(), out.data()));
    EXPECT_LE(MaxDifference(out, reference), 2);
}
