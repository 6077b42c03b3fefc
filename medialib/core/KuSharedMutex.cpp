#include "core/KuSharedMutex.h"

#include <boost/thread/shared_mutex.hpp>

#include "platform/ThreadId.h"

KuSharedMutex::KuSharedMutex(const char* name) : m_mutex(std::make_unique<boost::shared_mutex>()), m_name(name) {}

KuSharedMutex::~KuSharedMutex() = default;

bool KuSharedMutex::callerHoldsUpgrade() const
{
    const uint32_t holder = m_upgradeHolder;
    return holder != 0 && holder == platform::GetCurrentThreadId();
}

void KuSharedMutex::LockShared() { m_mutex->lock_shared(); }

void KuSharedMutex::UnlockShared() { m_mutex->unlock_shared(); }

bool KuSharedMutex::TryLockShared() { return m_mutex->try_lock_shared(); }

void KuSharedMutex::Lock()
{
    if (callerHoldsUpgrade())
        m_mutex->unlock_upgrade_and_lock();
    else
        m_mutex->lock();
}

void KuSharedMutex::Unlock()
{
    if (callerHoldsUpgrade())
        m_mutex->unlock_and_lock_upgrade();
    else
        m_mutex->unlock();
}

bool KuSharedMutex::TryLock()
{
    if (callerHoldsUpgrade())
        return false;
    return m_mutex->try_lock();
}

void KuSharedMutex::LockUpgrade()
{
    m_mutex->lock_upgrade();
    m_upgradeHolder = platform::GetCurrentThreadId();
}

void KuSharedMutex::UnlockUpgrade()
{
    m_upgradeHolder = 0;
    m_mutex->unlock_upgrade();
}

bool KuSharedMutex::TryLockUpgrade()
{
    if (!m_mutex->try_lock_upgrade())
        return false;
    m_upgradeHolder = platform::GetCurrentThreadId();
    return true;
}
