// Buffer control of the three pipeline variants, driven the way the task
// realizer drives it: pictures supplied, ready tasks dispatched, units
// reporting in a scripted order, pictures retired, finished buffers handed
// to the caller and given back, and the pipeline drained at the end point.
#include <malloc.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <thread>
#include <cstring>
#include <cstdint>
#include <iterator>
#include <map>
#include <ostream>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "CAvcBufferControlCommon.h"
#include "MpxMasterLoop.h"
#include "MpxTaskDispatcher.h"
#include "PictureClasses.h"

using namespace tvcore;

namespace {

// Heap bytes in use, the blocks the allocator maps on its own included (a
// freed large block moves later ones of its size into the heap).
size_t HeapInUse()
{
    const struct mallinfo2 m = mallinfo2();
    return m.uordblks + m.hblkhd;
}

// Working memory of a small plan: every region a separate allocation so
// that each piece has an address of its own.
struct PlanMemory {
    MpxMemoryPlan plan;
    MpxTaskTable tasks;
    std::vector<std::vector<uint8_t>> regions;
    std::unique_ptr<frames::CMpxP16Frame[]> recon;
    std::unique_ptr<frames::CMpxFrame[]> reduced;
    std::unique_ptr<frames::CMpxFrame[]> extra;

    uint8_t* Region(uint32_t count, uint32_t stride)
    {
        regions.emplace_back(size_t(count) * stride + 1);
        return regions.back().data();
    }

    PlanMemory()
    {
        MpxMemoryPlan& p = plan;
        p.m_nSliceRecordCount = 2;
        p.m_nContextCount = 8;
        p.m_nMbSetCountA = 4;
        p.m_nMbSetCountB = 3;
        p.m_nMbSetCountC = 6;
        p.m_nStreamBufferCount = 3;
        p.m_nP16PictureCount = 6;
        p.m_nP16RefPictureCount = 4;
        p.m_nAnalysisPictureCount = 5;
        p.m_nRecordECount = 4;
        p.m_nMbRowTableCount = 3;
        p.m_nRcStateCount = 3;
        p.m_nPictureCount = 4;
        p.m_nSliceRecordBytes = 64;
        p.m_nMbRecordsABytes = p.m_nMbRecordsBBytes = p.m_nMbRecordsCBytes = 32;
        p.m_nStreamBufferBytes = 96;
        p.m_nRecordEBytes = 16;
        p.m_nMbRowTableBytes = 32;
        p.m_nRcStateBytes = 48;
        p.m_nBlockStatStride = 40;
        for (int i = 0; i < 7; ++i)
            p.poolDepth[i] = 3;
        p.refCount = 1;
        p.delay = 1;
        p.refMbHold = 1;
        p.stashFactor = 1;
        p.stashExtra = 1;
        p.fieldsPerFrame = 1;
        for (auto& e : tasks.entries)
            e = MpxTaskTableEntry{1, 0, 0, 1};
    }

    // Lays out the regions once the counts are final.
    const MpxMemoryPlan* Build()
    {
        MpxMemoryPlan& p = plan;
        p.m_pSliceRecords = Region(p.m_nSliceRecordCount, p.m_nSliceRecordBytes);
        p.m_pMbRecordsA = Region(p.m_nMbSetCountA, p.m_nMbRecordsABytes);
        p.m_pMbRecordsB = Region(p.m_nMbSetCountB, p.m_nMbRecordsBBytes);
        p.m_pMbRecordsC = Region(p.m_nMbSetCountC, p.m_nMbRecordsCBytes);
        p.m_pStreamBuffers = Region(p.m_nStreamBufferCount, p.m_nStreamBufferBytes);
        p.m_pRecordsE = Region(p.m_nRecordECount, p.m_nRecordEBytes);
        p.m_pMbRowTables = Region(p.m_nMbRowTableCount, p.m_nMbRowTableBytes);
        p.m_pRcStates = Region(p.m_nRcStateCount, p.m_nRcStateBytes);
        p.m_pBlockStats = Region(p.m_nContextCount, uint32_t(p.m_nBlockStatStride));
        recon.reset(new frames::CMpxP16Frame[p.m_nP16RefPictureCount]);
        reduced.reset(new frames::CMpxFrame[p.m_nAnalysisPictureCount]);
        extra.reset(new frames::CMpxFrame[p.m_nPictureCount]);
        p.m_pP16RefPictures = recon.get();
        p.m_pAnalysisPictures = reduced.get();
        p.m_pPictures = extra.get();
        return &plan;
    }
};

std::vector<void*> Contents(const MpxRing<void*>& ring)
{
    std::vector<void*> v;
    for (int32_t i = 0; i < ring.count; ++i)
        v.push_back(ring.At(i));
    return v;
}

// The realizer's side of the flow, with the caller giving every finished
// buffer back at once.
struct Flow {
    enum Order { Fifo, Lifo, DownstreamFirst };
    struct Dispatch {
        int32_t task;
        uint64_t words[kBufferSetWords];
        int32_t status;
    };

    CAvcBufferControlCommon& bc;
    int pictures;
    Order order;
    int rerunPicture = -1;  // task I asks once for this picture to be coded again
    int nonRefPicture = -1; // task F reports this picture as a non-reference one
    int intraR3 = 0;
    bool lateEnd = false;   // the end arrives in a message of its own
    const MpxMemoryPlan* plan = nullptr;
    bool nullsWord6 = false; // x86 variant: task I hands out word 6 as null, task F an extra picture

    std::vector<Dispatch> running;
    std::vector<uint8_t> records, inputs; // the caller's input records and pictures
    int supplied = 0, outstanding = 0, retired = 0;
    std::map<int32_t, int> acquisitions;
    std::vector<int> streamOrder;        // pictures in the order their streams came out
    std::map<void*, int> streamOwner;    // stream buffers handed to task I, by picture
    std::set<void*> streamsOut, reconsOut;
    std::vector<int> inputsBack;
    int reconsToCaller = 0;
    std::map<int, int> rerunsAsked;
    std::string fault;

