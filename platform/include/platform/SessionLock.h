// A lock shared by every process of the user's session, found by name: a
// lock file under $XDG_RUNTIME_DIR (else the temporary folder) held with
// flock(). Every holder opens the file on its own, so two threads of one
// process exclude each other as two processes do. The kernel drops the lock
// of a process that ends in any way.
#pragma once

#include <chrono>
#include <string>
#include <string_view>

namespace platform {

class SessionLock
{
public:
    enum class Result {
        Acquired,
        TimedOut, // another holder kept it past the deadline
        Failed,   // the lock file could not be made or locked
    };

    SessionLock() = default;
    SessionLock(const SessionLock&) = delete;
    SessionLock& operator=(const SessionLock&) = delete;
    ~SessionLock() { release(); }

    // Waits at most timeout for the lock.
    Result acquire(std::string_view name, std::chrono::milliseconds timeout);
    void release();
    bool isHeld() const { return m_fd >= 0; }

    static std::string lockFilePath(std::string_view name);

private:
    int m_fd = -1;
};

} // namespace platform
