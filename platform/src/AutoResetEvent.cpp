#include <platform/AutoResetEvent.h>

namespace platform {

void AutoResetEvent::set()
{
    std::lock_guard<std::mutex> g(m_lock);
    m_set = true;
    wakeWaiters();
}

void AutoResetEvent::reset()
{
    std::lock_guard<std::mutex> g(m_lock);
    m_set = false;
}

bool AutoResetEvent::wait(uint32_t timeoutMs)
{
    return waitAny({this}, timeoutMs) == 0;
}

} // namespace platform
