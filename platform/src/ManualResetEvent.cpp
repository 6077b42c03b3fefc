#include <platform/ManualResetEvent.h>

namespace platform {

void ManualResetEvent::set()
{
    std::lock_guard<std::mutex> g(m_lock);
    m_set = true;
    wakeWaiters();
}

void ManualResetEvent::reset()
{
    std::lock_guard<std::mutex> g(m_lock);
    m_set = false;
}

bool ManualResetEvent::isSet()
{
    std::lock_guard<std::mutex> g(m_lock);
    return m_set;
}

bool ManualResetEvent::wait(uint32_t timeoutMs)
{
    return waitAny({this}, timeoutMs) == 0;
}

} // namespace platform
