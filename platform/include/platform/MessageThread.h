// A thread with a message queue, posted to by other threads, ended by a quit
// message.
#pragma once

#include <platform/Waitable.h>

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>

namespace platform {

struct Message
{
    uint32_t id = 0;
    uintptr_t wParam = 0;
    intptr_t lParam = 0;
};

constexpr uint32_t kQuitMessage = 0x0012;

// Ready while messages are pending (waiting does not take them out).
class MessageQueue : public Waitable
{
public:
    void post(const Message& message);
    // Takes the oldest message out; false when none is pending.
    bool peek(Message& message);
    // Waits for a message and takes it out; false on time-out.
    bool get(Message& message, uint32_t timeoutMs = kInfinite);
    bool empty();

private:
    bool ready() const override { return !m_messages.empty(); }
    std::deque<Message> m_messages;
};

class MessageThread
{
public:
    MessageThread();
    // Detaches a thread that still runs (see detach()).
    ~MessageThread();
    MessageThread(const MessageThread&) = delete;
    MessageThread& operator=(const MessageThread&) = delete;

    // Starts body(queue) on a new thread. The body owns whatever it captures;
    // anything it touches after a detach must be kept alive by it. false when
    // a thread is already running or cannot be started.
    bool start(std::function<void(MessageQueue&)> body);

    bool postMessage(uint32_t id, uintptr_t wParam = 0, intptr_t lParam = 0);
    bool postQuit() { return postMessage(kQuitMessage); }

    // Waits up to timeoutMs for the body to return; true when it has (the
    // thread is then joined). Also true when no thread was started.
    bool wait(uint32_t timeoutMs = kInfinite);
    // Lets a thread that did not end run on by itself. The queue stays alive
    // as long as the thread runs.
    void detach();
    bool running() const;
    uint32_t threadId() const;
    std::shared_ptr<MessageQueue> queue() const { return m_queue; }

private:
    struct Run;
    std::shared_ptr<MessageQueue> m_queue;
    std::shared_ptr<Run> m_run;
};

} // namespace platform
