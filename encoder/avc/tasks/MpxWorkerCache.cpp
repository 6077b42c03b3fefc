#include "MpxWorkerCache.h"

#include <algorithm>

namespace tvcore {

CTQRWorker* MpxWorkerCache::Find(const CTQRRuntime_TP* runtime, int32_t id)
{
    Entry* end = entries_ + count_;
    Entry* it = std::lower_bound(entries_, end, id, [](const Entry& e, int32_t key) { return e.id < key; });
    if (it != end && it->id == id)
        return it->worker;
    CTQRWorker* worker = runtime ? runtime->FindUnit(id) : nullptr;
    if (worker && count_ < int32_t(sizeof entries_ / sizeof entries_[0])) {
        std::move_backward(it, end, end + 1);
        *it = Entry{id, worker};
        ++count_;
    }
    return worker;
}

} // namespace tvcore
