// Clip copies, moves and pushes, the cancelling of running transfers, and
// the search for free clip ids. The servers move the clips; the controller
// only names, for every source clip, the id it gets at the destination.
#include "XAVCServerController.h"

#include <QSet>

#include <algorithm>

#include "AppClipManager.h"
#include "AppClipObj.h"
#include "QVRMClient.h"
#include "SettingData.h"

namespace {

bool isReady(const AppClipObj *clip) { return clip && clip->clipState == 2; }

QChar cameraLetter(const AppClipObj *clip) { return QChar('A' + clip->cameraIndex); }

// Adds source -> destination, refusing a destination id that is no clip id
// or that another clip of the transfer already takes: the servers would
// write the second clip over the first.
bool addTransfer(QMap<QString, QString> &map, const QString &source, const QString &destination)
{
    if (!ClipNum::fromString(destination).isValid())
        return false;
    for (auto it = map.cbegin(); it != map.cend(); ++it)
        if (it.value() == destination && it.key() != source)
            return false;
    map.insert(source, destination);
    return true;
}

// Ready clips mapped to the location with their camera letters; the server
// of the first ready clip.
bool locationMap(const QVector<AppClipObj *> &clips, const ClipLoc &dest, QMap<QString, QString> *map,
                 QString *server)
{
    const QString loc = dest.toString();
    for (const AppClipObj *clip : clips) {
        if (!isReady(clip))
            continue;
        if (server && server->isEmpty())
            *server = clip->serverIdText();
        if (!addTransfer(*map, clip->clipIdText, loc + cameraLetter(clip)))
            return false;
    }
    return true;
}

// Page numbers as the servers list them: 1 to 9, and 0 or 10 for the tenth
// page. Other numbers name no page and are skipped.
int pageIndexOf(int number)
{
    if (number == 0 || number == 10)
        return 9;
    return number >= 1 && number <= 9 ? number - 1 : -1;
}

}  // namespace

// Without a sender of the owner: the transfer's answer, 0 when the manager
// took it.
bool XAVCServerController::sendTransfer(const QString &source, const QString &destination,
                                        const QMap<QString, QString> &map, int op)
{
    if (m_transferSender)
        return m_transferSender(source, destination, map, op);
    if (!qvr::QVRMClient::instance())
        return false;
    return qvr::QVRMClient::transferClips(source, destination, map, op) == 0;
}

bool XAVCServerController::copyClipsTo(const QVector<AppClipObj *> &clips, const ClipLoc &dest)
{
    if (clips.isEmpty())
        return false;
    QMap<QString, QString> map;
    QString server;
    if (!locationMap(clips, dest, &map, &server))
        return false;
    return sendTransfer(server, server, map, 1);
}

bool XAVCServerController::moveClipsTo(const QVector<AppClipObj *> &clips, const ClipLoc &dest)
{
    if (clips.isEmpty())
        return false;
    QMap<QString, QString> map;
    QString server;
    if (!locationMap(clips, dest, &map, &server))
        return false;
    return sendTransfer(server, server, map, 2);
}

bool XAVCServerController::copyClipTo(const AppClipObj *clip, const ClipNum &dest)
{
    if (!isReady(clip))
        return false;
    QMap<QString, QString> map;
    if (!addTransfer(map, clip->clipIdText, dest.toString()))
        return false;
    return sendTransfer(clip->serverIdText(), clip->serverIdText(), map, 1);
}

bool XAVCServerController::moveClipTo(const AppClipObj *clip, const ClipNum &dest)
{
    if (!isReady(clip))
        return false;
    QMap<QString, QString> map;
    if (!addTransfer(map, clip->clipIdText, dest.toString()))
        return false;
    return sendTransfer(clip->serverIdText(), clip->serverIdText(), map, 2);
}

bool XAVCServerController::transferClips(const QVector<AppClipObj *> &clips, const QString &destServerId,
                                         const ClipLoc &dest)
{
    if (clips.isEmpty())
        return false;
    QMap<QString, QVector<AppClipObj *>> byServer;
    for (AppClipObj *clip : clips)
        if (isReady(clip))
            byServer[clip->serverIdText()].append(clip);
    // Every map is checked before the first request goes.
    QMap<QString, QMap<QString, QString>> maps;
    for (auto it = byServer.cbegin(); it != byServer.cend(); ++it)
        if (!locationMap(it.value(), dest, &maps[it.key()], nullptr))
            return false;
    bool result = false;
    for (auto it = maps.cbegin(); it != maps.cend(); ++it)
        result = sendTransfer(it.key(), destServerId, it.value(), 1);
    return result;
}

