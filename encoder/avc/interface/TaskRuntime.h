// The task runtime of an encoder core: registered task units and memory
// rows, one heap laid out in advance, a pool of worker threads serving one
// work queue, promises through which a poster receives each result, and the
// two master queues between the core and its task realizer.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>
#include <vector>

#include "CVBNObject.h"
#include "RingQueues.h"

namespace tvcore {

constexpr int kMaxWorkers = 128;
constexpr int kMaxUnits = 1024;
constexpr int kMaxPorts = 8;
constexpr int kMaxMemoryRows = 16;
constexpr int kMasterQueueCapacity = 4;
constexpr int kMaxPromiseWaiters = 128;

// Result codes of the runtime.
enum : uint32_t {
    kRuntimeTableFull = 0x80000004, // also: heap too small, a block or thread could not be made
    kRuntimeQueueFailed = 1,
    kRuntimeLimits = 2,
    kRuntimeWrongState = 8,
};

struct MpxMsgPayload {
    uint8_t bytes[128];
};

class CTQRRuntime_TP;

// Anything the workers run: a task unit or the task realizer.
class CTQRWorker : public CVBNObject {
public:
    // reply: 128 bytes to fill; request: the payload, or null when the
    // poster sent none.
    virtual uint32_t HandleRequest(MpxMsgPayload& reply, const MpxMsgPayload* request) = 0;

    CTQRRuntime_TP* runtime = nullptr; // set when the runtime creates the unit
    int32_t identifier = 0;
    int32_t parameter = 0;
};

// An auto-reset event with its lock.
struct CTQRWaitable_TP {
    std::mutex mutex;
    std::condition_variable event;
};

struct CTQRPromise_TP {
    MpxMsgPayload result{};
    std::atomic<int32_t> fulfilled{0};
    CTQRWaitable_TP* waitable = nullptr;
    // Wake-up waitables of those who wait for any of several promises;
    // guarded by the promise's own waitable.
    CTQRWaitable_TP* waiters[kMaxPromiseWaiters] = {};
    int32_t waiterCount = 0;
};

struct WorkerReq {
    int32_t type = 0; // 10 run a unit, 999 quit
    CTQRWorker* unit = nullptr;
    MpxMsgPayload payload{};
    int32_t payloadPresent = 0;
    CTQRPromise_TP* promise = nullptr;
};

using UnitCreate = CTQRWorker* (*)(void* block, void* context);
using UnitDestroy = void (*)(CTQRWorker* unit);

class CTQRRuntime_TP {
public:
    enum State { Idle = 0, Planning = 1, Running = 2 };

    CTQRRuntime_TP() = default;
    ~CTQRRuntime_TP();
    CTQRRuntime_TP(const CTQRRuntime_TP&) = delete;
    CTQRRuntime_TP& operator=(const CTQRRuntime_TP&) = delete;

    // Planning. More than 128 threads leaves the runtime idle (false).
    bool BeginPlanning(int requestedThreads);
    uint32_t RegisterMemoryRow(int32_t id, uint64_t size);
    uint32_t RegisterUnit(int32_t id, int32_t parameter, UnitCreate create, UnitDestroy destroy, int32_t objectSize,
                          void* context);
    uint32_t RegisterPort(int32_t id, int32_t capacity);
    uint32_t PlanMemory();
    uint64_t HeapSize() const { return region1_ + region2_ + 32 + region3_; }
    // heap null: the runtime allocates its own.
    uint32_t StartWorkers(void* heap, uint64_t heapSize);

    // Running.
    State GetState() const { return state_.load(); }
    bool IsRunning() const { return state_.load() == Running; }
    int WorkerCount() const { return workerCount_; }
    CTQRWorker* FindUnit(int32_t id) const;
    void* MemoryRow(int32_t id) const;
    TCQueueSync_ExtMem<MpxMsgPayload>* FindPort(int32_t id) const;
    // Takes a free promise (waiting while none is free) and queues the
    // request; the caller later waits on the promise.
    CTQRPromise_TP* PostRequest(CTQRWorker* unit, const MpxMsgPayload* payload);
    // Waits until the promise is fulfilled, copies its result and returns
    // the promise and its waitable to their pools.
    void WaitPromise(CTQRPromise_TP* promise, MpxMsgPayload& result);
    // Waits until one of the promises is fulfilled and answers the index of
    // the first fulfilled one (null entries are skipped); -1 when there is
    // none to wait for. The reply stays in the promise for WaitPromise.
    int WaitAnyReply(CTQRPromise_TP* const* promises, int count);
    // Ends one worker thread by a quit request; ack receives its reply.
    void QuitOneWorker(MpxMsgPayload& ack);

    // The queues between the core and its task realizer.
    TCQueueSync_ExtMem<MpxMsgPayload>& RealizerRequests() { return masterRequests_; }
    TCQueueSync_ExtMem<MpxMsgPayload>& RealizerReplies() { return masterReplies_; }

    // Quit every worker, destroy the units and ports, then back to idle.
    void Stop();
    void Reset();

    uint64_t ThreadsStarted() const { return threadsStarted_.load(); }
    int LiveThreads() const { return liveThreads_.load(); }

private:
    struct UnitEntry {
        int32_t id;
        int32_t parameter;
        UnitCreate create;
        UnitDestroy destroy;
        int32_t objectSize;
        void* context;
        CTQRWorker* object;
    };
    struct PortEntry {
        int32_t id;
        int32_t capacity;
        TCQueueSync_ExtMem<MpxMsgPayload>* queue;
    };
    struct MemoryRowEntry {
        int32_t id;
        uint64_t size;
        uint8_t* base;
    };
    struct WorkerRecord {
        std::thread thread;
        int number = 0;
    };

    void WorkerLoop(int number);
    void ReleaseWorkers(bool run);
    void JoinWorkers();
    void DestroyObjects();
    uint32_t FailStart(uint32_t code);

    std::atomic<State> state_{Idle};
    int workerCount_ = 0;
    std::vector<UnitEntry> units_;
    std::vector<PortEntry> ports_;
    std::vector<MemoryRowEntry> rows_;
    uint64_t region1_ = 0, region2_ = 0, region3_ = 0;
    uint8_t* ownHeap_ = nullptr;

    std::vector<WorkerRecord> workers_;
    std::mutex startMutex_;
    std::condition_variable startEvent_;
    int startFlag_ = -1; // -1 waiting, 0 end at once, 1 run
    int quitsSent_ = 0;

    CTQRWaitable_TP* waitables_ = nullptr;
    int waitableCount_ = 0;
    CTQRPromise_TP* promises_ = nullptr;
    int promiseCount_ = 0;
    TCQueueSync_ExtMem<CTQRWaitable_TP*> freeWaitables_;
    TCQueueSync_ExtMem<CTQRPromise_TP*> freePromises_;
    TCQueueSync_ExtMem<WorkerReq> workQueue_;
    TCQueueSync_ExtMem<MpxMsgPayload> masterRequests_, masterReplies_;
    std::atomic<uint64_t> threadsStarted_{0};
    std::atomic<int> liveThreads_{0};
};

} // namespace tvcore
