// The building blocks of the XAVC encoder library on their own: buffers, paths,
// profile table, parameter-set store, picture index entries, set-up values
// and picture conversion.
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <random>
#include <vector>

#include <gtest/gtest.h>

#include "BasicBuffer.h"
#include "EncoderContext.h"
#include "ParameterSetStore.h"
#include "PictureConversion.h"
#include "PictureConversionPaths.h"
#include "PictureIndex.h"
#include "SystemUtil.h"
#include "TVENCLib.h"
#include "XavcProfileTable.h"

using namespace kuvo_xavc_encoder;

namespace {

template <typename F>
std::string FailureText(F&& f)
{
    try {
        f();
    } catch (const util::assertion_failure& e) {
        return e.what();
    }
    return "no failure";
}

} // namespace

TEST(XavcBuffer, GrowsToExactlyWhatIsAppended)
{
    util::byte_buffer b;
    const uint8_t bytes[] = {1, 2, 3, 4, 5, 6, 7, 8};
    b.append(bytes, bytes);
    EXPECT_EQ(nullptr, b.data());
    b.append(bytes, bytes + 5);
    EXPECT_EQ(5u, b.capacity());
    EXPECT_EQ(5u, b.size());
    const std::vector<int> more = {6, 7, 8};
    b.append(more.begin(), more.end());
    EXPECT_EQ(8u, b.capacity());
    EXPECT_EQ(0, std::memcmp(bytes, b.data(), 8));
    EXPECT_EQ("assertion failure: valid range to append", FailureText([&] { b.append(bytes + 2, bytes); }));
    EXPECT_EQ(8u, b.size());

    util::byte_buffer r(10);
    std::memset(r.data(), 9, 10);
    r.reserve(512);
    EXPECT_EQ(512u, r.capacity());
    EXPECT_EQ(10u, r.size());
    EXPECT_EQ(9, r.data()[9]);
    const uint8_t* block = r.data();
    r.reserve(100);
    EXPECT_EQ(block, r.data());
    EXPECT_EQ(512u, r.capacity());
}

TEST(XavcPaths, ExistenceCombinationAndFolders)
{
    namespace fs = std::filesystem;
    const std::string here = fs::current_path().string();
    EXPECT_TRUE(util::path_exists(here));
    EXPECT_FALSE(util::path_exists(here + "/missing.so"));
    EXPECT_FALSE(util::path_exists(here + "/missing/folder"));
    EXPECT_FALSE(util::path_exists(std::string(5000, 'a')));
    EXPECT_EQ("assertion failure: is absolute", FailureText([] { util::combine_path("relative/dir", "x.so"); }));
    EXPECT_EQ("/a/b/x.so", util::combine_path("/a/b/", "x.so"));
    EXPECT_EQ("/a/b/x.so", util::combine_path("/a/b", "x.so"));
    EXPECT_EQ("assertion failure: PathCombineW() succeeded",
              FailureText([] { util::combine_path("/" + std::string(5000, 'a'), "x.so"); }));

    const std::pair<const char*, const char*> folders[] = {
        {"C:\\a\\b\\lib.dll", "C:\\a\\b\\"}, {"C:\\a\\b\\", "C:\\a\\"}, {"lib.dll", ""},
        {"C:/x/y.dll", "C:/x/"},            {"", ""},                  {"/usr/lib/libtvcore.so", "/usr/lib/"}};
    for (const auto& f : folders)
        EXPECT_EQ(f.second, util::directory_of(f.first)) << f.first;
}

TEST(XavcPaths, EnvironmentAndOwnFolder)
{
    unsetenv("XAVC_TEST_VALUE");
    EXPECT_EQ("", util::get_environment_variable("XAVC_TEST_VALUE"));
    setenv("XAVC_TEST_VALUE", "Grüße/日本", 1);
    EXPECT_EQ("Grüße/日本", util::get_environment_variable("XAVC_TEST_VALUE"));
    EXPECT_EQ(u"Grüße", util::utf8_to_wide("Grüße"));
    EXPECT_THROW(util::utf8_to_wide(std::string("\xC3", 1)), std::exception);

    std::ostringstream log;
    const std::string path = util::find_library("tvcore", log);
    const std::string own = std::filesystem::canonical("/proc/self/exe").string();
    EXPECT_EQ(util::directory_of(own) + "libtvcore.so", path);
    EXPECT_EQ("found own path: " + own + "\n", log.str());

    auto module = util::load_library("libc.so.6");
    EXPECT_EQ("assertion failure: Dynamic Library contains: tvencNoSuchFunction",
              FailureText([&] { util::get_symbol(*module, "tvencNoSuchFunction"); }));
    EXPECT_EQ("assertion failure: Dynamic Library file loaded from: /nowhere/libtvenc.so",
              FailureText([] { util::load_library("/nowhere/libtvenc.so"); }));
}