bool XAVCServerController::copyClipsBetweenServers(const QVector<AppClipObj *> &clips, const QString &serverId,
                                                   const ClipLoc &dest)
{
    if (clips.isEmpty() || !clips.first())
        return false;
    const QString local = m_pClipManager ? m_pClipManager->currentServerId() : m_strLocalServerId;
    const bool fromServer = clips.first()->spareFlag2;
    const QString source = fromServer ? serverId : local;
    const QString destination = fromServer ? (dest.remote ? serverId : local) : serverId;
    QMap<QString, QString> map;
    if (!locationMap(clips, dest, &map, nullptr))
        return false;
    return sendTransfer(source, destination, map, 1);
}

bool XAVCServerController::copyClipBetweenServers(const AppClipObj *clip, const QString &serverId,
                                                  const ClipNum &dest)
{
    if (!isReady(clip))
        return false;
    const QString local = m_pClipManager ? m_pClipManager->currentServerId() : m_strLocalServerId;
    const QString source = clip->spareFlag2 ? serverId : local;
    const QString destination = clip->spareFlag2 ? (dest.loc.remote ? serverId : local) : serverId;
    QMap<QString, QString> map;
    if (!addTransfer(map, clip->clipIdText, dest.toString()))
        return false;
    return sendTransfer(source, destination, map, 1);
}

QMap<AppClipObj *, QString> XAVCServerController::planPushClipIds(const XAVServerConfig &dest,
                                                                  const QVector<AppClipObj *> &clips, int mode,
                                                                  bool *isEmpty, bool *reached)
{
    QMap<AppClipObj *, QString> separate;
    QMap<AppClipObj *, QString> together;
    QVector<qvr::ClipInfo> records;
    const bool listed = !clips.isEmpty() && !dest.id.isEmpty() && qvr::QVRMClient::getClipsOfServer(dest.id, &records);
    if (reached)
        *reached = listed;
    if (!listed) {
        if (isEmpty)
            *isEmpty = true;
        return separate;
    }
    QSet<QString> used;
    for (const qvr::ClipInfo &r : records)
        used.insert(r.clipId);

    QVector<int> pages = dest.pushReceivePages;
    std::sort(pages.begin(), pages.end());
    if (pages.size() > 1 && pages.first() == 0) {
        pages.removeFirst();
        pages.append(0);
    }
    QVector<int> banks = {1, 2, 3, 4, 5, 6, 7, 8, 9};
    const SettingData *settings = SettingData::current();
    if (settings && settings->m_bPushDlg) {
        pages = {settings->m_iPushPage};
        banks = {settings->m_iPushBank};
    }
    static const int kClipDigits[] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 0};
    QSet<QString> taken;  // ids given out by the separate placement
    auto normalised = [](const QString &text) { return ClipNum::fromString(text).toString(); };
    auto done = [&] { return separate.size() == clips.size() && together.size() == clips.size(); };
    for (int page : pages) {
        // A page that is no single digit gives no clip id.
        if (page < 0 || page > 9)
            continue;
        for (int bank : banks) {
            if (bank < 1 || bank > 9)
                continue;
            for (int digit : kClipDigits) {
                const QString loc = QStringLiteral("%1%2%3").arg(page).arg(bank).arg(digit);
                for (AppClipObj *clip : clips) {
                    if (!clip || separate.contains(clip))
                        continue;
                    const QString id = normalised(loc + cameraLetter(clip));
                    if (ClipNum::fromString(id).isValid() && !used.contains(id) && !taken.contains(id)) {
                        separate.insert(clip, id);
                        taken.insert(id);
                    }
                }
                if (together.size() < clips.size()) {
                    QSet<QString> ids;
                    bool free = true;
                    for (AppClipObj *clip : clips) {
                        const QString id = clip ? normalised(loc + cameraLetter(clip)) : QString();
                        free = free && clip && ClipNum::fromString(id).isValid() && !used.contains(id) &&
                               !ids.contains(id);
                        ids.insert(id);
                    }
                    if (free)
                        for (AppClipObj *clip : clips)
                            together.insert(clip, normalised(loc + cameraLetter(clip)));
                }
                if (done())
                    break;
            }
            if (done())
                break;
        }
        if (done())
            break;
    }
    QMap<AppClipObj *, QString> result;
    if (mode == 0)
        result = separate;
    else if (mode == 1)
        result = together;
    else
        return result;
    if (isEmpty)
        *isEmpty = result.isEmpty();
    return result;
}

