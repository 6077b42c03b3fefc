// The decoded-picture buffer and the reference lists, driven the way the
// picture preparation drives them: store, memory-management operations,
// marking, end of the picture's lists, then output while pictures are
// ready.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "AvcDpbBuffer.h"

using namespace tvcore;

namespace {

constexpr int32_t kMaxFrameNum = 16;

struct Pic {
    int32_t frameNum;
    int32_t pocTop, pocBottom;
    bool reference = true;
    int field = -1; // -1 frame, 0 top, 1 bottom
};

// One buffer with the caller's loop around it.
struct Dpb {
    AvcDpbBuffer dpb;
    AvcRefListState lists;
    int32_t numRefFrames;
    std::vector<int32_t> emittedPocs;
    std::vector<int> emittedStructures;

    Dpb(uint32_t capacity, uint32_t reorder, int32_t refs) : numRefFrames(refs)
    {
        EXPECT_EQ(dpb.Init(capacity, reorder), 0);
    }

    // Stores the picture; ops run between store and marking. The lists
    // stay open (in use) until Finish.
    template <class Ops>
    int32_t Store(const Pic& p, Ops ops)
    {
        lists.Init();
        const int32_t flags = p.reference ? 3 : 0;
        const int32_t code =
            p.field < 0 ? dpb.StoreFrame(lists, kMaxFrameNum, numRefFrames, flags, 0, p.frameNum, p.pocTop,
                                         p.pocBottom, false, true, 0, false, nullptr)
                        : dpb.StoreField(lists, kMaxFrameNum, numRefFrames, flags, 0, p.field == 1, p.frameNum,
                                         p.field == 1 ? p.pocBottom : p.pocTop, true, 0, false, nullptr);
        if (code != 0)
            return code;
        dpb.BeginPending();
        ops(dpb);
        return dpb.Mark(nullptr);
    }
    int32_t Store(const Pic& p)
    {
        return Store(p, [](AvcDpbBuffer&) {});
    }
    void Finish()
    {
        dpb.ReleaseLists(lists);
        while (dpb.CountReady(nullptr) > 0) {
            AvcDpbEmitted e;
            ASSERT_EQ(dpb.EmitNext(&e), 0);
            emittedPocs.push_back(e.structure == 2 ? e.poc[1] : e.poc[0]);
            emittedStructures.push_back(e.structure);
            dpb.CompleteEmitted();
        }
    }
    int32_t Code(const Pic& p)
    {
        const int32_t c = Store(p);
        if (c == 0)
            Finish();
        return c;
    }
    // Reference state of entries 0..n-1.
    std::vector<int> Refs(int n) const
    {
        std::vector<int> r;
        for (int i = 0; i < n; ++i)
            r.push_back(dpb.Entry(i).m_nRef);
        return r;
    }
};

std::vector<int32_t> Keys(const AvcRefListEntry* list, int n)
{
    std::vector<int32_t> k;
    for (int i = 0; i < n; ++i)
        k.push_back(list[i].m_nKey);
    return k;
}

std::vector<int32_t> Pocs(const AvcRefListEntry* list, int n)
{
    std::vector<int32_t> k;
    for (int i = 0; i < n; ++i)
        k.push_back(list[i].m_nPocTop);
    return k;
}

} // namespace

TEST(Dpb, OneReferenceFrameSlidesThroughTwoEntriesInOrder)
{
    Dpb d(4, 1, 1);
    std::vector<int32_t> expected;
    for (int i = 0; i < 8; ++i) {
        ASSERT_EQ(d.Code({i, 2 * i, 2 * i}), 0) << i;
        EXPECT_LT(d.dpb.Current(), 2) << "picture " << i << " needed a third entry";
        EXPECT_EQ(d.dpb.CountReferences(), 1);
        if (i > 0)
            expected.push_back(2 * (i - 1));
        EXPECT_EQ(d.emittedPocs, expected) << "after picture " << i;
    }
}

TEST(Dpb, FrameNumbersWrapSoTheLargerNumberLeavesTheWindowFirst)
{
    Dpb d(6, 2, 3);
    for (int32_t fn : {14, 15, 0})
        ASSERT_EQ(d.Code({fn, 0, 0}), 0);
    EXPECT_EQ(d.Refs(3), (std::vector<int>{1, 1, 1}));
    ASSERT_EQ(d.Code({1, 0, 0}), 0);
    // Frame 14 (FrameNumWrap -2) goes, not frame 0.
    EXPECT_EQ(d.dpb.Entry(0).m_nRef, 0);
    EXPECT_EQ(d.Refs(4)[1] + d.Refs(4)[2], 2);
    ASSERT_EQ(d.Code({2, 0, 0}), 0);
    int refs15 = 0;
    for (int i = 0; i < 6; ++i)
        if (d.dpb.Entry(i).m_nRef && d.dpb.Entry(i).m_nFrameNum == 15)
            ++refs15;
    EXPECT_EQ(refs15, 0) << "frame 15 is older than frames 0 and 1";
}