TEST(XavcProfiles, RowsAndGaps)
{
    EXPECT_EQ(119u, XavcProfileCount());
    for (unsigned key : {1003u, 1103u, 1503u, 2003u, 2203u, 3203u, 3303u, 3403u, 4003u, 2803u, 1400u, 4200u})
        EXPECT_EQ(nullptr, FindXavcProfile(key)) << key;
    const XavcProfileRow* a = FindXavcProfile(4602);
    const XavcProfileRow* b = FindXavcProfile(2802);
    ASSERT_TRUE(a && b);
    EXPECT_EQ(547u, a->formatVariant);
    EXPECT_EQ(547u, b->formatVariant);
    EXPECT_EQ(1u, a->libraryKind);
    EXPECT_EQ(786u, a->formatType);
    EXPECT_EQ(787u, b->formatType);
    EXPECT_EQ(60000000u, a->bitRate);
    EXPECT_EQ(99999744u, a->maxBitRate);
    EXPECT_EQ(99999744u, b->bitRate);
    EXPECT_EQ(99999744u, b->maxBitRate);

    struct Row {
        unsigned key, kind, width, height, type, variant, num, den, level, progressive, fixed, profile, constraint,
            rate, maxRate, gop;
    };
    const Row rows[] = {
        {1000, 0, 1440, 1080, 1030, 533, 50, 2, 40, 1, 281088, 110, 16, 54272000, 54272000, 1},
        {1107, 0, 1920, 1080, 1031, 516, 120000, 2002, 42, 1, 472576, 122, 16, 222167040, 222167040, 1},
        {1307, 0, 2048, 1080, 1033, 1056, 120000, 2002, 50, 1, 472576, 122, 16, 222167040, 222167040, 1},
        {1605, 0, 4096, 2160, 1033, 1040, 60000, 2002, 52, 1, 1260032, 122, 16, 300072960, 300072960, 1},
        {2203, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0},
        {2906, 1, 3840, 2160, 787, 545, 240000, 4800, 52, 1, 0, 100, 0, 150000000, 155992064, 24},
        {3200, 0, 1920, 1080, 1088, 609, 240000, 9600, 41, 0, 0, 122, 0, 24999936, 24999936, 24},
        {3301, 0, 1920, 1080, 1088, 611, 240000, 8008, 41, 0, 0, 122, 0, 34996224, 34996224, 30},
        {3407, 0, 1920, 1080, 1088, 612, 240000, 4004, 42, 1, 0, 122, 0, 49999872, 49999872, 30},
        {4005, 1, 1920, 1080, 786, 593, 240000, 8008, 41, 1, 0, 100, 0, 50000000, 59998208, 15},
    };
    for (const Row& r : rows) {
        const XavcProfileRow* p = FindXavcProfile(r.key);
        if (r.width == 0) {
            EXPECT_EQ(nullptr, p) << r.key;
            continue;
        }
        ASSERT_NE(nullptr, p) << r.key;
        const unsigned got[] = {p->libraryKind, p->width,           p->height,  p->formatType, p->formatVariant,
                                p->rateNumerator, p->rateDenominator, p->level, p->progressive, p->fixedPictureBytes,
                                p->profile,     p->constraint,      p->bitRate, p->maxBitRate, p->gopLength};
        const unsigned want[] = {r.kind, r.width, r.height, r.type, r.variant, r.num, r.den, r.level,
                                 r.progressive, r.fixed, r.profile, r.constraint, r.rate, r.maxRate, r.gop};
        for (int i = 0; i < 15; ++i)
            EXPECT_EQ(want[i], got[i]) << r.key << " field " << i;
    }
    unsigned interlaced = 0;
    for (unsigned i = 0; i < XavcProfileCount(); ++i)
        interlaced += XavcProfileAt(i).progressive ? 0 : 1;
    EXPECT_EQ(6u, interlaced);
}

TEST(XavcParameterSets, DistinctSetsByHash)
{
    const uint8_t abc[] = {'a', 'b', 'c'};
    EXPECT_EQ(807794786u, ParameterSetHash(abc, 3));
    ParameterSetStore store;
    const uint8_t sps[] = {0x67, 0x64, 0x00, 0x29, 0xAC};
    EXPECT_TRUE(store.AddSequenceParameterSet(sps, 5));
    EXPECT_TRUE(store.AddSequenceParameterSet(sps, 5));
    // Two picture parameter sets, added against their hash order; one equal to the SPS bytes.
    const uint8_t ppsHigh[] = {0x68, 0xEE, 0x3C, 0x80};
    const uint8_t ppsLow[] = {0x68, 0x01};
    ASSERT_GT(ParameterSetHash(ppsHigh, 4), ParameterSetHash(ppsLow, 2));
    EXPECT_TRUE(store.AddPictureParameterSet(ppsHigh, 4));
    EXPECT_TRUE(store.AddPictureParameterSet(ppsLow, 2));
    EXPECT_TRUE(store.AddPictureParameterSet(sps, 5));
    // Different bytes with the hash of a stored set are not stored: a leading zero adds nothing.
    const uint8_t first[] = {0x01, 0x00};
    const uint8_t twin[] = {0x00, 0x01, 0x00};
    ASSERT_EQ(ParameterSetHash(first, 2), ParameterSetHash(twin, 3));
    EXPECT_TRUE(store.AddSequenceParameterSet(first, 2));
    EXPECT_TRUE(store.AddSequenceParameterSet(twin, 3));
    SPSPPSset sets{};
    store.CopyTo(sets);
    EXPECT_EQ(1, sets.spsLastIndex);
    EXPECT_EQ(2, sets.ppsLastIndex);
    EXPECT_EQ(2u, sets.spsSize[0]); // {1, 0} hashes below the five-byte set
    EXPECT_EQ(5u, sets.spsSize[1]);
    EXPECT_EQ(2u, sets.ppsSize[0]);
    EXPECT_EQ(0, std::memcmp(ppsLow, sets.ppsData[0], 2));

    // A 257th distinct set of one kind does not fit the record.
    ParameterSetStore full;
    for (uint32_t i = 0; i < 256; ++i) {
        const uint8_t bytes[] = {0x68, uint8_t(i)};
        ASSERT_TRUE(full.AddPictureParameterSet(bytes, 2));
    }
    const uint8_t extra[] = {0x68, 1, 2};
    EXPECT_FALSE(full.AddPictureParameterSet(extra, 3));
    EXPECT_EQ(256u, full.PictureParameterSetCount());
    SPSPPSset fullSets{};
    full.CopyTo(fullSets);
    EXPECT_EQ(255, fullSets.ppsLastIndex);
}

