// The loop filter on MBAFF frames against FFmpeg: a picture of randomly
// field- and frame-coded pairs decodes to the same unfiltered samples with
// and without deblocking (intra prediction reads unfiltered samples, and a
// P picture's reference is filtered alike in both streams), so filtering
// the unfiltered decode with the macroblock records must give the
// decoder's filtered picture. The P pictures mix intra macroblocks with
// inter ones of zero motion (whose vectors every predictor agrees on) and
// residual in some 8x8 quadrants.

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "BitstreamFixture.h"
#include "CHmlP16Deblocking.h"
#include "H264Oracle.h"

namespace tvcore::test {
namespace {

struct MbaffCase {
    const char* name;
    int chromaFormat, bitDepth;
    bool cabac;
    uint32_t seed;
    int fieldShare; // percent of pairs coded as fields
    int sliceQp;
    bool inter = false; // a P picture over the intra one is the one compared
    bool twoSlices = false; // the compared picture in two slices, filtered without crossing them
};

// Chroma QP of a luma QP (Table 8-15 above 29), without the depth offset.
int ChromaQp(int qp, int offset, int bdOffsetC)
{
    static const int kTable[22] = {29, 30, 31, 32, 32, 33, 34, 34, 35, 35, 36, 36, 37, 37, 37, 38, 38, 38, 39, 39, 39, 39};
    const int qpi = std::clamp(qp + offset, -bdOffsetC, 51);
    return qpi < 30 ? qpi : kTable[qpi - 30];
}

class MbaffDeblocking : public ::testing::TestWithParam<MbaffCase> {};

constexpr int kSplitPair = 16;

TEST_P(MbaffDeblocking, FilteredDecodeEqualsTheFilterOnTheUnfilteredDecode)
{
    const MbaffCase& k = GetParam();
    StreamFormat f;
    f.widthMbs = 11;
    f.heightMbs = 8;
    f.chromaFormat = k.chromaFormat;
    f.bitDepth = k.bitDepth;
    f.profile = k.chromaFormat == 2 || k.bitDepth > 8 ? 122 : 100;
    f.transform8x8 = false;
    AvcSequenceParams sps;
    AvcPictureParams pps;
    MakeParameterSets(f, sps, pps);
    sps.frame_mbs_only_flag = 0;
    sps.mb_adaptive_frame_field_flag = 1;
    sps.pic_height_in_map_units_minus1 = uint16_t(f.heightMbs / 2 - 1);

    std::mt19937 rng(k.seed);
    auto uniform = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
    PictureSpec intraPic;
    intraPic.type = kPictureI;
    intraPic.idr = true;
    intraPic.slices[0].sliceQp = k.sliceQp;
    PictureSpec intraRef = intraPic;
    intraRef.idr = false;
    intraRef.frameNum = 1;
    intraRef.poc = 2;
    // Two reference frames and two active references: a frame macroblock's
    // reference index 0 is then written with the bits a field one's is.
    PictureSpec interPic = intraRef;
    interPic.type = kPictureP;
    interPic.frameNum = 2;
    interPic.poc = 4;
    interPic.slices[0].sliceQp = k.sliceQp;
    interPic.slices[0].numRefIdxOverride = 1;
    const int n = f.widthMbs * f.heightMbs;
    static const int kX4[16] = {0, 1, 0, 1, 2, 3, 2, 3, 0, 1, 0, 1, 2, 3, 2, 3};
    static const int kY4[16] = {0, 0, 1, 1, 0, 0, 1, 1, 2, 2, 3, 3, 2, 2, 3, 3};
    auto build = [&](bool inter) {
        PictureRecords rec;
        rec.mbs.resize(size_t(n));
        rec.coeffs.resize(size_t(n));
        for (int y = 0; y < f.heightMbs; y += 2)
            for (int x = 0; x < f.widthMbs; ++x) {
                const int8_t field = int8_t(uniform(0, 99) < k.fieldShare);
                for (int i = 0; i < 2; ++i) {
                    MbCodingRecord& m = rec.mbs[size_t((y + i) * f.widthMbs + x)];
                    MacroblockCoefficients& c = rec.coeffs[size_t((y + i) * f.widthMbs + x)];
                    m = MbCodingRecord{};
                    c = MacroblockCoefficients{};
                    m.fieldFlag = field;
                    m.qp = int8_t(std::clamp(k.sliceQp + uniform(-4, 4), 0, 51));
                    m.moreMbs = 1;
                    if (inter && uniform(0, 4)) {
                        // P_L0_16x16, reference 0, zero motion.
                        m.mbKind = kMbP16x16;
                        for (int b = 0; b < 16; ++b) {
                            m.motion[0][b] = AvcMvEntry{0, 0, 0, 0};
                            m.motion[1][b] = AvcMvEntry{0, 0, -1, 0};
                        }
                        // Never without residual: the writers would turn it into a skip.
                        m.cbp = uniform(1, 15);
                        // Blocks coded one by one (one sure block per coded
                        // quadrant), so that block-level mappings show.
                        int sure[4];
                        for (int& v : sure)
                            v = uniform(0, 3);
                        for (int b = 0; b < 16; ++b) {
                            if (!(m.cbp >> (b / 4) & 1))
                                continue;
                            if (b % 4 == sure[b / 4] || uniform(0, 1)) {
                                c.lumaCoeffs[16 * b] = uniform(1, 2);
                                c.lumaNonzeroWords[b] = 1;
                                m.nonzeroBits |= 1u << (8 * kY4[b] + 2 * kX4[b]);
                            }
                            if (!uniform(0, 1))
                                continue;
                            for (int j = 1; j < 16; ++j)
                                if (!uniform(0, 4)) {
                                    c.lumaCoeffs[16 * b + j] = uniform(-3, 3);
                                    if (c.lumaCoeffs[16 * b + j])
                                        c.lumaNonzeroWords[b] |= 1u << j;
                                }
                            if (c.lumaNonzeroWords[b])
                                m.nonzeroBits |= 1u << (8 * kY4[b] + 2 * kX4[b]);
                        }
                        continue;
                    }
                    // Intra 16x16 DC with DC chroma: valid wherever the neighbours lie.
                    m.mbKind = kMbI16x16;
                    m.intraModes[1] = 2;
                    m.intraChromaPredMode = 0;
                    for (int32_t& v : c.lumaDcCoeffs)
                        v = uniform(0, 2) ? 0 : uniform(-12, 12);
                    if (uniform(0, 1)) {
                        m.cbp = 15;
                        for (int b = 0; b < 16; ++b)
                            for (int j = 1; j < 16; ++j)
                                if (!uniform(0, 5)) {
                                    c.lumaCoeffs[16 * b + j] = uniform(-3, 3);
                                    if (c.lumaCoeffs[16 * b + j])
                                        c.lumaNonzeroWords[b] |= 1u << j;
                                }
                    }
                    const int dcCount = k.chromaFormat == 2 ? 8 : 4;
                    for (int j = 0; j < dcCount; ++j) {
                        c.cbDcCoeffs[j] = uniform(-6, 6);
                        c.crDcCoeffs[j] = uniform(-6, 6);
                    }
                    m.cbp |= 1 << 4;
                }
            }
        rec.mbs.back().moreMbs = 0;
        return rec;
    };
    const PictureRecords intraRec = build(false);
    const PictureRecords interRec = build(true);

    StreamOptions opt;
    opt.cabac = k.cabac;
    opt.withSei = false;
    std::vector<uint8_t> streams[2];
    std::vector<MbCodingRecord> written;
    const size_t last = k.inter ? 2 : 0;
    for (int filtered = 0; filtered < 2; ++filtered) {
        std::vector<PictureSpec> pics;
        std::vector<PictureRecords> recs;
        pics.push_back(intraPic);
        recs.push_back(intraRec);
        if (k.inter) {
            pics.push_back(intraRef);
            recs.push_back(intraRec);
            pics.push_back(interPic);
            recs.push_back(interRec);
        }
        pics[last].deblocking = filtered == 1;
        if (k.twoSlices) {
            // The second slice starts at pair 16 (first_mb_in_slice counts pairs).
            SliceSpec second = pics[last].slices[0];
            second.firstMb = 2 * kSplitPair;
            pics[last].slices.push_back(second);
            if (filtered)
                pics[last].deblockingIdc = 2;
            PictureRecords& r = recs[last];
            for (int a = 0; a < n; ++a) {
                const int pair = (a / f.widthMbs / 2) * f.widthMbs + a % f.widthMbs;
                r.mbs[size_t(a)].sliceNumber = pair >= kSplitPair;
            }
            const int lastPair = kSplitPair - 1;
            r.mbs[size_t((2 * (lastPair / f.widthMbs) + 1) * f.widthMbs + lastPair % f.widthMbs)].moreMbs = 0;
        }
        StreamWriter w(f, sps, pps);
        std::vector<SliceCount> counts;
        streams[filtered] = w.Write(pics, recs, opt, &counts);
        for (const SliceCount& c : counts)
            ASSERT_EQ(c.writeStatus & ~uint32_t(1), 0u);
        written = w.WrittenRecords()[last].mbs;
    }
    const DecodeResult plain = DecodeH264(streams[0]), filtered = DecodeH264(streams[1]);
    ASSERT_TRUE(plain.ok) << plain.errors;
    ASSERT_TRUE(filtered.ok) << filtered.errors;
    ASSERT_EQ(plain.frames.size(), last + 1);
    ASSERT_EQ(filtered.frames.size(), last + 1);
    const DecodedFrame& u = plain.frames[last];
    ASSERT_EQ(u.width, 16 * f.widthMbs);
    ASSERT_EQ(u.height, 16 * f.heightMbs);

    // The unfiltered decode in the encoder's layout: a margin, interleaved chroma.
    const int W = u.width, H = u.height, CW = u.chromaWidth, CH = u.chromaHeight;
    const int lumaStride = W + 64, chromaStride = 2 * CW + 64;
    std::vector<uint16_t> luma(size_t(lumaStride) * (H + 32)), chroma(size_t(chromaStride) * (CH + 32));
    uint16_t* l0 = luma.data() + 16 * lumaStride + 32;
    uint16_t* c0 = chroma.data() + 16 * chromaStride + 32;
    for (int y = 0; y < H; ++y)
        std::copy_n(&u.planes[0][size_t(y * W)], W, l0 + y * lumaStride);
    for (int y = 0; y < CH; ++y)
        for (int x = 0; x < CW; ++x) {
            c0[y * chromaStride + 2 * x] = u.planes[1][size_t(y * CW + x)];
            c0[y * chromaStride + 2 * x + 1] = u.planes[2][size_t(y * CW + x)];
        }
    const int bdC = f.bitDepth - 8;
    for (MbCodingRecord& m : written) {
        m.cbQp = int8_t(ChromaQp(m.qp, pps.chroma_qp_index_offset, 6 * bdC));
        m.crQp = int8_t(ChromaQp(m.qp, pps.second_chroma_qp_index_offset, 6 * bdC));
        m.deblockIdc = uint8_t(k.twoSlices ? 2 : 0);
    }
    CHmlP16Deblocking d;
    d.SetSize(f.widthMbs, f.heightMbs);
    d.SetPicture(l0, c0, c0 + 1, lumaStride, chromaStride, 0, 1, 1, written.data(), f.bitDepth - 8, bdC,
                 f.chromaFormat);
    ASSERT_EQ(d.FilterPicture(), 0u);

    const DecodedFrame& e = filtered.frames[last];
    // The decoder's filter changed the picture (else nothing is compared).
    int changed = 0;
    for (int c = 0; c < 3; ++c)
        for (size_t i = 0; i < e.planes[c].size(); ++i)
            changed += e.planes[c][i] != u.planes[c][i];
    EXPECT_GT(changed, W * H / 20);
    int diffs = 0;
    std::string first;
    auto check = [&](int plane, int x, int y, uint16_t got) {
        const int w = plane ? CW : W;
        const uint16_t want = e.planes[plane][size_t(y * w + x)];
        if (got != want && diffs++ == 0)
            first = "plane " + std::to_string(plane) + " (" + std::to_string(x) + ", " + std::to_string(y) +
                    "): " + std::to_string(got) + " instead of " + std::to_string(want);
    };
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x)
            check(0, x, y, l0[y * lumaStride + x]);
    for (int y = 0; y < CH; ++y)
        for (int x = 0; x < CW; ++x) {
            check(1, x, y, c0[y * chromaStride + 2 * x]);
            check(2, x, y, c0[y * chromaStride + 2 * x + 1]);
        }
    EXPECT_EQ(diffs, 0) << first;
}

const MbaffCase kMbaffCases[] = {
    {"i420_8bit_cabac_mixed", 1, 8, true, 1, 50, 30},
    {"i420_8bit_cavlc_mixed", 1, 8, false, 2, 50, 34},
    {"i422_10bit_cabac_mixed", 2, 10, true, 3, 50, 30},
    {"i420_10bit_cavlc_fields", 1, 10, false, 4, 100, 28},
    {"i422_10bit_cabac_frames", 2, 10, true, 5, 0, 36},
    {"p420_8bit_cabac_mixed", 1, 8, true, 6, 50, 30, true},
    {"p420_8bit_cavlc_mixed", 1, 8, false, 7, 50, 40, true},
    {"p422_10bit_cabac_mixed", 2, 10, true, 8, 50, 38, true},
    {"p420_10bit_cavlc_mixed", 1, 10, false, 9, 60, 34, true},
    {"p420_10bit_cavlc_fields", 1, 10, false, 10, 100, 42, true},
    {"p420_8bit_cabac_frames", 1, 8, true, 11, 0, 30, true},
    {"p420_8bit_cavlc_mixed_qp44", 1, 8, false, 12, 50, 44, true},
    {"p422_8bit_cabac_mixed_qp40", 2, 8, true, 13, 50, 40, true},
    {"p420_10bit_cabac_mixed_qp46", 1, 10, true, 14, 50, 46, true},
    {"i420_8bit_cavlc_two_slices", 1, 8, false, 15, 50, 32, false, true},
    {"p422_10bit_cabac_two_slices", 2, 10, true, 16, 50, 40, true, true},
};

INSTANTIATE_TEST_SUITE_P(Pictures, MbaffDeblocking, ::testing::ValuesIn(kMbaffCases),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
} // namespace tvcore::test