TEST(Dpb, OutputFollowsPocAcrossReorderingAndFlushesAtAllUnused)
{
    Dpb d(6, 2, 2);
    // I0 P8 b4 P16 b12, then an IDR flushes what waits.
    const Pic order[] = {{0, 0, 0}, {1, 8, 8}, {2, 4, 4, false}, {2, 16, 16}, {3, 12, 12, false}};
    for (const Pic& p : order)
        ASSERT_EQ(d.Code(p), 0);
    ASSERT_EQ(d.Store({0, 0, 0}, [](AvcDpbBuffer& b) { b.AllUnused(false); }), 0);
    d.Finish();
    EXPECT_EQ(d.emittedPocs, (std::vector<int32_t>{0, 4, 8, 12, 16}));
    EXPECT_EQ(d.dpb.CountReferences(), 1);
}

TEST(Dpb, EqualPocKeysBumpInEntryOrderAndBottomFirstFramesNumberBottomFirst)
{
    Dpb d(4, 2, 1);
    ASSERT_EQ(d.Store({0, 0, 0}), 0);
    ASSERT_EQ(d.Store({1, 4, 4, false}), 0);
    ASSERT_EQ(d.Store({1, 4, 4, false}), 0);
    EXPECT_EQ(d.dpb.Entry(0).m_field[0].m_nOutputNumber, 0);
    EXPECT_EQ(d.dpb.Entry(1).m_field[0].m_nOutputNumber, 2);
    EXPECT_EQ(d.dpb.Entry(2).m_field[0].m_nOutputNumber, -1);

    Dpb b(2, 0, 1);
    ASSERT_EQ(b.Store({0, 3, 2}), 0);
    EXPECT_EQ(b.dpb.Entry(0).m_field[1].m_nOutputNumber, 0);
    EXPECT_EQ(b.dpb.Entry(0).m_field[0].m_nOutputNumber, 1);
}

TEST(Dpb, FieldsPairUpAndALoneFieldLeavesOnceAFrameFollows)
{
    Dpb d(4, 0, 2);
    ASSERT_EQ(d.Code({0, 0, 1, true, 0}), 0);
    ASSERT_EQ(d.Code({0, 0, 1, true, 1}), 0);
    EXPECT_EQ(d.dpb.Entry(0).m_nStructure, 3);
    EXPECT_EQ(d.emittedStructures, (std::vector<int>{3}));

    ASSERT_EQ(d.Code({1, 4, 5, true, 0}), 0);
    EXPECT_EQ(d.dpb.CountReady(nullptr), 0) << "its partner may still come";
    EXPECT_EQ(d.emittedStructures.size(), 1u);
    ASSERT_EQ(d.Store({2, 8, 9}), 0);
    EXPECT_TRUE(d.dpb.Entry(1).m_field[1].MissingPartner());
    d.Finish();
    EXPECT_EQ(d.emittedStructures, (std::vector<int>{3, 1, 7}));
    EXPECT_EQ(d.emittedPocs, (std::vector<int32_t>{0, 4, 8}));
}