    Flow(CAvcBufferControlCommon& control, int n, Order o)
        : bc(control), pictures(n), order(o), records(size_t(n)), inputs(size_t(n))
    {
    }

    int PictureOf(uint64_t recordWord) const
    {
        auto* p = reinterpret_cast<uint8_t*>(uintptr_t(recordWord));
        if (p < records.data() || p >= records.data() + records.size())
            return -1;
        return int(p - records.data());
    }

    void Supply()
    {
        const int room = std::min<int>(bc.m_inputPictures.capacity, bc.m_inputRecords.capacity);
        while (supplied < pictures && outstanding < room) {
            bc.SupplyBuffers(&inputs[size_t(supplied)], &records[size_t(supplied)], nullptr, nullptr);
            ++supplied;
            ++outstanding;
            if (supplied == pictures && !lateEnd)
                bc.SetEndPoint(pictures - 1);
        }
    }

    void Collect()
    {
        void *stream = nullptr, *recon = nullptr, *input = nullptr, *record = nullptr;
        bc.TakeFinishedOutput(&stream, &recon);
        if (stream) {
            if (!streamsOut.insert(stream).second)
                fault = "a stream buffer handed to the caller twice";
            auto it = streamOwner.find(stream);
            streamOrder.push_back(it == streamOwner.end() ? -1 : it->second);
            streamOwner.erase(stream);
        }
        if (recon) {
            ++reconsToCaller;
            if (!reconsOut.insert(recon).second)
                fault = "a recon picture handed to the caller twice";
        }
        bc.TakeFinishedInput(&input, &record);
        if (record) {
            inputsBack.push_back(int(static_cast<uint8_t*>(record) - records.data()));
            --outstanding;
        }
        // The caller is done with what it received and gives it back.
        if (stream || recon) {
            bc.SupplyBuffers(nullptr, nullptr, recon, stream);
            streamsOut.erase(stream);
            reconsOut.erase(recon);
        }
    }

    void Report(const Dispatch& d)
    {
        int32_t r[4] = {};
        const int picture = PictureOf(d.words[1]);
        if (d.task == TaskF) {
            r[0] = picture == nonRefPicture ? 1 : 0;
            r[1] = 1;
        }
        if (d.task == TaskI) {
            r[3] = intraR3;
            // A rerun is asked for at the last part of the set.
            const bool lastPart = bc.GetPartIndex(TaskI) == bc.m_partCount[TaskI] - 1;
            if (picture == rerunPicture && lastPart && rerunsAsked[picture]++ == 0)
                r[1] = 1;
        }
        bc.ReleaseBuffers(d.task, bc.GetPartIndex(d.task), r);
        if (bc.IsPictureComplete(d.task, r)) {
            bc.RetirePicture(bc.GetCompletedCount(d.task) == pictures);
            ++retired;
        }
        Collect();
        // No piece of memory is free twice.
        const MpxRing<void*>* freeRings[] = {&bc.m_freeStreamBuffers, &bc.m_freeReconPictures,
                                             &bc.m_freeAnalysisRecords, &bc.m_freeMbArraysM, &bc.m_freeMbArraysK,
                                             &bc.m_freeRecordsE, &bc.m_freeRecordsM, &bc.m_freeLookaheadArrays,
                                             &bc.m_freeReducedPictures, &bc.m_freeExtraPictures, &bc.m_rowTables};
        for (const MpxRing<void*>* ring : freeRings) {
            std::vector<void*> v = Contents(*ring);
            std::sort(v.begin(), v.end());
            if (std::adjacent_find(v.begin(), v.end()) != v.end())
                fault = "a buffer twice in a free ring";
        }
        // A stream buffer back in the free ring belongs to no picture.
        for (auto it = streamOwner.begin(); it != streamOwner.end();)
            it = bc.m_freeStreamBuffers.Contains(it->first) ? streamOwner.erase(it) : std::next(it);
    }

    static bool In(uint64_t word, const void* base, uint64_t bytes)
    {
        const auto* q = reinterpret_cast<const uint8_t*>(uintptr_t(word));
        const auto* b = static_cast<const uint8_t*>(base);
        return b && q >= b && q < b + bytes;
    }

    // Task F's recon picture, arrays and row table (and the x86 variant's
    // extra picture) come from their regions.
    void CheckFinishWords(const uint64_t* w)
    {
        const MpxMemoryPlan& p = *plan;
        if (!In(w[3], p.m_pP16RefPictures, p.m_nP16RefPictureCount * sizeof(frames::CMpxP16Frame)))
            fault = "task F's word 3 is no recon picture";
        if (!In(w[4], p.m_pMbRecordsA, uint64_t(p.m_nMbSetCountA) * p.m_nMbRecordsABytes))
            fault = "task F's word 4 is no macroblock array of task M";
        if (!In(w[5], p.m_pMbRecordsB, uint64_t(p.m_nMbSetCountB) * p.m_nMbRecordsBBytes))
            fault = "task F's word 5 is no macroblock array of task K";
        if (!In(w[6], p.m_pMbRowTables, uint64_t(p.m_nMbRowTableCount) * p.m_nMbRowTableBytes))
            fault = "task F's word 6 is no row table";
        if (nullsWord6 && !In(w[7], p.m_pPictures, p.m_nPictureCount * sizeof(frames::CMpxFrame)))
            fault = "task F's word 7 is no extra picture";
    }

    // Task I's arrays and rate-control record come from their regions.
    void CheckCodingWords(const uint64_t* w, uint64_t callers)
    {
        const auto in = In;
        const MpxMemoryPlan& p = *plan;
        if (!in(w[2], p.m_pMbRecordsA, uint64_t(p.m_nMbSetCountA) * p.m_nMbRecordsABytes))
            fault = "task I's word 2 is no macroblock array of task M";
        if (!in(w[4], p.m_pMbRecordsB, uint64_t(p.m_nMbSetCountB) * p.m_nMbRecordsBBytes))
            fault = "task I's word 4 is no macroblock array of task K";
        if (!in(w[5], p.m_pRcStates, uint64_t(p.m_nRcStateCount) * p.m_nRcStateBytes))
            fault = "task I's word 5 is no rate-control record";
        if (w[6] != (nullsWord6 ? 0 : callers))
            fault = "task I's word 6";
    }

