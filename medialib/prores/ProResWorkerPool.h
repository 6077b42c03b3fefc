// The fixed pool of worker threads of one frame decoder. The decoding
// thread posts all macroblock rows of a frame at once and sleeps until the
// last worker has gone idle; workers never exit between frames.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "prores/ProResSlice.h"

class KuThread;

// Per worker: growable 16-byte aligned row buffers and the dequantisation
// state, living as long as the worker.
struct ProResJobRunner
{
    ProResJobRunner() = default;
    ~ProResJobRunner();
    ProResJobRunner(const ProResJobRunner&) = delete;
    ProResJobRunner& operator=(const ProResJobRunner&) = delete;

    // Makes the buffer hold at least 16 rows of `stride` bytes; false when
    // the memory cannot be had.
    static bool Reserve(uint8_t*& buffer, int32_t& capacity, int32_t stride);

    uint8_t* intermediate = nullptr;
    int32_t intermediateCapacity = 0; // bytes per row
    uint8_t* alpha = nullptr;
    int32_t alphaCapacity = 0;
    ProResDequantState dequant;
};

using ProResJobFunction = void (*)(ProResJobRunner& runner, ProResRowJob& job);
using ProResThreadStart = void (*)();

class ProResWorkerPool
{
public:
    // Threads below 1 are not accepted here (the caller resolves them);
    // above 64 are cut to 64. Null when a thread or its memory cannot be had.
    static std::unique_ptr<ProResWorkerPool> Create(int threads, ProResJobFunction run, ProResThreadStart onStart);
    ~ProResWorkerPool();
    ProResWorkerPool(const ProResWorkerPool&) = delete;
    ProResWorkerPool& operator=(const ProResWorkerPool&) = delete;

    // Returns when every job has been run.
    void Run(ProResRowJob* jobs, int32_t count);
    int ThreadCount() const { return m_threadCount; }

    static constexpr int kMaxThreads = 64;

private:
    ProResWorkerPool(ProResJobFunction run, ProResThreadStart onStart);
    static void WorkerEntry(KuThread* thread, void* pool);
    void WorkerLoop();
    void Stop();

    ProResJobFunction m_run;
    ProResThreadStart m_onStart;
    int m_threadCount = 0;
    int m_idle = 0;
    bool m_busy = false;
    bool m_stop = false;
    bool m_startFailure = false;
    ProResRowJob* m_next = nullptr;
    ProResRowJob* m_end = nullptr;
    std::mutex m_lock;
    std::condition_variable m_workAvailable;
    std::condition_variable m_allIdle;
    std::vector<std::unique_ptr<KuThread>> m_threads;
};

// Workers for a requested count: below 1 one per usable processor.
int ProResResolveThreadCount(int requested);
