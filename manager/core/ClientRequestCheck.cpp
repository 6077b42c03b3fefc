#include "ClientRequestCheck.h"

#include "ManagerSettings.h"
#include "ServerIdText.h"

bool isClipIdText(const QString &text)
{
    if (text.size() != 4)
        return false;
    for (int i = 0; i < 3; ++i)
        if (text[i] < QLatin1Char('0') || text[i] > QLatin1Char('9'))
            return false;
    return text[3] >= QLatin1Char('A') && text[3] <= QLatin1Char('F');
}

bool isRecordTrainIdText(const QString &text)
{
    if (!text.startsWith(QLatin1String("RT@")) || text.size() < 4 || text.size() > 8)
        return false;
    for (int i = 3; i < text.size(); ++i)
        if (text[i] < QLatin1Char('0') || text[i] > QLatin1Char('9'))
            return false;
    return true;
}

bool isClipOrRecordTrainIdText(const QString &text)
{
    return isClipIdText(text) || isRecordTrainIdText(text);
}

bool isServerIdText(const QString &text) { return isValidServerId(text); }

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
        if (page >= 0 && isClipIdText(id) && entry.clipProtectedPages.contains(page)) {
            if (reason)
                *reason = QStringLiteral("clip %1 lies on protected page %2").arg(id).arg(page);
            return false;
        }
    }
    return true;
}
