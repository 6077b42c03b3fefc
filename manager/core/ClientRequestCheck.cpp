#include "ClientRequestCheck.h"

#include "ManagerSettings.h"

bool clipsMayChange(const QString &serverId, const QStringList &clipIds, QString *reason)
{
    // A server the settings have no entry for is read-write with no protected
    // pages, as the registry records it when the server registers.
    ServerEntry entry;
    entry.canReadWrite = true;
    const ManagerSettings *settings = ManagerSettings::instance();
    if (settings)
        settings->serverEntry(serverId, &entry);
    if (!settings || !entry.canReadWrite) {
        if (reason)
            *reason = QStringLiteral("no read-write right");
        return false;
    }
    if (clipIds.isEmpty()) {
        if (!entry.clipProtectedPages.isEmpty()) {
            if (reason)
                *reason = QStringLiteral("server has protected clip pages");
            return false;
        }
        return true;
    }
    for (const QString &id : clipIds) {
        const int page = id.isEmpty() ? -1 : id[0].digitValue();
        if (page >= 0 && isValidClipId(id) && entry.clipProtectedPages.contains(page)) {
            if (reason)
                *reason = QStringLiteral("clip %1 lies on protected page %2").arg(id).arg(page);
            return false;
        }
    }
    return true;
}
