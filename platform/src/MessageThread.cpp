#include <platform/MessageThread.h>
#include <platform/ThreadId.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <thread>

namespace platform {

void MessageQueue::post(const Message& message)
{
    std::lock_guard<std::mutex> g(m_lock);
    m_messages.push_back(message);
    wakeWaiters();
}

bool MessageQueue::peek(Message& message)
{
    std::lock_guard<std::mutex> g(m_lock);
    if (m_messages.empty())
        return false;
    message = m_messages.front();
    m_messages.pop_front();
    return true;
}

bool MessageQueue::get(Message& message, uint32_t timeoutMs)
{
    using Clock = std::chrono::steady_clock;
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        if (peek(message))
            return true;
        uint32_t left = kInfinite;
        if (timeoutMs != kInfinite) {
            const auto now = Clock::now();
            if (now >= deadline)
                return false;
            left = uint32_t(std::chrono::duration_cast<std::chrono::milliseconds>(deadline - now).count()) + 1;
        }
        if (waitAny({this}, left) == kWaitTimeout && timeoutMs != kInfinite && Clock::now() >= deadline)
            return peek(message);
    }
}

bool MessageQueue::empty()
{
    std::lock_guard<std::mutex> g(m_lock);
    return m_messages.empty();
}

// Shared by the MessageThread object and its thread, so that a detached
// thread can still report its end.
struct MessageThread::Run
{
    std::thread thread;
    std::mutex lock;
    std::condition_variable cv;
    bool done = false;
    std::atomic<uint32_t> tid{0};
};

MessageThread::MessageThread() : m_queue(std::make_shared<MessageQueue>()) {}

MessageThread::~MessageThread()
{
    detach();
}

bool MessageThread::start(std::function<void(MessageQueue&)> body)
{
    if (m_run)
        return false;
    auto run = std::make_shared<Run>();
    auto queue = m_queue;
    std::mutex startLock;
    std::condition_variable started;
    bool up = false;
    try {
        run->thread = std::thread([run, queue, body = std::move(body), &startLock, &started, &up]() mutable {
            run->tid = GetCurrentThreadId();
            {
                std::lock_guard<std::mutex> g(startLock);
                up = true;
                started.notify_one();
            }
            body(*queue);
            body = nullptr; // release what the body holds before reporting the end
            std::lock_guard<std::mutex> g(run->lock);
            run->done = true;
            run->cv.notify_all();
        });
    } catch (...) {
        return false;
    }
    // Wait until the thread has its id (and no longer touches the locals above).
    std::unique_lock<std::mutex> g(startLock);
    started.wait(g, [&] { return up; });
    m_run = run;
    return true;
}

bool MessageThread::postMessage(uint32_t id, uintptr_t wParam, intptr_t lParam)
{
    m_queue->post(Message{id, wParam, lParam});
    return true;
}

bool MessageThread::wait(uint32_t timeoutMs)
{
    if (!m_run)
        return true;
    {
        std::unique_lock<std::mutex> g(m_run->lock);
        if (timeoutMs == kInfinite) {
            m_run->cv.wait(g, [&] { return m_run->done; });
        } else if (!m_run->cv.wait_for(g, std::chrono::milliseconds(timeoutMs), [&] { return m_run->done; })) {
            return false;
        }
    }
    if (m_run->thread.joinable())
        m_run->thread.join();
    m_run.reset();
    return true;
}

void MessageThread::detach()
{
    if (!m_run)
        return;
    if (m_run->thread.joinable())
        m_run->thread.detach();
    m_run.reset();
}

bool MessageThread::running() const
{
    if (!m_run)
        return false;
    std::lock_guard<std::mutex> g(m_run->lock);
    return !m_run->done;
}

uint32_t MessageThread::threadId() const
{
    return m_run ? m_run->tid.load() : 0;
}

} // namespace platform