TEST(XavcPictureIndex, EntriesInDecodingOrder)
{
    struct Step {
        uint32_t type;
        uint32_t d; // display delay in frames
        bool sequenceHeader;
        int temporal, key, flags;
    };
    struct Sequence {
        const char* name;
        std::vector<Step> steps;
    };
    const Sequence sequences[] = {
        {"IDR P B B", {{4, 0, true, 0, 0, 0xC4}, {1, 2, false, 1, -1, 0x22}, {2, 0, false, 1, -2, 0x33},
                       {2, 0, false, -2, -3, 0x33}}},
        {"IDR without sets, I with", {{4, 0, false, 0, 0, 0x04}, {0, 0, true, 0, 0, 0x40}}},
        {"IDR B", {{4, 0, true, 0, 0, 0xC4}, {2, 0, false, 1, -1, 0x13}}},
        {"first I, B before P", {{0, 0, false, 0, 0, 0x00}, {2, 0, false, 1, -2, 0x3B}}},
        {"P not beyond the anchor", {{4, 3, true, 1, 0, 0xC4}, {1, 0, false, 0, -1, 0x2A}}},
        {"unknown type", {{4, 0, true, 0, 0, 0xC4}, {7, 0, false, 1, -1, 0x00}}},
    };
    for (const Sequence& s : sequences) {
        PictureIndexState state;
        const IndexTime frame{0, 1001, 24000};
        for (size_t i = 0; i < s.steps.size(); ++i) {
            const Step& step = s.steps[i];
            const IndexTime t2{0, uint32_t(1001 * (i + 10)), 24000};
            const IndexTime t1{0, uint32_t(1001 * (i + 10 + step.d)), 24000};
            uint8_t temporal = 99, key = 99, flags = 99;
            UpdatePictureIndexEntry(state, step.type, t1, t2, frame, step.sequenceHeader, temporal, key, flags);
            EXPECT_EQ(step.temporal, int8_t(temporal)) << s.name << " " << i;
            EXPECT_EQ(step.key, int8_t(key)) << s.name << " " << i;
            EXPECT_EQ(step.flags, flags) << s.name << " " << i;
        }
    }
}

TEST(XavcSetUp, SmartRenderingValues)
{
    struct Case {
        SmartRenderingBlock block;
        uint32_t bitDepth;
        int result;
        size_t entries;
    };
    const Case cases[] = {
        {DefaultSmartRendering, 10, OK, 0},
        {{40, 1, -1, 100, 100, 100, 100, 20, 0}, 10, OK, 0},    // one field unset: nothing sent
        {{40, 0, 0, 100, 100, 100, 100, 20, 0}, 10, ERROR_INCORRECT_SMART_RENDERING_PARAMS, 0},
        {{40, 0, 1, 100, 100, 100, 100, 20, 0}, 10, OK, 7},
        {{40, 1, 0, -1, 90000, -1, 1, -999, 0}, 8, OK, 7},
        {{40, 1, 0, 0, 100, 100, 100, 20, 0}, 10, ERROR_INCORRECT_SMART_RENDERING_PARAMS, 0},
        {{40, 1, 0, 100, 100, 100, 90001, 20, 0}, 10, ERROR_INCORRECT_SMART_RENDERING_PARAMS, 0},
        {{40, 1, 0, 100, 100, 100, 100, -12, 0}, 10, OK, 7},
        {{40, 1, 0, 100, 100, 100, 100, -12, 0}, 8, ERROR_INCORRECT_SMART_RENDERING_PARAMS, 0},
        {{40, 1, 0, 100, 100, 100, 100, 52, 0}, 10, ERROR_INCORRECT_SMART_RENDERING_PARAMS, 0},
    };
    for (size_t i = 0; i < sizeof cases / sizeof cases[0]; ++i) {
        std::vector<tagTVENC_EX_PARAM> entries;
        EXPECT_EQ(cases[i].result, AppendSmartRendering(cases[i].block, 240000, cases[i].bitDepth, entries)) << i;
        EXPECT_EQ(cases[i].entries, entries.size()) << i;
    }
    std::vector<tagTVENC_EX_PARAM> entries;
    AppendSmartRendering({40, 2, 7, 11, 12, 13, 14, 30, 0}, 240000, 10, entries);
    const uint32_t ids[] = {1065, 49832, 13643, 19032, 30730, 43555, 8047};
    const uint64_t values[] = {2, 7, 11, 12, 13, 14, 30};
    for (size_t i = 0; i < 7; ++i) {
        EXPECT_EQ(ids[i], entries[i].id);
        EXPECT_EQ(values[i], entries[i].value);
    }
}

