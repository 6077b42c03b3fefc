// Share play between servers: which server feeds which destination port
// (links), the transmit channels each source gives a playlist, whether a
// share is possible, the booking and release of channels, and the pushes of
// each server's share-play resources.
#include "QVRDeviceManager.h"

#include <QDataStream>
#include <QDebug>
#include <QSet>

#include <algorithm>
#include <set>

#include "ManagerLog.h"
#include "QVRDeviceCtrl.h"
#include "ServerCtrlModule.h"

namespace {

QByteArray latin(const QString& s) { return s.toLatin1(); }

bool isPlaylistSource(const QString& file) { return file.startsWith(QLatin1String("PL")); }

QStringList linkTexts(const QMap<qvr::ServerPort, ShareSource>& links)
{
    QStringList out;
    for (auto it = links.constBegin(); it != links.constEnd(); ++it)
        out << QStringLiteral("Src: [%1] %2, Dst: [%3] Port %4")
                   .arg(it->serverId, it->file, it.key().serverId)
                   .arg(QChar(QLatin1Char('A').unicode() + it.key().port));
    return out;
}

}  // namespace

void QVRDeviceManager::addSharePlayLink(const QString& srcServerId, const qvr::ServerPort& dst,
                                        const QString& srcFile)
{
    if (m_bShuttingDown.load())
        return;
    managerLog("[%04x] INFO <QVRDeviceManager> QVRDeviceManager::addSharePlayLink. Dst Port : [%s:%d], Src File : [%s:%s].",
               logThreadId(), latin(dst.serverId).constData(), dst.port, latin(srcServerId).constData(),
               latin(srcFile).constData());
    QMap<qvr::ServerPort, ShareSource> copy;
    {
        QMutexLocker lock(&m_shareMutex);
        m_shareLinks.insert(dst, ShareSource{srcServerId, srcFile});
        if (!isPlaylistSource(srcFile)) {
            m_vflShareUsage.remove(dst);
            m_vflBookings.remove(dst);
        }
        copy = m_shareLinks;
    }
    emit sigSharePlayLinksChanged(linkTexts(copy));
}

void QVRDeviceManager::removeSharePlayLink(const qvr::ServerPort& dst)
{
    if (m_bShuttingDown.load())
        return;
    QMap<qvr::ServerPort, ShareSource> copy;
    bool removed = false;
    {
        QMutexLocker lock(&m_shareMutex);
        m_vflShareUsage.remove(dst);
        removed = m_shareLinks.remove(dst) > 0;
        copy = m_shareLinks;
    }
    if (removed) {
        managerLog("[%04x] INFO <QVRDeviceManager> QVRDeviceManager::removeSharePlayLink. Dst Port : [%s:%d].",
                   logThreadId(), latin(dst.serverId).constData(), dst.port);
        // Emitted after unlocking, so a receiver may call back in.
        emit sigSharePlayLinksChanged(linkTexts(copy));
    }
}

void QVRDeviceManager::removeServerLinks(const QString& serverId)
{
    if (m_bShuttingDown.load())
        return;
    std::set<qvr::ServerPort> ports;
    std::set<QString> sources;
    QMap<qvr::ServerPort, ShareSource> linksCopy;
    bool changed = false;
    {
        QMutexLocker lock(&m_shareMutex);
        QMap<qvr::ServerPort, ShareSource> links = m_shareLinks;
        QMap<qvr::ServerPort, QMap<QString, int>> usage = m_vflShareUsage;
        for (auto it = links.begin(); it != links.end();) {
            if (it.key().serverId == serverId || it->serverId == serverId) {
                ports.insert(it.key());
                sources.insert(it->serverId);
                it = links.erase(it);
                changed = true;
            } else {
                ++it;
            }
        }
        for (auto it = usage.begin(); it != usage.end();) {
            if (it.key().serverId == serverId || it->contains(serverId)) {
                ports.insert(it.key());
                for (auto s = it->constBegin(); s != it->constEnd(); ++s)
                    if (s.value() > 0)
                        sources.insert(s.key());
                if (links.remove(it.key()) > 0)
                    changed = true;
                m_vflBookings.remove(it.key());
                it = usage.erase(it);
            } else {
                ++it;
            }
        }
        m_shareLinks = links;
        m_vflShareUsage = usage;
        linksCopy = links;
    }
    if (changed)
        emit sigSharePlayLinksChanged(linkTexts(linksCopy));
    for (const qvr::ServerPort& p : ports) {
        // Queued: this may run on the main thread (a server left) and must
        // not wait for a server there.
        if (CtrlPtr c = getDeviceCtrl(p.serverId))
            c->module().ClosePort(p.port, true);
    }
    for (const QString& s : sources) {
        if (s == serverId)
            continue;
        if (CtrlPtr c = getDeviceCtrl(s))
            c->releaseShareResource(serverId, 0xFF);
    }
}