TEST(Dpb, MemoryManagementOperations)
{
    using Ops = void (*)(AvcDpbBuffer&);
    struct Case {
        const char* name;
        Ops ops;
        std::vector<int> refs; // entries 0..3 after the fourth picture (frame 3)
        int32_t longTermIdxOfEntry2;
    };
    const Case cases[] = {
        {"unmark short-term by difference", [](AvcDpbBuffer& b) { b.UnmarkShortTerm(1); }, {1, 0, 1, 1}, -1},
        {"short-term to long-term", [](AvcDpbBuffer& b) { b.ShortToLongTerm(0, 5); }, {1, 1, 2, 1}, 5},
        {"current to long-term", [](AvcDpbBuffer& b) { b.CurrentToLongTerm(1); }, {1, 1, 1, 2}, -1},
        {"all unused", [](AvcDpbBuffer& b) { b.AllUnused(false); }, {0, 0, 0, 1}, -1},
        {"all unused, current long-term", [](AvcDpbBuffer& b) { b.AllUnused(true); }, {0, 0, 0, 2}, -1},
        {"keep lists",
         [](AvcDpbBuffer& b) {
             const int32_t l0[] = {2}, l1[] = {0};
             b.KeepOnly(l0, 1, l1, 1, nullptr, 0);
         },
         {1, 0, 1, 1},
         -1},
        {"long-term then no long-term index",
         [](AvcDpbBuffer& b) {
             b.ShortToLongTerm(0, 0);
             b.SetMaxLongTermIdx(0);
         },
         {1, 1, 0, 1},
         -1},
    };
    for (const Case& c : cases) {
        Dpb d(6, 4, 4);
        for (int32_t fn = 0; fn < 3; ++fn)
            ASSERT_EQ(d.Code({fn, 2 * fn, 2 * fn}), 0);
        ASSERT_EQ(d.Store({3, 6, 6}, c.ops), 0) << c.name;
        d.Finish();
        EXPECT_EQ(d.Refs(4), c.refs) << c.name;
        if (c.longTermIdxOfEntry2 >= 0) {
            EXPECT_EQ(d.dpb.Entry(2).m_nFrameNum, c.longTermIdxOfEntry2) << c.name;
        }
    }
    // Unmarking a long-term picture by its number.
    Dpb d(6, 4, 4);
    ASSERT_EQ(d.Store({0, 0, 0}, [](AvcDpbBuffer& b) { b.CurrentToLongTerm(2); }), 0);
    d.Finish();
    ASSERT_EQ(d.Code({1, 2, 2}), 0);
    ASSERT_EQ(d.Store({2, 4, 4}, [](AvcDpbBuffer& b) { b.UnmarkLongTerm(2); }), 0);
    EXPECT_EQ(d.Refs(3), (std::vector<int>{0, 1, 1}));
}

TEST(Dpb, CallOrderSizeAndFullBufferErrors)
{
    AvcDpbBuffer b;
    EXPECT_EQ(b.Init(129, 1), kDpbErrCall);
    EXPECT_EQ(b.Init(4, 4), kDpbErrCall);
    ASSERT_EQ(b.Init(4, 1), 0);
    EXPECT_EQ(b.Mark(nullptr), kDpbErrCall);
    EXPECT_EQ(b.EmitNext(nullptr), kDpbErrNothingToEmit);
    AvcRefListState l;
    ASSERT_EQ(b.StoreFrame(l, kMaxFrameNum, 1, 3, 2, 0, 0, 0, false, true, 0, false, nullptr), 0);
    EXPECT_EQ(b.StoreFrame(l, kMaxFrameNum, 1, 3, 2, 1, 2, 2, false, true, 0, false, nullptr), kDpbErrCall);

    // Two references fill two entries: nothing will free.
    Dpb full(2, 1, 2);
    ASSERT_EQ(full.Code({0, 0, 0}), 0);
    ASSERT_EQ(full.Code({1, 2, 2}), 0);
    EXPECT_EQ(full.Code({2, 4, 4}), kDpbErrFull);
    // Two numbered pictures not yet emitted: they free after output.
    Dpb draining(3, 0, 1);
    for (const Pic& p : {Pic{0, 0, 0}, Pic{1, 2, 2, false}, Pic{1, 4, 4, false}}) {
        ASSERT_EQ(draining.Store(p), 0);
        draining.dpb.ReleaseLists(draining.lists);
    }
    EXPECT_EQ(draining.Store({1, 6, 6}), kDpbErrFullDraining);
}

TEST(Dpb, AReferenceStillBeingCodedAndAProtectedEntry)
{
    // Two pictures in flight: the second refers to the first before the
    // first's lists are done.
    Dpb d(4, 1, 2);
    ASSERT_EQ(d.Store({0, 0, 0}), 0);
    AvcRefListState first = d.lists;
    ASSERT_EQ(d.Store({1, 2, 2}), 0);
    EXPECT_EQ(d.dpb.CheckReferencesDone(d.lists), kDpbErrRefInProgress);
    d.dpb.ReleaseLists(first);
    EXPECT_EQ(d.dpb.CheckReferencesDone(d.lists), 0);
    d.Finish();

    // A protected entry is neither bumped nor released.
    Dpb p(3, 0, 1);
    ASSERT_EQ(p.Code({0, 0, 0}), 0);
    EXPECT_EQ(p.dpb.SetProtected(0), -1);
    ASSERT_EQ(p.Code({1, 2, 2}), 0);
    EXPECT_EQ(p.emittedPocs, (std::vector<int32_t>{0, 2}));
    EXPECT_EQ(p.dpb.Entry(0).m_nStructure, 7) << "entry 0 was not released";
    EXPECT_EQ(p.dpb.Current(), 1);
    EXPECT_EQ(p.dpb.SetProtected(-1), 0);
    ASSERT_EQ(p.Code({2, 4, 4}), 0);
    EXPECT_EQ(p.dpb.Current(), 0) << "unprotected, the entry is free again";
}

