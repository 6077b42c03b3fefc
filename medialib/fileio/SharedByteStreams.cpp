#include "fileio/SharedByteStreams.h"

#include <map>
#include <mutex>

#include "streams/OpenByteStream.h"

namespace {

struct SharedStreams
{
    std::mutex lock;
    std::map<_KuString, std::weak_ptr<CIpeByteStream>> streams;
};

SharedStreams& Cache()
{
    static SharedStreams cache;
    return cache;
}

} // namespace

std::shared_ptr<CIpeByteStream> OpenSharedByteStream(const char16_t* path)
{
    const _KuString key(path ? path : u"");
    SharedStreams& cache = Cache();
    // Lookup and opening are one step, so threads opening one path at once
    // get the same stream.
    std::lock_guard<std::mutex> lock(cache.lock);
    auto found = cache.streams.find(key);
    if (found != cache.streams.end()) {
        if (std::shared_ptr<CIpeByteStream> alive = found->second.lock())
            return alive;
    }
    std::shared_ptr<CIpeByteStream> stream = OpenByteStream(key);
    // Entries of streams nobody holds any more are dropped as paths are
    // added, so a long-running process does not keep one per path ever
    // opened.
    for (auto it = cache.streams.begin(); it != cache.streams.end();) {
        if (it->second.expired())
            it = cache.streams.erase(it);
        else
            ++it;
    }
    cache.streams[key] = stream;
    return stream;
}