    // Dispatches everything ready, then lets one unit report.
    bool Step()
    {
        for (int guard = 0; guard < 64; ++guard) {
            const int32_t t = bc.NextReadyTask();
            if (t == 0)
                break;
            Dispatch d{t, {}, 0};
            // Words a task does not hand out keep what the caller had.
            const uint64_t kCallers = 0xA5A5A5A5A5A5A5A5ull;
            if (t == TaskI)
                std::fill(std::begin(d.words), std::end(d.words), kCallers);
            bc.AcquireBuffers(t, d.words, &d.status);
            ++acquisitions[t];
            if (t == TaskF)
                CheckFinishWords(d.words);
            if (t == TaskI) {
                CheckCodingWords(d.words, kCallers);
                // The picture's stream buffer, and in the intra variant the
                // one kept aside for its other attempt.
                std::vector<void*> streams = Contents(bc.m_exchangeI);
                streams.push_back(reinterpret_cast<void*>(uintptr_t(d.words[3])));
                for (void* stream : streams) {
                    auto it = streamOwner.find(stream);
                    if (it != streamOwner.end() && it->second != PictureOf(d.words[1]))
                        fault = "a stream buffer handed to two pictures at once";
                    streamOwner[stream] = PictureOf(d.words[1]);
                }
            }
            running.push_back(d);
        }
        if (running.empty())
            return false;
        size_t pick = 0;
        if (order == Lifo)
            pick = running.size() - 1;
        else if (order == DownstreamFirst)
            pick = size_t(std::max_element(running.begin(), running.end(),
                                           [](const Dispatch& a, const Dispatch& b) { return a.task < b.task; }) -
                          running.begin());
        const Dispatch d = running[pick];
        running.erase(running.begin() + long(pick));
        Report(d);
        return true;
    }

