// A linear byte buffer with its own lock. It never wraps: a block goes behind
// the write position or not at all; when everything was read both positions
// return to 0.
#pragma once

#include <cstddef>
#include <mutex>

class LogBuffer
{
public:
    enum Kind { Heap = 0, VirtualMemory = 1 };
    static constexpr int kMaxSize = 0x800000;

    LogBuffer() = default;
    ~LogBuffer();
    LogBuffer(const LogBuffer&) = delete;
    LogBuffer& operator=(const LogBuffer&) = delete;

    // capacity 1 to kMaxSize; -1 when out of range or the memory cannot be
    // had (the buffer then stays empty with capacity 0).
    int create(int capacity, int kind, char delimiter);
    // Discards the content and gives the buffer `size` bytes (0: only discard).
    int resize(int size);
    // n on success; 0 when the block does not fit behind unread bytes; -1 for
    // a bad size or no memory.
    int write(const void* data, int n);
    // Moves up to n pending bytes out; the count, 0 when empty.
    int read(void* out, int n);
    // Bytes up to and including the delimiter, or n - 1 bytes; terminated.
    int readLine(char* out, int n);
    int pending();
    int freeAtEnd();
    int capacity();
    int error() const { return m_error; }

private:
    void release();  // lock held
    bool allocate(int size);  // lock held

    std::mutex m_lock;
    char* m_data = nullptr;
    char m_delimiter = 0;
    int m_error = 0;
    int m_kind = Heap;
    int m_capacity = 0;
    int m_write = 0;
    int m_read = 0;
};
