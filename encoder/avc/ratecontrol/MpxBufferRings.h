// The containers of buffer control: rings held inline in the object, the
// buffer sets that travel between the pipeline tasks, the retire tokens and
// the delay lines of the analysis task. Buffer control owns only this
// storage; the words are pointers into the core's working memory.
#pragma once

#include <cstddef>
#include <cstdint>
#include <new>

namespace tvcore {

constexpr uint32_t kBufferControlAllocFailed = 0x81000000u;

// A fixed ring. Allocation replaces the storage and empties the ring; taking
// from an empty ring yields a value-initialised element (null, a zero set).
template <class T>
struct MpxRing {
    T* items = nullptr;
    int32_t capacity = 0;
    int32_t count = 0;
    int32_t head = 0;
    int32_t tail = 0;

    MpxRing() = default;
    MpxRing(const MpxRing&) = delete;
    MpxRing& operator=(const MpxRing&) = delete;
    ~MpxRing() { Destroy(); }

    // A capacity of 0 leaves the ring without storage, so that initialising
    // again never keeps storage or entries of the earlier plan.
    uint32_t Allocate(int32_t n)
    {
        Destroy();
        if (n <= 0)
            return 0;
        items = new (std::nothrow) T[std::size_t(n)]();
        if (!items)
            return kBufferControlAllocFailed;
        capacity = n;
        return 0;
    }
    void Destroy()
    {
        delete[] items;
        items = nullptr;
        capacity = count = head = tail = 0;
    }

    bool Empty() const { return count <= 0; }
    bool Full() const { return count >= capacity; }
    int32_t Next(int32_t i) const { return i + 1 >= capacity ? i + 1 - capacity : i + 1; }
    int32_t Prev(int32_t i) const { return i == 0 ? capacity - 1 : i - 1; }

    T Take()
    {
        if (Empty())
            return T{};
        T v = items[head];
        head = Next(head);
        --count;
        return v;
    }
    T TakeNewest()
    {
        if (Empty())
            return T{};
        tail = Prev(tail);
        --count;
        return items[tail];
    }
    void DropOldest()
    {
        if (!Empty()) {
            head = Next(head);
            --count;
        }
    }
    // The flow sizes every ring so that it is never pushed when full; a push
    // that would overwrite the oldest entry is refused instead.
    bool Append(const T& v)
    {
        if (Full())
            return false;
        items[tail] = v;
        tail = Next(tail);
        ++count;
        return true;
    }
    // Back on the head side: the next element taken.
    bool PushFront(const T& v)
    {
        if (Full())
            return false;
        head = Prev(head);
        items[head] = v;
        ++count;
        return true;
    }
    // Insertion at position p from the oldest entry (p = count appends).
    bool InsertAt(int32_t p, const T& v)
    {
        if (Full() || p < 0 || p > count)
            return false;
        int32_t dst = tail;
        for (int32_t k = count; k > p; --k) {
            const int32_t src = Prev(dst);
            items[dst] = items[src];
            dst = src;
        }
        items[dst] = v;
        tail = Next(tail);
        ++count;
        return true;
    }
    // Element i counted from the oldest.
    T& At(int32_t i)
    {
        int32_t k = head + i;
        while (k >= capacity)
            k -= capacity;
        return items[k];
    }
    const T& At(int32_t i) const { return const_cast<MpxRing*>(this)->At(i); }
    T Oldest() const { return Empty() ? T{} : At(0); }
    T Newest() const { return Empty() ? T{} : At(count - 1); }
    bool Contains(const T& v) const
    {
        for (int32_t i = 0; i < count; ++i)
            if (At(i) == v)
                return true;
        return false;
    }
};

constexpr int kBufferSetWords = 12;

// The buffer words of one picture at one stage, in the order of the task
// that owns them, its sequence number and (rerun stashes, current sets of
// the rerunnable tasks) the rerun flag.
struct MpxBufferSet {
    void* words[kBufferSetWords] = {};
    uint32_t sequence = 0;
    uint32_t rerun = 0;
};

struct MpxRetireToken {
    void* inputRecord = nullptr;
    int32_t sequence = 0;
    int32_t nonReference = 0; // r0 of task F
    int32_t completion = 0;   // r1 of task F
};

struct MpxNonRefInfo {
    int32_t number = 0;
    int32_t completion = 0;
    bool operator==(const MpxNonRefInfo& o) const { return number == o.number && completion == o.completion; }
};

// The delay lines of the analysis task: 16-bit counters, at most 65535
// entries, a push only when there is room.
template <class T>
class TCQueue {
public:
    TCQueue() = default;
    TCQueue(const TCQueue&) = delete;
    TCQueue& operator=(const TCQueue&) = delete;
    virtual ~TCQueue() { delete[] owned; }

    // 1 for a capacity the counters cannot hold (the storage is still
    // replaced, the counters are not reset).
    uint32_t Allocate(uint32_t n)
    {
        uint32_t result = 0;
        if (n >= 65536)
            result = 1;
        else {
            capacity = uint16_t(n);
            count = head = tail = 0;
        }
        delete[] owned;
        owned = nullptr;
        storage = nullptr;
        const uint32_t slots = n >= 65536 ? capacity : n;
        if (slots == 0)
            return result;
        owned = new (std::nothrow) T[slots]();
        if (!owned)
            return result | kBufferControlAllocFailed;
        storage = owned;
        return result;
    }
    bool Push(const T& v)
    {
        if (!storage || count >= capacity)
            return false;
        storage[tail] = v;
        tail = uint16_t(tail + 1 == capacity ? 0 : tail + 1);
        ++count;
        return true;
    }
    T Pop()
    {
        if (!storage || count == 0)
            return T{};
        T v = storage[head];
        head = uint16_t(head + 1 == capacity ? 0 : head + 1);
        --count;
        return v;
    }
    bool Full() const { return count >= capacity; }
    bool Empty() const { return count == 0; }

    T* storage = nullptr;
    uint16_t capacity = 0, count = 0, head = 0, tail = 0;
    T* owned = nullptr;
};

} // namespace tvcore