bool QVRDeviceManager::canSharePlay(const QString& srcServerId, const qvr::ServerPort& dst, bool* fed,
                                    bool* linked)
{
    const CtrlPtr src = getDeviceCtrl(srcServerId);
    const CtrlPtr dstCtrl = getDeviceCtrl(dst.serverId);
    QMutexLocker lock(&m_shareMutex);
    const bool srcReady = src && src->isGenlockReady();
    const bool dstReady = dstCtrl && dstCtrl->isGenlockReady();
    const bool dstBlocked = dstCtrl && dstCtrl->serverSettings().model == 21;
    bool srcTxFree = false;
    if (src) {
        const ResourceState r = src->resourceState();
        srcTxFree = r.usingTx < r.assignedTx;
    }
    bool dstRxFree = false;
    if (dstCtrl) {
        const ResourceState r = dstCtrl->resourceState();
        dstRxFree = r.usingRxTotal < r.assignedRx;
    }
    const auto link = m_shareLinks.constFind(dst);
    const bool hasLink = link != m_shareLinks.constEnd();
    bool isFed = false;
    if (hasLink)
        isFed = link->serverId == srcServerId
            || (isPlaylistSource(link->file) && m_vflShareUsage.value(dst).value(srcServerId) > 0);
    if (fed)
        *fed = isFed;
    if (linked)
        *linked = hasLink;
    return !dstBlocked && srcReady && dstReady && (srcTxFree || isFed) && (dstRxFree || hasLink);
}

bool QVRDeviceManager::canShareBetween(const QString& srcServerId, const QString& dstServerId)
{
    const CtrlPtr src = getDeviceCtrl(srcServerId);
    const CtrlPtr dst = getDeviceCtrl(dstServerId);
    if (dst && dst->serverSettings().model == 21)
        return false;
    return src && dst && src->isGenlockReady() && dst->isGenlockReady();
}

bool QVRDeviceManager::assignVflShareResources(const qvr::ServerPort& dst, const QString& playlistId,
                                               int rxNeeded, const QMap<QString, int>& itemsPerServer,
                                               QStringList* accepted)
{
    QMap<QString, CtrlPtr> candidates;
    for (auto it = itemsPerServer.constBegin(); it != itemsPerServer.constEnd(); ++it) {
        if (!canShareBetween(it.key(), dst.serverId))
            continue;
        if (CtrlPtr c = getDeviceCtrl(it.key()))
            candidates.insert(it.key(), c);
    }
    const CtrlPtr dstCtrl = getDeviceCtrl(dst.serverId);
    if (!dstCtrl)
        return false;
    QMap<QString, int> current;
    {
        QMutexLocker lock(&m_shareMutex);
        const auto link = m_shareLinks.constFind(dst);
        if (link != m_shareLinks.constEnd()) {
            if (isPlaylistSource(link->file))
                current = m_vflShareUsage.value(dst);
            else
                current.insert(link->serverId, 1);
        }
    }
    const ResourceState d = dstCtrl->resourceState();
    const quint32 onPort = (dst.port >= 0 && dst.port < 8) ? d.usingRx[std::size_t(dst.port)] : 0;
    if (rxNeeded > 0 && d.usingRxTotal + (quint32(rxNeeded) - onPort) > d.assignedRx) {
        qDebug().nospace() << "Not enough RxNum, ServerId = " << dst.serverId << ", Required = "
                           << (rxNeeded - int(onPort)) << ", Using = " << d.usingRxTotal
                           << ", Assigned = " << d.assignedRx;
        managerLog("[%04x] INFO <QVRDeviceManager> [%s] Unable to SharePlay Vfl, Not enough RxNum. Port = %d, Required = %d, port using = %d, Using = %d, Assigned = %d.",
                   logThreadId(), latin(dst.serverId).constData(), dst.port, rxNeeded, int(onPort),
                   int(d.usingRxTotal), int(d.assignedRx));
        return false;
    }
    QMap<QString, int> usage;
    QMap<QString, int> newTx;
    for (auto it = candidates.constBegin(); it != candidates.constEnd(); ++it) {
        const int o = itemsPerServer.value(it.key());
        if (o <= 0)
            continue;
        const int t = current.value(it.key(), 0);
        const int extra = std::max(o - t, 0);
        const ResourceState s = it.value()->resourceState();
        if (quint32(extra) + s.usingTx > s.assignedTx) {
            qDebug().nospace() << "Not enough TxNum, ServerId = " << it.key() << ", Required = " << extra
                               << ", Using = " << s.usingTx << ", Assigned = " << s.assignedTx;
            managerLog("[%04x] INFO <QVRDeviceManager> [%s] Unable to SharePlay Vfl item, Not enough TxNum: Required = %d, using in dst port = %d, total using = %d, Assigned = %d",
                       logThreadId(), latin(it.key()).constData(), o, t, int(s.usingTx), int(s.assignedTx));
            continue;
        }
        newTx.insert(it.key(), extra + int(s.usingTx));
        usage.insert(it.key(), o);
        if (accepted)
            accepted->append(it.key());
    }
    if (usage.isEmpty())
        return false;
    {
        QMutexLocker lock(&m_shareMutex);
        m_vflShareUsage[dst] = usage;
    }
    addSharePlayLink(dst.serverId, dst, playlistId);
    // Which controls got a provisional change: the re-evaluation or the
    // release of this playlist gives each of them back.
    QStringList booked;
    for (auto it = newTx.constBegin(); it != newTx.constEnd(); ++it) {
        candidates.value(it.key())->setUsingTx(it.value());
        booked << it.key();
    }
    if (rxNeeded > 0) {
        dstCtrl->setUsingRx(dst.port, rxNeeded);
        booked << dst.serverId;
    }
    {
        QMutexLocker lock(&m_shareMutex);
        m_vflBookings[dst] = booked;
    }
    return true;
}

