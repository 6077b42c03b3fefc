#include "TaskRuntime.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>

#include <pthread.h>

#include "AlignedBlock.h"

namespace tvcore {

namespace {

using PortQueue = TCQueueSync_ExtMem<MpxMsgPayload>;

template <class Vec, class Id>
auto LowerBound(Vec& v, Id id)
{
    return std::lower_bound(v.begin(), v.end(), id, [](const auto& e, Id x) { return e.id < x; });
}

} // namespace

CTQRRuntime_TP::~CTQRRuntime_TP()
{
    Reset();
}

bool CTQRRuntime_TP::BeginPlanning(int requestedThreads)
{
    if (state_.load() != Idle)
        return false;
    workerCount_ = requestedThreads;
    if (requestedThreads < 1 || requestedThreads > kMaxWorkers)
        return false;
    state_ = Planning;
    return true;
}

uint32_t CTQRRuntime_TP::RegisterMemoryRow(int32_t id, uint64_t size)
{
    if (state_.load() != Planning)
        return kRuntimeWrongState;
    auto it = LowerBound(rows_, id);
    if (it != rows_.end() && it->id == id) {
        it->size = size;
        return 0;
    }
    if (rows_.size() >= size_t(kMaxMemoryRows))
        return kRuntimeTableFull;
    rows_.insert(it, MemoryRowEntry{id, size, nullptr});
    return 0;
}

uint32_t CTQRRuntime_TP::RegisterUnit(int32_t id, int32_t parameter, UnitCreate create, UnitDestroy destroy,
                                      int32_t objectSize, void* context)
{
    if (state_.load() != Planning)
        return kRuntimeWrongState;
    if (!create || objectSize <= 0)
        return kRuntimeTableFull;
    auto it = LowerBound(units_, id);
    if (it != units_.end() && it->id == id)
        return kRuntimeTableFull;
    if (units_.size() >= size_t(kMaxUnits))
        return kRuntimeTableFull;
    units_.insert(it, UnitEntry{id, parameter, create, destroy, objectSize, context, nullptr});
    return 0;
}

uint32_t CTQRRuntime_TP::RegisterPort(int32_t id, int32_t capacity)
{
    if (state_.load() != Planning)
        return kRuntimeWrongState;
    if (ports_.size() >= size_t(kMaxPorts))
        return kRuntimeTableFull;
    if (capacity <= 0 || capacity > 65535)
        return kRuntimeQueueFailed;
    auto it = LowerBound(ports_, id);
    if (it != ports_.end() && it->id == id)
        return kRuntimeTableFull;
    ports_.insert(it, PortEntry{id, capacity, nullptr});
    return 0;
}

uint32_t CTQRRuntime_TP::PlanMemory()
{
    if (state_.load() != Planning)
        return kRuntimeLimits;
    const uint64_t u = units_.size(), w = uint64_t(std::max(workerCount_, 0));
    const uint64_t promises = std::max<uint64_t>(u, 1); // a quit request needs one even without units
    region2_ = uint64_t(kMasterQueueCapacity) * 256;
    region3_ = 0;
    for (const auto& r : rows_)
        region3_ += RoundUp32(r.size);
    region1_ = 0;
    for (const auto& p : ports_)
        region1_ += RoundUp32(sizeof(PortQueue)) + uint64_t(p.capacity) * sizeof(MpxMsgPayload);
    for (const auto& e : units_)
        region1_ += RoundUp32(size_t(e.objectSize));
    region1_ += RoundUp32(promises * sizeof(WorkerReq));
    region1_ += RoundUp32(promises * sizeof(void*)) + RoundUp32(promises * sizeof(CTQRPromise_TP));
    region1_ += RoundUp32((promises + w) * sizeof(void*)) + RoundUp32((promises + w) * sizeof(CTQRWaitable_TP));
    return 0;
}

uint32_t CTQRRuntime_TP::StartWorkers(void* heap, uint64_t heapSize)
{
    if (state_.load() != Planning)
        return kRuntimeWrongState;
    const uint64_t need = HeapSize();
    uint8_t* base;
    if (!heap) {
        ownHeap_ = static_cast<uint8_t*>(AlignedAlloc(size_t(need)));
        if (!ownHeap_)
            return kRuntimeTableFull;
        base = ownHeap_;
    } else {
        if (heapSize < need)
            return kRuntimeTableFull;
        base = reinterpret_cast<uint8_t*>(RoundUp32(reinterpret_cast<uintptr_t>(heap)));
    }
    const uint64_t promises = std::max<uint64_t>(units_.size(), 1);
    if (workerCount_ > kMaxWorkers || units_.size() > size_t(kMaxUnits) || promises > 65535)
        return FailStart(kRuntimeLimits);
    uint8_t* region1 = base;
    uint8_t* region2 = region1 + region1_;
    uint8_t* region3 = reinterpret_cast<uint8_t*>(RoundUp32(reinterpret_cast<uintptr_t>(region2 + region2_)));
    uint8_t* at = region1;
    auto take = [&at](uint64_t n) {
        uint8_t* p = at;
        at += n;
        return p;
    };

    for (auto& p : ports_) {
        p.queue = new (take(RoundUp32(sizeof(PortQueue)))) PortQueue();
        p.queue->SetStorage(reinterpret_cast<MpxMsgPayload*>(take(uint64_t(p.capacity) * sizeof(MpxMsgPayload))),
                            uint16_t(p.capacity));
    }
    for (auto& e : units_) {
        e.object = e.create(take(RoundUp32(size_t(e.objectSize))), e.context);
        if (!e.object)
            return FailStart(kRuntimeTableFull);
        e.object->runtime = this;
        e.object->identifier = e.id;
        e.object->parameter = e.parameter;
    }
    workQueue_.SetStorage(new (take(RoundUp32(promises * sizeof(WorkerReq)))) WorkerReq[promises], uint16_t(promises));
    auto** freePromiseStorage = reinterpret_cast<CTQRPromise_TP**>(take(RoundUp32(promises * sizeof(void*))));
    promises_ = new (take(RoundUp32(promises * sizeof(CTQRPromise_TP)))) CTQRPromise_TP[promises];
    promiseCount_ = int(promises);
    const uint64_t waitables = promises + uint64_t(workerCount_);
    auto** freeWaitableStorage = reinterpret_cast<CTQRWaitable_TP**>(take(RoundUp32(waitables * sizeof(void*))));
    waitables_ = new (take(RoundUp32(waitables * sizeof(CTQRWaitable_TP)))) CTQRWaitable_TP[waitables];
    waitableCount_ = int(waitables);

    // The threads wait for their start until everything is laid out.
    startFlag_ = -1;
    quitsSent_ = 0;
    workers_.clear();
    workers_.resize(size_t(workerCount_));
    for (int i = 0; i < workerCount_; ++i) {
        workers_[size_t(i)].number = i + 1;
        try {
            workers_[size_t(i)].thread = std::thread(&CTQRRuntime_TP::WorkerLoop, this, i + 1);
        } catch (...) {
            return FailStart(kRuntimeTableFull);
        }
    }
    freeWaitables_.SetStorage(freeWaitableStorage, uint16_t(waitables));
    for (uint64_t i = 0; i < waitables; ++i)
        freeWaitables_.Push(&waitables_[i]);
    freePromises_.SetStorage(freePromiseStorage, uint16_t(promises));
    for (uint64_t i = 0; i < promises; ++i)
        freePromises_.Push(&promises_[i]);
    uint8_t* row = region3;
    for (auto& r : rows_) {
        r.base = row;
        row += RoundUp32(r.size);
    }
    auto* master = reinterpret_cast<MpxMsgPayload*>(region2);
    masterRequests_.SetStorage(master, kMasterQueueCapacity);
    masterReplies_.SetStorage(master + kMasterQueueCapacity, kMasterQueueCapacity);
    state_ = Running;
    ReleaseWorkers(true);
    return 0;
}

uint32_t CTQRRuntime_TP::FailStart(uint32_t code)
{
    // No thread outlives a failed start; the plan stays for another try.
    if (!workers_.empty()) {
        ReleaseWorkers(false);
        JoinWorkers();
    }
    DestroyObjects();
    AlignedFree(ownHeap_);
    ownHeap_ = nullptr;
    return code;
}

void CTQRRuntime_TP::ReleaseWorkers(bool run)
{
    std::lock_guard<std::mutex> lock(startMutex_);
    startFlag_ = run ? 1 : 0;
    startEvent_.notify_all();
}

void CTQRRuntime_TP::WorkerLoop(int number)
{
    const std::string name = "tvcore-w" + std::to_string(number);
    pthread_setname_np(pthread_self(), name.substr(0, 15).c_str());
    {
        std::unique_lock<std::mutex> lock(startMutex_);
        startEvent_.wait(lock, [this] { return startFlag_ >= 0; });
        if (startFlag_ == 0)
            return;
    }
    ++threadsStarted_;
    ++liveThreads_;
    WorkerReq req;
    for (;;) {
        workQueue_.Pop(req);
        if (req.type == 999)
            break;
        if (req.type != 10)
            continue;
        MpxMsgPayload reply{};
        req.unit->HandleRequest(reply, req.payloadPresent ? &req.payload : nullptr);
        CTQRWaitable_TP* w = req.promise->waitable;
        std::lock_guard<std::mutex> lock(w->mutex);
        req.promise->result = reply;
        req.promise->fulfilled = 1;
        w->event.notify_all();
        // Each waiter checks the flags under its own lock: taking it before
        // the signal means no waiter misses this one.
        for (int i = 0; i < req.promise->waiterCount; ++i) {
            std::lock_guard<std::mutex> wake(req.promise->waiters[i]->mutex);
            req.promise->waiters[i]->event.notify_all();
        }
    }
    --liveThreads_;
    // The quit request is acknowledged with 128 zero bytes.
    CTQRWaitable_TP* w = req.promise->waitable;
    std::lock_guard<std::mutex> lock(w->mutex);
    std::memset(&req.promise->result, 0, sizeof req.promise->result);
    req.promise->fulfilled = 1;
    w->event.notify_all();
}

CTQRWorker* CTQRRuntime_TP::FindUnit(int32_t id) const
{
    auto it = std::lower_bound(units_.begin(), units_.end(), id,
                               [](const UnitEntry& e, int32_t x) { return e.id < x; });
    return it != units_.end() && it->id == id ? it->object : nullptr;
}

void* CTQRRuntime_TP::MemoryRow(int32_t id) const
{
    if (state_.load() != Running)
        return nullptr;
    auto it = std::lower_bound(rows_.begin(), rows_.end(), id,
                               [](const MemoryRowEntry& e, int32_t x) { return e.id < x; });
    return it != rows_.end() && it->id == id ? it->base : nullptr;
}

TCQueueSync_ExtMem<MpxMsgPayload>* CTQRRuntime_TP::FindPort(int32_t id) const
{
    for (const auto& p : ports_)
        if (p.id == id)
            return p.queue;
    return nullptr;
}

CTQRPromise_TP* CTQRRuntime_TP::PostRequest(CTQRWorker* unit, const MpxMsgPayload* payload)
{
    CTQRPromise_TP* promise = nullptr;
    freePromises_.Pop(promise);
    CTQRWaitable_TP* waitable = nullptr;
    freeWaitables_.Pop(waitable);
    promise->waitable = waitable;
    promise->fulfilled = 0;
    WorkerReq req;
    req.type = 10;
    req.unit = unit;
    if (payload) {
        req.payload = *payload;
        req.payloadPresent = 1;
    }
    req.promise = promise;
    workQueue_.Push(req);
    return promise;
}

void CTQRRuntime_TP::WaitPromise(CTQRPromise_TP* promise, MpxMsgPayload& result)
{
    CTQRWaitable_TP* w = promise->waitable;
    {
        std::unique_lock<std::mutex> lock(w->mutex);
        w->event.wait(lock, [promise] { return promise->fulfilled != 0; });
        result = promise->result;
        promise->fulfilled = 0;
    }
    promise->waitable = nullptr;
    freeWaitables_.Push(w);
    freePromises_.Push(promise);
}

int CTQRRuntime_TP::WaitAnyReply(CTQRPromise_TP* const* promises, int count)
{
    auto firstFulfilled = [promises, count] {
        for (int i = 0; i < count; ++i)
            if (promises[i] && promises[i]->fulfilled.load())
                return i;
        return -1;
    };
    int waitable = -1, present = 0;
    for (int i = 0; i < count; ++i)
        if (promises[i] && present++ == 0)
            waitable = i;
    if (present == 0)
        return -1;
    if (present == 1) {
        // One promise: its own waitable is enough.
        CTQRWaitable_TP* w = promises[waitable]->waitable;
        std::unique_lock<std::mutex> lock(w->mutex);
        w->event.wait(lock, [p = promises[waitable]] { return p->fulfilled.load() != 0; });
        return waitable;
    }
    const int ready = firstFulfilled();
    if (ready >= 0)
        return ready;
    CTQRWaitable_TP* wake = nullptr;
    freeWaitables_.Pop(wake);
    auto each = [promises, count](auto&& f) {
        for (int i = 0; i < count; ++i)
            if (promises[i]) {
                std::lock_guard<std::mutex> lock(promises[i]->waitable->mutex);
                f(*promises[i]);
            }
    };
    each([wake](CTQRPromise_TP& p) {
        if (p.waiterCount < kMaxPromiseWaiters)
            p.waiters[p.waiterCount++] = wake;
    });
    int found;
    {
        std::unique_lock<std::mutex> lock(wake->mutex);
        wake->event.wait(lock, [&] { return (found = firstFulfilled()) >= 0; });
    }
    each([wake](CTQRPromise_TP& p) {
        for (int i = 0; i < p.waiterCount; ++i)
            if (p.waiters[i] == wake) {
                p.waiters[i] = p.waiters[--p.waiterCount];
                break;
            }
    });
    freeWaitables_.Push(wake);
    return found;
}

void CTQRRuntime_TP::QuitOneWorker(MpxMsgPayload& ack)
{
    CTQRPromise_TP* promise = nullptr;
    freePromises_.Pop(promise);
    CTQRWaitable_TP* waitable = nullptr;
    freeWaitables_.Pop(waitable);
    promise->waitable = waitable;
    promise->fulfilled = 0;
    WorkerReq req;
    req.type = 999;
    req.promise = promise;
    workQueue_.Push(req);
    ++quitsSent_;
    WaitPromise(promise, ack);
}

void CTQRRuntime_TP::JoinWorkers()
{
    for (auto& w : workers_)
        if (w.thread.joinable())
            w.thread.join();
    workers_.clear();
}

void CTQRRuntime_TP::DestroyObjects()
{
    for (auto& e : units_) {
        if (e.object && e.destroy)
            e.destroy(e.object);
        e.object = nullptr;
    }
    for (auto& p : ports_) {
        if (p.queue)
            p.queue->~PortQueue();
        p.queue = nullptr;
    }
    if (promises_)
        for (int i = 0; i < promiseCount_; ++i)
            promises_[i].~CTQRPromise_TP();
    if (waitables_)
        for (int i = 0; i < waitableCount_; ++i)
            waitables_[i].~CTQRWaitable_TP();
    promises_ = nullptr;
    waitables_ = nullptr;
    promiseCount_ = waitableCount_ = 0;
}

void CTQRRuntime_TP::Stop()
{
    if (state_.load() == Running) {
        MpxMsgPayload ack;
        while (quitsSent_ < int(workers_.size()))
            QuitOneWorker(ack);
        // Every thread has ended; a later start makes fresh ones.
        JoinWorkers();
        DestroyObjects();
    }
}

void CTQRRuntime_TP::Reset()
{
    Stop();
    if (!workers_.empty()) { // released with start flag 0 after a failed start
        ReleaseWorkers(false);
        JoinWorkers();
    }
    units_.clear();
    ports_.clear();
    rows_.clear();
    AlignedFree(ownHeap_);
    ownHeap_ = nullptr;
    region1_ = region2_ = region3_ = 0;
    state_ = Idle;
}

} // namespace tvcore
