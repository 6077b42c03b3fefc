// The task unit base: binding to the task graph, the step order, the split
// of a picture or setup request over copies and parts, the gathered result,
// the setup chain; and the periodic refresh counter.
#include <algorithm>
#include <cstring>
#include <mutex>
#include <set>
#include <string>

#include <gtest/gtest.h>

#include "CMpxExecTaskUnit.h"

using namespace tvcore;

namespace {

constexpr int32_t kUnit = 8, kChained = 9, kBare = 17;

// Records every step it runs as "unit:sub:step:partInfo" (sub from the
// worker id it runs as), and fails Execute on one worker when asked to.
class RecordingUnit : public CMpxExecTaskUnit {
public:
    explicit RecordingUnit(int32_t unit) : CMpxExecTaskUnit(unit) {}
    static std::mutex mutex;
    static std::set<std::string> log;
    static int32_t failingWorker;
    static CTQRWorker* Create(void* block, void* context)
    {
        return new (block) RecordingUnit(int32_t(reinterpret_cast<intptr_t>(context)));
    }
    static void Destroy(CTQRWorker* u) { u->~CTQRWorker(); }

protected:
    void Note(const char* step, const TaskRequest& r)
    {
        char entry[32];
        std::snprintf(entry, sizeof entry, "%d:%d:%s:%02x", UnitIndex(), identifier >> 8, step, r.partInfo);
        std::lock_guard<std::mutex> lock(mutex);
        log.insert(entry);
    }
    uint32_t Setup(TaskRequest& r) override
    {
        Note("S", r);
        return 0;
    }
    uint32_t Execute(TaskReply&, TaskRequest& r) override
    {
        Note("E", r);
        return identifier == failingWorker ? 0x40u : 0u;
    }
    uint32_t PreExecute(TaskReply&, TaskRequest& r) override
    {
        Note("P", r);
        return 0;
    }
    uint32_t PostExecute(TaskReply&, TaskRequest& r) override
    {
        Note("X", r);
        return 0;
    }
};
std::mutex RecordingUnit::mutex;
std::set<std::string> RecordingUnit::log;
int32_t RecordingUnit::failingWorker = -1;

// A unit that keeps the base steps.
class BareUnit : public CMpxExecTaskUnit {
public:
    BareUnit() : CMpxExecTaskUnit(kBare) {}
    static CTQRWorker* Create(void* block, void*) { return new (block) BareUnit(); }
    static void Destroy(CTQRWorker* u) { u->~CTQRWorker(); }
};


struct Pipeline {
    CTQRRuntime_TP rt;
    // Registers subs 0..7 of kUnit and kChained, and a bare unit; fills the
    // graph and binds every unit.
    bool Start(TaskGraphEntry unit, TaskGraphEntry chained)
    {
        if (!rt.BeginPlanning(16))
            return false;
        for (int32_t u : {kUnit, kChained})
            for (int32_t sub = 0; sub < 8; ++sub)
                if (rt.RegisterUnit(sub << 8 | u, 0, &RecordingUnit::Create, &RecordingUnit::Destroy,
                                    sizeof(RecordingUnit), reinterpret_cast<void*>(intptr_t(u))))
                    return false;
        if (rt.RegisterUnit(kBare, 0, &BareUnit::Create, &BareUnit::Destroy, sizeof(BareUnit), nullptr) ||
            rt.RegisterMemoryRow(kRowGraph, sizeof(TaskGraphEntry) * kTaskUnits) || rt.PlanMemory() ||
            rt.StartWorkers(nullptr, 0))
            return false;
        auto* graph = static_cast<TaskGraphEntry*>(rt.MemoryRow(kRowGraph));
        std::memset(graph, 0, sizeof(TaskGraphEntry) * kTaskUnits);
        graph[kUnit] = unit;
        graph[kChained] = chained;
        for (int32_t u : {kUnit, kChained})
            for (int32_t sub = 0; sub < 8; ++sub)
                Send(sub << 8 | u, nullptr);
        Send(kBare, nullptr);
        RecordingUnit::log.clear();
        return true;
    }
    TaskReply Send(int32_t id, const TaskRequest* request)
    {
        MpxMsgPayload p{}, out;
        if (request)
            std::memcpy(p.bytes, request, sizeof *request);
        rt.WaitPromise(rt.PostRequest(rt.FindUnit(id), request ? &p : nullptr), out);
        TaskReply r;
        std::memcpy(&r, out.bytes, sizeof r);
        return r;
    }
    ~Pipeline() { rt.Reset(); }
};

TaskGraphEntry Entry(uint8_t mode, uint16_t copies, uint32_t parts, uint8_t chained = 0)
{
    TaskGraphEntry e{};
    e.mode = mode;
    e.copies = copies;
    e.parts = parts;
    e.chained = chained;
    return e;
}

} // namespace

