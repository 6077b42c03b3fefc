#include "CThreadBase.h"

#include <atomic>
#include <chrono>
#include <cstdio>

#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace {

std::atomic<int> g_readyMs{30000};
std::atomic<int> g_unlimitedStopMs{60000};
std::atomic<int> g_destructorJoinMs{30000};

std::chrono::steady_clock::time_point after(int ms)
{
    return std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
}

} // namespace

void CThreadBase::SetWaitLimits(int readyMs, int unlimitedStopMs, int destructorJoinMs)
{
    g_readyMs = readyMs;
    g_unlimitedStopMs = unlimitedStopMs;
    g_destructorJoinMs = destructorJoinMs;
}

CThreadBase::CThreadBase() : m_shared(std::make_shared<Shared>()) {}

CThreadBase::~CThreadBase()
{
    StopAllThreads(1000);
}

void CThreadBase::StopAllThreads(int timeoutMs)
{
    for (int i = 0; i < kSlots; ++i) {
        if (!IsRunning(i))
            continue;
        if (StopThread(i, timeoutMs, 1) == 0)
            continue;
        // Late: wait once more, then leave it to end on its own; what it
        // touches of the base stays alive with it.
        std::unique_lock<std::mutex> lock(m_shared->stateMutex);
        const bool ended = m_shared->endCv[i].wait_until(lock, after(g_destructorJoinMs),
                                                         [&] { return m_shared->ended[i]; });
        lock.unlock();
        if (ended) {
            JoinEnded(i);
        } else {
            std::fprintf(stderr, "thread %d of %p did not end; left running\n", i, static_cast<void*>(this));
            std::lock_guard<std::mutex> slot(m_threadMutex[i]);
            if (m_thread[i].joinable())
                m_thread[i].detach();
        }
    }
}

void CThreadBase::JoinEnded(int index)
{
    std::lock_guard<std::mutex> slot(m_threadMutex[index]);
    if (m_thread[index].joinable())
        m_thread[index].join();
}

bool CThreadBase::IsRunning(int index) const
{
    if (index < 0 || index >= kSlots)
        return false;
    std::lock_guard<std::mutex> slot(m_threadMutex[index]);
    return m_thread[index].joinable();
}

void CThreadBase::Entry(int index, std::shared_ptr<Shared> shared)
{
    int r = 0;
    bool runBody = false;
    try {
        {
            std::lock_guard<std::mutex> lock(shared->stateMutex);
            shared->tid[index] = static_cast<int>(::syscall(SYS_gettid));
        }
        r = ThreadInit(index);
        std::unique_lock<std::mutex> lock(shared->stateMutex);
        shared->status[index] = r != 0 ? 3 : 1;
        shared->initResult[index] = r;
        shared->readyCv[index].notify_all();
        if (r == 0) {
            shared->startCv[index].wait(lock, [&] { return (shared->request[index] & 3) != 0; });
            runBody = (shared->request[index] & 2) == 0;
            shared->request[index] = 0;
        }
    } catch (...) {
        runBody = false;
    }
    if (runBody) {
        try {
            const unsigned c = ThreadCore(index);
            if (c != 0) {
                std::lock_guard<std::mutex> lock(shared->stateMutex);
                shared->coreResult[index] = static_cast<int>(c);
            }
        } catch (...) {
        }
    }
    try {
        ThreadExit(index);
    } catch (...) {
    }
    std::lock_guard<std::mutex> lock(shared->stateMutex);
    shared->ended[index] = true;
    shared->endCv[index].notify_all();
}

int CThreadBase::StartThread(int index, int waitReady)
{
    if (index < 0 || index >= kSlots)
        return 1;
    {
        std::lock_guard<std::mutex> slot(m_threadMutex[index]);
        if (m_thread[index].joinable())
            return 2;
        {
            std::lock_guard<std::mutex> lock(m_shared->stateMutex);
            m_shared->request[index] = 0;
            m_shared->status[index] = 0;
            m_shared->ended[index] = false;
        }
        ClearEvent(index);
        try {
            m_thread[index] = std::thread(&CThreadBase::Entry, this, index, m_shared);
        } catch (...) {
            return 2;
        }
    }
    if (!waitReady)
        return 0;
    std::unique_lock<std::mutex> lock(m_shared->stateMutex);
    const bool ready = m_shared->readyCv[index].wait_until(lock, after(g_readyMs), [&] {
        return (m_shared->status[index] & 1) != 0 || m_shared->ended[index];
    });
    const bool failed = !ready || (m_shared->status[index] & 2) != 0;
    m_shared->status[index] = 0;
    return failed ? 3 : 0;
}

