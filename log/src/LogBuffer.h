// A linear byte buffer with its own lock. It never wraps: a block goes behind
// the write position or not at all; when everything was read both positions
// return to 0.
#pragma once

#include <atomic>
#include <cstddef>
#include <mutex>

// The buffer's lock: held for tens of nanoseconds by every line of every
// thread. A waiter spins, then gives its processor away, and never sleeps in
// the kernel, so the holder's unlock is a plain store: with a sleeping mutex
// every unlock that found a waiter cost a wake-up system call on the
// caller's thread, many times the length of the section itself.
class SpinThenYieldLock
{
public:
    SpinThenYieldLock() = default;
    SpinThenYieldLock(const SpinThenYieldLock&) = delete;
    SpinThenYieldLock& operator=(const SpinThenYieldLock&) = delete;
    void lock()
    {
        if (!m_locked.exchange(true, std::memory_order_acquire))
            return;
        lockSlow();
    }
    void unlock() { m_locked.store(false, std::memory_order_release); }

private:
    void lockSlow();
    std::atomic<bool> m_locked{false};
};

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
    // The same for an n-byte block that fill(destination) composes in place.
    // fill runs under the buffer's lock, so what it reads (the clock of a
    // time stamp) follows the order of the blocks; it must be short. When
    // freeAfter is given it receives the room left behind the write position.
    template <typename Fill>
    int writeInPlace(int n, Fill&& fill, int* freeAfter = nullptr)
    {
        if (n <= 0 || n > kMaxSize)
            return -1;
        std::lock_guard<SpinThenYieldLock> g(m_lock);
        const int room = makeRoom(n);
        if (room <= 0)
            return room;
        fill(m_data + m_write);
        m_write += n;
        if (freeAfter)
            *freeAfter = m_capacity - m_write;
        return n;
    }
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
    // Lock held: 1 when n bytes fit behind the write position (an empty buffer
    // that is too small grows to exactly n), 0 when unread bytes are in the
    // way, -1 when the memory cannot be had.
    int makeRoom(int n);

    SpinThenYieldLock m_lock;
    std::mutex m_readLock;   // one reader at a time (read, readLine, resize)
    char* m_data = nullptr;
    char m_delimiter = 0;
    int m_error = 0;
    int m_kind = Heap;
    int m_capacity = 0;
    int m_write = 0;
    int m_read = 0;
};
