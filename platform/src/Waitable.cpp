#include <platform/Waitable.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>

namespace platform {

// One per waiting thread and wait; the objects it waits on poke it when they
// become ready.
struct WaitNode
{
    std::mutex lock;
    std::condition_variable cv;
    bool poked = false;
};

void Waitable::wakeWaiters()
{
    for (WaitNode* node : m_waiters) {
        std::lock_guard<std::mutex> g(node->lock);
        node->poked = true;
        node->cv.notify_one();
    }
}

int waitAny(std::initializer_list<Waitable*> objects, uint32_t timeoutMs)
{
    using Clock = std::chrono::steady_clock;
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    WaitNode node;

    // Register first, then look: a change after the look pokes the node.
    for (Waitable* w : objects) {
        std::lock_guard<std::mutex> g(w->m_lock);
        w->m_waiters.push_back(&node);
    }
    int result = kWaitTimeout;
    for (;;) {
        {
            std::lock_guard<std::mutex> g(node.lock);
            node.poked = false;
        }
        int index = 0;
        for (Waitable* w : objects) {
            std::lock_guard<std::mutex> g(w->m_lock);
            if (w->ready()) {
                w->consume();
                result = index;
                break;
            }
            ++index;
        }
        if (result != kWaitTimeout)
            break;
        std::unique_lock<std::mutex> g(node.lock);
        if (timeoutMs == kInfinite) {
            node.cv.wait(g, [&] { return node.poked; });
        } else if (!node.cv.wait_until(g, deadline, [&] { return node.poked; })) {
            break;
        }
    }
    for (Waitable* w : objects) {
        std::lock_guard<std::mutex> g(w->m_lock);
        auto& v = w->m_waiters;
        v.erase(std::remove(v.begin(), v.end(), &node), v.end());
    }
    return result;
}

} // namespace platform