TEST(XavcSetUp, WorkerThreads)
{
    struct Case {
        bool parallel;
        unsigned processors;
        uint32_t type, threads;
        int result;
        int sent; // -1 none
        uint32_t threadsAfter;
    };
    const Case cases[] = {
        {true, 4, 1031, 8, OK, 4, 8},      {true, 64, 1031, 32, OK, 16, 16},  {true, 1, 1031, 8, OK, -1, 8},
        {true, 8, 786, 8, ERROR_UNSUPPORTED_FORMAT, -1, 8},                   {false, 8, 786, 8, OK, -1, 8},
        {true, 8, 1088, 1, ERROR_UNSUPPORTED_FORMAT, -1, 1},                  {true, 8, 1030, 1, OK, -1, 1},
    };
    for (const Case& c : cases) {
        std::vector<tagTVENC_EX_PARAM> entries;
        uint32_t threads = c.threads;
        EXPECT_EQ(c.result, AppendThreadCount(c.parallel, c.processors, c.type, threads, entries));
        EXPECT_EQ(c.threadsAfter, threads);
        if (c.sent < 0) {
            EXPECT_TRUE(entries.empty());
        } else {
            ASSERT_EQ(1u, entries.size());
            EXPECT_EQ(7647u, entries[0].id);
            EXPECT_EQ(uint64_t(c.sent), entries[0].value);
        }
    }
}

TEST(XavcSetUp, BitstreamHelpers)
{
    const uint8_t bits[] = {0x67, 0x64, 0x00, 0x29, 0b10100000, 0b01100000};
    EXPECT_EQ(0, ReadUnsignedExpGolomb(bits, sizeof bits, 4));   // "1"
    const uint8_t three[] = {0b00100000};                         // "00100" = 3
    EXPECT_EQ(3, ReadUnsignedExpGolomb(three, 1, 0));
    const uint8_t cut[] = {0b00000001};                           // needs 7 more bits
    EXPECT_EQ(-1, ReadUnsignedExpGolomb(cut, 1, 0));
    EXPECT_EQ(-1, ReadUnsignedExpGolomb(three, 1, 1));

    struct Rate {
        uint32_t rate, profile;
        uint8_t code;
    };
    const Rate rates[] = {{3999999, 100, 1}, {4000000, 100, 3},   {26000000, 100, 48},  {26000001, 100, 64},
                          {60000000, 100, 80}, {300000000, 110, 192}, {300000001, 100, 0}, {25000000, 122, 16},
                          {49999872, 122, 48}, {50000001, 122, 0}};
    for (const Rate& r : rates)
        EXPECT_EQ(r.code, BitRateClassCode(r.rate, r.profile)) << r.rate;

    std::map<uint32_t, std::shared_ptr<util::byte_buffer>> sps, pps;
    auto set = [](std::initializer_list<uint8_t> bytes) {
        auto b = std::make_shared<util::byte_buffer>();
        std::vector<uint8_t> v(bytes);
        b->append(v.data(), v.data() + v.size());
        return b;
    };
    sps[1] = set({0x67, 0xAA});
    sps[0] = set({0x67, 0xBB, 0xCC});
    pps[0] = set({0x68, 0xDD});
    util::byte_buffer box;
    BuildDecoderConfigurationBox(100, 0, 41, sps, pps, box);
    const std::vector<uint8_t> expected = {0,    0,    0,    32,  'a', 'v',  'c',  'C', 1,    100,  0,    41,
                                           0xFF, 0xE2, 0,    3,   0x67, 0xBB, 0xCC, 0,   2,    0x67, 0xAA, 1,
                                           0,    2,    0x68, 0xDD, 0xFD, 0xF8, 0xF8, 0x00};
    EXPECT_EQ(expected, std::vector<uint8_t>(box.data(), box.data() + box.size()));
}

namespace {

// A picture in memory with the descriptor that points at it.
struct Picture {
    std::vector<uint8_t> y, cb, cr;
    PictureDescriptor d;
};

uint16_t Word(const uint8_t* p) { return uint16_t(p[0] | (p[1] << 8)); }

// A 10-bit semi-planar destination like the encoder's frames.
Picture SemiPlanarFrame(uint32_t width, uint32_t lines, int chromaFormat)
{
    Picture f;
    const uint32_t chromaLines = chromaFormat == 2 ? lines : lines / 2;
    f.y.assign(size_t(width) * 2 * lines, 0xEE);
    f.cb.assign(size_t(width) * 2 * chromaLines + 2, 0xEE);
    f.d.container = SampleContainer::Word16;
    f.d.bitDepth = 10;
    f.d.y = PlaneRef{f.y.data(), f.y.size()};
    f.d.cb = PlaneRef{f.cb.data(), f.cb.size() - 2};
    f.d.cr = PlaneRef{f.cb.data() + 2, f.cb.size() - 2};
    f.d.stepY = 2;
    f.d.stepC = 4;
    f.d.pitchY = f.d.pitchC = uint64_t(width) * 2;
    return f;
}

Picture Planar8Frame(uint32_t width, uint32_t lines, int chromaFormat)
{
    Picture f;
    const uint32_t chromaLines = chromaFormat == 2 ? lines : lines / 2;
    f.y.assign(size_t(width) * lines, 0xEE);
    f.cb.assign(size_t(width / 2) * chromaLines, 0xEE);
    f.cr.assign(size_t(width / 2) * chromaLines, 0xEE);
    f.d.container = SampleContainer::Byte8;
    f.d.bitDepth = 8;
    f.d.y = PlaneRef{f.y.data(), f.y.size()};
    f.d.cb = PlaneRef{f.cb.data(), f.cb.size()};
    f.d.cr = PlaneRef{f.cr.data(), f.cr.size()};
    f.d.stepY = f.d.stepC = 1;
    f.d.pitchY = width;
    f.d.pitchC = width / 2;
    return f;
}

} // namespace

