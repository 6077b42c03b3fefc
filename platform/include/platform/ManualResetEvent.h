// Manual-reset event: set() releases every wait until reset() is called.
#pragma once

#include <platform/Waitable.h>

namespace platform {

class ManualResetEvent : public Waitable
{
public:
    explicit ManualResetEvent(bool initiallySet = false) : m_set(initiallySet) {}

    void set();
    void reset();
    bool isSet();
    // true when the event is set, false on time-out.
    bool wait(uint32_t timeoutMs = kInfinite);

private:
    bool ready() const override { return m_set; }
    bool m_set;
};

} // namespace platform
