// The library's ordinary lock: recursive, with the owner and nesting count
// readable by any thread. Owner re-entry costs a compare and an increment;
// a first entry without contention one atomic operation (the owner is
// published with a release store, read with an acquire load).
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>

class KuCriticalSection
{
public:
    // The name is borrowed for diagnostics; it may be null.
    explicit KuCriticalSection(const char* name = nullptr);
    KuCriticalSection(const KuCriticalSection&) = delete;
    KuCriticalSection& operator=(const KuCriticalSection&) = delete;
    virtual ~KuCriticalSection();

    void Lock();
    void Unlock();
    // 0 when nobody holds the section.
    uint32_t GetOwnerThreadId() const { return m_owner.load(std::memory_order_acquire); }
    int32_t GetLockCount() const { return m_count.load(std::memory_order_relaxed); }
    const char* Name() const { return m_name; }

private:
    std::unique_ptr<std::mutex> m_mutex;
    const char* m_name;
    std::atomic<uint32_t> m_owner{0};
    // Changed only by the owner; atomic only so that other threads may read it.
    std::atomic<int32_t> m_count{0};
};

// Holds a section for the length of a scope.
class KuCriticalSectionLock
{
public:
    explicit KuCriticalSectionLock(KuCriticalSection& section) : m_section(section) { m_section.Lock(); }
    KuCriticalSectionLock(const KuCriticalSectionLock&) = delete;
    KuCriticalSectionLock& operator=(const KuCriticalSectionLock&) = delete;
    ~KuCriticalSectionLock() { m_section.Unlock(); }

private:
    KuCriticalSection& m_section;
};