TEST(XavcConversion, V210UnpacksEveryFieldIncludingPartialGroups)
{
    for (uint32_t width : {12u, 16u, 14u}) {
        const uint32_t height = 2;
        const uint32_t pitch = (width + 47) / 48 * 128;
        std::vector<uint8_t> packed(size_t(pitch) * height);
        // Field k of line i holds i * 100 + k.
        for (uint32_t i = 0; i < height; ++i)
            for (uint32_t word = 0; word < pitch / 4; ++word) {
                uint32_t v = 0;
                for (uint32_t f = 0; f < 3; ++f)
                    v |= ((i * 100 + word * 3 + f) & 0x3FF) << (10 * f);
                std::memcpy(packed.data() + i * pitch + word * 4, &v, 4);
            }
        PictureDescriptor src;
        src.container = SampleContainer::V210;
        src.bitDepth = 10;
        src.y = PlaneRef{packed.data(), packed.size()};
        src.pitchY = kDerivePitch;
        src.pitchC = kDerivePitch;
        Picture dst = SemiPlanarFrame(width, height, 2);
        ASSERT_TRUE(ConvertPicture(2, width, height, src, dst.d)) << width;
        // Field positions of luma and of the chroma pairs in a group of 6 pixels.
        const uint32_t lumaField[6] = {1, 3, 5, 7, 9, 11};
        const uint32_t cbField[3] = {0, 4, 8}, crField[3] = {2, 6, 10};
        for (uint32_t i = 0; i < height; ++i) {
            for (uint32_t x = 0; x < width; ++x)
                EXPECT_EQ(i * 100 + (x / 6) * 12 + lumaField[x % 6], Word(&dst.y[(i * width + x) * 2]))
                    << width << " " << x;
            for (uint32_t c = 0; c < (width + 1) / 2; ++c) {
                EXPECT_EQ(i * 100 + (c / 3) * 12 + cbField[c % 3], Word(&dst.cb[i * width * 2 + c * 4])) << c;
                EXPECT_EQ(i * 100 + (c / 3) * 12 + crField[c % 3], Word(&dst.cb[i * width * 2 + c * 4 + 2])) << c;
            }
        }
    }
}

TEST(XavcConversion, DepthChangesFollowTheSampleRule)
{
    const uint32_t width = 4, height = 2;
    // 8-bit planar into a 10-bit frame: times 4.
    std::vector<uint8_t> y8 = {255, 16, 0, 1, 2, 3, 4, 5}, cb8 = {128, 255, 7, 9}, cr8 = {16, 0, 8, 10};
    PictureDescriptor src;
    src.container = SampleContainer::Byte8;
    src.bitDepth = 8;
    src.y = PlaneRef{y8.data(), y8.size()};
    src.cb = PlaneRef{cb8.data(), cb8.size()};
    src.cr = PlaneRef{cr8.data(), cr8.size()};
    src.stepY = src.stepC = 1;
    src.pitchY = src.pitchC = kDerivePitch;
    Picture frame = SemiPlanarFrame(width, height, 2);
    ASSERT_TRUE(ConvertPicture(2, width, height, src, frame.d));
    EXPECT_EQ(1020, Word(&frame.y[0]));
    EXPECT_EQ(64, Word(&frame.y[2]));
    EXPECT_EQ(512, Word(&frame.cb[0]));  // Cb then Cr, interleaved
    EXPECT_EQ(64, Word(&frame.cb[2]));
    EXPECT_EQ(1020, Word(&frame.cb[4]));
    EXPECT_EQ(32, Word(&frame.cb[10])); // line 1, first Cr
    EXPECT_EQ(40, Word(&frame.cb[14])); // line 1, second Cr

    // 16-bit words of depth 10 into an 8-bit frame: divided by 4, rounded down.
    std::vector<uint16_t> y16 = {1023, 514, 3, 4, 8, 12, 16, 20}, cb16 = {1023, 4, 8, 12}, cr16 = {3, 514, 0, 1};
    PictureDescriptor words;
    words.container = SampleContainer::Word16;
    words.bitDepth = 10;
    words.y = PlaneRef{reinterpret_cast<uint8_t*>(y16.data()), y16.size() * 2};
    words.cb = PlaneRef{reinterpret_cast<uint8_t*>(cb16.data()), cb16.size() * 2};
    words.cr = PlaneRef{reinterpret_cast<uint8_t*>(cr16.data()), cr16.size() * 2};
    words.stepY = words.stepC = 2;
    words.pitchY = words.pitchC = kDerivePitch;
    Picture narrow = Planar8Frame(width, height, 2);
    ASSERT_TRUE(ConvertPicture(2, width, height, words, narrow.d));
    EXPECT_EQ((std::vector<uint8_t>{255, 128, 0, 1, 2, 3, 4, 5}), narrow.y);
    EXPECT_EQ((std::vector<uint8_t>{255, 1, 2, 3}), narrow.cb);
    EXPECT_EQ((std::vector<uint8_t>{0, 128, 0, 0}), narrow.cr);

    // Depth 12 into 10-bit frames: divided by 4.
    words.bitDepth = 12;
    y16 = {4095, 8, 16, 4, 0, 1, 2, 3};
    Picture shifted = SemiPlanarFrame(width, height, 2);
    ASSERT_TRUE(ConvertPicture(2, width, height, words, shifted.d));
    EXPECT_EQ(1023, Word(&shifted.y[0]));
    EXPECT_EQ(2, Word(&shifted.y[2]));
    EXPECT_EQ(0, Word(&shifted.y[14]));
}

