// Runs queued requests one after the other on a worker thread of its own
// ("KuAsyncMethod:thread"); other threads post requests, look for one that
// is still queued, withdraw one, and wait for progress. What a request does
// is the callback target's business.
#pragma once

#include <atomic>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>

#include "core/KuCriticalSection.h"

class KuThread;

enum KuAsyncRequestState : int32_t {
    kKuAsyncIdle = 0,
    kKuAsyncQueued = 1,
    // Never written by the runner; a request in it cannot be withdrawn.
    kKuAsyncRunning = 2,
    kKuAsyncExecuted = 3,
};

// Event bits of the worker.
enum KuAsyncEvent : uint32_t {
    kKuAsyncStarted = 1,
    kKuAsyncPosted = 2,
    kKuAsyncFinished = 4,
    kKuAsyncStopRequested = 8,
    kKuAsyncEnded = 16,
};

struct KuAsyncRequest
{
    // Compared for equality only (the video streams use the frame number).
    int64_t key = 0;
    std::function<int32_t()> work;
    std::atomic<int32_t> state{kKuAsyncIdle};
    std::atomic<int32_t> result{0};
};

class IKuAsyncCallback
{
public:
    virtual ~IKuAsyncCallback() = default;
    // Performs the request; its result code is stored in the request.
    virtual int32_t Execute(KuAsyncRequest& request) = 0;
};

class KuAsyncMethod
{
public:
    explicit KuAsyncMethod(IKuAsyncCallback* target);
    KuAsyncMethod(const KuAsyncMethod&) = delete;
    KuAsyncMethod& operator=(const KuAsyncMethod&) = delete;
    // Stops and joins the worker; queued requests are released unrun.
    ~KuAsyncMethod();

    // Starts the worker and returns once it runs.
    void Start();
    // Queues the request (state 1). False, and the request left alone, once
    // the runner has stopped.
    bool Post(const std::shared_ptr<KuAsyncRequest>& request);
    // While a request with the probe's key is queued or running.
    bool IsQueued(const KuAsyncRequest& probe);
    // The first queued request with the probe's key, which stays queued.
    std::shared_ptr<KuAsyncRequest> Take(const KuAsyncRequest& probe);
    // Withdraws the first queued request with the probe's key (state 0)
    // unless it is in state 2.
    void Remove(const KuAsyncRequest& probe);
    // Waits until one of the bits is set and returns those set (clearing
    // them). The end of the worker (16) always ends a wait and stays set, so
    // no wait outlives the runner.
    uint32_t Wait(uint32_t bits);
    // Waits until the request is neither queued nor running.
    void WaitFor(const KuAsyncRequest& request);
    void Stop();

private:
    static void WorkerEntry(KuThread* thread, void* self);
    void Worker();
    std::deque<std::shared_ptr<KuAsyncRequest>>::iterator Find(int64_t key);
    void RemoveLocked(int64_t key);

    std::shared_ptr<KuThread> m_thread;
    std::deque<std::shared_ptr<KuAsyncRequest>> m_queue;
    IKuAsyncCallback* m_target;
    std::atomic<bool> m_stopped{false};
    KuCriticalSection m_lock;
};
