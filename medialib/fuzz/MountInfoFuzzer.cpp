// Mount tables of any bytes: parsed within the caps, and every entry holds
// an absolute mount point that a path below it finds again.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "fs/MountTable.h"

namespace {

// The length of a mount point without its trailing slashes ("/" stays).
std::size_t Trimmed(const std::string& point)
{
    std::size_t length = point.size();
    while (length > 1 && point[length - 1] == '/')
        --length;
    return length;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string text(reinterpret_cast<const char*>(data), size);
    std::vector<KuMountEntry> entries;
    if (!KuParseMountInfo(text, entries))
        return 0;
    for (const KuMountEntry& entry : entries) {
        if (entry.mountPoint.empty() || entry.mountPoint[0] != '/')
            std::abort();
        KuMountEntry found;
        if (!KuFindMount(entries, entry.mountPoint + "/x", found))
            std::abort();
        // The mount found is the entry's or a deeper one over the same place.
        if (Trimmed(found.mountPoint) < Trimmed(entry.mountPoint))
            std::abort();
    }
    return 0;
}
