// A plain file holder. Closing a file that is still empty deletes it.
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>

class LogFile
{
public:
    // Flags of open(2); the log appends, so that a line written through
    // another handle of the same file is never overwritten.
    static constexpr int kOpenAlways = 0;   // create when missing
    static constexpr int kOpenExisting = 1; // fail when missing

    LogFile() = default;
    ~LogFile() { close(); }
    LogFile(const LogFile&) = delete;
    LogFile& operator=(const LogFile&) = delete;

    // Closes an open file first. Returns the descriptor, -1 on failure.
    int open(const char* path, int disposition = kOpenAlways, bool append = true);
    void close();
    bool isOpen() const { return m_fd.load() >= 0; }
    int64_t size() const;                 // -1 when no file is open
    int64_t seek(int64_t position, int whence); // new position or -1
    int read(void* out, int n);           // bytes, -1 when closed or failed
    int write(const void* data, int n);   // bytes, -1 when closed or failed
    // Up to and including "\n" or n - 1 bytes, terminated; the count, -1 on a read error.
    int readLine(char* out, int n);
    // Formats (5120 bytes at most), turns lone "\n" into "\r\n", ends the text
    // with a line end and writes it. The bytes written or -1.
    int print(const char* format, ...) __attribute__((format(printf, 2, 3)));

    // The path last opened (kept after close).
    std::string path() const;

private:
    std::atomic<int> m_fd{-1};
    mutable std::mutex m_pathLock;
    std::string m_path;
    char m_ahead[1024];
    int m_aheadPos = 0;
    int m_aheadCount = 0;
};