int CThreadBase::GoThread(int index, int abort)
{
    if (index < 0 || index >= kSlots)
        return 1;
    if (!IsRunning(index))
        return 2;
    std::lock_guard<std::mutex> lock(m_shared->stateMutex);
    m_shared->request[index] |= abort ? 2 : 1;
    m_shared->startCv[index].notify_all();
    return 0;
}

int CThreadBase::StopThread(int index, int timeoutMs, int hard)
{
    if (index < 0 || index >= kSlots)
        return 1;
    if (!IsRunning(index))
        return 2;
    GoThread(index, 1);
    PostEvent(index, hard ? kHardStop : kSoftStop);
    const int limit = timeoutMs < 0 ? g_unlimitedStopMs.load() : timeoutMs;
    std::unique_lock<std::mutex> lock(m_shared->stateMutex);
    if (!m_shared->endCv[index].wait_until(lock, after(limit), [&] { return m_shared->ended[index]; }))
        return -1;
    lock.unlock();
    JoinEnded(index);
    return 0;
}

int CThreadBase::StartMain(int waitReady)
{
    if (IsRunning(0))
        return -1;
    int r = StartThread(0, waitReady);
    if (r == 0)
        r = GoThread(0, 0);
    return r;
}

void CThreadBase::PostEvent(int index, uint32_t bits)
{
    if (index < 0 || index >= kSlots)
        return;
    std::lock_guard<std::mutex> lock(m_shared->eventMutex[index]);
    const uint32_t before = m_shared->event[index];
    m_shared->event[index] |= bits;
    if (m_traceLevel > 4)
        std::printf("Add %d:%08x<-%08x\n", index, m_shared->event[index], before);
    m_shared->eventCv[index].notify_all();
}

int CThreadBase::WaitEvent(int index, uint32_t& bits, int timeoutMs)
{
    bits = 0;
    if (index < 0 || index >= kSlots)
        return 0;
    std::unique_lock<std::mutex> lock(m_shared->eventMutex[index]);
    for (;;) {
        if (m_shared->event[index] != 0) {
            bits = m_shared->event[index];
            m_shared->event[index] = 0;
            return 1;
        }
        if (timeoutMs < 0) {
            m_shared->eventCv[index].wait(lock);
        } else if (m_shared->eventCv[index].wait_until(lock, after(timeoutMs)) == std::cv_status::timeout &&
                   m_shared->event[index] == 0) {
            return 0;
        }
        if (m_traceLevel > 5)
            std::printf("Get %d:%08x (b)\n", index, m_shared->event[index]);
    }
}

uint32_t CThreadBase::PeekEvent(int index)
{
    if (index < 0 || index >= kSlots)
        return 0;
    std::lock_guard<std::mutex> lock(m_shared->eventMutex[index]);
    return m_shared->event[index];
}

void CThreadBase::ClearEvent(int index)
{
    if (index < 0 || index >= kSlots)
        return;
    std::lock_guard<std::mutex> lock(m_shared->eventMutex[index]);
    m_shared->event[index] = 0;
}

int CThreadBase::SetPriority(int index, int priority)
{
    if (index < 0 || index >= kSlots)
        return 1;
    if (!IsRunning(index))
        return 2;
    int nice;
    switch (priority) {
    case 0: nice = 0; break;
    case 1: nice = -5; break;
    case 2: nice = -10; break;
    case 15: nice = -20; break;
    case -1: nice = 5; break;
    case -2: nice = 10; break;
    case -15: nice = 19; break;
    default: return 3;
    }
    int tid;
    {
        std::lock_guard<std::mutex> lock(m_shared->stateMutex);
        tid = m_shared->tid[index];
    }
    // A thread's nice value is its priority here; raising it needs rights.
    if (tid == 0 || ::setpriority(PRIO_PROCESS, static_cast<id_t>(tid), nice) != 0)
        return 4;
    return 0;
}

int CThreadBase::GetThreadResult(int index, int which)
{
    if (index < 0 || index >= kSlots)
        return -1;
    std::lock_guard<std::mutex> lock(m_shared->stateMutex);
    return which == 1 ? m_shared->initResult[index] : m_shared->coreResult[index];
}
