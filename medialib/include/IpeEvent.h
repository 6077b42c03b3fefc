// Events for handing a state change from one thread to another: a flag
// that a waiter sees once it is set. An auto-reset event lets one wait
// consume each Set; a manual-reset event stays set until Reset.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <mutex>

#define KU_STREAMS_API __attribute__((visibility("default")))

class KU_STREAMS_API ipeEvent
{
public:
    // Passed to Wait to wait without a time limit.
    static constexpr uint32_t kInfinite = 0xFFFFFFFFu;

    explicit ipeEvent(bool manualReset = false, bool initiallySet = false);
    virtual ~ipeEvent();
    ipeEvent(const ipeEvent&) = delete;
    ipeEvent& operator=(const ipeEvent&) = delete;

    // Sets the flag and wakes every waiter.
    void Set();
    // Clears the flag.
    void Reset();
    // Waits until the flag is set; an auto-reset event clears it again.
    void WaitForever();
    // True when the flag was set within the time (kInfinite: no limit); an
    // auto-reset event then clears it again.
    bool Wait(uint32_t milliseconds);
    bool IsManualReset() const { return m_manualReset; }

private:
    bool WaitLocked(std::unique_lock<std::mutex>& lock, uint32_t milliseconds);

    std::mutex m_mutex;
    std::condition_variable m_condition;
    bool m_signalled;
    const bool m_manualReset;
};

class KU_STREAMS_API ipeManualEvent : public ipeEvent
{
public:
    explicit ipeManualEvent(bool initiallySet = false) : ipeEvent(true, initiallySet) {}
};
