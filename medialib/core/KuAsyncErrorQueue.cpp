#include "core/KuAsyncErrorQueue.h"

#include <mutex>

namespace {

std::mutex g_creation;
std::shared_ptr<KuAsyncErrorQueue> g_queue;

} // namespace

std::shared_ptr<KuAsyncErrorQueue> KuAsyncErrorQueue::GetInstance()
{
    return CreateInstance();
}

std::shared_ptr<KuAsyncErrorQueue> KuAsyncErrorQueue::CreateInstance()
{
    std::lock_guard<std::mutex> hold(g_creation);
    if (!g_queue)
        g_queue = std::make_shared<KuAsyncErrorQueue>();
    return g_queue;
}

KuAsyncErrorQueue::KuAsyncErrorQueue() : m_lock("KuAsyncErrorQueue") {}

void KuAsyncErrorQueue::Post(int32_t value1, int32_t value2, int32_t value3, int32_t value4)
{
    auto entry = std::make_shared<KuAsyncErrorEntry>(KuAsyncErrorEntry{value1, value2, value3, value4});
    KuCriticalSectionLock hold(m_lock);
    for (const auto& queued : m_entries) {
        if (queued->value1 == value1 && queued->value2 == value2 && queued->value3 == value3 &&
            queued->value4 == value4)
            return;
    }
    if (m_entries.size() >= kCapacity) {
        m_entries.erase(m_entries.begin());
        ++m_dropped;
    }
    m_entries.push_back(std::move(entry));
}

bool KuAsyncErrorQueue::Pop(int32_t* value1, int32_t* value2, int32_t* value3, int32_t* value4)
{
    std::shared_ptr<KuAsyncErrorEntry> entry;
    {
        KuCriticalSectionLock hold(m_lock);
        if (m_entries.empty())
            return false;
        entry = m_entries.front();
        m_entries.erase(m_entries.begin());
    }
    if (value1)
        *value1 = entry->value1;
    if (value2)
        *value2 = entry->value2;
    if (value3)
        *value3 = entry->value3;
    if (value4)
        *value4 = entry->value4;
    return true;
}

int64_t KuAsyncErrorQueue::GetCount()
{
    KuCriticalSectionLock hold(m_lock);
    return static_cast<int64_t>(m_entries.size());
}

int64_t KuAsyncErrorQueue::DroppedCount()
{
    KuCriticalSectionLock hold(m_lock);
    return m_dropped;
}