bool XAVCServerController::pushClipsToServer(const QString &destServerId, const QMap<AppClipObj *, QString> &ids)
{
    QMap<QString, QString> map;
    for (auto it = ids.cbegin(); it != ids.cend(); ++it)
        if (isReady(it.key()) && !addTransfer(map, it.key()->clipIdText, it.value()))
            return false;
    return sendTransfer(m_strLocalServerId, destServerId, map, 1);
}

bool XAVCServerController::hasRunningTransfers() const
{
    QMutexLocker lock(&m_mutexTransfers);
    return !m_mapClipTransfers.isEmpty();
}

bool XAVCServerController::cancelClipTransfers(const ClipLoc &loc)
{
    const QString prefix = loc.toString();
    bool result = false;
    bool any = false;
    QMutexLocker lock(&m_mutexTransfers);
    for (auto it = m_mapClipTransfers.cbegin(); it != m_mapClipTransfers.cend(); ++it) {
        const ServerClipId &source = it.key().first;
        const ServerClipId &destination = it.key().second;
        if (!source.clipId.startsWith(prefix) && !destination.clipId.startsWith(prefix))
            continue;
        any = true;
        result = qvr::QVRMClient::cancelClipTransfer(destination.serverId, destination.clipId);
    }
    return any && result;
}

namespace {

// Slots of the pages in search order: banks 0 to 8 (bank 9 holds the
// playlists), clip indexes 0 to 9, cameras 1 to 6.
QVector<ClipNum> freeIdSearchOrder(QVector<int> pages)
{
    std::sort(pages.begin(), pages.end());
    if (pages.size() > 1 && pages.first() == 0) {
        pages.removeFirst();
        pages.append(10);
    }
    QVector<ClipNum> order;
    for (int number : pages) {
        const int page = pageIndexOf(number);
        if (page < 0)
            continue;
        for (int bank = 0; bank < 9; ++bank)
            for (int slot = 0; slot < 10; ++slot)
                for (int cam = 1; cam <= 6; ++cam)
                    order.append(ClipNum(page, bank, slot, cam));
    }
    return order;
}

}  // namespace

QMap<PlaylistItem *, QString> XAVCServerController::findFreeServerClipIds(const QString &serverId,
                                                                         const QVector<PlaylistItem *> &items)
{
    QVector<qvr::ClipInfo> records;
    if (items.isEmpty() || !qvr::QVRMClient::instance() || !qvr::QVRMClient::getClipsOfServer(serverId, &records))
        return QMap<PlaylistItem *, QString>();
    return freeServerClipIds(serverId, items, records);
}

QMap<PlaylistItem *, QString> XAVCServerController::freeServerClipIds(const QString &serverId,
                                                                     const QVector<PlaylistItem *> &items,
                                                                     const QVector<qvr::ClipInfo> &records) const
{
    QMap<PlaylistItem *, QString> result;
    QSet<QString> used;
    for (const qvr::ClipInfo &r : records)
        used.insert(r.clipId);
    int next = items.size() - 1;  // served from the last item to the first
    for (const ClipNum &num : freeIdSearchOrder(getServerPortList(serverId))) {
        if (next < 0)
            break;
        const QString id = num.toString();
        if (!used.contains(id))
            result.insert(items[next--], id);
    }
    return result;
}

void XAVCServerController::askClipRecords(const QStringList &serverIds,
                                          std::function<void(const QMap<QString, QVector<qvr::ClipInfo>> &)> then)
{
    runInPlaylistWorker([this, serverIds, then] {
        QMap<QString, QVector<qvr::ClipInfo>> records;
        for (const QString &id : serverIds) {
            QVector<qvr::ClipInfo> clips;
            if (qvr::QVRMClient::instance() && qvr::QVRMClient::getClipsOfServer(id, &clips))
                records.insert(id, clips);
        }
        QMetaObject::invokeMethod(
            this, [then, records] { then(records); }, Qt::QueuedConnection);
    });
}

QMap<ServerClipId, QString> XAVCServerController::findFreeLocalClipIds(const QList<ServerClipId> &clips)
{
    QMap<ServerClipId, QString> result;
    const QVector<int> pages = getServerPortList(m_strLocalServerId);
    if (clips.isEmpty() || pages.isEmpty())
        return result;
    int next = clips.size() - 1;
    for (const ClipNum &num : freeIdSearchOrder(pages)) {
        if (next < 0)
            break;
        const AppClipObj *clip = m_pClipManager ? m_pClipManager->getClip(m_strLocalServerId, num) : nullptr;
        if (clip && (clip->clipState == 1 || clip->clipState == 2))
            continue;
        result.insert(clips[next--], num.toString());
    }
    return result;
}
