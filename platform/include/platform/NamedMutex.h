// Named mutex stand-in: a lock file under "<program data>/Mutex/" held with
// flock() for as long as the object lives. The kernel drops the lock when the
// process ends in any way, so a killed process never leaves it behind.
#pragma once

#include <string>
#include <string_view>

namespace platform {

class NamedMutex
{
public:
    enum class Result {
        Created,        // this process now owns the name
        AlreadyExists,  // another holder owns it
        Failed,         // the lock file could not be made or locked
    };

    NamedMutex() = default;
    NamedMutex(const NamedMutex&) = delete;
    NamedMutex& operator=(const NamedMutex&) = delete;
    ~NamedMutex();

    // Creates the mutex initially owned by the caller.
    Result create(std::string_view name);
    void close();
    bool isOwned() const { return m_fd >= 0; }

    // Path of the lock file that stands for a name.
    static std::string lockFilePath(std::string_view name);

private:
    int m_fd = -1;
};

} // namespace platform
