#include <platform/DeviceProvider.h>

#include <chrono>

namespace platform {

Event::Event(bool manualReset, bool initiallySet)
    : m_manualReset(manualReset), m_manual(manualReset && initiallySet), m_auto(!manualReset && initiallySet)
{
}

void Event::set()
{
    if (m_manualReset)
        m_manual.set();
    else
        m_auto.set();
}

void Event::reset()
{
    if (m_manualReset)
        m_manual.reset();
    else
        m_auto.reset();
}

bool Event::wait(uint32_t timeoutMs)
{
    return m_manualReset ? m_manual.wait(timeoutMs) : m_auto.wait(timeoutMs);
}

Waitable& Event::waitable()
{
    if (m_manualReset)
        return m_manual;
    return m_auto;
}

IoRequest::IoRequest(IoKind kind, DWORD code, const void* input, DWORD inputLength, void* output,
                     DWORD outputLength, bool caller32Bit, std::shared_ptr<Event> event)
    : m_kind(kind), m_code(code), m_input(input), m_inputLength(inputLength), m_output(output),
      m_outputLength(outputLength), m_caller32Bit(caller32Bit), m_event(std::move(event))
{
}

bool IoRequest::complete(DWORD error, DWORD bytes)
{
    std::function<void()> onCompleted;
    std::shared_ptr<Event> event;
    {
        std::lock_guard<std::mutex> g(m_lock);
        if (m_completed)
            return false;
        m_completed = true;
        m_error = error;
        m_bytes = error == ERROR_SUCCESS || error == ERROR_MORE_DATA ? bytes : 0;
        onCompleted = std::move(m_onCompleted);
        event = m_event;
        m_done.notify_all();
    }
    if (event)
        event->set();
    if (onCompleted)
        onCompleted();
    return true;
}

bool IoRequest::isCompleted() const
{
    std::lock_guard<std::mutex> g(m_lock);
    return m_completed;
}

bool IoRequest::cancelRequested() const
{
    std::lock_guard<std::mutex> g(m_lock);
    return m_cancelRequested;
}

void IoRequest::markCancelRequested()
{
    std::lock_guard<std::mutex> g(m_lock);
    m_cancelRequested = true;
}

bool IoRequest::waitCompleted(uint32_t timeoutMs)
{
    std::unique_lock<std::mutex> g(m_lock);
    if (timeoutMs == kInfinite) {
        m_done.wait(g, [&] { return m_completed; });
        return true;
    }
    return m_done.wait_for(g, std::chrono::milliseconds(timeoutMs), [&] { return m_completed; });
}

DWORD IoRequest::error() const
{
    std::lock_guard<std::mutex> g(m_lock);
    return m_error;
}

DWORD IoRequest::bytes() const
{
    std::lock_guard<std::mutex> g(m_lock);
    return m_bytes;
}

void IoRequest::setOnCompleted(std::function<void()> onCompleted)
{
    std::lock_guard<std::mutex> g(m_lock);
    m_onCompleted = std::move(onCompleted);
}

} // namespace platform