void QVRDeviceManager::releaseBooking(const qvr::ServerPort& dst)
{
    QStringList booked;
    {
        QMutexLocker lock(&m_shareMutex);
        booked = m_vflBookings.take(dst);
    }
    for (const QString& id : booked)
        if (CtrlPtr c = getDeviceCtrl(id))
            c->releaseProvisionalState();
}

void QVRDeviceManager::updateVflShareUsage(const qvr::ServerPort& dst, const QString& playlistId,
                                           const QMap<QString, int>& itemsPerServer, int rxNeeded)
{
    if (rxNeeded <= 0) {
        releaseBooking(dst);
        removeSharePlayLink(dst);
        return;
    }
    bool ours = false;
    {
        QMutexLocker lock(&m_shareMutex);
        const auto link = m_shareLinks.constFind(dst);
        ours = link != m_shareLinks.constEnd() && link->serverId == dst.serverId && link->file == playlistId;
    }
    if (!ours)
        return;
    releaseBooking(dst);
    QMutexLocker lock(&m_shareMutex);
    m_vflShareUsage[dst] = itemsPerServer;
}

void QVRDeviceManager::releaseVflShare(const qvr::ServerPort& dst, const QString& playlistId)
{
    QMap<QString, int> usage;
    {
        QMutexLocker lock(&m_shareMutex);
        const auto link = m_shareLinks.constFind(dst);
        if (link == m_shareLinks.constEnd() || link->serverId != dst.serverId || link->file != playlistId)
            return;
        usage = m_vflShareUsage.value(dst);
    }
    // A booking that never saw its re-evaluation gives its provisional
    // values back here.
    releaseBooking(dst);
    if (CtrlPtr d = getDeviceCtrl(dst.serverId))
        d->module().ClosePort(dst.port, false);
    for (auto it = usage.constBegin(); it != usage.constEnd(); ++it)
        if (it.value() > 0 && dst.port >= 0 && dst.port < 8)
            if (CtrlPtr s = getDeviceCtrl(it.key()))
                s->releaseShareResource(dst.serverId, quint8(1u << dst.port));
    removeSharePlayLink(dst);
}

void QVRDeviceManager::pushResourceState(const QString& serverId, const ResourceState& state)
{
    if (m_bShuttingDown.load())
        return;
    QByteArray payload;
    QDataStream ds(&payload, QIODevice::WriteOnly);
    ds.setVersion(QDataStream::Qt_5_15);
    ds << quint32(1) << serverId << state;
    pushToKind(119, payload, 1);
}

QStringList QVRDeviceManager::sharePlayLinkTexts() const
{
    QMutexLocker lock(&m_shareMutex);
    return linkTexts(m_shareLinks);
}

QMap<QString, int> QVRDeviceManager::vflShareUsage(const qvr::ServerPort& dst) const
{
    QMutexLocker lock(&m_shareMutex);
    return m_vflShareUsage.value(dst);
}
