// The windowed picture-type decision over streams of pictures: types in
// display order with the GOP period, forced I pictures, the first window's
// leading B pictures, the end of input, refused pictures.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "CMpxPicTypeDecision.h"
#include "MpxPicTypeDecisionNew.h"

using namespace tvcore;

namespace {

constexpr int32_t kDen = 240000;
constexpr int32_t kFrame = 8008; // 29.97 pictures a second

struct Stream {
    int m = 3;          // anchor distance
    int lookAhead = 15; // pictures held back
    int gopFrames = 15; // GOP period in frame periods
    int pictures = 40;
    std::vector<int> forcedI;
    std::vector<int> sceneMarkers;
};

struct Result {
    std::string types; // display order
    std::vector<uint32_t> statuses;
    std::vector<int> gopStarts;
    int storedB = 0;
    uint32_t firstError = 0;
};

MpxPicSeqInfo Record(const Stream& s)
{
    MpxPicSeqInfo r;
    r.tmin = r.tmax = MpxTime::Units(int64_t(s.gopFrames) * kFrame, kDen);
    r.reorderInterval = s.m - 1;
    r.leadingInterval = s.m - 1;
    r.leadingValue = 1;
    return r;
}

Result Decide(const Stream& s)
{
    MpxPicTypeDecisionNew d;
    Result out;
    EXPECT_EQ(d.Init(0, s.lookAhead + 1, 0), 0u);
    EXPECT_EQ(d.EnableQueueShift(), 0u);
    const int32_t field = 0, scene = 0, placement = 0;
    EXPECT_EQ(d.Start(&field, Record(s), &scene, &placement, 40), 0u);
    const int32_t m = s.m;
    std::vector<MpxDecidedPic> decided;
    auto drain = [&] {
        MpxDecidedPic p;
        while (d.DecidedCount() > 0) {
            out.statuses.push_back(d.PopDecided(&p));
            decided.push_back(p);
        }
    };
    for (int i = 0; i < s.pictures; ++i) {
        MpxPicInfo p;
        p.number = uint32_t(i);
        p.time = MpxTime::Units(int64_t(i) * kFrame, kDen);
        p.duration = MpxTime::Units(kFrame, kDen);
        p.lastPicture = i == s.pictures - 1;
        for (int f : s.forcedI)
            if (f == i)
                p.request = MpxPicTypeRequest::ForcedI();
        for (int k : s.sceneMarkers)
            if (k == i)
                p.analysisFlags = 1;
        int32_t counts[2] = {};
        const uint32_t st = d.PushPicture(&m, &m, nullptr, nullptr, &p, counts);
        if (st >= 0x800000 && !out.firstError)
            out.firstError = st;
        drain();
    }
    for (int guard = 0; guard < 100 && d.WaitingCount() > 0; ++guard) {
        int32_t counts[2] = {};
        d.PushPicture(&m, &m, nullptr, nullptr, nullptr, counts);
        drain();
    }
    for (size_t i = 0; i < decided.size(); ++i) {
        EXPECT_EQ(decided[i].first.number, uint32_t(i)) << "display order";
        const int t = decided[i].first.type;
        out.types += t == kPicI ? 'I' : t == kPicP ? 'P' : t == kPicB ? 'B' : '?';
        if (decided[i].first.gopStart)
            out.gopStarts.push_back(int(i));
        if (t == kPicB && decided[i].first.stored)
            ++out.storedB;
    }
    return out;
}

// Anchors every M pictures, an I picture every GOP period counted from the
// first one, which follows M - 1 leading B pictures.
std::string Pattern(int m, int gop, int n, int firstI)
{
    std::string s;
    for (int i = 0; i < n; ++i) {
        if (i < firstI)
            s += 'B';
        else if ((i - firstI) % gop == 0)
            s += 'I';
        else
            s += (i - firstI) % m == 0 ? 'P' : 'B';
    }
    return s;
}

TEST(PicTypeDecision, AnchorsAndGopPeriodInDisplayOrder)
{
    // endI: at the end of input the deadline is tested M pictures ahead, so
    // a GOP that would close just after the last picture closes on the last
    // anchor before it.
    struct Case {
        int m, lookAhead, gop, pictures, endI;
    } cases[] = {{3, 15, 15, 40, -1}, {3, 8, 15, 47, 44}, {2, 5, 12, 30, -1}, {1, 4, 10, 25, -1}, {4, 20, 24, 53, -1}};
    for (const Case& c : cases) {
        Stream s;
        s.m = c.m;
        s.lookAhead = c.lookAhead;
        s.gopFrames = c.gop;
        s.pictures = c.pictures;
        const Result r = Decide(s);
        std::string expected = Pattern(c.m, c.gop, c.pictures, c.m - 1);
        if (c.endI >= 0)
            expected[size_t(c.endI)] = 'I';
        // The stream never ends on a B picture.
        if (expected.back() == 'B')
            expected.back() = 'P';
        EXPECT_EQ(r.types, expected) << "M " << c.m << " look-ahead " << c.lookAhead << " GOP " << c.gop;
        EXPECT_EQ(r.gopStarts, std::vector<int>{0});
        EXPECT_EQ(r.storedB, 0);
        EXPECT_EQ(r.firstError, 0u);
    }
}

TEST(PicTypeDecision, ForcedIOnAnAnchorOpensTheGopThereAndIsDroppedElsewhere)
{
    Stream s;
    s.pictures = 40;
    s.forcedI = {11, 22}; // 11 is an anchor (2 + 9), 22 is not
    const Result r = Decide(s);
    std::string expected = Pattern(3, 15, 40, 2);
    expected[11] = 'I';
    // The GOP period runs on from the forced I picture.
    for (int i = 12; i < 40; ++i)
        expected[size_t(i)] = (i - 11) % 15 == 0 ? 'I' : (i - 11) % 3 == 0 ? 'P' : 'B';
    expected[38] = 'I'; // the deadline 41 lies within M pictures of the end
    if (expected.back() == 'B')
        expected.back() = 'P';
    EXPECT_EQ(r.types, expected);
}

TEST(PicTypeDecision, OneEntryWindowDecidesEveryPush)
{
    MpxPicTypeDecisionNew d;
    ASSERT_EQ(d.Init(0, 1, 0), 0u);
    ASSERT_EQ(d.EnableQueueShift(), 0u);
    Stream s;
    s.m = 1;
    ASSERT_EQ(d.Start(nullptr, Record(s), nullptr, nullptr, 40), 0u);
    const int32_t m = 1;
    std::string types;
    for (int i = 0; i < 20; ++i) {
        MpxPicInfo p;
        p.number = uint32_t(i);
        p.time = MpxTime::Units(int64_t(i) * kFrame, kDen);
        p.duration = MpxTime::Units(kFrame, kDen);
        int32_t counts[2] = {};
        d.PushPicture(&m, &m, nullptr, nullptr, &p, counts);
        EXPECT_EQ(counts[0], 1) << i;
        EXPECT_EQ(counts[1], 0) << i;
        MpxDecidedPic out;
        d.PopDecided(&out);
        types += out.first.type == kPicI ? 'I' : out.first.type == kPicP ? 'P' : 'B';
    }
    EXPECT_EQ(types, Pattern(1, 15, 20, 0));
}

TEST(PicTypeDecision, RefusedPicturesAndCallsOutOfOrder)
{
    MpxPicTypeDecisionNew d;
    EXPECT_EQ(d.EnableQueueShift(), kPicTypeWrongState);
    ASSERT_EQ(d.Init(0, 8, 0), 0u);
    Stream s;
    MpxPicSeqInfo bad = Record(s);
    bad.tmax = MpxTime::Units(kFrame, kDen);
    EXPECT_EQ(d.Start(nullptr, bad, nullptr, nullptr, 40), kPicTypeInvalid);
    ASSERT_EQ(d.Start(nullptr, Record(s), nullptr, nullptr, 40), 0u);
    EXPECT_EQ(d.Start(nullptr, Record(s), nullptr, nullptr, 40), kPicTypeWrongState);
    const int32_t m = 3;
    MpxPicInfo p;
    p.number = 5;
    p.time = MpxTime::Units(5 * kFrame, kDen);
    p.duration = MpxTime::Units(kFrame, kDen);
    int32_t counts[2] = {};
    ASSERT_EQ(d.PushPicture(&m, &m, nullptr, nullptr, &p, counts), 0u);
    // A number that does not grow, a time step beyond a GOP period over M,
    // a negative duration: refused, the window unchanged.
    MpxPicInfo same = p;
    same.time = MpxTime::Units(6 * kFrame, kDen);
    MpxPicInfo jump = p;
    jump.number = 6;
    jump.time = MpxTime::Units(11 * kFrame, kDen);
    MpxPicInfo negative = p;
    negative.number = 6;
    negative.time = MpxTime::Units(6 * kFrame, kDen);
    negative.duration = MpxTime::Of(0, -1, kDen);
    for (const MpxPicInfo* q : {&same, &jump, &negative})
        EXPECT_EQ(d.PushPicture(&m, &m, nullptr, nullptr, q, counts), kPicTypeInvalid);
    EXPECT_EQ(d.WaitingCount(), 1);
    MpxDecidedPic out;
    EXPECT_EQ(d.PopDecided(&out), kPicTypeInvalid);
}

TEST(PicTypeDecision, FieldPairsCarryTheSecondField)
{
    MpxPicTypeDecisionNew d;
    ASSERT_EQ(d.Init(0, 4, 0), 0u);
    ASSERT_EQ(d.EnableQueueShift(), 0u);
    Stream s;
    s.m = 2;
    const int32_t field = 1;
    ASSERT_EQ(d.Start(&field, Record(s), nullptr, nullptr, 40), 0u);
    const int32_t m = 2;
    std::vector<MpxDecidedPic> got;
    for (int i = 0; i < 4; ++i) {
        MpxPicInfo p;
        p.number = uint32_t(2 * i);
        p.time = MpxTime::Units(int64_t(i) * kFrame, kDen);
        p.duration = MpxTime::Units(kFrame, kDen);
        int32_t counts[2] = {};
        d.PushPicture(&m, &m, nullptr, nullptr, &p, counts);
        MpxDecidedPic out;
        while (d.DecidedCount() > 0 && d.PopDecided(&out) < 0x800000)
            got.push_back(out);
    }
    ASSERT_EQ(got.size(), 2u); // leading B, then the I frame
    EXPECT_EQ(got[0].frame, 0);
    EXPECT_EQ(got[0].first.type, kPicB);
    EXPECT_EQ(got[0].second.type, kPicB);
    EXPECT_EQ(got[1].first.type, kPicI);
    EXPECT_EQ(got[1].second.type, kPicP);
    EXPECT_EQ(got[1].second.number, got[1].first.number + 1);
    EXPECT_EQ(got[1].second.stored, 1);
}

// The classic streaming decision, pushed and asked the way the first task
// does: a decision once the look-ahead has filled, end pushes at the end.
struct Classic {
    int m = 3, lookAhead = 4, pRefPeriod = 1, fixedGop = 1, gopInI = 1;
    int gopFrames = 15, tminFrames = 15, tmaxFrames = 15;
    int pictures = 31;
    std::vector<int> marks;              // mark value per picture (0 none)
    std::vector<std::pair<int, int>> scores; // picture, score
    std::vector<int> sceneCuts;
    std::vector<int> fields;             // structure flags per picture, empty for frames