    void Run()
    {
        Supply();
        for (int i = 0; i < 20000 && fault.empty(); ++i) {
            if (!Step()) {
                if (supplied < pictures) {
                    Supply();
                    continue;
                }
                if (lateEnd && bc.EndPoint() < 0) {
                    bc.SetEndPoint(pictures - 1);
                    continue;
                }
                break;
            }
            Supply();
        }
        if (bc.PendingMask() == 0) {
            bc.FlushHeldPictures();
            for (int i = 0; i < 16 && bc.PendingOutputCount() > 0; ++i)
                Collect();
        }
    }
};

// Mode 0 (x86 variant), 9 (general) and 16 (intra), each with the unit
// orders and the flow events that matter.
struct FlowCase {
    const char* name;
    int mode;
    Flow::Order order;
    int rerunPicture;
    int nonRefPicture;
    int outputRecon;
    bool lateEnd;
    int parts; // parts of a picture's sets from task M to task I
    int intraR3;
    int partMask = 0; // a picture is complete once task I and task F are both done
};

void PrintTo(const FlowCase& c, std::ostream* os) { *os << c.name; }

class BufferControlFlow : public ::testing::TestWithParam<FlowCase> {};

TEST_P(BufferControlFlow, EveryPictureLeavesOnceAndThePipelineDrains)
{
    const FlowCase& c = GetParam();
    PlanMemory memory;
    memory.plan.outputRecon = uint8_t(c.outputRecon);
    memory.plan.partMaskMode = uint8_t(c.partMask);
    // Tasks M to I run their units on parts of the same picture together.
    if (c.parts > 1)
        for (int t : {TaskM, TaskG, TaskDZ, TaskY, TaskK, TaskJ, TaskQO, TaskI})
            memory.tasks.entries[t] = MpxTaskTableEntry{0, 0, 0, uint8_t(c.parts)};
    CMpxBufferControl* created = CreateBufferControl(c.mode);
    ASSERT_NE(created, nullptr);
    std::unique_ptr<CMpxBufferControl, void (*)(CMpxBufferControl*)> owner(created, DestroyBufferControl);
    auto& bc = static_cast<CAvcBufferControlCommon&>(*created);
    ASSERT_EQ(bc.Initialize(memory.Build(), &memory.tasks), 0u);

    const int n = 7;
    Flow flow(bc, n, c.order);
    flow.rerunPicture = c.rerunPicture;
    flow.nonRefPicture = c.nonRefPicture;
    flow.lateEnd = c.lateEnd;
    flow.intraR3 = c.intraR3;
    flow.plan = &memory.plan;
    flow.nullsWord6 = c.mode == 0;
    flow.Run();

    ASSERT_EQ(flow.fault, "");
    EXPECT_EQ(flow.retired, n);
    // Streams come out in picture order, one per picture.
    std::vector<int> expected;
    for (int i = 0; i < n; ++i)
        expected.push_back(i);
    EXPECT_EQ(flow.streamOrder, expected);
    // Every input record and picture comes back, in order.
    EXPECT_EQ(flow.inputsBack, expected);
    EXPECT_EQ(bc.m_doneInputPictures.count, 0);
    // A rerun codes tasks M to I of that picture once more.
    const int extra = c.rerunPicture >= 0 ? 1 : 0;
    const int parts = std::max(c.parts, 1);
    EXPECT_EQ(flow.acquisitions[TaskI], (n + extra) * parts);
    EXPECT_EQ(flow.acquisitions[TaskM], (n + extra) * parts);
    EXPECT_EQ(bc.GetCompletedCount(TaskI), n);
    EXPECT_EQ(bc.GetCompletedCount(TaskF), n);
    if (c.outputRecon) {
        EXPECT_EQ(flow.reconsToCaller, n);
    }

    // Drained: nothing runs, nothing is ready, every free ring is whole.
    EXPECT_EQ(bc.PendingMask(), 0);
    EXPECT_EQ(bc.NextReadyTask(), 0);
    EXPECT_EQ(bc.PendingOutputCount(), 0);
    const MpxMemoryPlan& p = memory.plan;
    EXPECT_EQ(bc.m_freeStreamBuffers.count, p.m_nStreamBufferCount);
    EXPECT_EQ(bc.m_freeLookaheadArrays.count, p.m_nMbSetCountC);
    EXPECT_EQ(bc.m_freeRecordsE.count, p.m_nRecordECount);
    EXPECT_EQ(bc.m_freeRecordsM.count, p.m_nRcStateCount);
    EXPECT_EQ(bc.m_freeMbArraysK.count, p.m_nMbSetCountB);
    EXPECT_EQ(bc.m_freeMbArraysM.count + bc.m_refMbArrays.count, p.m_nMbSetCountA);
    EXPECT_EQ(bc.m_rowTables.count, p.m_nMbRowTableCount);
    EXPECT_EQ(bc.m_freeReconPictures.count + bc.m_refReconPictures.count, p.m_nP16RefPictureCount);
    EXPECT_EQ(bc.m_refReconPictures.count, 0); // the last retirement keeps no reference
    if (c.mode == 0) {
        EXPECT_EQ(bc.m_freeExtraPictures.count, p.m_nPictureCount);
    }
    if (c.mode != 9) {
        EXPECT_EQ(bc.m_freeAnalysisRecords.count, p.m_nContextCount);
    }
}

INSTANTIATE_TEST_SUITE_P(
    ScriptedOrders, BufferControlFlow,
    ::testing::Values(FlowCase{"x86_fifo", 0, Flow::Fifo, -1, -1, 0, false, 1, 0},
                      FlowCase{"x86_lifo_rerun", 0, Flow::Lifo, 3, -1, 0, false, 1, 0},
                      FlowCase{"x86_downstream_recon_late_end", 0, Flow::DownstreamFirst, -1, -1, 1, true, 1, 0},
                      FlowCase{"x86_two_parts_rerun", 0, Flow::Lifo, 2, -1, 1, false, 2, 0},
                      FlowCase{"general_fifo", 9, Flow::Fifo, -1, -1, 0, false, 1, 0},
                      FlowCase{"general_lifo_rerun_nonref", 9, Flow::Lifo, 2, 4, 0, false, 1, 0},
                      FlowCase{"general_recon_late_end", 9, Flow::DownstreamFirst, -1, 4, 1, true, 1, 0},
                      FlowCase{"general_two_parts_rerun", 9, Flow::Fifo, 5, -1, 0, false, 2, 0},
                      FlowCase{"intra_fifo", 16, Flow::Fifo, -1, -1, 0, false, 1, 0},
                      FlowCase{"intra_lifo_rerun", 16, Flow::Lifo, 1, -1, 0, false, 1, 0},
                      FlowCase{"intra_rerun_keeps_first_stream", 16, Flow::DownstreamFirst, 4, -1, 1, true, 1, 1},
                      FlowCase{"intra_two_parts", 16, Flow::Fifo, 3, -1, 0, false, 2, 0},
                      FlowCase{"x86_part_mask_rerun", 0, Flow::DownstreamFirst, 3, 5, 0, false, 1, 0, 1},
                      FlowCase{"general_part_mask_rerun", 9, Flow::Lifo, 3, 5, 0, false, 1, 0, 1},
                      FlowCase{"general_part_mask_fifo", 9, Flow::Fifo, 1, -1, 1, true, 1, 0, 1},
                      FlowCase{"intra_part_mask_rerun", 16, Flow::Lifo, 2, -1, 0, false, 1, 0, 1}),
    [](const ::testing::TestParamInfo<FlowCase>& info) { return std::string(info.param.name); });

TEST(BufferControl, VariantByEncodingMode)
{
    const std::pair<int, MpxBufferControlKind> cases[] = {
        {0, MpxBufferControlKind::X86},    {8, MpxBufferControlKind::X86},
        {9, MpxBufferControlKind::General}, {16, MpxBufferControlKind::Intra},
        {255, MpxBufferControlKind::General}, {256, MpxBufferControlKind::X86}};
    for (const auto& c : cases) {
        CMpxBufferControl* bc = CreateBufferControl(c.first);
        ASSERT_NE(bc, nullptr);
        EXPECT_EQ(static_cast<CAvcBufferControlCommon*>(bc)->Kind(), c.second) << "mode " << c.first;
        EXPECT_EQ(reinterpret_cast<uintptr_t>(bc) % 32, 0u);
        DestroyBufferControl(bc);
    }
}

TEST(BufferControl, SetUpFillsRingsInMemoryOrderAndSetsPartsAndTasks)
{
    PlanMemory memory;
    memory.tasks.entries[TaskDZ] = MpxTaskTableEntry{0, 0, 0, 4};
    memory.tasks.entries[TaskK] = MpxTaskTableEntry{1, 0, 0, 4};
    memory.tasks.entries[TaskJ] = MpxTaskTableEntry{2, 0, 0, 1};
    const MpxMemoryPlan* plan = memory.Build();
    for (int mode : {0, 9, 16}) {
        std::unique_ptr<CMpxBufferControl, void (*)(CMpxBufferControl*)> bc(CreateBufferControl(mode),
                                                                          DestroyBufferControl);
        auto& c = static_cast<CAvcBufferControlCommon&>(*bc);
        ASSERT_EQ(c.Initialize(plan, &memory.tasks), 0u);
        const std::vector<void*> streams = {plan->m_pStreamBuffers, plan->m_pStreamBuffers + 96,
                                            plan->m_pStreamBuffers + 192};
        EXPECT_EQ(Contents(c.m_freeStreamBuffers), streams);
        EXPECT_EQ(c.GetPartIndex(TaskDZ), 0);
        EXPECT_EQ(c.m_partCount[TaskDZ], 4);
        EXPECT_EQ(c.m_partCount[TaskK], 1);
        // Parameter blocks rotate; the task argument plays no part.
        void *b1 = nullptr, *b2 = nullptr, *b3 = nullptr;
        c.NextParameterBlock(TaskA, &b1);
        c.NextParameterBlock(TaskI, &b2);
        c.NextParameterBlock(0, &b3);
        EXPECT_EQ(b1, plan->m_pSliceRecords);
        EXPECT_EQ(b2, plan->m_pSliceRecords + 64);
        EXPECT_EQ(b3, b1);
        // Nothing is ready and nothing runs before the first picture.
        EXPECT_EQ(c.NextReadyTask(), 0);
        EXPECT_EQ(c.PendingMask(), 0);
        for (int t : {0, 1, 5, 15, 18})
            EXPECT_EQ(c.IsTaskActive(t), 0) << "mode " << mode << " task " << t;
        EXPECT_EQ(c.IsTaskActive(TaskY), mode == 0 ? 1 : 0);
        EXPECT_EQ(c.IsTaskActive(TaskJ), mode == 16 ? 1 : 0) << "run mode 2 turns task J into a pass-through";
        c.SupplyBuffers(&memory, &memory.tasks, nullptr, nullptr);
        EXPECT_EQ(c.NextReadyTask(), TaskA);
    }
}

TEST(BufferControl, AnalysisTaskRunsWithOneSingleReferenceFrameOnlyWhenAskedFor)
{
    struct Case {
        int mode, stashFactor, stashExtra, refCount, limitM;
        int enabled;
    } cases[] = {
        {9, 1, 0, 1, 0, 0}, {9, 2, 0, 1, 0, 1}, {9, 1, 0, 2, 0, 1}, {9, 1, 0, 1, 1, 1}, {9, 1, 3, 1, 0, 0},
        {0, 1, 0, 1, 0, 0}, {0, 1, 3, 1, 0, 1}, {16, 2, 0, 2, 0, 0}, {16, 1, 0, 1, 2, 1},
    };
    for (const Case& k : cases) {
        PlanMemory memory;
        memory.plan.stashFactor = uint8_t(k.stashFactor);
        memory.plan.stashExtra = uint8_t(k.stashExtra);
        memory.plan.refCount = uint8_t(k.refCount);
        memory.plan.poolLimit[1] = uint8_t(k.limitM);
        std::unique_ptr<CMpxBufferControl, void (*)(CMpxBufferControl*)> bc(CreateBufferControl(k.mode),
                                                                          DestroyBufferControl);
        ASSERT_EQ(bc->Initialize(memory.Build(), &memory.tasks), 0u);
        EXPECT_EQ(bc->IsTaskActive(TaskE), k.enabled) << "mode " << k.mode << " stash " << k.stashFactor << "+"
                                                      << k.stashExtra << " refs " << k.refCount;
    }
}

TEST(BufferControl, FinishedBuffersAndHeldPictures)
{
    PlanMemory memory;
    memory.plan.outputRecon = 1;
    memory.plan.refCount = 3;
    std::unique_ptr<CMpxBufferControl, void (*)(CMpxBufferControl*)> bc(CreateBufferControl(9),
                                                                      DestroyBufferControl);
    ASSERT_EQ(bc->Initialize(memory.Build(), &memory.tasks), 0u);
    void *a = nullptr, *b = nullptr;
    bc->TakeFinishedOutput(&a, &b);
    EXPECT_EQ(a, nullptr);
    EXPECT_EQ(b, nullptr);
    // A recon picture still free or held is not taken twice.
    void* held = bc->m_freeReconPictures.At(0);
    bc->SupplyBuffers(nullptr, nullptr, held, nullptr);
    EXPECT_EQ(bc->m_freeReconPictures.count, memory.plan.m_nP16RefPictureCount);
    int x = 0, y = 0, z = 0;
    bc->m_refReconPictures.Append(&x);
    bc->m_refReconPictures.Append(&y);
    bc->m_refReconPictures.Append(&z);
    bc->SupplyBuffers(nullptr, nullptr, &y, nullptr);
    EXPECT_EQ(bc->m_freeReconPictures.count, memory.plan.m_nP16RefPictureCount);
    bc->m_doneStreamBuffers.Append(&x);
    bc->m_doneStreamBuffers.Append(&y);
    EXPECT_EQ(bc->PendingOutputCount(), 2);
    bc->FlushHeldPictures();
    EXPECT_EQ(Contents(bc->m_doneReconPictures), (std::vector<void*>{&x, &y, &z}));
    EXPECT_EQ(bc->PendingOutputCount(), 3);
    bc->TakeFinishedOutput(&a, &b);
    EXPECT_EQ(a, &x);
    EXPECT_EQ(b, &x);
}

std::vector<uint32_t> Sequences(const MpxRing<MpxBufferSet>& pool)
{
    std::vector<uint32_t> v;
    for (int32_t i = 0; i < pool.count; ++i)
        v.push_back(pool.At(i).sequence);
    return v;
}

// Task A's reorder distance puts a picture ahead of that many waiting ones;
// a distance beyond the queue leaves it out, the picture count still moves.
TEST(BufferControl, ReorderDistanceOfTheAnalysisTask)
{
    PlanMemory memory;
    memory.plan.poolDepth[0] = 6;
    memory.plan.poolLimit[0] = 4;
    std::unique_ptr<CMpxBufferControl, void (*)(CMpxBufferControl*)> owner(CreateBufferControl(9),
                                                                         DestroyBufferControl);
    auto& bc = static_cast<CAvcBufferControlCommon&>(*owner);
    ASSERT_EQ(bc.Initialize(memory.Build(), &memory.tasks), 0u);
    int record = 0;
    for (uint32_t n : {1u, 2u, 3u}) {
        MpxBufferSet s;
        s.sequence = n;
        bc.m_setsE.Append(s);
    }
    const struct {
        uint32_t sequence;
        int32_t distance;
        std::vector<uint32_t> order;
    } steps[] = {{4, 2, {1, 4, 2, 3}}, {5, 0, {1, 4, 2, 3, 5}}, {6, 6, {1, 4, 2, 3, 5}}};
    int32_t picture = -1;
    for (const auto& step : steps) {
        bc.m_current[TaskA].words[2] = &record;
        bc.m_current[TaskA].sequence = step.sequence;
        const int32_t r[4] = {step.distance, 0, 0, 0};
        bc.ReleaseBuffers(TaskA, 0, r);
        EXPECT_EQ(Sequences(bc.m_setsE), step.order) << "distance " << step.distance;
        EXPECT_EQ(bc.m_lastPictureA, ++picture);
    }
    // Five sets wait, more than the limit: task E has enough.
    EXPECT_TRUE(bc.m_taskState[TaskE] & 0x02);
}

// A commit whose recon picture is not kept hands on a held reference: the
// oldest for a picture before the newest held number, else the newest.
TEST(BufferControl, CommitReplacesAFreedReconPictureByAHeldReference)
{
    for (uint32_t picture : {6u, 9u}) {
        PlanMemory memory;
        memory.plan.refCount = 2;
        std::unique_ptr<CMpxBufferControl, void (*)(CMpxBufferControl*)> owner(CreateBufferControl(9),
                                                                             DestroyBufferControl);
        auto& bc = static_cast<CAvcBufferControlCommon&>(*owner);
        ASSERT_EQ(bc.Initialize(memory.Build(), &memory.tasks), 0u);
        int p4 = 0, p8 = 0;
        void* own = bc.m_freeReconPictures.Take(); // the picture's, taken by task DZ
        bc.m_refReconPictures.Append(&p4);
        bc.m_refReconNumbers.Append(4);
        bc.m_refReconPictures.Append(&p8);
        bc.m_refReconNumbers.Append(8);
        const int freeBefore = bc.m_freeReconPictures.count;
        bc.m_current[TaskI].words[3] = own;
        bc.m_current[TaskI].sequence = picture;
        const int32_t r[4] = {1, 0, 0, 0};
        EXPECT_EQ(bc.ReleaseBuffers(TaskI, 0, r), 1);
        ASSERT_EQ(bc.m_setsRetire.count, 1);
        EXPECT_EQ(bc.m_setsRetire.At(0).words[3], picture == 6 ? static_cast<void*>(&p4) : &p8);
        EXPECT_EQ(bc.m_freeReconPictures.count, freeBefore + 1);
        EXPECT_EQ(bc.m_freeReconPictures.Newest(), own);
        EXPECT_EQ(bc.m_handoutStatus, 1);
    }
}

// Setting up one object again and again replaces its storage: the heap in
// use does not grow with the number of set-ups.
TEST(BufferControl, InitialisingAgainDoesNotGrowTheHeap)
{
    PlanMemory memory;
    const MpxMemoryPlan* plan = memory.Build();
    for (int mode : {0, 9, 16}) {
        std::unique_ptr<CMpxBufferControl, void (*)(CMpxBufferControl*)> bc(CreateBufferControl(mode),
                                                                          DestroyBufferControl);
        ASSERT_EQ(bc->Initialize(plan, &memory.tasks), 0u);
        ASSERT_EQ(bc->Initialize(plan, &memory.tasks), 0u);
        const size_t before = HeapInUse();
        for (int i = 0; i < 100; ++i)
            ASSERT_EQ(bc->Initialize(plan, &memory.tasks), 0u);
        // One leaked ring or pool per set-up, the smallest of them 24 heap
        // bytes, would show as at least 2400.
        EXPECT_LT(HeapInUse(), before + 1024) << "mode " << mode;
        // And it starts from the beginning again.
        EXPECT_EQ(bc->m_freeStreamBuffers.count, plan->m_nStreamBufferCount);
        EXPECT_EQ(bc->EndPoint(), -2);
    }
}

TEST(BufferControl, DelayLineRefusesCapacitiesItsCountersCannotHold)
{
    TCQueue<unsigned long long> q;
    EXPECT_EQ(q.Allocate(4), 0u);
    EXPECT_TRUE(q.Push(1));
    EXPECT_EQ(q.Allocate(70000), 1u);
    EXPECT_EQ(q.capacity, 4);
    EXPECT_EQ(q.count, 1);
    EXPECT_EQ(q.Allocate(9), 0u);
    EXPECT_EQ(q.capacity, 9);
    EXPECT_EQ(q.count, 0);
    EXPECT_EQ(q.Pop(), 0u);
}

} // namespace

