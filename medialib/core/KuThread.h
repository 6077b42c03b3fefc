// The library's worker thread. The thread starts in the constructor, names
// itself and runs the thread function. Owner and thread talk through a word
// of sticky event bits: a bit signalled before anybody waits stays pending
// until a wait consumes it.
//
// Start handshake of every user: the owner constructs the KuThread and calls
// WaitAll(1); the thread function's first act is Signal(1).
#pragma once

#include <cstdint>
#include <memory>

namespace boost {
class thread;
class mutex;
class condition_variable;
}

class KuThread
{
public:
    using ThreadFunction = void (*)(KuThread* thread, void* userValue);

    // With an event mask of 0 the event operations do nothing. The name is
    // borrowed and read by the new thread: pass a literal.
    KuThread(ThreadFunction function, void* userValue, uint32_t eventMask, const char* name);
    KuThread(const KuThread&) = delete;
    KuThread& operator=(const KuThread&) = delete;
    // Gives the thread up without waiting for it; destroy a KuThread only
    // after its thread has ended.
    ~KuThread();

    // Every waiter is woken, so none whose bits are pending sleeps on.
    void Signal(uint32_t bits);
    void Clear(uint32_t bits);
    // Waits until one of the bits is pending; returns the whole pending word
    // as it was and consumes only the requested bits.
    uint32_t WaitAny(uint32_t bits);
    // Waits until all the bits are pending, then consumes them.
    void WaitAll(uint32_t bits);

    // Returns at once when the thread was already joined; called by the
    // thread itself it throws boost's thread_resource_error.
    void Join();
    // True when the thread has ended within that time.
    bool TimedJoin(uint32_t milliseconds);

    // Called by the new thread before its function runs: returns once the
    // constructor has stored the thread object, so the function may join.
    void AwaitConstructed();

    ThreadFunction Function() const { return m_function; }
    const char* Name() const { return m_name; }

private:
    std::unique_ptr<boost::thread> m_thread;
    std::unique_ptr<boost::condition_variable> m_condition;
    std::unique_ptr<boost::mutex> m_mutex;
    std::unique_ptr<boost::mutex> m_constructing;
    uint32_t m_eventMask;
    uint32_t m_pending = 0;
    ThreadFunction m_function;
    const char* m_name;
};
