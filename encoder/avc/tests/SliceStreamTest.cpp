// Random record sets written as H.264 streams with both entropy coders and
// read back by FFmpeg: both decode without error to the same pictures, the
// decoded motion is the recorded motion, and the counting twins count what
// the writers write.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <random>
#include <sstream>

#include "BitstreamFixture.h"
#include "H264Oracle.h"

namespace tvcore::test {
namespace {

struct RandomSet {
    const char* name;
    StreamFormat format;
    uint32_t seed;
};

class RandomStreams : public ::testing::TestWithParam<RandomSet> {
protected:
    struct Built {
        std::vector<PictureSpec> gop;
        std::vector<PictureRecords> records;
        AvcSequenceParams sps;
        AvcPictureParams pps;
    };

    static Built Build(const RandomSet& set)
    {
        Built b;
        b.gop = StandardGop(set.format.widthMbs, set.format.heightMbs, set.seed);
        MakeParameterSets(set.format, b.sps, b.pps);
        RecordBuilder builder(set.seed, set.format);
        for (const PictureSpec& p : b.gop) {
            int l0, l1;
            GopReferences(p, &l0, &l1);
            b.records.push_back(builder.Build(p, l0, l1));
        }
        return b;
    }
};

// Display order of the standard group: I0, I1, B, I2, P, P(all skip).
const int kDisplayToCoded[6] = {0, 1, 3, 2, 4, 5};

std::string FirstDifference(const DecodedFrame& a, const DecodedFrame& b)
{
    for (int p = 0; p < 3; ++p) {
        if (a.planes[p].size() != b.planes[p].size())
            return "plane " + std::to_string(p) + " size";
        const int w = p ? a.chromaWidth : a.width;
        for (size_t i = 0; i < a.planes[p].size(); ++i)
            if (a.planes[p][i] != b.planes[p][i]) {
                std::ostringstream s;
                s << "plane " << p << " x " << i % size_t(w) << " y " << i / size_t(w) << ": " << a.planes[p][i]
                  << " vs " << b.planes[p][i];
                return s.str();
            }
    }
    return "";
}

TEST_P(RandomStreams, CabacAndCavlcDecodeWithoutErrorToTheSamePictures)
{
    const RandomSet& set = GetParam();
    const Built b = Build(set);
    StreamOptions cabac, cavlc;
    cavlc.cabac = false;
    StreamWriter cabacWriter(set.format, b.sps, b.pps), cavlcWriter(set.format, b.sps, b.pps);
    std::vector<SliceCount> cabacCounts, cavlcCounts;
    const std::vector<uint8_t> s1 = cabacWriter.Write(b.gop, b.records, cabac, &cabacCounts);
    const std::vector<uint8_t> s2 = cavlcWriter.Write(b.gop, b.records, cavlc, &cavlcCounts);
    for (const SliceCount& c : cabacCounts)
        ASSERT_EQ(c.writeStatus & ~uint32_t(1), 0u);
    for (const SliceCount& c : cavlcCounts)
        ASSERT_EQ(c.writeStatus & ~uint32_t(1), 0u);
    if (getenv("TVCORE_KEEP_STREAMS")) {
        WriteFile(std::string("/tmp/") + set.name + "_cabac.h264", s1);
        WriteFile(std::string("/tmp/") + set.name + "_cavlc.h264", s2);
    }
    const DecodeResult d1 = DecodeH264(s1, true), d2 = DecodeH264(s2, true);
    ASSERT_TRUE(d1.ok) << d1.errors;
    ASSERT_TRUE(d2.ok) << d2.errors;
    ASSERT_EQ(d1.frames.size(), b.gop.size());
    ASSERT_EQ(d2.frames.size(), b.gop.size());
    for (size_t i = 0; i < d1.frames.size(); ++i)
        EXPECT_EQ(FirstDifference(d1.frames[i], d2.frames[i]), "") << "display picture " << i;

    // The decoder's motion is the recorded motion, partition by partition.
    const int W = set.format.widthMbs;
    int compared = 0;
    for (int display = 0; display < 6; ++display) {
        const int coded = kDisplayToCoded[display];
        const PictureSpec& p = b.gop[size_t(coded)];
        if (p.type == kPictureI || p.allSkip)
            continue;
        const PictureRecords& rec = cabacWriter.WrittenRecords()[size_t(coded)];
        for (const ExportedMv& mv : d1.frames[size_t(display)].mvs) {
            const int x0 = mv.dstX - mv.w / 2, y0 = mv.dstY - mv.h / 2;
            const int mbIndex = (y0 / 16) * W + x0 / 16;
            const int block = ((y0 % 16) / 4) * 4 + (x0 % 16) / 4;
            const int list = mv.source < 0 ? 0 : 1;
            const AvcMvEntry& e = rec.mbs[size_t(mbIndex)].motion[list][block];
            ASSERT_EQ(mv.mvx, e.mvx) << "picture " << coded << " mb " << mbIndex << " block " << block << " list " << list;
            ASSERT_EQ(mv.mvy, e.mvy) << "picture " << coded << " mb " << mbIndex << " block " << block << " list " << list;
            ++compared;
        }
    }
    EXPECT_GT(compared, 50);
}

TEST_P(RandomStreams, CountingTwinsCountWhatTheWritersWrite)
{
    const RandomSet& set = GetParam();
    const Built b = Build(set);
    for (bool useCabac : {true, false}) {
        StreamOptions o;
        o.cabac = useCabac;
        StreamWriter w(set.format, b.sps, b.pps);
        std::vector<SliceCount> counts;
        w.Write(b.gop, b.records, o, &counts);
        ASSERT_FALSE(counts.empty());
        long written = 0, counted = 0, emulation = 0, zeroWords = 0;
        for (size_t i = 0; i < counts.size(); ++i) {
            const SliceCount& c = counts[i];
            written += c.writtenBits;
            counted += c.countedBits;
            emulation += c.emulationBytes;
            zeroWords += c.countedZeroWords;
            // The twin counts the unit before emulation prevention, with its
            // own cabac_zero_words (derived from the smaller byte count).
            const int expected = c.writtenBits - 8 * c.emulationBytes - 16 * c.zeroWords + 16 * c.countedZeroWords;
            EXPECT_EQ(c.countedBits, expected) << (useCabac ? "CABAC" : "CAVLC") << " slice " << i;
            EXPECT_GE(c.countedZeroWords, c.zeroWords);
            EXPECT_EQ(c.countStatus & ~uint32_t(1), c.writeStatus & ~uint32_t(1));
            EXPECT_EQ(c.countStatus & 1, 1u) << "a generator without buffer only counts";
        }
        // One row of the table over the sets.
        std::printf("[ twins    ] %-16s %s  slices %3zu  written %8ld bits  counted %8ld bits  "
                    "emulation bytes %4ld  zero words counted %4ld\n",
                    set.name, useCabac ? "CABAC" : "CAVLC", counts.size(), written, counted, emulation, zeroWords);
    }
}

// A slice written in several calls (runs of macroblocks, the skip run and
// the arithmetic coder carried between them) is the slice written in one.
TEST_P(RandomStreams, ASliceWrittenInSeveralCallsIsTheSliceWrittenInOne)
{
    const RandomSet& set = GetParam();
    const Built b = Build(set);
    for (bool useCabac : {true, false}) {
        StreamOptions o;
        o.cabac = useCabac;
        std::vector<SliceCount> oneCounts, manyCounts;
        const std::vector<uint8_t> one = StreamWriter(set.format, b.sps, b.pps).Write(b.gop, b.records, o, &oneCounts);
        for (int calls : {2, 3, 7}) {
            o.callsPerSlice = calls;
            manyCounts.clear();
            const std::vector<uint8_t> many =
                StreamWriter(set.format, b.sps, b.pps).Write(b.gop, b.records, o, &manyCounts);
            EXPECT_TRUE(one == many) << (useCabac ? "CABAC " : "CAVLC ") << calls << " calls";
            ASSERT_EQ(oneCounts.size(), manyCounts.size());
            for (size_t i = 0; i < oneCounts.size(); ++i) {
                EXPECT_EQ(manyCounts[i].writtenBits, oneCounts[i].writtenBits) << i;
                EXPECT_EQ(manyCounts[i].countedBits, oneCounts[i].countedBits) << i;
            }
        }
    }
}

// max_bits_per_mb_denom 16 in 8-bit 4:2:0: (3072 + 128) / 16 = 200 bits per
// macroblock. Dense random macroblocks break it: reported (0x40), a higher
// re-encode QP asked for (0x10), or the slice abandoned (0x20); the
// counting twins decide alike.
TEST(SliceStreams, MacroblocksOverTheBitLimit)
{
    const StreamFormat f{10, 6, 1, 8, 100, true, 16};
    AvcSequenceParams sps;
    AvcPictureParams pps;
    MakeParameterSets(f, sps, pps);
    const std::vector<PictureSpec> gop = StandardGop(f.widthMbs, f.heightMbs, 21);
    std::vector<PictureRecords> records;
    RecordBuilder builder(21, f);
    for (const PictureSpec& p : gop) {
        int l0, l1;
        GopReferences(p, &l0, &l1);
        records.push_back(builder.Build(p, l0, l1));
    }
    auto any = [](const std::vector<SliceCount>& c, uint32_t bit) {
        return std::any_of(c.begin(), c.end(), [bit](const SliceCount& s) { return (s.writeStatus & bit) != 0; });
    };
    for (bool cabac : {true, false}) {
        SCOPED_TRACE(cabac ? "CABAC" : "CAVLC");
        StreamOptions o;
        o.cabac = cabac;
        std::vector<SliceCount> counts;
        StreamWriter reported(f, sps, pps);
        const std::vector<uint8_t> stream = reported.Write(gop, records, o, &counts);
        EXPECT_TRUE(any(counts, kStatusMbOverflow));
        EXPECT_FALSE(any(counts, kStatusQpRaised));
        for (const SliceCount& c : counts)
            EXPECT_EQ(c.writeStatus & ~kStatusBufferFull, c.countStatus & ~kStatusBufferFull);
        const DecodeResult d = DecodeH264(stream);
        EXPECT_TRUE(d.ok) << d.errors;

        // Re-encode QPs of 20: every macroblock over the limit can go higher.
        std::vector<PictureRecords> at20 = records;
        for (PictureRecords& r : at20)
            for (MbCodingRecord& mb : r.mbs)
                mb.reencodeQp = 20;
        o.raiseQp = true;
        counts.clear();
        StreamWriter raised(f, sps, pps);
        raised.Write(gop, at20, o, &counts);
        EXPECT_TRUE(any(counts, kStatusQpRaised));
        EXPECT_FALSE(any(counts, kStatusMbOverflow));
        for (const SliceCount& c : counts)
            EXPECT_EQ(c.writeStatus & ~kStatusBufferFull, c.countStatus & ~kStatusBufferFull);
        int raisedMbs = 0;
        for (const PictureRecords& r : raised.WrittenRecords())
            for (const MbCodingRecord& mb : r.mbs) {
                EXPECT_LE(mb.reencodeQp, 51);
                raisedMbs += mb.reencodeQp > 20;
            }
        EXPECT_GT(raisedMbs, 0);

        // Already at QP 51: nothing left to raise.
        std::vector<PictureRecords> at51 = records;
        for (PictureRecords& r : at51)
            for (MbCodingRecord& mb : r.mbs)
                mb.reencodeQp = 51;
        counts.clear();
        StreamWriter(f, sps, pps).Write(gop, at51, o, &counts);
        EXPECT_TRUE(any(counts, kStatusMbOverflow));
        EXPECT_FALSE(any(counts, kStatusQpRaised));

        o.raiseQp = false;
        o.abortOnOverflow = true;
        counts.clear();
        StreamWriter(f, sps, pps).Write(gop, records, o, &counts);
        EXPECT_TRUE(any(counts, kStatusMbOverflowAbort));
        for (const SliceCount& c : counts)
            EXPECT_EQ(c.writeStatus & ~kStatusBufferFull, c.countStatus & ~kStatusBufferFull);
    }
}

// Intra 16x16 macroblocks with DC prediction and one DC level: the decoded
// picture is flat per macroblock and follows from the prediction, the
// macroblock QP (mb_qp_delta) and the level alone.
struct DcCase {
    const char* name;
    StreamFormat format;
};

class DcPictures : public ::testing::TestWithParam<DcCase> {};

TEST_P(DcPictures, DecodeToTheSamplesTheLevelsAndQuantisersGive)
{
    const StreamFormat f = GetParam().format;
    const int W = f.widthMbs, H = f.heightMbs;
    std::mt19937 rng(77);
    PictureSpec pic{kPictureI, true, 3, 0, 0, false, false, {SliceSpec{0, 0, 30, -1}, SliceSpec{W * 2 + 3, 0, 22, -1}}};
    PictureRecords rec;
    rec.mbs.resize(size_t(W * H));
    rec.coeffs.resize(size_t(W * H));
    std::memset(rec.coeffs.data(), 0, rec.coeffs.size() * sizeof(MacroblockCoefficients));
    const int offset = 6 * (f.bitDepth - 8);
    for (int i = 0; i < W * H; ++i) {
        MbCodingRecord& mb = rec.mbs[size_t(i)];
        mb.mbKind = kMbI16x16;
        mb.intraModes[1] = 2;
        mb.qp = int8_t(std::uniform_int_distribution<int>(-offset, 51)(rng));
        mb.moreMbs = i != W * 2 + 2 && i != W * H - 1;
        rec.coeffs[size_t(i)].lumaDcCoeffs[0] = std::uniform_int_distribution<int>(-20, 20)(rng);
    }
    AvcSequenceParams sps;
    AvcPictureParams pps;
    MakeParameterSets(f, sps, pps);
    for (bool cabac : {true, false}) {
        StreamWriter writer(f, sps, pps);
        StreamOptions o;
        o.cabac = cabac;
        // Deblocking off, so that every macroblock stays flat.
        pic.deblocking = false;
        std::vector<PictureSpec> pictures{pic};
        std::vector<uint8_t> stream = writer.Write(pictures, {rec}, o);
        const DecodeResult d = DecodeH264(stream);
        ASSERT_TRUE(d.ok) << d.errors;
        ASSERT_EQ(d.frames.size(), 1u);
        const DecodedFrame& frame = d.frames[0];
        const int maxValue = (1 << f.bitDepth) - 1;
        std::vector<int> value(size_t(W * H));
        for (int i = 0; i < W * H; ++i) {
            const int x = i % W, y = i / W;
            const int sliceStart = i >= W * 2 + 3 ? W * 2 + 3 : 0;
            const bool left = x > 0 && i - 1 >= sliceStart;
            const bool top = y > 0 && i - W >= sliceStart;
            int pred = 1 << (f.bitDepth - 1);
            if (left && top)
                pred = (value[size_t(i - 1)] + value[size_t(i - W)] + 1) >> 1;
            else if (left)
                pred = value[size_t(i - 1)];
            else if (top)
                pred = value[size_t(i - W)];
            const int qp = rec.mbs[size_t(i)].qp + offset;
            static const int kV0[6] = {10, 11, 13, 14, 16, 18};
            const int scale = 16 * kV0[qp % 6];
            const int c = rec.coeffs[size_t(i)].lumaDcCoeffs[0];
            const int dc = qp >= 36 ? (c * scale) * (1 << (qp / 6 - 6))
                                    : (c * scale + (1 << (5 - qp / 6))) >> (6 - qp / 6);
            value[size_t(i)] = std::clamp(pred + ((dc + 32) >> 6), 0, maxValue);
            for (int yy = 0; yy < 16; ++yy)
                for (int xx = 0; xx < 16; ++xx)
                    ASSERT_EQ(frame.planes[0][size_t((16 * y + yy) * frame.width + 16 * x + xx)], value[size_t(i)])
                        << (cabac ? "CABAC" : "CAVLC") << " macroblock " << i;
        }
        for (int p = 1; p < 3; ++p)
            for (uint16_t v : frame.planes[p])
                ASSERT_EQ(v, 1 << (f.bitDepth - 1));
    }
}

INSTANTIATE_TEST_SUITE_P(Formats, DcPictures,
                         ::testing::Values(DcCase{"yuv420p8", StreamFormat{8, 5, 1, 8, 100, true, 0}},
                                           DcCase{"yuv422p10", StreamFormat{8, 5, 2, 10, 122, true, 0}}),
                         [](const ::testing::TestParamInfo<DcCase>& info) { return info.param.name; });

// One macroblock per slice: I slices and P slices of each cabac_init_idc at
// every slice QP, so that every row of the initialisation table meets every
// QP; CABAC and CAVLC decode alike.
TEST(SliceStreams, EveryInitialisationRowAtEveryQpDecodesAlikeWithBothCoders)
{
    const StreamFormat f{13, 4, 1, 8, 100, true, 0};
    AvcSequenceParams sps;
    AvcPictureParams pps;
    MakeParameterSets(f, sps, pps);
    std::vector<PictureSpec> pictures;
    std::vector<PictureRecords> records;
    RecordBuilder builder(99, f);
    for (int k = 0; k < 4; ++k) {
        PictureSpec p{k == 0 ? kPictureI : kPictureP, k == 0, k == 0 ? 3 : 1, k, 2 * k, false, false, {}};
        for (int qp = 0; qp < 52; ++qp)
            p.slices.push_back(SliceSpec{qp, std::max(k - 1, 0), qp, k == 0 ? -1 : std::min(k, 3) - 1});
        pictures.push_back(p);
        records.push_back(builder.Build(p, std::min(k, 3), 0));
    }
    StreamOptions cabac, cavlc;
    cavlc.cabac = false;
    const DecodeResult a = DecodeH264(StreamWriter(f, sps, pps).Write(pictures, records, cabac));
    const DecodeResult b = DecodeH264(StreamWriter(f, sps, pps).Write(pictures, records, cavlc));
    ASSERT_TRUE(a.ok) << a.errors;
    ASSERT_TRUE(b.ok) << b.errors;
    ASSERT_EQ(a.frames.size(), 4u);
    ASSERT_EQ(b.frames.size(), 4u);
    for (size_t i = 0; i < 4; ++i)
        EXPECT_EQ(FirstDifference(a.frames[i], b.frames[i]), "") << "picture " << i;
}

const RandomSet kSets[] = {
    {"yuv420p8_a", StreamFormat{10, 6, 1, 8, 100, true, 0}, 11},
    {"yuv420p8_b", StreamFormat{7, 5, 1, 8, 100, true, 0}, 12},
    {"yuv420p8_no8x8", StreamFormat{9, 4, 1, 8, 77, false, 0}, 13},
    {"yuv422p10_a", StreamFormat{10, 6, 2, 10, 122, true, 0}, 21},
    {"yuv422p10_b", StreamFormat{6, 7, 2, 10, 122, true, 0}, 22},
};

INSTANTIATE_TEST_SUITE_P(Sets, RandomStreams, ::testing::ValuesIn(kSets),
                         [](const ::testing::TestParamInfo<RandomSet>& info) { return info.param.name; });

} // namespace
} // namespace tvcore::test
