// A growable byte block in which the encode path assembles SEI payloads, NAL
// units and the decoder configuration record. It grows to exactly what is
// asked, never more.
#pragma once

#include <cstdint>
#include <cstring>
#include <memory>
#include <new>

#include "util/Assert.h"

namespace util {

template <typename T, typename Allocator = std::allocator<T>>
class basic_buffer {
public:
    basic_buffer() = default;
    explicit basic_buffer(uint64_t n) : m_capacity(n), m_size(n)
    {
        if (n)
            m_data = Allocator().allocate(n);
    }
    ~basic_buffer()
    {
        if (m_data)
            Allocator().deallocate(m_data, m_capacity);
    }
    basic_buffer(const basic_buffer&) = delete;
    basic_buffer& operator=(const basic_buffer&) = delete;

    T* data() { return m_data; }
    const T* data() const { return m_data; }
    uint64_t capacity() const { return m_capacity; }
    uint64_t size() const { return m_size; }
    // The user may claim bytes that it wrote in place, up to the capacity.
    void set_size(uint64_t n)
    {
        Assert(n <= m_capacity, "size within capacity");
        m_size = n;
    }

    void reserve(uint64_t n)
    {
        if (m_capacity >= n)
            return;
        T* block = Allocator().allocate(n); // throws std::bad_alloc and changes nothing
        if (m_size)
            std::memcpy(block, m_data, m_size * sizeof(T));
        if (m_data)
            Allocator().deallocate(m_data, m_capacity);
        m_data = block;
        m_capacity = n;
    }

    void append(const T* first, const T* last)
    {
        Assert(first <= last, "valid range to append");
        const uint64_t n = uint64_t(last - first);
        if (!n)
            return;
        reserve(m_size + n);
        std::memcpy(m_data + m_size, first, n * sizeof(T));
        m_size += n;
    }

    template <typename Iterator>
    void append(Iterator first, Iterator last)
    {
        Assert(!(last < first), "valid range to append");
        const uint64_t n = uint64_t(last - first);
        if (!n)
            return;
        reserve(m_size + n);
        T* out = m_data + m_size;
        for (; first != last; ++first)
            *out++ = T(*first);
        m_size += n;
    }

private:
    T* m_data = nullptr;
    uint64_t m_capacity = 0;
    uint64_t m_size = 0;
};

using byte_buffer = basic_buffer<unsigned char>;

} // namespace util
