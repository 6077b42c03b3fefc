// The small lock of the panel libraries: recursive, like the section it
// stands for.
#pragma once

#include <mutex>

class CKhCriticalSection
{
public:
    CKhCriticalSection() = default;
    CKhCriticalSection(const CKhCriticalSection&) = delete;
    CKhCriticalSection& operator=(const CKhCriticalSection&) = delete;
    virtual ~CKhCriticalSection() = default;

    void Enter() { m_lock.lock(); }
    void Leave() { m_lock.unlock(); }
    void lock() { m_lock.lock(); }
    void unlock() { m_lock.unlock(); }

private:
    std::recursive_mutex m_lock;
};
