// Timers of frame and sample requests: wall, user and system time of one
// stage of a request, and the record of seven such readings that a fetch
// hands back to its caller.
#pragma once

#include <cstdint>

#include <boost/timer/timer.hpp>

// Readings in nanoseconds.
struct TimerReading
{
    int64_t wall = 0;
    int64_t user = 0;
    int64_t system = 0;
};

// Eight readings; a request fills 1 to 7, reading 0 is never written.
struct FrameTimes
{
    TimerReading readings[8];
};

class RequestTimer
{
public:
    // Starts running.
    RequestTimer() = default;
    void Start() { m_timer.start(); }
    void Stop() { m_timer.stop(); }
    bool IsStopped() const { return m_timer.is_stopped(); }
    // A running timer reads as the time since its start.
    TimerReading Read() const
    {
        const boost::timer::cpu_times t = m_timer.elapsed();
        return {t.wall, t.user, t.system};
    }

private:
    boost::timer::cpu_timer m_timer;
};

// The eight timers of one request.
struct RequestTimers
{
    RequestTimer timers[8];

    void Start(int index) { timers[index & 7].Start(); }
    void Stop(int index) { timers[index & 7].Stop(); }
    // Timers 1 to 7 into readings 1 to 7.
    void CopyTo(FrameTimes& times) const
    {
        for (int i = 1; i < 8; ++i)
            times.readings[i] = timers[i].Read();
    }
};
