// Intra pictures coded by the pixel coding and written by the slice writers
// decode in FFmpeg to exactly the coder's reconstruction.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <sstream>
#include <thread>

extern "C" {
#include <libavutil/md5.h>
}

#include "CAvcP16PixelCoding.h"
#include "CMpxFrameVariance.h"
#include "PixelCodingDriver.h"

namespace tvcore::test {
namespace {

using namespace tvcore;

struct OracleCase {
    const char* name;
    int width, height, chromaFormat, bitDepth, qp;
    bool cabac;
    int mbsPerSlice;
    int matrixMode = -1;
    bool deblocking = false;
    bool decide = false;
    bool full = false; // the 16-bit coding decides every type itself
    bool matrixWithoutTables = false; // an undefined custom mode: flat, nothing sent
    int virtualQp = 0;
    int restrictEvery = 0;
    int pictureMatrixMode = -1;
};

class IntraOracle : public ::testing::TestWithParam<OracleCase> {};

TEST_P(IntraOracle, DecodeEqualsReconstruction)
{
    const OracleCase& c = GetParam();
    const YuvPicture src = MakeSource(c.width, c.height, c.chromaFormat, c.bitDepth);
    ASSERT_EQ(src.width, c.width) << "ffmpeg could not make the source";
    DriverConfig cfg;
    cfg.chromaFormat = c.chromaFormat;
    cfg.bitDepth = c.bitDepth;
    cfg.qp = c.qp;
    cfg.cabac = c.cabac;
    cfg.mbsPerSlice = c.mbsPerSlice;
    cfg.sequenceMatrixMode = c.matrixMode;
    cfg.customMatrix = c.matrixMode >= 96 || c.pictureMatrixMode >= 96;
    cfg.pictureMatrixMode = c.pictureMatrixMode;
    cfg.deblocking = c.deblocking;
    cfg.virtualQp = c.virtualQp;
    cfg.restrictEvery = c.restrictEvery;
    cfg.modes = !c.decide ? ModeChoice::kRandom : c.full ? ModeChoice::kDecideFull : ModeChoice::kDecide;
    const CodedPicture coded = CodeIntraPicture(src, cfg);
    ASSERT_EQ(coded.status, 0u);
    if (!c.decide) {
        EXPECT_GT(coded.i16, 0);
        EXPECT_GT(coded.i4, 0);
        EXPECT_GT(coded.i8, 0);
    }
    if (c.pictureMatrixMode < 0) {
        EXPECT_EQ(coded.scaledIntraLists, c.matrixMode >= 0 && !c.matrixWithoutTables ? 3 : 0);
    }
    if (c.deblocking && c.qp >= 20) {
        EXPECT_GT(coded.samplesFiltered, 0);
    }
    const DecodeResult d = DecodeH264(coded.stream);
    ASSERT_TRUE(d.ok) << d.errors;
    ASSERT_EQ(d.frames.size(), 1u);
    EXPECT_EQ(ComparePictures(coded.reconstruction, d.frames[0]), "");
    if (c.virtualQp > 51) {
        // The virtual QP only thins the levels: fewer bits than without it.
        DriverConfig plain = cfg;
        plain.virtualQp = 0;
        EXPECT_LT(coded.stream.size(), CodeIntraPicture(src, plain).stream.size());
    }
    if (c.decide && c.virtualQp == 0 && c.restrictEvery == 0) {
        // The search's modes cost fewer bits than random valid ones.
        DriverConfig random = cfg;
        random.modes = ModeChoice::kRandom;
        const CodedPicture r = CodeIntraPicture(src, random);
        EXPECT_LT(coded.stream.size(), r.stream.size())
            << "kinds 16x16/4x4/8x8: " << coded.i16 << "/" << coded.i4 << "/" << coded.i8;
    }
}

const OracleCase kCases[] = {
    {"i420_8bit_qp26_cabac", 64, 48, 1, 8, 26, true, 0},
    {"i420_8bit_qp26_cavlc", 64, 48, 1, 8, 26, false, 0},
    {"i420_8bit_qp0_cabac", 64, 48, 1, 8, 0, true, 0},
    {"i420_8bit_qp51_cavlc", 64, 48, 1, 8, 51, false, 0},
    {"i420_10bit_qpm12_cabac", 64, 48, 1, 10, -12, true, 0},
    {"i420_10bit_qp10_cavlc", 64, 48, 1, 10, 10, false, 0},
    {"i422_10bit_qpm12_cavlc", 64, 48, 2, 10, -12, false, 0},
    {"i422_10bit_qp22_cabac", 64, 48, 2, 10, 22, true, 0},
    {"i422_10bit_qp37_cabac_slices", 64, 48, 2, 10, 37, true, 5},
    {"i422_10bit_qp51_cavlc_slices", 64, 48, 2, 10, 51, false, 3},
    {"i422_10bit_1080_qp22_cabac", 1920, 1080, 2, 10, 22, true, 0},
    {"i420_8bit_1440x1080_qp37_cavlc", 1440, 1080, 1, 8, 37, false, 120},
    {"i420_10bit_720_qp10_cabac", 1280, 720, 1, 10, 10, true, 0},
    {"i420_8bit_matrix0_qp30_cabac", 64, 48, 1, 8, 30, true, 0, 0},
    {"i422_10bit_matrix10_qp20_cavlc", 64, 48, 2, 10, 20, false, 0, 10},
    {"i422_10bit_matrix72_qp40_cabac", 64, 48, 2, 10, 40, true, 0, 72},
    {"i420_10bit_custom_qp6_cabac", 64, 48, 1, 10, 6, true, 0, 100},
    {"i422_10bit_custom_qpm12_cavlc", 64, 48, 2, 10, -12, false, 0, 100},
    {"deblock_i420_8bit_qp26_cabac", 64, 48, 1, 8, 26, true, 0, -1, true},
    {"deblock_i420_8bit_qp51_cavlc", 64, 48, 1, 8, 51, false, 0, -1, true},
    {"deblock_i420_10bit_qp37_cabac_slices", 64, 48, 1, 10, 37, true, 5, -1, true},
    {"deblock_i422_10bit_qp22_cavlc", 64, 48, 2, 10, 22, false, 0, -1, true},
    {"deblock_i422_10bit_qp45_cabac_slices", 64, 48, 2, 10, 45, true, 7, 10, true},
    {"deblock_i422_10bit_qpm12_cabac", 64, 48, 2, 10, -12, true, 0, -1, true},
    {"deblock_i422_10bit_1080_qp37_cabac", 1920, 1080, 2, 10, 37, true, 0, -1, true},
    {"decided_i420_8bit_qp26_cabac", 64, 48, 1, 8, 26, true, 0, -1, true, true},
    {"decided_i420_10bit_qp10_cavlc_slices", 64, 48, 1, 10, 10, false, 5, -1, true, true},
    {"decided_i422_10bit_qpm12_cabac", 64, 48, 2, 10, -12, true, 0, -1, false, true},
    {"decided_i422_10bit_qp37_cavlc_matrix", 64, 48, 2, 10, 37, false, 0, 72, true, true},
    {"decided_i422_10bit_1080_qp22_cabac", 1920, 1080, 2, 10, 22, true, 0, -1, true, true},
    {"decided_full_i420_10bit_qp30_cabac", 64, 48, 1, 10, 30, true, 0, -1, true, true, true},
    {"undefined_custom_matrix_i422_10bit", 64, 48, 2, 10, 24, true, 0, 120, false, false, false, true},
    {"picture_matrix_custom_over_sequence_0", 64, 48, 1, 10, 26, true, 0, 0, false, false, false, false, 0, 0, 100},
    {"picture_matrix_custom_no_sequence", 64, 48, 2, 10, 30, false, 0, -1, true, false, false, false, 0, 0, 100},
    {"picture_matrix_10_over_sequence_72", 64, 48, 2, 10, 34, true, 0, 72, false, true, false, false, 0, 0, 10},
    {"virtual_qp60_i422_10bit_qp22", 64, 48, 2, 10, 22, true, 0, -1, true, true, false, false, 60},
    {"virtual_qp58_i420_8bit_matrix", 64, 48, 1, 8, 20, false, 0, 0, false, true, false, false, 58},
    {"restricted_every3_i422_10bit", 64, 48, 2, 10, 26, true, 0, -1, true, true, false, false, 0, 3},
    {"restricted_every2_i420_10bit_cavlc", 64, 48, 1, 10, 30, false, 4, -1, false, true, false, false, 0, 2},
};

// A P picture of random vectors and no residual over a coded I picture:
// the decode equals the kernels' prediction from the reconstruction.
struct PredictionCase {
    const char* name;
    int chromaFormat, bitDepth;
    bool cabac;
    uint32_t seed;
    bool deblock = false;
    int qp = 20;
};

class PredictionOracle : public ::testing::TestWithParam<PredictionCase> {};

TEST_P(PredictionOracle, DecodeEqualsMotionCompensatedPrediction)
{
    const PredictionCase& c = GetParam();
    const YuvPicture src = MakeSource(64, 48, c.chromaFormat, c.bitDepth);
    ASSERT_EQ(src.width, 64);
    DriverConfig cfg;
    cfg.chromaFormat = c.chromaFormat;
    cfg.bitDepth = c.bitDepth;
    cfg.qp = c.qp;
    cfg.cabac = c.cabac;
    cfg.randomP = true;
    cfg.deblockP = c.deblock;
    cfg.seed = c.seed;
    const CodedPicture coded = CodeIntraPicture(src, cfg);
    ASSERT_EQ(coded.status, 0u);
    const DecodeResult d = DecodeH264(coded.stream);
    ASSERT_TRUE(d.ok) << d.errors;
    ASSERT_EQ(d.frames.size(), 2u);
    EXPECT_EQ(ComparePictures(coded.reconstruction, d.frames[0]), "");
    EXPECT_EQ(ComparePictures(coded.prediction, d.frames[1]), "");
}

const PredictionCase kPredictionCases[] = {
    {"i420_8bit_cabac", 1, 8, true, 11},
    {"i420_10bit_cavlc", 1, 10, false, 12},
    {"i422_10bit_cabac", 2, 10, true, 13},
    {"i422_10bit_cavlc", 2, 10, false, 14},
    {"deblocked_i420_8bit_qp40", 1, 8, true, 15, true, 40},
    {"deblocked_i422_10bit_qp36", 2, 10, false, 16, true, 36},
};

INSTANTIATE_TEST_SUITE_P(Pictures, PredictionOracle, ::testing::ValuesIn(kPredictionCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(IntraCoding, FactoryByProcessorLevel)
{
    struct Row {
        int level;
        uint32_t status;
    } rows[] = {{0, 0}, {1, 0}, {7, 0}, {10, 0}, {11, 0}, {13, 0}, {12, 0xFFFFFFFFu}, {2, 0xFFFFFFFFu}};
    for (const Row& r : rows) {
        CAvcP16PixelCoding_intra_C coder;
        EXPECT_EQ(coder.CreateCodingObjects(r.level, 100, 40, 0, nullptr), r.status) << r.level;
        EXPECT_EQ(coder.engine != nullptr, r.status == 0) << r.level;
        EXPECT_EQ(coder.reconView != nullptr, r.status == 0) << r.level;
    }
    // A second set-up replaces the objects of the first.
    CAvcP16PixelCoding_intra_C coder;
    ASSERT_EQ(coder.CreateCodingObjects(0, 100, 40, 0, nullptr), 0u);
    ASSERT_EQ(coder.CreateCodingObjects(13, 122, 40, 0, nullptr), 0u);
    ASSERT_NE(coder.engine, nullptr);
    EXPECT_EQ(coder.engine->profileIdc, 122);
}

TEST(IntraCoding, FieldPicturesViewEverySecondRow)
{
    frames::CMpxP16Frame source, recon;
    ASSERT_EQ(source.Allocate(32, 64, 32, 32, frames::kChroma422), 0u);
    ASSERT_EQ(recon.Allocate(32, 64, 32, 32, frames::kChroma422), 0u);
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 32; ++x)
            source.Luma()[y * source.m_nLumaPitch + x] = uint16_t(y);
    CAvcP16PixelCoding_intra_C coder;
    ASSERT_EQ(coder.CreateCodingObjects(0, 122, 40, 0, nullptr), 0u);
    for (int structure : {1, 2, 3}) {
        coder.SetPicture(source, recon, structure, 1, 2, 2, 2, 2, 0, 0, 0, -1, -1);
        EXPECT_EQ(coder.fieldPicture, structure != 3);
        coder.sourceView.SetMacroblock(0, 1, 0);
        const uint16_t* mb = coder.sourceView.m_pMbLuma;
        const int bottom = structure == 2;
        const int step = structure == 3 ? 1 : 2;
        // Row 0 of the field's second macroblock row, and the row after it.
        EXPECT_EQ(mb[0], 16 * step + bottom) << structure;
        EXPECT_EQ(coder.sourceView.LumaRow(1)[0], 16 * step + bottom + step) << structure;
        EXPECT_EQ(coder.sourceView.m_nBottom, bottom);
    }
}

TEST(IntraCoding, RefusesModesWithoutKernelAndEightByEightWithoutTables)
{
    frames::CMpxP16Frame source, recon;
    ASSERT_EQ(source.Allocate(32, 32, 32, 32, frames::kChroma420), 0u);
    ASSERT_EQ(recon.Allocate(32, 32, 32, 32, frames::kChroma420), 0u);
    CAvcP16PixelCoding_intra_C coder;
    ASSERT_EQ(coder.CreateCodingObjects(0, 100, 40, 0, nullptr), 0u);
    coder.SetPicture(source, recon, 3, 1, 2, 0, 0, 1, 0, 0, 0, -1, -1);
    MacroblockCoefficients c{};
    struct Case {
        int kind, t8, mode;
        uint32_t status;
    } cases[] = {
        {kMbINxN, 0, 2 | 0xC0, 0},                     // 4x4 DC without neighbours: coded
        {kMbINxN, 0, 9, kStatusUnwritableRecord},      // 4x4 mode 9 has no kernel
        {kMbINxN, 1, 15, kStatusUnwritableRecord},     // 8x8 mode 15 has no kernel
        {kMbINxN, 1, 2 | 0xE0, kStatusUnwritableRecord}, // 8x8 without quantisation tables
    };
    for (const Case& k : cases) {
        MbCodingRecord r{};
        r.qp = 26;
        r.mbKind = k.kind;
        r.transform8x8Flag = k.t8;
        std::memset(r.intraModes, k.mode, sizeof r.intraModes);
        r.intraChromaPredMode = int32_t(7u << 21);
        EXPECT_EQ(coder.CodeMb(r, c, 0, 0, 1), k.status) << k.mode;
    }
}

TEST(IntraCoding, BlockClassesFromActivityAndCost)
{
    // 40x24 samples: grids of 5x3 blocks of 8 and 3x2 macroblocks (the
    // last column and row reach past the picture).
    CMpxFrameVariance_C a;
    ASSERT_TRUE(a.AllocateClassMaps(40, 24));
    EXPECT_EQ(a.BlockInGrid(16, 32, 16), 1);
    EXPECT_EQ(a.BlockInGrid(16, 48, 0), 0);
    EXPECT_EQ(a.BlockInGrid(8, 32, 16), 1);
    EXPECT_EQ(a.BlockInGrid(8, 40, 0), 0);
    struct Case {
        int32_t activity, cost;
        int useCost;
        int32_t classP, offsetI, offsetP;
    } cases[] = {
        {50, 0, 0, 192, 0, 0},       // too flat to class
        {51, 0, 0, 192, -5, -3},     // flat and cheap
        {1499, 1499, 1, 192, -5, -3},
        {1500, 0, 0, 192, -3, -1},
        {2499, 0, 0, 192, -3, -1},
        {2500, 0, 0, 127, -3, -1},   // busy
        {8999, 0, 0, 127, -3, -1},
        {9000, 0, 0, 192, 0, 0},     // beyond the classed range
        {3000, 5000, 1, 192, 0, 0},  // a costly macroblock keeps the defaults
        {3000, 5000, 0, 127, -3, -1}, // unless the cost is not used
        {65535, 65535, 1, 192, 0, 0}, // the figures of a block outside the grid
    };
    for (const Case& k : cases) {
        a.SetBlockClasses(16, 16, 0, k.activity, k.cost, k.useCost);
        EXPECT_EQ(a.BlockClass(16, 0, 16, 0, 1), k.classP) << k.activity;
        EXPECT_EQ(a.BlockClass(16, 0, 16, 1, 0), 96);
        EXPECT_EQ(a.BlockClass2(16, 0, 16, 1, 0), 192);
        EXPECT_EQ(a.BlockClass2(16, 0, 16, 0, 1), 160);
        EXPECT_EQ(a.ClassQpOffset(16, 0, 16, 1, 0), k.offsetI) << k.activity;
        EXPECT_EQ(a.ClassQpOffset(16, 0, 16, 0, 1), k.offsetP) << k.activity;
    }
    // The edge macroblock is classed like any other; the writer leaves a
    // block outside its grid alone.
    a.SetBlockClasses(16, 32, 16, 3000, 0, 0);
    EXPECT_EQ(a.BlockClass(32, 16, 16, 0, 1), 127);
    a.SetBlockClasses(16, 48, 16, 100, 0, 0);
    EXPECT_EQ(a.BlockClass(32, 16, 16, 0, 1), 127);
}

TEST(IntraCoding, ActivityClassesSetTheRoundingOffsets)
{
    frames::CMpxP16Frame source, recon;
    ASSERT_EQ(source.Allocate(32, 32, 32, 32, frames::kChroma420), 0u);
    ASSERT_EQ(recon.Allocate(32, 32, 32, 32, frames::kChroma420), 0u);
    std::mt19937 rng(52);
    for (int y = 0; y < 32; ++y)
        for (int x = 0; x < 32; ++x)
            source.Luma()[y * source.m_nLumaPitch + x] = uint16_t(rng() % 256);
    // Macroblock (0, 0) is busy (P class 127), the others keep the defaults.
    CMpxFrameVariance_C analyser;
    ASSERT_TRUE(analyser.AllocateClassMaps(32, 32));
    for (int k = 0; k < 4; ++k)
        analyser.SetBlockClasses(8, 8 * (k & 1), 8 * (k >> 1), 3000, 0, 0);
    analyser.SetBlockClasses(16, 0, 0, 3000, 0, 0);
    struct Case {
        int sliceType, roundingMode;
        bool withAnalyser;
        int32_t ac, dc; // luma and chroma offsets at qP' 24 (qbits 19); -1: as without analyser
    } cases[] = {
        {2, 2, true, 96 << 10, 192 << 10},
        {2, 18, true, 96 << 10, 192 << 10},
        {0, 2, true, 127 << 10, 160 << 10},
        {2, 2, false, 65536, 131072},
        {0, 2, false, 131072, 98304},
        {1, 2, true, -1, -1}, // B slices keep the mode's offsets
        {2, 1, true, -1, -1}, // other rounding modes too
    };
    for (const Case& k : cases) {
        int32_t expected[2] = {k.ac, k.dc};
        uint32_t levels[2] = {};
        for (int pass = 0; pass < 2; ++pass) {
            const bool useAnalyser = pass == 1 && k.withAnalyser;
            CAvcP16PixelCoding_intra_C coder;
            ASSERT_EQ(coder.CreateCodingObjects(0, 100, 40, 0, nullptr), 0u);
            coder.SetPicture(source, recon, 3, 1, 2, 0, 0, 1, 0, 0, k.roundingMode, -1, -1);
            ASSERT_EQ(coder.SetupPredictor(2, 2, 100, 3, 0, 1, 0), 0u);
            coder.StartSlice(0, k.sliceType);
            MacroblockCoefficients c{};
            MbCodingRecord r{};
            r.qp = 24;
            coder.LocateNeighbours(0, 0);
            coder.DecideAndCodeMb(r, c, 0, 0, 1, useAnalyser ? &analyser : nullptr);
            for (int32_t v : c.lumaCoeffs)
                levels[pass] += uint32_t(std::abs(v));
            if (pass == 0 && k.ac < 0) {
                expected[0] = coder.engine->luma.acOffset;
                expected[1] = coder.engine->luma.dcOffset;
            }
            if (pass == 1) {
                EXPECT_EQ(coder.engine->luma.acOffset, expected[0]) << k.sliceType << " " << k.roundingMode;
                EXPECT_EQ(coder.engine->luma.dcOffset, expected[1]) << k.sliceType << " " << k.roundingMode;
                EXPECT_EQ(coder.engine->chroma.acOffset, expected[0]);
                EXPECT_EQ(coder.engine->chroma.dcOffset, expected[1]);
            }
        }
        // Wider rounding (96/512 against 1/8 of the step) keeps more levels.
        if (k.sliceType == 2 && k.roundingMode == 2 && k.withAnalyser) {
            EXPECT_GT(levels[1], levels[0]);
        }
    }
}

TEST(IntraCoding, CodersOnTwoThreadsShareOneTableSet)
{
    const YuvPicture src = MakeSource(64, 48, 2, 10);
    ASSERT_EQ(src.width, 64);
    DriverConfig cfg;
    cfg.chromaFormat = 2;
    cfg.bitDepth = 10;
    cfg.qp = 24;
    cfg.sequenceMatrixMode = 72;
    cfg.modes = ModeChoice::kDecide;
    const std::unique_ptr<MatrixSet> shared = BuildMatrixSet(cfg);
    cfg.shared = shared.get();
    const CodedPicture alone = CodeIntraPicture(src, cfg);
    ASSERT_EQ(alone.status, 0u);
    CodedPicture a, b;
    std::thread ta([&] { a = CodeIntraPicture(src, cfg); });
    std::thread tb([&] { b = CodeIntraPicture(src, cfg); });
    ta.join();
    tb.join();
    EXPECT_EQ(a.stream, alone.stream);
    EXPECT_EQ(b.stream, alone.stream);
}

// framemd5 line hash of a picture as the decoder outputs it (planar,
// little-endian 16-bit samples above 8 bits).
std::string FrameMd5(const YuvPicture& p)
{
    std::vector<uint8_t> bytes;
    for (const auto& plane : p.planes)
        for (uint16_t v : plane) {
            bytes.push_back(uint8_t(v));
            if (p.bitDepth > 8)
                bytes.push_back(uint8_t(v >> 8));
        }
    uint8_t digest[16];
    av_md5_sum(digest, bytes.data(), bytes.size());
    char hex[33];
    for (int i = 0; i < 16; ++i)
        std::snprintf(hex + 2 * i, 3, "%02x", digest[i]);
    return hex;
}

TEST(FrameMd5, FfmpegProgramHashesTheReconstruction)
{
    const YuvPicture src = MakeSource(1920, 1080, 2, 10);
    ASSERT_EQ(src.width, 1920);
    DriverConfig cfg;
    cfg.chromaFormat = 2;
    cfg.bitDepth = 10;
    cfg.qp = 30;
    cfg.deblocking = true;
    cfg.modes = ModeChoice::kDecide;
    cfg.mbsPerSlice = 1020;
    const CodedPicture coded = CodeIntraPicture(src, cfg);
    ASSERT_EQ(coded.status, 0u);
    const std::string path = TempPath("frame.h264");
    WriteFile(path, coded.stream);
    std::string out;
    ASSERT_EQ(RunCommand("ffmpeg -v error -xerror -i " + path + " -f framemd5 -", &out), 0) << out;
    std::istringstream lines(out);
    std::string line, last;
    while (std::getline(lines, line))
        if (!line.empty() && line[0] != '#')
            last = line;
    ASSERT_FALSE(last.empty()) << out;
    EXPECT_EQ(last.substr(last.rfind(',') + 1).substr(1), FrameMd5(coded.reconstruction));
    std::remove(path.c_str());
}

INSTANTIATE_TEST_SUITE_P(Pictures, IntraOracle, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
} // namespace tvcore::test
