#pragma once
// Records the commands a dispatcher runs (kind, integers, thread, start and
// end time) in place of the server operations. A command whose first
// integer is kHoldPort blocks until release() so that a queue can be kept
// busy.

#include "Cmd.h"
#include "SvrTaskDispatcher.h"

#include <QThread>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <vector>

struct RunRecord
{
    int kind = -1;
    QVector<qint32> ints;
    QThread* thread = nullptr;
    std::chrono::steady_clock::time_point start;
    std::chrono::steady_clock::time_point end;
};

class CmdRecorder
{
public:
    static constexpr int kHoldPort = 6;
    static constexpr int kHoldMarker = -4242;

    void attach(SvrTaskDispatcher& d)
    {
        d.setOperationHook([this](const Cmd& c) { run(c); });
    }

    // A command that blocks its queue until release(): kind 34 on a port.
    static CmdParam holdParam(int port = kHoldPort)
    {
        CmdParam p;
        p.ints = {port, kHoldMarker, 0, 0, 0};
        return p;
    }

    void release()
    {
        std::lock_guard<std::mutex> l(m_lock);
        m_released = true;
        m_cv.notify_all();
    }

    // Waits (at most timeoutMs) until count commands have finished.
    bool waitFor(std::size_t count, int timeoutMs = 5000)
    {
        std::unique_lock<std::mutex> l(m_lock);
        return m_cv.wait_for(l, std::chrono::milliseconds(timeoutMs),
                             [&] { return m_runs.size() >= count; });
    }
    // Waits until a held command has started.
    bool waitHeld(int timeoutMs = 5000)
    {
        std::unique_lock<std::mutex> l(m_lock);
        return m_cv.wait_for(l, std::chrono::milliseconds(timeoutMs), [&] { return m_holding > 0; });
    }

    std::vector<RunRecord> runs()
    {
        std::lock_guard<std::mutex> l(m_lock);
        return m_runs;
    }

private:
    void run(const Cmd& c)
    {
        RunRecord r;
        r.kind = c.kind();
        r.ints = c.param().ints;
        r.thread = QThread::currentThread();
        r.start = std::chrono::steady_clock::now();
        if (r.ints.size() > 1 && r.ints[1] == kHoldMarker) {
            std::unique_lock<std::mutex> l(m_lock);
            ++m_holding;
            m_cv.notify_all();
            m_cv.wait_for(l, std::chrono::seconds(10), [&] { return m_released; });
        }
        r.end = std::chrono::steady_clock::now();
        std::lock_guard<std::mutex> l(m_lock);
        m_runs.push_back(r);
        m_cv.notify_all();
    }

    std::mutex m_lock;
    std::condition_variable m_cv;
    std::vector<RunRecord> m_runs;
    bool m_released = false;
    int m_holding = 0;
};