namespace {

// A stage unit that answers its run message at once, failing one task of
// one picture when asked to.
class ScriptedStageUnit : public CTQRWorker {
public:
    static std::atomic<int> failTask, failPicture, initialised;
    uint32_t HandleRequest(MpxMsgPayload& reply, const MpxMsgPayload* request) override
    {
        uint32_t head[2] = {};
        if (request)
            std::memcpy(head, request->bytes, sizeof head);
        const int32_t task = identifier & 0xFF;
        if ((head[0] >> 24) == (kTaskInitialise >> 24)) {
            ++initialised;
            reply = MakeTaskReply(task, 0, 0, nullptr);
            return 0;
        }
        int32_t result[4] = {};
        if (task == TaskF)
            result[1] = 1;
        const bool fail = task == failTask.load() && int32_t(head[1]) == failPicture.load();
        reply = MakeTaskReply(task, 0, fail ? kTaskFailed | 0x40 : 0, result);
        return 0;
    }
    static CTQRWorker* Create(void* block, void*) { return new (block) ScriptedStageUnit(); }
    static void Destroy(CTQRWorker* u) { u->~CTQRWorker(); }
};
std::atomic<int> ScriptedStageUnit::failTask{-1}, ScriptedStageUnit::failPicture{-1},
    ScriptedStageUnit::initialised{0};

} // namespace

