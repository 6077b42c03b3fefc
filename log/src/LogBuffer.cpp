#include "LogBuffer.h"

#include <cstdlib>
#include <cstring>
#include <new>
#include <sched.h>
#include <sys/mman.h>
#include <time.h>

void SpinThenYieldLock::lockSlow()
{
    // Spins while the holder is likely running, then yields; a holder that
    // lost its processor (a loaded machine) gets it back after a few yields,
    // and a very long wait (memory being mapped) naps instead.
    for (unsigned attempt = 0;; ++attempt) {
        if (!m_locked.load(std::memory_order_relaxed) && !m_locked.exchange(true, std::memory_order_acquire))
            return;
        if (attempt < 100) {
#if defined(__x86_64__) || defined(__i386__)
            __builtin_ia32_pause();
#endif
        } else if (attempt < 2000) {
            sched_yield();
        } else {
            const timespec nap{0, 50000};
            nanosleep(&nap, nullptr);
        }
    }
}

LogBuffer::~LogBuffer()
{
    std::lock_guard<SpinThenYieldLock> g(m_lock);
    release();
}

void LogBuffer::release()
{
    if (m_data) {
        if (m_kind == VirtualMemory)
            ::munmap(m_data, size_t(m_capacity));
        else
            delete[] m_data;
    }
    m_data = nullptr;
    m_capacity = 0;
    m_write = m_read = 0;
}

bool LogBuffer::allocate(int size)
{
    if (m_kind == VirtualMemory) {
        void* p = ::mmap(nullptr, size_t(size), PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (p == MAP_FAILED)
            return false;
        m_data = static_cast<char*>(p);
    } else {
        m_data = new (std::nothrow) char[size_t(size)];
        if (!m_data)
            return false;
    }
    m_capacity = size;
    return true;
}

int LogBuffer::create(int capacity, int kind, char delimiter)
{
    std::lock_guard<std::mutex> reader(m_readLock);
    std::lock_guard<SpinThenYieldLock> g(m_lock);
    release();
    m_kind = kind == VirtualMemory ? VirtualMemory : Heap;
    m_delimiter = delimiter;
    if (capacity < 1 || capacity > kMaxSize || !allocate(capacity)) {
        m_error = -1;
        return -1;
    }
    m_error = 0;
    return 0;
}

int LogBuffer::resize(int size)
{
    std::lock_guard<std::mutex> reader(m_readLock);
    std::lock_guard<SpinThenYieldLock> g(m_lock);
    if (size < 0 || size > kMaxSize)
        return -1;
    if (size == 0) {
        m_write = m_read = 0;
        return 0;
    }
    release();
    return allocate(size) ? 0 : -1;
}

int LogBuffer::makeRoom(int n)
{
    if (m_capacity - m_write >= n)
        return 1;
    if (m_write != m_read)
        return 0;
    // Empty but too small: grow to exactly this block.
    release();
    return allocate(n) ? 1 : -1;
}

int LogBuffer::write(const void* data, int n)
{
    return writeInPlace(n, [&](char* out) { std::memcpy(out, data, size_t(n)); });
}

int LogBuffer::read(void* out, int n)
{
    if (n <= 0)
        return 0;
    // Readers one at a time; writers are kept out only to look at and move
    // the positions, not for the copy: the unread bytes stay where they are
    // until they are taken (a writer only appends behind them, and the
    // storage changes only while the buffer is empty).
    std::lock_guard<std::mutex> reader(m_readLock);
    const char* from;
    int count;
    {
        std::lock_guard<SpinThenYieldLock> g(m_lock);
        count = m_write - m_read;
        if (count <= 0)
            return 0;
        if (count > n)
            count = n;
        from = m_data + m_read;
    }
    std::memcpy(out, from, size_t(count));
    std::lock_guard<SpinThenYieldLock> g(m_lock);
    m_read += count;
    if (m_read == m_write)
        m_read = m_write = 0;
    return count;
}

int LogBuffer::readLine(char* out, int n)
{
    if (n <= 0)
        return 0;
    std::lock_guard<std::mutex> reader(m_readLock);
    std::lock_guard<SpinThenYieldLock> g(m_lock);
    int count = 0;
    while (count < n - 1 && m_read < m_write) {
        const char c = m_data[m_read++];
        out[count++] = c;
        if (c == m_delimiter)
            break;
    }
    out[count] = '\0';
    if (m_read == m_write)
        m_read = m_write = 0;
    return count;
}

int LogBuffer::pending()
{
    std::lock_guard<SpinThenYieldLock> g(m_lock);
    return m_write - m_read;
}

int LogBuffer::freeAtEnd()
{
    std::lock_guard<SpinThenYieldLock> g(m_lock);
    return m_capacity - m_write;
}

int LogBuffer::capacity()
{
    std::lock_guard<SpinThenYieldLock> g(m_lock);
    return m_capacity;
}