TEST(TaskUnitBase, PictureRequestsSplitOverCopiesAndParts)
{
    struct Case {
        const char* name;
        TaskGraphEntry entry;
        uint8_t sub; // the copy the request goes to
        std::set<std::string> steps;
    };
    const Case cases[] = {
        {"mode 1, three copies: copy 0 leads and fans out", Entry(1, 3, 1), 0,
         {"0:P:00", "0:E:00", "0:X:00", "1:E:00", "2:E:00"}},
        {"mode 0, four parts", Entry(0, 1, 4), 0,
         {"0:P:00", "0:E:04", "0:X:04", "1:P:14", "1:E:14", "1:X:14", "2:P:24", "2:E:24", "2:X:24", "3:P:34",
          "3:E:34", "3:X:34"}},
        {"mode 3, copy 1 of two with three parts", Entry(3, 2, 3), 1,
         {"1:P:00", "1:E:03", "1:X:03", "4:P:13", "4:E:13", "4:X:13", "5:P:23", "5:E:23", "5:X:23"}},
        {"mode 2 runs only Execute", Entry(2, 3, 1), 0, {"0:E:00"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Pipeline p;
        ASSERT_TRUE(p.Start(c.entry, Entry(0, 1, 1)));
        TaskRequest request{};
        request.kind = kTaskPicture;
        request.subIndex = c.sub;
        request.sequence = 77;
        const TaskReply reply = p.Send(c.sub << 8 | kUnit, &request);
        EXPECT_EQ(0x05000000u | uint32_t(kUnit) << 16 | uint32_t(c.sub) << 8, reply.id);
        EXPECT_EQ(77u, reply.sequence);
        EXPECT_EQ(0u, reply.result);
        std::set<std::string> expected;
        for (const std::string& step : c.steps)
            expected.insert("8:" + step);
        EXPECT_EQ(expected, RecordingUnit::log);
    }
}

TEST(TaskUnitBase, OneFailingPartFailsTheGatheredReply)
{
    Pipeline p;
    ASSERT_TRUE(p.Start(Entry(0, 1, 4), Entry(0, 1, 1)));
    RecordingUnit::failingWorker = 2 << 8 | kUnit;
    TaskRequest request{};
    request.kind = kTaskPicture;
    const TaskReply reply = p.Send(kUnit, &request);
    RecordingUnit::failingWorker = -1;
    EXPECT_EQ(0x40u, reply.result);
}

TEST(TaskUnitBase, BindSetupChainAndBaseSteps)
{
    Pipeline p;
    // Unit 8: two copies in mode 1, chained to unit 9 in mode 0 (one copy
    // reached whatever its copy count).
    ASSERT_TRUE(p.Start(Entry(1, 2, 1, kChained), Entry(0, 3, 1)));
    TaskRequest setup{};
    setup.kind = kTaskSetup;
    setup.sequence = 5;
    const TaskReply reply = p.Send(kUnit, &setup);
    EXPECT_EQ(0u, reply.sequence);
    EXPECT_EQ(0u, reply.result);
    // Both copies of unit 8; of unit 9 only its first copy, as mode 0.
    const std::set<std::string> expected{"8:0:S:00", "8:1:S:00", "9:0:S:00"};
    EXPECT_EQ(expected, RecordingUnit::log);

    // A run message without payload binds: mode 2 leaves Execute alone.
    auto* graph = static_cast<TaskGraphEntry*>(p.rt.MemoryRow(kRowGraph));
    graph[kChained].mode = 2;
    const TaskReply bound = p.Send(kChained, nullptr);
    EXPECT_EQ(0x05000000u | uint32_t(kChained) << 16, bound.id);
    EXPECT_EQ(2u, static_cast<CMpxExecTaskUnit*>(p.rt.FindUnit(kChained))->StepFlags());

    // The base steps set every error bit.
    TaskRequest picture{};
    picture.kind = kTaskPicture;
    EXPECT_EQ(0xFFFFFFFFu, p.Send(kBare, &picture).result);
    EXPECT_EQ(0xFFFFFFFFu, p.Send(kBare, &setup).result);
}

TEST(PeriodicRefresh, ChannelsFireByModeAndPeriod)
{
    struct Case {
        uint32_t packed;     // mode | period << 8
        const char* events;  // per call: '2' event2, '1' event1, 'b' both, 'f' flag bit 1, '-' none
        const char* fires;
    };
    const Case cases[] = {
        {4 | 3 << 8, "-------", "1001001"},
        {1 | 2 << 8, "1-1-11", "100010"},
        {2 | 1 << 8, "2-2b", "1011"},
        {0 | 5 << 8, "f-f", "101"},
        {4 | 0 << 8, "----", "0000"},
        {3 | 2 << 8, "bbb", "000"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.events);
        MpxPeriodicRefresh r;
        r.Init(c.packed, c.packed);
        std::string fires;
        for (const char* e = c.events; *e; ++e) {
            r.Advance(*e == 'f' ? 2 : 0, *e == '2' || *e == 'b', *e == '1' || *e == 'b');
            EXPECT_EQ(r.fireA, r.fireB);
            fires += char('0' + r.fireA);
        }
        EXPECT_EQ(c.fires, fires);
    }
}