// The realizer's dispatch over real workers and the intra buffer control:
// every picture is reported once, in order, with its stream and its input
// record; a failing task reports its picture with the failure status, never
// as coded, its buffers come back and the pictures after it are still coded.
TEST(TaskDispatch, PicturesReportInOrderAndAFailedTaskReportsItsPicture)
{
    struct Case {
        int failTask, failPicture;
        bool unitMissing; // the failing task has no unit at all
        uint32_t failure;
    };
    for (const Case c : {Case{-1, -1, false, 0}, Case{TaskI, 2, false, kTaskFailed | 0x40},
                         Case{TaskM, 2, false, kTaskFailed | 0x40}, Case{TaskA, 0, false, kTaskFailed | 0x40},
                         Case{TaskF, 5, false, kTaskFailed | 0x40}, Case{TaskI, -1, true, kTaskFailed}}) {
        SCOPED_TRACE("failing task " + std::to_string(c.failTask) + (c.unitMissing ? " without a unit" : ""));
        ScriptedStageUnit::failTask = c.unitMissing ? -1 : c.failTask;
        ScriptedStageUnit::failPicture = c.failPicture;
        PlanMemory memory;
        CMpxBufferControl* created = CreateBufferControl(16);
        ASSERT_NE(created, nullptr);
        std::unique_ptr<CMpxBufferControl, void (*)(CMpxBufferControl*)> owner(created, DestroyBufferControl);
        ASSERT_EQ(created->Initialize(memory.Build(), &memory.tasks), 0u);

        CTQRRuntime_TP rt;
        ASSERT_TRUE(rt.BeginPlanning(4));
        for (int32_t task = 1; task < kBufferControlTasks; ++task) {
            if (c.unitMissing && task == c.failTask)
                continue;
            ASSERT_EQ(0u, rt.RegisterUnit(task, 0, &ScriptedStageUnit::Create, &ScriptedStageUnit::Destroy,
                                          sizeof(ScriptedStageUnit), nullptr));
        }
        ASSERT_EQ(0u, rt.PlanMemory());
        ASSERT_EQ(0u, rt.StartWorkers(nullptr, 0));
        MpxTaskDispatcher dispatch(rt, *created);
        const int before = ScriptedStageUnit::initialised.load();
        EXPECT_EQ(0u, dispatch.StartSequence());
        EXPECT_GT(ScriptedStageUnit::initialised.load(), before);

        const int n = 7;
        std::vector<uint8_t> records(n), inputs(n);
        int supplied = 0, outstanding = 0;
        std::vector<MpxTaskResult> results;
        auto supply = [&] {
            const int room = std::min<int>(created->m_inputPictures.capacity, created->m_inputRecords.capacity);
            while (supplied < n && outstanding < room) {
                created->SupplyBuffers(&inputs[size_t(supplied)], &records[size_t(supplied)], nullptr, nullptr);
                ++supplied;
                ++outstanding;
                if (supplied == n)
                    created->SetEndPoint(n - 1);
            }
        };
        supply();
        for (int guard = 0; guard < 10000 && int(results.size()) < n; ++guard) {
            dispatch.DispatchReady();
            if (dispatch.Outstanding() == 0)
                break;
            MpxTaskResult r;
            if (!dispatch.TakeReply(n - 1, r))
                continue;
            results.push_back(r);
            if (r.record)
                --outstanding;
            // The caller takes the output and gives it back.
            if (r.stream || r.recon)
                created->SupplyBuffers(nullptr, nullptr, r.recon, r.stream);
            supply();
        }
        dispatch.Drain(n - 1, &results);
        ASSERT_EQ(size_t(n), results.size());
        for (int i = 0; i < n; ++i) {
            SCOPED_TRACE("picture " + std::to_string(i));
            const MpxTaskResult& r = results[size_t(i)];
            EXPECT_EQ(i, r.picture);
            EXPECT_EQ(&records[size_t(i)], r.record);
            if (i == c.failPicture || c.unitMissing) {
                EXPECT_EQ(c.failure, r.status);
                EXPECT_EQ(nullptr, r.stream);
                EXPECT_EQ(0u, r.ready);
            } else {
                EXPECT_EQ(0u, r.status);
                EXPECT_NE(nullptr, r.stream);
                EXPECT_EQ(1u, r.ready & 1);
            }
        }
        EXPECT_EQ(0, dispatch.Outstanding());
        rt.Reset();
    }
}

