// A media gateway reply read as the controller reads it: the root, the items
// of the root's item name and of every record kind, and the records.
#include "FuzzCheck.h"
#include "MediaGatewayRecords.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    kuvo_fuzz::setUpProcess();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray bytes = QByteArray::fromRawData(reinterpret_cast<const char *>(data), int(size));
    const QString root = mgwRootName(bytes);
    const MgwItems items = readMgwItems(bytes, mgwItemName(root));
    FUZZ_CHECK(items.size() <= int(size));
    FUZZ_CHECK(mgwDrives(readMgwItems(bytes, QStringLiteral("drive"))).size() <= int(size));
    mgwServers(readMgwItems(bytes, QStringLiteral("server")));
    mgwCatalogs(readMgwItems(bytes, QStringLiteral("catalog")));
    mgwJobs(readMgwItems(bytes, QStringLiteral("job")));
    mgwJobGroups(readMgwItems(bytes, QStringLiteral("jobGroup")));
    return 0;
}