TEST(XavcConversion, PackedAndStridedPictures)
{
    // 8-bit Y Cb Y Cr packing: offsets Y 0, Cb 1, Cr 3, steps 2 and 4; odd width 3.
    const uint32_t width = 3, height = 2;
    std::vector<uint8_t> yuyv = {10, 20, 11, 30, 12, 21, 0, 31, 40, 50, 41, 60, 42, 51, 0, 61};
    PictureDescriptor src;
    src.container = SampleContainer::Byte8;
    src.bitDepth = 8;
    src.y = PlaneRef{yuyv.data(), yuyv.size()};
    src.offsetY = 0;
    src.offsetCb = 1;
    src.offsetCr = 3;
    src.stepY = 2;
    src.stepC = 4;
    src.pitchY = 8;
    src.pitchC = kDerivePitch;
    bool usable = true;
    PictureDescriptor copy = src;
    EXPECT_EQ(PlaneLayout::Strided, ClassifyPictureLayout(2, width, height, height, copy, usable));
    EXPECT_TRUE(usable);
    Picture frame = Planar8Frame(4, height, 2);
    frame.d.pitchY = 4;
    frame.d.pitchC = 2;
    ASSERT_TRUE(ConvertPicture(2, width, height, src, frame.d));
    EXPECT_EQ((std::vector<uint8_t>{10, 11, 12, 0xEE, 40, 41, 42, 0xEE}), frame.y);
    EXPECT_EQ((std::vector<uint8_t>{20, 21, 50, 51}), frame.cb); // (3 + 1) / 2 chroma samples a line
    EXPECT_EQ((std::vector<uint8_t>{30, 31, 60, 61}), frame.cr);
    Picture frame420 = Planar8Frame(4, height, 4);
    EXPECT_FALSE(ConvertPicture(4, width, height, src, frame420.d));

    // Recognised layouts and derived pitches.
    PictureDescriptor uyvy = src;
    uyvy.offsetY = 1;
    uyvy.offsetCb = 0;
    uyvy.offsetCr = 2;
    uyvy.pitchY = kDerivePitch;
    usable = true;
    EXPECT_EQ(PlaneLayout::PackedUYVY, ClassifyPictureLayout(2, 4, 2, 2, uyvy, usable));
    EXPECT_EQ(8u, uyvy.pitchY);
    std::vector<uint8_t> big(1920 * 2 * 4);
    PictureDescriptor planar16;
    planar16.container = SampleContainer::Word16;
    planar16.bitDepth = 10;
    planar16.y = planar16.cb = planar16.cr = PlaneRef{big.data(), big.size()};
    planar16.stepY = planar16.stepC = 2;
    planar16.pitchY = planar16.pitchC = kDerivePitch;
    usable = true;
    EXPECT_EQ(PlaneLayout::Planar, ClassifyPictureLayout(2, 1920, 4, 4, planar16, usable));
    EXPECT_TRUE(usable);
    EXPECT_EQ(3840u, planar16.pitchY);
    EXPECT_EQ(1920u, planar16.pitchC);
}

TEST(XavcConversion, UnusablePicturesAreRefusedWithNothingWritten)
{
    std::vector<uint8_t> luma(1920 * 2 * 2), chroma(1920 * 2 * 2);
    auto planar = [&] {
        PictureDescriptor d;
        d.container = SampleContainer::Word16;
        d.bitDepth = 10;
        d.y = PlaneRef{luma.data(), luma.size()};
        d.cb = PlaneRef{chroma.data(), chroma.size() / 2};
        d.cr = PlaneRef{chroma.data() + chroma.size() / 2, chroma.size() / 2};
        d.stepY = d.stepC = 2;
        d.pitchY = d.pitchC = kDerivePitch;
        return d;
    };
    auto v210 = [&](uint64_t pitch, uint64_t size) {
        PictureDescriptor d;
        d.container = SampleContainer::V210;
        d.bitDepth = 10;
        d.y = PlaneRef{luma.data(), size};
        d.pitchY = pitch;
        return d;
    };
    std::vector<uint8_t> v210Bytes(5248 * 2);
    struct Case {
        const char* name;
        PictureDescriptor d;
        int chromaFormat;
        bool usable;
    };
    PictureDescriptor shortLuma = planar();
    shortLuma.y.size -= 1;
    PictureDescriptor onlyCb = planar();
    onlyCb.cr = PlaneRef{};
    PictureDescriptor offsets = planar();
    offsets.offsetY = 2;
    PictureDescriptor narrowPitch = planar();
    narrowPitch.pitchY = 3838;
    PictureDescriptor v210Ok = v210(5248, 5248 * 2);
    v210Ok.y.data = v210Bytes.data();
    PictureDescriptor v210Odd = v210Ok;
    v210Odd.pitchY = 5184;
    const Case cases[] = {
        {"planar", planar(), 2, true},         {"short luma", shortLuma, 2, false},
        {"only Cb", onlyCb, 2, false},         {"offsets with planes", offsets, 2, false},
        {"pitch below the line", narrowPitch, 2, false},
        {"V210 pitch 5248", v210Ok, 2, true},  {"V210 pitch 5184", v210Odd, 2, false},
        {"V210 in 4:2:0", v210Ok, 4, false},
    };
    for (const Case& c : cases) {
        Picture frame = SemiPlanarFrame(1920, 2, c.chromaFormat);
        EXPECT_EQ(c.usable, ConvertPicture(c.chromaFormat, 1920, 2, c.d, frame.d)) << c.name;
        if (!c.usable) {
            EXPECT_EQ(std::vector<uint8_t>(frame.y.size(), 0xEE), frame.y) << c.name;
        }
    }
    PictureDescriptor derived = v210(kDerivePitch, 10240 * 2);
    bool usable = true;
    EXPECT_EQ(PlaneLayout::V210Packed, ClassifyPictureLayout(2, 3840, 2, 2, derived, usable));
    EXPECT_EQ(10240u, derived.pitchY);
    derived = v210(kDerivePitch, 5120 * 2);
    ClassifyPictureLayout(2, 1920, 2, 2, derived, usable);
    EXPECT_EQ(5120u, derived.pitchY);
}