// ---- reference lists

TEST(RefLists, PFrameShortTermDescendingThenLongTermAndTheTailRepeats)
{
    Dpb d(8, 6, 6);
    ASSERT_EQ(d.Store({4, 0, 0}, [](AvcDpbBuffer& b) { b.CurrentToLongTerm(0); }), 0);
    d.Finish();
    for (int32_t fn : {5, 7, 6})
        ASSERT_EQ(d.Code({fn, 2 * fn, 2 * fn}), 0);
    ASSERT_EQ(d.Store({8, 16, 16}), 0);
    const AvcRefListEntry* p0 = d.lists.m_stored[AvcRefListState::StoredP0];
    ASSERT_EQ(d.lists.m_nStoredCount[AvcRefListState::StoredP0], 4);
    EXPECT_EQ(Keys(p0, 5), (std::vector<int32_t>{7, 6, 5, 0, 0}));
    EXPECT_EQ(p0[3].m_nKind, 2);
    EXPECT_EQ(p0[31].m_nSlot, p0[3].m_nSlot);
    EXPECT_EQ(p0[31].m_nKind, 2);
    EXPECT_EQ(d.lists.m_nRefSetCount, 4);
    EXPECT_EQ(d.dpb.Entry(0).m_field[0].m_nInUse, 1) << "the long-term frame is held by the picture's lists";
    EXPECT_EQ(d.dpb.CheckReferencesDone(d.lists), 0);
    d.Finish();
    EXPECT_EQ(d.dpb.Entry(0).m_field[0].m_nInUse, 0);
}

TEST(RefLists, BFrameListsAroundTheCurrentPoc)
{
    struct Case {
        std::vector<int32_t> refPocs;
        int32_t current;
        std::vector<int32_t> list0, list1;
    };
    const Case cases[] = {
        {{0, 8, 16}, 4, {0, 8, 16}, {8, 16, 0}},
        {{0, 8, 16}, 12, {8, 0, 16}, {16, 8, 0}},
        // All before: list 1 equals list 0 and swaps its first two.
        {{0, 8}, 16, {8, 0}, {0, 8}},
        {{0}, 16, {0}, {0}},
    };
    for (const Case& c : cases) {
        Dpb d(8, 6, 6);
        int32_t fn = 0;
        for (int32_t poc : c.refPocs)
            ASSERT_EQ(d.Code({fn++, poc, poc}), 0);
        ASSERT_EQ(d.Store({fn, c.current, c.current, false}), 0);
        const int n0 = d.lists.m_nStoredCount[AvcRefListState::StoredB0];
        const int n1 = d.lists.m_nStoredCount[AvcRefListState::StoredB1];
        EXPECT_EQ(Pocs(d.lists.m_stored[AvcRefListState::StoredB0], n0), c.list0) << "current " << c.current;
        EXPECT_EQ(Pocs(d.lists.m_stored[AvcRefListState::StoredB1], n1), c.list1) << "current " << c.current;
    }
}

TEST(RefLists, SeventeenthShortTermReferenceIsLeftOut)
{
    Dpb d(20, 18, 18);
    for (int32_t fn = 0; fn < 17; ++fn)
        ASSERT_EQ(d.Code({fn % kMaxFrameNum, 2 * fn, 2 * fn}), 0);
    ASSERT_EQ(d.Store({1, 34, 34, false}), 0);
    for (int l = 0; l < 3; ++l) {
        ASSERT_EQ(d.lists.m_nStoredCount[l], 16) << "list " << l;
        for (int i = 0; i < kRefListSize; ++i)
            EXPECT_NE(d.lists.m_stored[l][i].m_nSlot >> 1, 16) << "list " << l << " position " << i;
    }
}

