// A plain lock that the same thread may not take twice; used where one
// global object serialises calls into an outside interface.
#pragma once

#include <memory>
#include <mutex>

class KuMutex
{
public:
    // The name is borrowed for diagnostics; it may be null.
    explicit KuMutex(const char* name = nullptr);
    KuMutex(const KuMutex&) = delete;
    KuMutex& operator=(const KuMutex&) = delete;
    virtual ~KuMutex();

    void Lock() { m_mutex->lock(); }
    // True when the lock was free and is now the caller's.
    bool TryLock() { return m_mutex->try_lock(); }
    void Unlock() { m_mutex->unlock(); }
    const char* Name() const { return m_name; }

private:
    std::unique_ptr<std::mutex> m_mutex;
    const char* m_name;
};

class KuMutexLock
{
public:
    explicit KuMutexLock(KuMutex& mutex) : m_mutex(mutex) { m_mutex.Lock(); }
    KuMutexLock(const KuMutexLock&) = delete;
    KuMutexLock& operator=(const KuMutexLock&) = delete;
    ~KuMutexLock() { m_mutex.Unlock(); }

private:
    KuMutex& m_mutex;
};
