// One process-wide queue of error reports that code running away from its
// caller (worker threads, GPU calls) leaves for a consumer. A report is four
// numbers; an identical report is not queued twice while the first waits.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "core/KuCriticalSection.h"

struct KuAsyncErrorEntry
{
    int32_t value1 = 0;
    int32_t value2 = 0;
    int32_t value3 = 0;
    int32_t value4 = 0;
};

class IKuAsyncErrorQueue
{
public:
    virtual void Post(int32_t value1, int32_t value2, int32_t value3, int32_t value4) = 0;
    // False when empty; the outputs are then left alone.
    virtual bool Pop(int32_t* value1, int32_t* value2, int32_t* value3, int32_t* value4) = 0;
    virtual int64_t GetCount() = 0;

protected:
    // Destroyed through the shared pointer that owns the queue.
    ~IKuAsyncErrorQueue() = default;
};

class KuAsyncErrorQueue final : public IKuAsyncErrorQueue
{
public:
    static std::shared_ptr<IKuAsyncErrorQueue> GetInstance();

    void Post(int32_t value1, int32_t value2, int32_t value3, int32_t value4) override;
    bool Pop(int32_t* value1, int32_t* value2, int32_t* value3, int32_t* value4) override;
    int64_t GetCount() override;

private:
    static std::shared_ptr<IKuAsyncErrorQueue> CreateInstance();

    std::vector<std::shared_ptr<KuAsyncErrorEntry>> m_entries;
    KuCriticalSection m_lock{"KuAsyncErrorQueue"};
};
