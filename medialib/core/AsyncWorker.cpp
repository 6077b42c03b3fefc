#include "core/AsyncWorker.h"

#include "core/ThreadServices.h"

void AsyncWorker::Signal(uint32_t bits)
{
    SignalAll(bits);
}

void AsyncWorker::SignalAll(uint32_t bits)
{
    {
        std::lock_guard<std::mutex> lock(mutex);
        events |= bits;
    }
    condition.notify_all();
}

uint32_t AsyncWorker::Wait(uint32_t bits)
{
    std::unique_lock<std::mutex> lock(mutex);
    condition.wait(lock, [&] { return (events & bits) != 0; });
    const uint32_t result = events;
    events &= ~bits;
    return result;
}

void AsyncWorker::WaitAll(uint32_t bits)
{
    std::unique_lock<std::mutex> lock(mutex);
    condition.wait(lock, [&] { return (events & bits) == bits; });
    events &= ~bits;
}

void AsyncWorker::NameCurrentThread(const char* name)
{
    SetCurrentThreadName(name);
}

bool AsyncWorker::IsJoinable() const
{
    return thread.joinable() && thread.get_id() != std::this_thread::get_id();
}

void AsyncWorker::Join()
{
    if (IsJoinable())
        thread.join();
}
