// A named data log: one time-stamped line per event in a file of the user's
// local application-data folder. Writes are dropped until it is started.
#pragma once

#include <atomic>
#include <cstdint>

#include "core/KuLog.h"
#include "fileio/_KuString.h"

class DataLogger
{
public:
    explicit DataLogger(const _KuString& name);
    DataLogger(const DataLogger&) = delete;
    DataLogger& operator=(const DataLogger&) = delete;
    ~DataLogger();

    // Opens <local data>/Kuvo/<subFolder>/<major>.<minor>/<name>.log, or
    // <name>_<n>.log while the earlier names are held by another logger.
    // A second start does nothing.
    void Start(const char16_t* subFolder, int32_t major, int32_t minor);
    // The text as it stands, never taken as a format.
    void Write(const _KuString& text);
    bool IsStarted() const { return m_started; }
    const _KuString& GetName() const { return m_name; }
    const _KuString& Path() const { return m_path; }

    // Time stamp only, levels 2, 4 and 8.
    static constexpr uint32_t kMask = 0x2000E;

private:
    _KuString m_name;
    std::atomic<bool> m_started{false};
    KuLog m_log;
    _KuString m_path;
    // The lock that tells other loggers this file is in use.
    int m_hold = -1;
};

// The library's log of GPU memory events, "gpu_mem": made at load and not
// started, so its lines are dropped until a host starts it. Made on first
// use, so that the GPU bookkeeping made at load can make it first and
// still write to it while it is torn down.
DataLogger& GpuMemoryLog();
