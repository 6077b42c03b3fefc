// A fixed-capacity ring of picture pointers, used as a FIFO or from both
// ends. It never grows: a push onto a full queue is refused and marks the
// status word, so the oldest picture is never overwritten.
#pragma once

#include <cstdint>
#include <vector>

namespace tvcore {

constexpr uint32_t kPicQueueOverflow = 0x80000000u;

template <class T>
struct MpxPicQueue {
    std::vector<T*> items;
    int32_t capacity = 0, count = 0, head = 0, tail = 0;
    uint32_t status = 0; // kPicQueueOverflow once a push was refused

    void Reset(int32_t n)
    {
        items.assign(std::size_t(n > 0 ? n : 0), nullptr);
        capacity = n > 0 ? n : 0;
        Clear();
        status = 0;
    }
    int Clear()
    {
        head = tail = count = 0;
        return 0;
    }
    bool Full() const { return count >= capacity; }
    // 1 when stored, 0 when the queue is full.
    int Push(T* p)
    {
        if (Full()) {
            status |= kPicQueueOverflow;
            return 0;
        }
        items[std::size_t(tail)] = p;
        tail = tail + 1 == capacity ? 0 : tail + 1;
        ++count;
        return 1;
    }
    int PushFront(T* p)
    {
        if (Full()) {
            status |= kPicQueueOverflow;
            return 0;
        }
        head = head == 0 ? capacity - 1 : head - 1;
        items[std::size_t(head)] = p;
        ++count;
        return 1;
    }
    T* Pop()
    {
        if (count <= 0)
            return nullptr;
        T* p = items[std::size_t(head)];
        head = head + 1 == capacity ? 0 : head + 1;
        --count;
        return p;
    }
    T* PopBack()
    {
        if (count <= 0)
            return nullptr;
        tail = tail == 0 ? capacity - 1 : tail - 1;
        --count;
        return items[std::size_t(tail)];
    }
    // Bounded by the capacity, not the count: callers compare with count.
    T* At(int32_t i) const
    {
        if (i < 0 || i >= capacity)
            return nullptr;
        return items[std::size_t((head + i) % capacity)];
    }
};

} // namespace tvcore