TEST(RefLists, FieldListsAlternateParityAndTakeTheRestWhenOneRunsOut)
{
    Dpb d(6, 4, 4);
    // Pair A (frame 0), lone top field B (frame 1), then the bottom field of
    // frame 2.
    ASSERT_EQ(d.Code({0, 0, 1, true, 0}), 0);
    ASSERT_EQ(d.Code({0, 0, 1, true, 1}), 0);
    ASSERT_EQ(d.Code({1, 4, 5, true, 0}), 0);
    ASSERT_EQ(d.Store({2, 8, 9, true, 1}), 0);
    const AvcRefListEntry* p0 = d.lists.m_stored[AvcRefListState::StoredP0];
    ASSERT_EQ(d.lists.m_nStoredCount[AvcRefListState::StoredP0], 3);
    // Bottom first: A's bottom, then B's top, then (no bottom left) A's top.
    EXPECT_EQ(p0[0].m_nSlot, 0 * 2 + 1);
    EXPECT_EQ(p0[1].m_nSlot, 1 * 2 + 0);
    EXPECT_EQ(p0[2].m_nSlot, 0 * 2 + 0);
    EXPECT_EQ(Keys(p0, 3), (std::vector<int32_t>{1, 2, 0})) << "field picture numbers 2*FrameNumWrap(+1)";

    // The second field of frame 2 sees its own first field too.
    d.Finish();
    ASSERT_EQ(d.Store({2, 8, 9, true, 0}), 0);
    EXPECT_EQ(d.dpb.Current(), 2);
    EXPECT_EQ(d.lists.m_stored[AvcRefListState::StoredP0][0].m_nSlot, 1 * 2 + 0)
        << "top first: B's top (frame 1) precedes A's top";
    EXPECT_EQ(d.lists.m_stored[AvcRefListState::StoredP0][1].m_nSlot, 2 * 2 + 1) << "then the own bottom field";
}

TEST(RefLists, ModificationMovesAPictureForwardAndDropsItsLaterCopy)
{
    Dpb d(8, 6, 6);
    for (int32_t fn : {5, 6, 7})
        ASSERT_EQ(d.Code({fn, 2 * fn, 2 * fn}), 0);
    ASSERT_EQ(d.Store({8, 16, 16}), 0);
    struct Case {
        bool longTerm;
        int32_t number;
        int refIdx;
        std::vector<int32_t> keys;
    };
    const Case cases[] = {
        {false, 5, 0, {5, 7, 6, 6}}, {false, 6, 1, {7, 6, 5, 5}}, {false, 9, 0, {7, 6, 5, 5}},
        {false, 5, 32, {7, 6, 5, 5}}, {true, 5, 0, {7, 6, 5, 5}},
    };
    for (const Case& c : cases) {
        d.lists.CopyWorkingLists(true);
        if (c.longTerm)
            d.lists.ModifyLongTerm(0, c.number, c.refIdx);
        else
            d.lists.ModifyShortTerm(0, c.number, c.refIdx);
        EXPECT_EQ(Keys(d.lists.m_work[0], 4), c.keys) << c.number << " at " << c.refIdx;
    }
}

TEST(RefLists, ExportRecordsColocatedChoiceAndMaps)
{
    Dpb d(8, 6, 6);
    ASSERT_EQ(d.Store({0, 0, 1}, [](AvcDpbBuffer& b) { b.CurrentToLongTerm(0); }), 0);
    d.Finish();
    ASSERT_EQ(d.Code({1, 8, 9}), 0);
    ASSERT_EQ(d.Code({2, 16, 17}), 0);
    ASSERT_EQ(d.Store({3, 12, 13, false}), 0);
    d.lists.CopyWorkingLists(false);
    AvcRefListExport out;
    d.lists.Export(out, 3, 2);
    // List 0: 8 (entry 1), 16 (entry 2), long-term 0 (entry 0); list 1: 16, 8.
    const int32_t pocs0[] = {8, 16, 0};
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(out.records[i].poc, pocs0[i]) << i;
    EXPECT_EQ(out.records[2].longTerm, 1);
    EXPECT_EQ(out.records[kRefListSize].poc, 16);
    EXPECT_EQ(out.records[kRefListSize + 1].poc, 8);
    EXPECT_EQ(out.colocatedShortTerm, 1);
    EXPECT_EQ(out.colocatedEntry, 2);
    EXPECT_EQ(out.colocatedParity, 0) << "top (16) is nearer to 12 than bottom (17)";
    EXPECT_EQ(out.map[0][2 * 1], 0);
    EXPECT_EQ(out.map[0][2 * 2], 1);
    EXPECT_EQ(out.map[0][2 * 0], 0x82);
    EXPECT_EQ(out.map[1][2 * 2 + 1], 1);
    EXPECT_EQ(out.map[0][2 * 5], 2) << "slots without a reference hold size0 - 1";
}
