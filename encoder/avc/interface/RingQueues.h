// Fixed-capacity ring queues over storage their owner supplies: one without
// a lock for a single thread, and one guarded by a mutex with a not-full and
// a not-empty condition whose waits re-test in a loop.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <mutex>

namespace tvcore {

template <class T>
class TCQueue_ExtMem {
public:
    void SetStorage(T* storage, uint16_t capacity)
    {
        storage_ = storage;
        capacity_ = capacity;
        count_ = head_ = tail_ = 0;
    }
    uint16_t Capacity() const { return capacity_; }
    uint16_t Count() const { return count_; }
    bool Full() const { return count_ >= capacity_; }
    bool Empty() const { return count_ == 0; }
    // Callers check Full() and Empty() first; these answer false instead of
    // touching storage they do not have.
    bool Push(const T& v)
    {
        if (Full())
            return false;
        storage_[tail_] = v;
        tail_ = uint16_t(tail_ + 1 == capacity_ ? 0 : tail_ + 1);
        ++count_;
        return true;
    }
    bool Pop(T& v)
    {
        if (Empty())
            return false;
        v = storage_[head_];
        head_ = uint16_t(head_ + 1 == capacity_ ? 0 : head_ + 1);
        --count_;
        return true;
    }
    const T* Front() const { return Empty() ? nullptr : &storage_[head_]; }
    uint16_t Head() const { return head_; }
    uint16_t Tail() const { return tail_; }

private:
    T* storage_ = nullptr;
    uint16_t capacity_ = 0, count_ = 0, head_ = 0, tail_ = 0;
};

template <class T>
class TCQueueSync_ExtMem {
public:
    void SetStorage(T* storage, uint16_t capacity)
    {
        std::lock_guard<std::mutex> lock(mutex_);
        ring_.SetStorage(storage, capacity);
    }
    // Waiters are woken after the lock is released, so a woken thread does
    // not block again at once on the mutex.
    void Push(const T& v)
    {
        {
            std::unique_lock<std::mutex> lock(mutex_);
            notFull_.wait(lock, [this] { return !ring_.Full(); });
            ring_.Push(v);
        }
        notEmpty_.notify_one();
    }
    void Pop(T& v)
    {
        {
            std::unique_lock<std::mutex> lock(mutex_);
            notEmpty_.wait(lock, [this] { return !ring_.Empty(); });
            ring_.Pop(v);
        }
        notFull_.notify_one();
    }
    bool TryPop(T& v)
    {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            if (!ring_.Pop(v))
                return false;
        }
        notFull_.notify_one();
        return true;
    }
    // Waits for an entry only while keepWaiting() holds; false when it stops.
    template <class Pred>
    bool PopWhile(T& v, Pred keepWaiting)
    {
        std::unique_lock<std::mutex> lock(mutex_);
        notEmpty_.wait(lock, [&] { return !ring_.Empty() || !keepWaiting(); });
        if (!ring_.Pop(v))
            return false;
        lock.unlock();
        notFull_.notify_one();
        return true;
    }
    // Wakes waiters so they test their conditions again.
    void WakeAll()
    {
        std::lock_guard<std::mutex> lock(mutex_);
        notEmpty_.notify_all();
        notFull_.notify_all();
    }
    uint16_t Count() const { return ring_.Count(); }
    uint16_t Capacity() const { return ring_.Capacity(); }

private:
    std::mutex mutex_;
    std::condition_variable notFull_, notEmpty_;
    TCQueue_ExtMem<T> ring_;
};

} // namespace tvcore