TEST(TaskDispatch, UnitLookupIsCachedAndMissingUnitsAreNone)
{
    PlanMemory memory;
    CMpxBufferControl* created = CreateBufferControl(16);
    ASSERT_NE(created, nullptr);
    std::unique_ptr<CMpxBufferControl, void (*)(CMpxBufferControl*)> owner(created, DestroyBufferControl);
    CTQRRuntime_TP rt;
    ASSERT_TRUE(rt.BeginPlanning(1));
    ASSERT_EQ(0u, rt.RegisterUnit(TaskI, 0, &ScriptedStageUnit::Create, &ScriptedStageUnit::Destroy,
                                  sizeof(ScriptedStageUnit), nullptr));
    ASSERT_EQ(0u, rt.RegisterUnit(TaskCH | 1 << 8, 0, &ScriptedStageUnit::Create, &ScriptedStageUnit::Destroy,
                                  sizeof(ScriptedStageUnit), nullptr));
    ASSERT_EQ(0u, rt.PlanMemory());
    ASSERT_EQ(0u, rt.StartWorkers(nullptr, 0));
    MpxTaskDispatcher dispatch(rt, *created);
    for (int32_t id : {int32_t(TaskI), int32_t(TaskCH | 1 << 8), int32_t(TaskCH), int32_t(TaskI)}) {
        SCOPED_TRACE(id);
        EXPECT_EQ(rt.FindUnit(id), dispatch.FindTaskUnit(id));
    }
    EXPECT_NE(nullptr, dispatch.FindTaskUnit(TaskI));
    EXPECT_EQ(nullptr, dispatch.FindTaskUnit(TaskCH));
    rt.Reset();
}