TEST(XavcConversion, FramesArePaddedBelowThePicture)
{
    // 4:2:0, 10-bit: picture of 6 lines in a frame of 16.
    const uint32_t width = 16, lines = 6, frameLines = 16;
    Picture frame = SemiPlanarFrame(width, frameLines, 4);
    for (uint32_t i = 0; i < lines; ++i)
        for (uint32_t x = 0; x < width; ++x)
            frame.y[(i * width + x) * 2] = uint8_t(i + 1);
    for (uint32_t i = 0; i < lines / 2; ++i)
        std::memset(&frame.cb[i * width * 2], int(i + 10), width * 2);
    PadPictureLines(4, width, width, lines, frameLines, frame.y.data(), frame.cb.data(), frame.cb.data() + 2, 2);
    for (uint32_t i = lines; i < frameLines; ++i)
        EXPECT_EQ(lines, frame.y[i * width * 2]) << i;
    for (uint32_t i = lines / 2; i < frameLines / 2; ++i)
        EXPECT_EQ(12, frame.cb[i * width * 2 + 5]) << i;
    EXPECT_EQ(0xEE, frame.cb[frameLines / 2 * width * 2]); // nothing beyond the frame's chroma lines

    // Three 8-bit planes; chroma planes that cannot be told apart throw.
    Picture planes = Planar8Frame(width, frameLines, 2);
    for (uint32_t i = 0; i < lines; ++i) {
        planes.cb[i * width / 2] = uint8_t(i);
        planes.cr[i * width / 2] = uint8_t(i + 100);
    }
    PadPictureLines(2, width, width / 2, lines, frameLines, planes.y.data(), planes.cb.data(), planes.cr.data(), 1);
    EXPECT_EQ(lines - 1, planes.cb[(frameLines - 1) * width / 2]);
    EXPECT_EQ(lines + 99, planes.cr[(frameLines - 1) * width / 2]);
    EXPECT_EQ("assertion failure: supported line padding format", FailureText([&] {
                  PadPictureLines(2, width, width / 2, lines, frameLines, planes.y.data(), planes.cb.data(), nullptr, 1);
              }));
}

namespace {

// A random picture of one of the paths' kinds, with its descriptor.
struct PathPictureData {
    std::vector<uint8_t> y, cb, cr;
    PictureDescriptor d;
};

PathPictureData MakePathPicture(PathPicture kind, uint32_t width, uint32_t lines, uint32_t depth, std::mt19937& rng,
                                bool withinDepth)
{
    PathPictureData p;
    auto fill = [&](std::vector<uint8_t>& v, size_t n, bool words) {
        v.resize(n + 64);
        for (size_t i = 0; i < v.size(); i += words ? 2 : 1) {
            const uint32_t r = rng();
            const uint32_t value = withinDepth ? r % (1u << depth) : r;
            v[i] = uint8_t(value);
            if (words && i + 1 < v.size())
                v[i + 1] = uint8_t(value >> 8);
        }
    };
    PictureDescriptor& d = p.d;
    d.bitDepth = depth;
    switch (kind) {
    case PathPicture::V210:
        d.container = SampleContainer::V210;
        d.pitchY = (width + 47) / 48 * 128;
        fill(p.y, d.pitchY * lines, false);
        if (withinDepth) // every 10-bit field is within its depth; bits 30-31 stay clear
            for (size_t i = 3; i < p.y.size(); i += 4)
                p.y[i] &= 0x3F;
        d.pitchC = kDerivePitch;
        break;
    case PathPicture::Word16SemiPlanar:
        d.container = SampleContainer::Word16;
        d.stepY = 2;
        d.stepC = 4;
        d.pitchY = d.pitchC = width * 2;
        fill(p.y, d.pitchY * lines, true);
        fill(p.cb, d.pitchC * lines + 2, true);
        break;
    case PathPicture::Word16Planar:
        d.container = SampleContainer::Word16;
        d.stepY = d.stepC = 2;
        d.pitchY = width * 2;
        d.pitchC = width;
        fill(p.y, d.pitchY * lines, true);
        fill(p.cb, d.pitchC * lines, true);
        fill(p.cr, d.pitchC * lines, true);
        break;
    case PathPicture::Word16Uyvy:
        d.container = SampleContainer::Word16;
        d.offsetY = 2;
        d.offsetCr = 4;
        d.stepY = 4;
        d.stepC = 8;
        d.pitchY = width * 4;
        fill(p.y, d.pitchY * lines, true);
        break;
    case PathPicture::Byte8Planar:
        d.container = SampleContainer::Byte8;
        d.stepY = d.stepC = 1;
        d.pitchY = width;
        d.pitchC = width / 2;
        fill(p.y, d.pitchY * lines, false);
        fill(p.cb, d.pitchC * lines, false);
        fill(p.cr, d.pitchC * lines, false);
        break;
    case PathPicture::Byte8Uyvy:
        d.container = SampleContainer::Byte8;
        d.offsetY = 1;
        d.offsetCr = 2;
        d.stepY = 2;
        d.stepC = 4;
        d.pitchY = width * 2;
        fill(p.y, d.pitchY * lines, false);
        break;
    }
    d.y = PlaneRef{p.y.data(), p.y.size() - 64};
    if (!p.cb.empty()) {
        d.cb = PlaneRef{p.cb.data(), p.cb.size() - 64};
        d.cr = p.cr.empty() ? PlaneRef{p.cb.data() + 2, p.cb.size() - 66} : PlaneRef{p.cr.data(), p.cr.size() - 64};
    }
    return p;
}

} // namespace

