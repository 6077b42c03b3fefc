#include "core/KuCriticalSection.h"

#include "platform/ThreadId.h"

KuCriticalSection::KuCriticalSection(const char* name) : m_mutex(std::make_unique<std::mutex>()), m_name(name) {}

KuCriticalSection::~KuCriticalSection() = default;

void KuCriticalSection::Lock()
{
    const uint32_t self = platform::GetCurrentThreadId();
    if (m_owner.load(std::memory_order_acquire) == self) {
        m_count.store(m_count.load(std::memory_order_relaxed) + 1, std::memory_order_relaxed);
        return;
    }
    m_mutex->lock();
    m_owner.store(self, std::memory_order_release);
    m_count.store(1, std::memory_order_relaxed);
}

void KuCriticalSection::Unlock()
{
    const int32_t count = m_count.load(std::memory_order_relaxed) - 1;
    m_count.store(count, std::memory_order_relaxed);
    if (count == 0) {
        m_owner.store(0, std::memory_order_release);
        m_mutex->unlock();
    }
}
