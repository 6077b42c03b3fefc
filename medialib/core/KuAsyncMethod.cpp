#include "core/KuAsyncMethod.h"

#include "core/KuThread.h"

KuAsyncMethod::KuAsyncMethod(IKuAsyncCallback* target) : m_target(target) {}

KuAsyncMethod::~KuAsyncMethod()
{
    Stop();
}

void KuAsyncMethod::Start()
{
    std::shared_ptr<KuThread> thread;
    {
        KuCriticalSectionLock hold(m_lock);
        if (m_thread || m_stopped)
            return;
        m_thread = std::make_shared<KuThread>(&KuAsyncMethod::WorkerEntry, this, 31, "KuAsyncMethod:thread");
        thread = m_thread;
    }
    thread->WaitAll(kKuAsyncStarted);
}

void KuAsyncMethod::WorkerEntry(KuThread* /*thread*/, void* self)
{
    static_cast<KuAsyncMethod*>(self)->Worker();
}

void KuAsyncMethod::Worker()
{
    std::shared_ptr<KuThread> thread;
    {
        KuCriticalSectionLock hold(m_lock);
        thread = m_thread;
    }
    thread->Signal(kKuAsyncStarted);
    while (!m_stopped) {
        std::shared_ptr<KuAsyncRequest> request;
        {
            KuCriticalSectionLock hold(m_lock);
            if (!m_queue.empty())
                request = m_queue.front();
        }
        if (!request) {
            thread->WaitAny(kKuAsyncPosted | kKuAsyncStopRequested);
            continue;
        }
        if (m_target) {
            request->result = m_target->Execute(*request);
            request->state = kKuAsyncExecuted;
        }
        KuCriticalSectionLock hold(m_lock);
        RemoveLocked(request->key);
        thread->Signal(kKuAsyncFinished);
    }
    thread->Signal(kKuAsyncEnded);
}

std::deque<std::shared_ptr<KuAsyncRequest>>::iterator KuAsyncMethod::Find(int64_t key)
{
    for (auto it = m_queue.begin(); it != m_queue.end(); ++it) {
        if ((*it)->key == key)
            return it;
    }
    return m_queue.end();
}

void KuAsyncMethod::RemoveLocked(int64_t key)
{
    const auto found = Find(key);
    if (found == m_queue.end() || (*found)->state == kKuAsyncRunning)
        return;
    (*found)->state = kKuAsyncIdle;
    m_queue.erase(found);
}

bool KuAsyncMethod::Post(const std::shared_ptr<KuAsyncRequest>& request)
{
    if (!request)
        return false;
    std::shared_ptr<KuThread> thread;
    {
        KuCriticalSectionLock hold(m_lock);
        if (m_stopped)
            return false;
        request->state = kKuAsyncQueued;
        m_queue.push_back(request);
        thread = m_thread;
    }
    if (thread)
        thread->Signal(kKuAsyncPosted);
    return true;
}

bool KuAsyncMethod::IsQueued(const KuAsyncRequest& probe)
{
    KuCriticalSectionLock hold(m_lock);
    return Find(probe.key) != m_queue.end();
}

std::shared_ptr<KuAsyncRequest> KuAsyncMethod::Take(const KuAsyncRequest& probe)
{
    KuCriticalSectionLock hold(m_lock);
    const auto found = Find(probe.key);
    return found == m_queue.end() ? nullptr : *found;
}

void KuAsyncMethod::Remove(const KuAsyncRequest& probe)
{
    KuCriticalSectionLock hold(m_lock);
    RemoveLocked(probe.key);
}

uint32_t KuAsyncMethod::Wait(uint32_t bits)
{
    std::shared_ptr<KuThread> thread;
    {
        KuCriticalSectionLock hold(m_lock);
        thread = m_thread;
    }
    if (!thread)
        return kKuAsyncEnded;
    const uint32_t pending = thread->WaitAny(bits | kKuAsyncEnded);
    // The end stays set for every other waiter.
    if (pending & kKuAsyncEnded)
        thread->Signal(kKuAsyncEnded);
    return pending & (bits | kKuAsyncEnded);
}

void KuAsyncMethod::WaitFor(const KuAsyncRequest& request)
{
    while (request.state == kKuAsyncQueued || request.state == kKuAsyncRunning) {
        if (Wait(kKuAsyncFinished) & kKuAsyncEnded)
            break;
    }
}

void KuAsyncMethod::Stop()
{
    std::shared_ptr<KuThread> thread;
    {
        KuCriticalSectionLock hold(m_lock);
        if (m_stopped.exchange(true))
            return;
        thread = m_thread;
    }
    if (thread) {
        thread->Signal(kKuAsyncStopRequested);
        // A request being executed finishes first.
        thread->WaitAll(kKuAsyncEnded);
        thread->Signal(kKuAsyncEnded);
        thread->Join();
    }
    KuCriticalSectionLock hold(m_lock);
    for (const auto& request : m_queue) {
        if (request->state == kKuAsyncQueued)
            request->state = kKuAsyncIdle;
    }
    m_queue.clear();
    m_thread.reset();
}
