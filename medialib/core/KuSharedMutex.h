// Reader/writer lock with one upgradeable reader. The upgrade holder writes
// through the ordinary Lock and Unlock, which for it convert its upgrade
// lock to exclusive and back, so it keeps its place between writes.
// Writers are preferred: while one waits, new readers wait too, so a thread
// must never take a second shared lock while it holds one.
#pragma once

#include <cstdint>
#include <memory>

namespace boost {
class shared_mutex;
}

class KuSharedMutex
{
public:
    // The name is borrowed for diagnostics; it may be null.
    explicit KuSharedMutex(const char* name = nullptr);
    KuSharedMutex(const KuSharedMutex&) = delete;
    KuSharedMutex& operator=(const KuSharedMutex&) = delete;
    ~KuSharedMutex();

    void LockShared();
    void UnlockShared();
    bool TryLockShared();

    void Lock();
    void Unlock();
    // False at once for the upgrade holder.
    bool TryLock();

    void LockUpgrade();
    void UnlockUpgrade();
    bool TryLockUpgrade();

    // The thread holding the upgrade lock, 0 when none.
    uint32_t UpgradeHolder() const { return m_upgradeHolder; }
    const char* Name() const { return m_name; }

private:
    bool callerHoldsUpgrade() const;

    std::unique_ptr<boost::shared_mutex> m_mutex;
    // Written only by the thread taking or giving up the upgrade lock; other
    // threads can only read a value that is not their own id.
    volatile uint32_t m_upgradeHolder = 0;
    const char* m_name;
};

class KuSharedLock
{
public:
    explicit KuSharedLock(KuSharedMutex& mutex) : m_mutex(mutex) { m_mutex.LockShared(); }
    KuSharedLock(const KuSharedLock&) = delete;
    KuSharedLock& operator=(const KuSharedLock&) = delete;
    ~KuSharedLock() { m_mutex.UnlockShared(); }

private:
    KuSharedMutex& m_mutex;
};

class KuExclusiveLock
{
public:
    explicit KuExclusiveLock(KuSharedMutex& mutex) : m_mutex(mutex) { m_mutex.Lock(); }
    KuExclusiveLock(const KuExclusiveLock&) = delete;
    KuExclusiveLock& operator=(const KuExclusiveLock&) = delete;
    ~KuExclusiveLock() { m_mutex.Unlock(); }

private:
    KuSharedMutex& m_mutex;
};
