#pragma once
// Runs manager requests that wait for their answer away from the GUI thread,
// one after the other, in a thread started on first use. A job hands its
// result back to the GUI thread itself (a queued call). Stopping drops the
// jobs not begun and joins the thread once the running request returned
// (the manager client bounds every wait).

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

class ManagerRequestWorker {
public:
    ManagerRequestWorker() = default;
    ~ManagerRequestWorker();
    ManagerRequestWorker(const ManagerRequestWorker &) = delete;
    ManagerRequestWorker &operator=(const ManagerRequestWorker &) = delete;

    void post(std::function<void()> job);
    void stop();

private:
    void run();

    std::mutex m_mutex;
    std::condition_variable m_cv;
    std::deque<std::function<void()>> m_jobs;
    bool m_bStopping = false;
    std::thread m_thread;
};
