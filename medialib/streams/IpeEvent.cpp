#include "IpeEvent.h"

#include <chrono>

ipeEvent::ipeEvent(bool manualReset, bool initiallySet) : m_signalled(initiallySet), m_manualReset(manualReset)
{
}

ipeEvent::~ipeEvent() = default;

void ipeEvent::Set()
{
    // Notified under the lock: a waiter may destroy the event as soon as it
    // sees the flag.
    std::lock_guard<std::mutex> lock(m_mutex);
    m_signalled = true;
    m_condition.notify_all();
}

void ipeEvent::Reset()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_signalled = false;
}

void ipeEvent::WaitForever()
{
    std::unique_lock<std::mutex> lock(m_mutex);
    WaitLocked(lock, kInfinite);
}

bool ipeEvent::Wait(uint32_t milliseconds)
{
    std::unique_lock<std::mutex> lock(m_mutex);
    return WaitLocked(lock, milliseconds);
}

bool ipeEvent::WaitLocked(std::unique_lock<std::mutex>& lock, uint32_t milliseconds)
{
    const auto isSet = [this] { return m_signalled; };
    if (milliseconds == kInfinite)
        m_condition.wait(lock, isSet);
    else if (!m_condition.wait_until(lock, std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds),
                                     isSet))
        return false;
    // An auto-reset event hands each Set to a single waiter.
    if (!m_manualReset)
        m_signalled = false;
    return true;
}
