// A named data log: parts of the library write one line per event into it;
// until the log is started every line is dropped. Nothing in the system
// starts it yet: the file behind a started log (the library log's writer)
// comes with the library log.
#pragma once

#include <string>

class DataLogger
{
public:
    explicit DataLogger(std::u16string name) : m_name(std::move(name)) {}
    DataLogger(const DataLogger&) = delete;
    DataLogger& operator=(const DataLogger&) = delete;

    const std::u16string& GetName() const { return m_name; }
    bool IsStarted() const { return m_started; }
    // One line as it stands (never a format); dropped while not started.
    void Write(const std::u16string& text);

private:
    std::u16string m_name;
    bool m_started = false;
};

// The library's log of GPU memory events, "gpu_mem".
DataLogger& GpuMemoryLog();
