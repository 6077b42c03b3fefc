// Waiting on several objects at once (events, message queues).
#pragma once

#include <cstdint>
#include <initializer_list>
#include <mutex>
#include <vector>

namespace platform {

constexpr uint32_t kInfinite = 0xFFFFFFFFu;
constexpr int kWaitTimeout = -1;

struct WaitNode;

// Something a thread can wait for. ready() is asked under the object's lock;
// an object that is consumed by a wait (an auto-reset event) clears itself in
// consume().
class Waitable
{
public:
    virtual ~Waitable() = default;

protected:
    Waitable() = default;
    Waitable(const Waitable&) = delete;
    Waitable& operator=(const Waitable&) = delete;

    // Call with m_lock held after the state changed to ready.
    void wakeWaiters();
    std::mutex m_lock;

private:
    friend int waitAny(std::initializer_list<Waitable*> objects, uint32_t timeoutMs);
    virtual bool ready() const = 0;   // m_lock held
    virtual void consume() {}         // m_lock held, only after ready()
    std::vector<WaitNode*> m_waiters;
};

// Waits until one of the objects is ready (the first in the list wins when
// several are) and returns its index, or kWaitTimeout after timeoutMs
// (kInfinite: no limit).
int waitAny(std::initializer_list<Waitable*> objects, uint32_t timeoutMs);

} // namespace platform
