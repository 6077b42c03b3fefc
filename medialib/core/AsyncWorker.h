// The worker part of a background executor: a standard thread driven
// through a word of sticky event bits, as KuThread's. The executor that owns
// it starts the thread and queues the tasks.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>

struct AsyncWorker
{
    std::condition_variable condition;
    std::mutex mutex;
    std::thread thread;
    uint32_t events = 0;

    // Wakes every waiter, so none whose bits are pending sleeps on.
    void Signal(uint32_t bits);
    void SignalAll(uint32_t bits);
    // As KuThread::WaitAny and KuThread::WaitAll.
    uint32_t Wait(uint32_t bits);
    void WaitAll(uint32_t bits);
    // Names the calling thread; the worker is not touched.
    static void NameCurrentThread(const char* name);
    // Joins the worker thread unless it is not joinable or is the caller.
    void Join();
    bool IsJoinable() const;
};
