#include "LogBuffer.h"

#include <cstdlib>
#include <cstring>
#include <new>
#include <sys/mman.h>

LogBuffer::~LogBuffer()
{
    std::lock_guard<std::mutex> g(m_lock);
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
    std::lock_guard<std::mutex> g(m_lock);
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
    std::lock_guard<std::mutex> g(m_lock);
    if (size < 0 || size > kMaxSize)
        return -1;
    if (size == 0) {
        m_write = m_read = 0;
        return 0;
    }
    release();
    return allocate(size) ? 0 : -1;
}

int LogBuffer::write(const void* data, int n)
{
    if (n <= 0 || n > kMaxSize)
        return -1;
    std::lock_guard<std::mutex> g(m_lock);
    if (m_capacity - m_write < n) {
        if (m_write != m_read)
            return 0;
        // Empty but too small: grow to exactly this block.
        release();
        if (!allocate(n))
            return -1;
    }
    std::memcpy(m_data + m_write, data, size_t(n));
    m_write += n;
    return n;
}

int LogBuffer::read(void* out, int n)
{
    if (n <= 0)
        return 0;
    std::lock_guard<std::mutex> g(m_lock);
    int count = m_write - m_read;
    if (count <= 0)
        return 0;
    if (count > n)
        count = n;
    std::memcpy(out, m_data + m_read, size_t(count));
    m_read += count;
    if (m_read == m_write)
        m_read = m_write = 0;
    return count;
}

int LogBuffer::readLine(char* out, int n)
{
    if (n <= 0)
        return 0;
    std::lock_guard<std::mutex> g(m_lock);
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
    std::lock_guard<std::mutex> g(m_lock);
    return m_write - m_read;
}

int LogBuffer::freeAtEnd()
{
    std::lock_guard<std::mutex> g(m_lock);
    return m_capacity - m_write;
}

int LogBuffer::capacity()
{
    std::lock_guard<std::mutex> g(m_lock);
    return m_capacity;
}