namespace {

// Takes the next result the loop posts, polling within a generous bound.
bool NextResult(MpxMasterLoop::Queue& q, MasterMessage& out)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    MpxMsgPayload p;
    while (!q.TryPop(p)) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    out = FromPayload(p);
    return true;
}

} // namespace

// The master loop over the core's queues, as the core drives it: a restart
// posts the start result, pictures come back in order (a failed one with its
// status and nothing to output, the ones after it coded), the end result
// follows the last picture once, and a stop ends the loop.
TEST(TaskDispatch, MasterLoopRunsASequenceFromRestartToStop)
{
    struct Case {
        int failTask, failPicture;
        bool endMarker; // the end comes as a marker without pictures
    };
    for (const Case c : {Case{-1, -1, false}, Case{TaskI, 2, false}, Case{TaskI, 2, true}}) {
        SCOPED_TRACE("fail " + std::to_string(c.failTask) + " marker " + std::to_string(c.endMarker));
        ScriptedStageUnit::failTask = c.failTask;
        ScriptedStageUnit::failPicture = c.failPicture;
        PlanMemory memory;
        CMpxBufferControl* created = CreateBufferControl(16);
        ASSERT_NE(created, nullptr);
        std::unique_ptr<CMpxBufferControl, void (*)(CMpxBufferControl*)> owner(created, DestroyBufferControl);
        ASSERT_EQ(created->Initialize(memory.Build(), &memory.tasks), 0u);
        CTQRRuntime_TP rt;
        ASSERT_TRUE(rt.BeginPlanning(4));
        for (int32_t task = 1; task < kBufferControlTasks; ++task)
            ASSERT_EQ(0u, rt.RegisterUnit(task, 0, &ScriptedStageUnit::Create, &ScriptedStageUnit::Destroy,
                                          sizeof(ScriptedStageUnit), nullptr));
        ASSERT_EQ(0u, rt.PlanMemory());
        ASSERT_EQ(0u, rt.StartWorkers(nullptr, 0));
        MpxTaskDispatcher dispatch(rt, *created);
        std::vector<MpxMsgPayload> requestStore(16), resultStore(64);
        MpxMasterLoop::Queue requests, results;
        requests.SetStorage(requestStore.data(), uint16_t(requestStore.size()));
        results.SetStorage(resultStore.data(), uint16_t(resultStore.size()));
        MpxMasterLoop loop(requests, results, *created, dispatch);
        uint32_t loopStatus = 0;
        std::thread runner([&] { loopStatus = loop.Run(); });

        auto send = [&](uint32_t kind, void* first, void* second, void* stream, void* recon, uint32_t end) {
            MasterMessage m{};
            m.kind = kind;
            m.first = first;
            m.second = second;
            m.third = stream;
            m.fourth = recon;
            m.flags = end;
            requests.Push(ToPayload(m));
        };
        send(kMsgSetup, nullptr, nullptr, nullptr, nullptr, 0);
        MasterMessage r{};
        ASSERT_TRUE(NextResult(results, r));
        EXPECT_EQ(kResultStart, r.kind);
        EXPECT_EQ(0u, r.result);

        const int n = 6;
        std::vector<uint8_t> records(n), inputs(n);
        const int room = std::min<int>(created->m_inputPictures.capacity, created->m_inputRecords.capacity);
        int sent = 0;
        auto sendPicture = [&] {
            const bool last = sent == n - 1 && !c.endMarker;
            send(kMsgPicture, &inputs[size_t(sent)], &records[size_t(sent)], nullptr, nullptr, last ? 1 : 0);
            if (++sent == n && c.endMarker)
                send(kMsgPicture, nullptr, nullptr, nullptr, nullptr, 1);
        };
        while (sent < std::min(n, room))
            sendPicture();
        std::vector<MasterMessage> pictures;
        bool ended = false;
        for (int guard = 0; guard < 100 && !ended; ++guard) {
            ASSERT_TRUE(NextResult(results, r)) << "after " << pictures.size() << " pictures";
            ASSERT_EQ(kResultPicture, r.kind);
            if (int32_t(r.sequence) == -1) {
                ended = r.lastOutput == 1;
                continue;
            }
            pictures.push_back(r);
            // The caller gives the output back and brings the next picture.
            if (r.first || r.second)
                send(kMsgPicture, nullptr, nullptr, r.first, r.second, 0);
            if (sent < n)
                sendPicture();
        }
        EXPECT_TRUE(ended);
        EXPECT_EQ(n - 1, loop.LastPicture());
        ASSERT_EQ(size_t(n), pictures.size());
        for (int i = 0; i < n; ++i) {
            SCOPED_TRACE("picture " + std::to_string(i));
            const MasterMessage& p = pictures[size_t(i)];
            EXPECT_EQ(uint32_t(i), p.sequence);
            EXPECT_EQ(&records[size_t(i)], p.fourth);
            if (i == c.failPicture) {
                EXPECT_EQ(kTaskFailed | 0x40, p.result);
                EXPECT_EQ(nullptr, p.first);
                EXPECT_EQ(0u, p.flags);
            } else {
                EXPECT_EQ(0u, p.result);
                EXPECT_NE(nullptr, p.first);
                EXPECT_EQ(1u, p.flags & 1);
            }
        }
        send(kMsgStop, nullptr, nullptr, nullptr, nullptr, 0);
        ASSERT_TRUE(NextResult(results, r));
        EXPECT_EQ(kResultStop, r.kind);
        runner.join();
        EXPECT_EQ(c.failPicture >= 0 ? kTaskFailed | 0x40 : 0u, loopStatus);
        EXPECT_EQ(0, dispatch.Outstanding());
        rt.Reset();
    }
}
