// Random record sets written as H.264 streams with both entropy coders and
// read back by FFmpeg: both decode without error to the same pictures, the
// decoded motion is the recorded motion, and the counting twins count what
// the writers write.
#include <gtest/gtest.h>

#include <cstring>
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
        for (size_t i = 0; i < counts.size(); ++i) {
            const SliceCount& c = counts[i];
            // The twin counts the unit before emulation prevention, with its
            // own cabac_zero_words (derived from the smaller byte count).
            const int expected = c.writtenBits - 8 * c.emulationBytes - 16 * c.zeroWords + 16 * c.countedZeroWords;
            EXPECT_EQ(c.countedBits, expected) << (useCabac ? "CABAC" : "CAVLC") << " slice " << i;
            EXPECT_GE(c.countedZeroWords, c.zeroWords);
            EXPECT_EQ(c.countStatus & ~uint32_t(1), c.writeStatus & ~uint32_t(1));
            EXPECT_EQ(c.countStatus & 1, 1u) << "a generator without buffer only counts";
        }
    }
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
