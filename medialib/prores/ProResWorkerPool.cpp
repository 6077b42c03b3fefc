#include "prores/ProResWorkerPool.h"

#include <sched.h>
#include <unistd.h>

#include <cstdlib>
#include <new>

#include "core/KuThread.h"

ProResJobRunner::~ProResJobRunner()
{
    std::free(intermediate);
    std::free(alpha);
}

bool ProResJobRunner::Reserve(uint8_t*& buffer, int32_t& capacity, int32_t stride)
{
    if (stride <= capacity)
        return true;
    std::free(buffer);
    buffer = nullptr;
    capacity = 0;
    const size_t rounded = (static_cast<size_t>(stride) + 15) & ~size_t(15);
    void* memory = nullptr;
    if (posix_memalign(&memory, 16, rounded * 16) != 0)
        return false;
    buffer = static_cast<uint8_t*>(memory);
    capacity = stride;
    return true;
}

int ProResResolveThreadCount(int requested)
{
    int count = requested;
    if (count < 1) {
        const long online = sysconf(_SC_NPROCESSORS_ONLN);
        cpu_set_t set;
        CPU_ZERO(&set);
        int usable = online > 0 ? static_cast<int>(online) : 0;
        if (sched_getaffinity(0, sizeof(set), &set) == 0) {
            const int inMask = CPU_COUNT(&set);
            if (inMask > 0 && (usable == 0 || inMask < usable))
                usable = inMask;
        }
        count = usable > 0 ? usable : 1;
    }
    return count > ProResWorkerPool::kMaxThreads ? ProResWorkerPool::kMaxThreads : count;
}

std::unique_ptr<ProResWorkerPool> ProResWorkerPool::Create(int threads, ProResJobFunction run,
                                                           ProResThreadStart onStart)
{
    if (threads < 1)
        threads = 1;
    if (threads > kMaxThreads)
        threads = kMaxThreads;
    std::unique_ptr<ProResWorkerPool> pool(new (std::nothrow) ProResWorkerPool(run, onStart));
    if (!pool)
        return nullptr;
    pool->m_threadCount = threads;
    std::unique_lock<std::mutex> lock(pool->m_lock);
    try {
        pool->m_threads.reserve(static_cast<size_t>(threads));
        for (int i = 0; i < threads; ++i)
            pool->m_threads.push_back(std::make_unique<KuThread>(&ProResWorkerPool::WorkerEntry, pool.get(), 0u,
                                                                 "ProResWorker"));
    } catch (...) {
        lock.unlock();
        pool->Stop();
        return nullptr;
    }
    // Every worker's first pass through the idle step clears busy.
    pool->m_busy = true;
    pool->m_allIdle.wait(lock, [&] { return !pool->m_busy; });
    const bool failed = pool->m_startFailure;
    lock.unlock();
    if (failed) {
        pool->Stop();
        return nullptr;
    }
    return pool;
}

ProResWorkerPool::ProResWorkerPool(ProResJobFunction run, ProResThreadStart onStart) : m_run(run), m_onStart(onStart)
{
}

ProResWorkerPool::~ProResWorkerPool()
{
    Stop();
}

void ProResWorkerPool::Stop()
{
    {
        std::lock_guard<std::mutex> lock(m_lock);
        m_stop = true;
    }
    m_workAvailable.notify_all();
    for (auto& thread : m_threads)
        thread->Join();
    m_threads.clear();
}

void ProResWorkerPool::WorkerEntry(KuThread*, void* pool)
{
    static_cast<ProResWorkerPool*>(pool)->WorkerLoop();
}

void ProResWorkerPool::WorkerLoop()
{
    std::unique_ptr<ProResJobRunner> runner(new (std::nothrow) ProResJobRunner());
    std::unique_lock<std::mutex> lock(m_lock);
    if (m_onStart)
        m_onStart();
    if (!runner)
        m_startFailure = true;
    while (!m_stop) {
        while (runner && m_next != m_end) {
            ProResRowJob* job = m_next++;
            lock.unlock();
            m_run(*runner, *job);
            lock.lock();
        }
        ++m_idle;
        if (m_idle == m_threadCount && m_busy) {
            m_busy = false;
            m_allIdle.notify_all();
        }
        m_workAvailable.wait(lock);
        --m_idle;
    }
}

void ProResWorkerPool::Run(ProResRowJob* jobs, int32_t count)
{
    if (count <= 0)
        return;
    std::unique_lock<std::mutex> lock(m_lock);
    m_next = jobs;
    m_end = jobs + count;
    m_busy = true;
    m_workAvailable.notify_all();
    m_allIdle.wait(lock, [&] { return !m_busy; });
}