TEST(XavcConversionPaths, EveryVariantEqualsItsTwinAndTheSampleRule)
{
    std::mt19937 rng(20261217);
    for (unsigned i = 0; i < ConversionPathCount(); ++i) {
        const ConversionPathInfo& path = ConversionPathAt(i);
        const bool toBytes = path.destination == PathPicture::Byte8Planar;
        const bool fromBytes = path.source == PathPicture::Byte8Planar || path.source == PathPicture::Byte8Uyvy;
        const uint32_t sourceDepth = path.source == PathPicture::V210 ? 10 : fromBytes ? 8 : (toBytes ? 10 : 12);
        const uint32_t destinationDepth = toBytes ? 8 : 10;
        // A width the path takes whole blocks of, and for V210 one with a partial group.
        for (uint32_t width : {path.widthMultiple * 6 > 64 ? path.widthMultiple * 2 : 96u,
                               path.source == PathPicture::V210 ? 100u : path.widthMultiple * 4}) {
            const uint32_t lines = 3;
            SCOPED_TRACE(std::string(path.name) + " width " + std::to_string(width));
            // Plain twin against the vector variant on any values.
            if (path.vector) {
                PathPictureData src = MakePathPicture(path.source, width, lines, sourceDepth, rng, false);
                PathPictureData a = MakePathPicture(path.destination, width, lines, destinationDepth, rng, false);
                PathPictureData b = a;
                b.d.y.data = b.y.data();
                b.d.cb.data = b.cb.data();
                b.d.cr.data = b.cr.empty() ? b.cb.data() + 2 : b.cr.data();
                bool usable = true;
                PictureDescriptor s = src.d;
                ClassifyPictureLayout(2, width, lines, lines, s, usable);
                ClassifyPictureLayout(2, width, lines, lines, a.d, usable);
                ClassifyPictureLayout(2, width, lines, lines, b.d, usable);
                ASSERT_TRUE(usable);
                path.plain(width, s, a.d, lines);
                path.vector(width, s, b.d, lines);
                EXPECT_EQ(a.y, b.y);
                EXPECT_EQ(a.cb, b.cb);
                EXPECT_EQ(a.cr, b.cr);
            }
            // The whole conversion, paths against the sample rule, on samples within their depth.
            PathPictureData src = MakePathPicture(path.source, width, lines, sourceDepth, rng, true);
            PathPictureData fast = MakePathPicture(path.destination, width, lines, destinationDepth, rng, false);
            PathPictureData rule = fast;
            rule.d.y.data = rule.y.data();
            rule.d.cb.data = rule.cb.data();
            rule.d.cr.data = rule.cr.empty() ? rule.cb.data() + 2 : rule.cr.data();
            PictureDescriptor source = src.d;
            if (path.source == PathPicture::Word16Uyvy || path.source == PathPicture::Byte8Uyvy ||
                path.source == PathPicture::V210) {
                source.cb = source.cr = PlaneRef{};
            }
            ASSERT_TRUE(ConvertPicture(2, width, lines, source, fast.d, true));
            ASSERT_TRUE(ConvertPicture(2, width, lines, source, rule.d, false));
            EXPECT_EQ(rule.y, fast.y);
            EXPECT_EQ(rule.cb, fast.cb);
            EXPECT_EQ(rule.cr, fast.cr);
        }
    }
}

TEST(XavcLoader, UnknownKindLoadsNothingAndReportsNothing)
{
    namespace fs = std::filesystem;
    const fs::path temp = fs::current_path() / "reports";
    fs::create_directories(temp);
    setenv("TMPDIR", temp.c_str(), 1);
    EXPECT_EQ(nullptr, AcquireTVENCLib(2, false));
    EXPECT_EQ(nullptr, AcquireTVENCLib(-1, true));
    EXPECT_TRUE(fs::is_empty(temp));
    // A known kind whose file is missing beside this program leaves a report.
    EXPECT_EQ(nullptr, AcquireTVENCLib(1, false));
    EXPECT_TRUE(fs::exists(temp / kLoadReportName));
}
