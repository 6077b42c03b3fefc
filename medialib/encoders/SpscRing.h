// A fixed-capacity lock-free ring for one producer and one consumer: a push
// onto a full ring and a pop from an empty ring fail without blocking.
#pragma once

#include <atomic>
#include <cstddef>
#include <vector>

template <typename T>
class SpscRing
{
public:
    explicit SpscRing(std::size_t capacity) : m_slots(capacity + 1) {}

    bool Push(T value)
    {
        const std::size_t tail = m_tail.load(std::memory_order_relaxed);
        const std::size_t next = (tail + 1) % m_slots.size();
        if (next == m_head.load(std::memory_order_acquire))
            return false;
        m_slots[tail] = std::move(value);
        m_tail.store(next, std::memory_order_release);
        return true;
    }

    bool Pop(T& value)
    {
        const std::size_t head = m_head.load(std::memory_order_relaxed);
        if (head == m_tail.load(std::memory_order_acquire))
            return false;
        value = std::move(m_slots[head]);
        m_slots[head] = T();
        m_head.store((head + 1) % m_slots.size(), std::memory_order_release);
        return true;
    }

    bool Empty() const { return m_head.load(std::memory_order_acquire) == m_tail.load(std::memory_order_acquire); }

private:
    std::vector<T> m_slots;
    std::atomic<std::size_t> m_head{0};
    std::atomic<std::size_t> m_tail{0};
};
