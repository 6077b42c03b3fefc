// Mount tables of any bytes: parsed within the caps, and every entry holds
// an absolute mount point that a path below it finds again.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "fs/MountTable.h"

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
        if (found.mountPoint.size() < entry.mountPoint.size() && entry.mountPoint != "/")
            std::abort();
    }
    return 0;
}
