// Auto-reset event: set() releases one wait, then the event is clear again.
#pragma once

#include <platform/Waitable.h>

namespace platform {

class AutoResetEvent : public Waitable
{
public:
    explicit AutoResetEvent(bool initiallySet = false) : m_set(initiallySet) {}

    void set();
    void reset();
    // true when the event was set (and is now clear again), false on time-out.
    bool wait(uint32_t timeoutMs = kInfinite);

private:
    bool ready() const override { return m_set; }
    void consume() override { m_set = false; }
    bool m_set;
};

} // namespace platform
