// The process-wide queue through which code that runs away from its caller
// (worker threads, GPU callbacks) leaves error reports of four values for a
// consumer. A report is not queued twice while the first still waits; the
// queue holds at most kCapacity reports (the oldest go first) and counts
// what it dropped.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "core/KuCriticalSection.h"

struct KuAsyncErrorEntry
{
    int32_t value1;
    int32_t value2;
    int32_t value3;
    int32_t value4;
};

class IKuAsyncErrorQueue
{
public:
    virtual void Post(int32_t value1, int32_t value2, int32_t value3, int32_t value4) = 0;
    // False, and nothing written, when the queue is empty.
    virtual bool Pop(int32_t* value1, int32_t* value2, int32_t* value3, int32_t* value4) = 0;
    virtual int64_t GetCount() = 0;

protected:
    ~IKuAsyncErrorQueue() = default;
};

class KuAsyncErrorQueue final : public IKuAsyncErrorQueue
{
public:
    static constexpr std::size_t kCapacity = 1024;

    static std::shared_ptr<KuAsyncErrorQueue> GetInstance();
    static std::shared_ptr<KuAsyncErrorQueue> CreateInstance();

    KuAsyncErrorQueue();
    void Post(int32_t value1, int32_t value2, int32_t value3, int32_t value4) override;
    bool Pop(int32_t* value1, int32_t* value2, int32_t* value3, int32_t* value4) override;
    int64_t GetCount() override;
    // Reports dropped because the queue was full.
    int64_t DroppedCount();

private:
    std::vector<std::shared_ptr<KuAsyncErrorEntry>> m_entries;
    KuCriticalSection m_lock;
    int64_t m_dropped = 0;
};
