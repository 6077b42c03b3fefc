// The worker lookup of the realizer and the task units.
#pragma once

#include <cstdint>

#include "TaskRuntime.h"

namespace tvcore {

// Worker lookups through a cache of up to 1024 ids before the runtime's
// table; a full cache still answers.
class MpxWorkerCache {
public:
    CTQRWorker* Find(const CTQRRuntime_TP* runtime, int32_t id);

private:
    struct Entry {
        int32_t id;
        CTQRWorker* worker;
    };
    Entry entries_[1024];
    int32_t count_ = 0;
};

} // namespace tvcore