    std::string types, stored;
    std::vector<int> kinds;

    void Run()
    {
        CMpxPicTypeDecision d;
        const MpxTime gop = MpxTime::Units(int64_t(gopFrames) * kFrame, kDen);
        const MpxTime tmin = MpxTime::Units(int64_t(tminFrames) * kFrame, kDen);
        const MpxTime tmax = MpxTime::Units(int64_t(tmaxFrames) * kFrame, kDen);
        const MpxTime frame = MpxTime::Units(kFrame, kDen);
        ASSERT_EQ(d.Init(m, &gop, &tmax, &tmin, &frame, lookAhead, -1, pRefPeriod, 1, fixedGop, 0), 0u);
        d.gopLengthInI = gopInI;
        auto decide = [&] {
            int32_t t = 0, k = 0, st = 0, a = 0;
            d.DecideNext(&t, &k, &st, &a);
            EXPECT_EQ(a, m);
            types += t == 0 ? 'I' : t == 1 ? 'P' : 'B';
            stored += st ? '1' : '0';
            kinds.push_back(k);
        };
        for (int i = 0; i < pictures; ++i) {
            const int mark = i < int(marks.size()) ? marks[size_t(i)] : 0;
            int score = 0;
            for (auto& sc : scores)
                if (sc.first == i)
                    score = sc.second;
            uint8_t flags = 0;
            for (int c : sceneCuts)
                if (c == i)
                    flags |= 1;
            const uint8_t structure = fields.empty() ? 0 : uint8_t(fields[size_t(i)]);
            const int64_t units = fields.empty() ? int64_t(i) * kFrame : int64_t(i) * kFrame / 2;
            const MpxTime time = MpxTime::Units(units, kDen);
            d.PushPicture(uint32_t(i), score, flags, mark == 1, mark == 1 || mark == 2, mark == 100, structure,
                          &time, &frame, 0);
            if (i >= lookAhead)
                decide();
        }
        for (int i = 0; i < lookAhead; ++i) {
            d.PushPicture(0, 0, 0, 0, 0, 0, 0, nullptr, nullptr, 1);
            decide();
        }
    }
};

TEST(ClassicPicTypeDecision, AnchorsByPositionAndStoredPPictures)
{
    for (int period : {1, 2}) {
        Classic c;
        c.pRefPeriod = period;
        c.marks.assign(31, 0);
        c.marks[0] = 2; // the task's own GOP-boundary mark
        c.Run();
        EXPECT_EQ(c.types, "I" + std::string("BBPBBPBBPBBPBBPBBPBBPBBPBBPBBP"));
        std::string stored = "1";
        for (int p = 0; p < 10; ++p)
            stored += std::string("00") + (period == 1 || p % 2 == 1 ? '1' : '0');
        EXPECT_EQ(c.stored, stored) << "P-reference period " << period;
    }
}

TEST(ClassicPicTypeDecision, SceneCutsAndGopLengthInIPictures)
{
    Classic c;
    c.tminFrames = 10;
    c.gopInI = 2;
    c.pictures = 61;
    c.marks.assign(61, 0);
    for (int i = 0; i < 61; i += 15)
        c.marks[size_t(i)] = 2;
    c.sceneCuts = {5, 22, 27};
    c.Run();
    std::vector<int> iPictures;
    std::vector<int> iKinds;
    for (size_t i = 0; i < c.types.size(); ++i)
        if (c.types[i] == 'I') {
            iPictures.push_back(int(i));
            iKinds.push_back(c.kinds[i]);
        }
    // The cuts at 5 and 22 lie closer than the minimum interval to the I
    // pictures before them; the cut at 27 opens a GOP. Of the regular I pictures every second one starts a
    // GOP, counted on from there.
    EXPECT_EQ(iPictures, (std::vector<int>{0, 15, 27, 30, 45, 60}));
    EXPECT_EQ(iKinds, (std::vector<int>{0, 0, 1, 0, 1, 0}));
}

TEST(ClassicPicTypeDecision, SceneAdaptiveGopBoundaryMovesToTheStrongestScore)
{
    Classic c;
    c.fixedGop = 0;
    c.gopFrames = 60;
    c.tminFrames = 30;
    c.tmaxFrames = 120;
    c.lookAhead = 20;
    c.pictures = 80;
    c.marks.assign(80, 0);
    c.marks[0] = 2;
    c.scores = {{45, 90}, {52, 30}};
    c.Run();
    // Half a second before the nominal boundary, a score of 90 weighs more
    // than the threshold; the weaker one does not.
    EXPECT_EQ(c.types.find('I', 1), 45u);
    EXPECT_EQ(c.kinds[45], 1); // with a GOP length of one I picture every I starts a GOP
}

TEST(ClassicPicTypeDecision, FieldsShareTheirFramesAnchorDecision)
{
    Classic c;
    c.pictures = 20;
    c.marks.assign(20, 0);
    c.marks[0] = 2;
    for (int i = 0; i < 20; ++i)
        c.fields.push_back(i % 2 ? 5 : 1);
    c.Run();
    // I frame: I first field, the second decided by position as an anchor.
    EXPECT_EQ(c.types, "IPBBBBPPBBBBPPBBBBPP");
}

} // namespace
