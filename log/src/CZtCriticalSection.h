// A lock object; the library keeps one process-wide instance for the
// local-time conversion of the clean-up.
#pragma once

#include <mutex>

class CZtCriticalSection
{
public:
    CZtCriticalSection() = default;
    virtual ~CZtCriticalSection() = default;
    CZtCriticalSection(const CZtCriticalSection&) = delete;
    CZtCriticalSection& operator=(const CZtCriticalSection&) = delete;

    void Enter() { m_lock.lock(); }
    void Leave() { m_lock.unlock(); }

    // The library-wide instance.
    static CZtCriticalSection& global();

private:
    std::recursive_mutex m_lock;
};
