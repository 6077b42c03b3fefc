// Clip ids of one server: free-id search, reservations, look-ups by text,
// searches, thumbnail requests and making clips (also clips made on another
// server and kept here as link clips).

#include "QVRDeviceCtrl.h"

#include <QDataStream>
#include <QDebug>
#include <QSet>

#include <algorithm>
#include <utility>

#include "ClipSearch.h"
#include "MakeClipParam.h"
#include "ManagerLog.h"
#include "ManagerSettings.h"
#include "QVRDeviceManager.h"
#include "ServerCtrlModule.h"
#include "ThumbnailManager.h"
#include "IdText.h"

namespace {

QByteArray latin(const QString& s) { return s.toLatin1(); }

}  // namespace

const qvr::RecordTrainInfo* QVRDeviceCtrl::clipOrRecordTrain(const QString& id)
{
    if (isValidClipId(id))
        return clipInfo(id);
    if (!isValidRecordTrainId(id))
        return nullptr;
    bool ok = false;
    const uint number = id.mid(3).toUInt(&ok, 10);
    if (!ok || number > 0xFFFF)
        return nullptr;
    return m_recordTrains.value(quint16(number), nullptr);
}

QString QVRDeviceCtrl::findFreeClipId(const QMap<QString, QString>& excluded, bool useClipPages)
{
    QList<int> firstDigits;
    if (useClipPages) {
        QList<int> pages;
        if (ManagerSettings* s = ManagerSettings::instance())
            pages = s->serverClipPages(serverId());
        std::sort(pages.begin(), pages.end());
        bool zero = false;
        for (int p : pages) {
            if (p < 0 || p > 9 || firstDigits.contains(p))
                continue;
            if (p == 0)
                zero = true;
            else
                firstDigits << p;
        }
        if (zero)
            firstDigits << 0;
    } else {
        firstDigits = {1, 2, 3, 4, 5, 6, 7, 8, 9, 0};
    }
    static const int thirdDigits[] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 0};
    for (int d1 : firstDigits)
        for (int d2 = 1; d2 <= 9; ++d2)
            for (int d3 : thirdDigits)
                for (int l = 0; l < 6; ++l) {
                    // The table is indexed by digit position 1..9, 0.
                    auto at = [](int digit) { return digit == 0 ? 9 : digit - 1; };
                    const qvr::ClipInfo* c = clipInfoAt(at(d1), at(d2), at(d3), l);
                    if (!c || !c->fileName.isEmpty())
                        continue;
                    const QString id = QStringLiteral("%1%2%3%4").arg(d1).arg(d2).arg(d3).arg(QChar('A' + l));
                    if (!excluded.contains(id))
                        return id;
                }
    return QString();
}

bool QVRDeviceCtrl::reserveClipId(const QString& clipId, bool notify, int type, QString* token, QString* reservedId)
{
    // A server whose file list never comes must not hold the caller forever.
    if (!waitReadyFor(readyWaitMs())) {
        managerLog("[%04x] WARNING <QVRDeviceCtrl> Reserve clip id failed, server not ready. Server Sn : [%s], Clip id : [%s].",
                   logThreadId(), latin(serverId()).constData(), latin(clipId).constData());
        return false;
    }
    if (!clipId.isEmpty() && !isValidClipId(clipId)) {
        managerLog("[%04x] WARNING <QVRDeviceCtrl> Reserve clip id refused, invalid clip id. Server Sn : [%s].",
                   logThreadId(), latin(serverId()).constData());
        return false;
    }
    QMutexLocker reserveLock(&m_reserveMutex);
    for (const Reservation& r : m_reservations)
        if (!clipId.isEmpty() && r.clipId == clipId)
            return false;

    QString id = clipId;
    QByteArray pushPayload;
    bool pushIt = false;
    {
        QMutexLocker clipLock(&m_clipMutex);
        if (id.isEmpty() && reservedId) {
            id = findFreeClipId(QMap<QString, QString>(), true);
            *reservedId = id;
        }
        qvr::ClipInfo* entry = id.isEmpty() ? nullptr : clipInfo(id);
        if (entry && entry->fileName.isEmpty()) {
            const QString t = QString::number(m_nextReserveToken++);
            if (token)
                *token = t;
            m_reservations.insert(t, Reservation{id, type});
            *entry = qvr::ClipInfo();
            entry->fileName = QStringLiteral("CLIP_RESERVED");
            entry->clipId = id;
            entry->clipName = QStringLiteral("Creating...");
            entry->flag24 = false;
            if (notify) {
                QDataStream ds(&pushPayload, QIODevice::WriteOnly);
                ds.setVersion(QDataStream::Qt_5_15);
                ds << serverId() << id << true << qint32(type);
                pushIt = true;
            }
            managerLog("[%04x] INFO <QVRDeviceCtrl> Reserve clip id succeeded. Server Sn : [%s], Clip id : [%s], reserve type : [%d].",
                       logThreadId(), latin(serverId()).constData(), latin(id).constData(), type);
        } else {
            if (entry) {
                qDebug().noquote() << "Reserve " + id + " failed, clip already exists or reserved!";
                managerLog("[%04x] WARNING <QVRDeviceCtrl> Reserve %s failed.", logThreadId(), latin(id).constData());
            }
            managerLog("[%04x] INFO <QVRDeviceCtrl> Reserve clip id failed, clip already exists or reserved!. Server Sn : [%s], Clip id : [%s], reserve type : [%d].",
                       logThreadId(), latin(serverId()).constData(), latin(id).constData(), type);
            return false;
        }
    }
    if (pushIt)
        pushToRegistered(120, pushPayload, 1);
    return true;
}

QMap<QString, QPair<QString, int>> QVRDeviceCtrl::reservationsCopy()
{
    QMap<QString, QPair<QString, int>> out;
    QMutexLocker lock(&m_reserveMutex);
    for (auto it = m_reservations.constBegin(); it != m_reservations.constEnd(); ++it)
        out.insert(it.key(), qMakePair(it->clipId, it->type));
    return out;
}

void QVRDeviceCtrl::unreserveClipId(const QString& clipId, bool notify)
{
    if (clipId.isEmpty())
        return;
    bool pushIt = false;
    qvr::ClipInfo emptied;
    {
        QMutexLocker reserveLock(&m_reserveMutex);
        QString tokenOf;
        for (auto it = m_reservations.constBegin(); it != m_reservations.constEnd(); ++it)
            if (it->clipId == clipId) {
                tokenOf = it.key();
                break;
            }
        if (!tokenOf.isEmpty()) {
            {
                QMutexLocker clipLock(&m_clipMutex);
                qvr::ClipInfo* c = clipInfo(clipId);
                if (c && c->fileName == QLatin1String("CLIP_RESERVED")) {
                    *c = qvr::ClipInfo();
                    c->clipId = clipId;
                    emptied = *c;
                    pushIt = notify;
                }
            }
            m_reservations.remove(tokenOf);
            // Any other token that still names the id would keep it blocked.
            for (auto it = m_reservations.begin(); it != m_reservations.end();)
                it = it->clipId == clipId ? m_reservations.erase(it) : std::next(it);
        }
    }
    // Sent with no lock of this control held (registry locks come first).
    if (pushIt)
        pushClipInfoChanged(emptied, 0);
    managerLog("[%04x] INFO <QVRDeviceCtrl> Unreserve clip id. Server Sn : [%s], Clip id : [%s].", logThreadId(),
               latin(serverId()).constData(), latin(clipId).constData());
}

bool QVRDeviceCtrl::searchClips(QVector<qvr::ClipInfo>& out, int ignored, const QMap<int, QString>& criteria)
{
    (void)ignored;
    if (criteria.isEmpty()) {
        if (!waitReadyFor(readyWaitMs()))
            return true;
        QMutexLocker lock(&m_clipMutex);
        for (const qvr::ClipInfo& c : m_clips)
            if (!c.fileName.isEmpty())
                out.append(c);
        return true;
    }
    // The filters belong to the clip search of the client commands.
    ClipSearch::searchClips(*this, out, criteria);
    return true;
}

bool QVRDeviceCtrl::searchRecordTrains(QVector<qvr::RecordTrainInfo>& out, int ignored,
                                       const QMap<int, QString>& criteria)
{
    (void)ignored;
    if (criteria.isEmpty()) {
        if (!waitReadyFor(readyWaitMs()))
            return true;
        QMutexLocker lock(&m_recordTrainMutex);
        for (const qvr::RecordTrainInfo* r : m_recordTrains)
            if (r)
                out.append(*r);
        return true;
    }
    ClipSearch::searchRecordTrains(*this, out, criteria);
    return true;
}

bool QVRDeviceCtrl::requestThumbnail(const QString& clipId, int frame, const QString& clientId)
{
    if (!isValidClipId(clipId))
        return false;
    qvr::ClipInfo clip;
    {
        QMutexLocker lock(&m_clipMutex);
        const qvr::ClipInfo* c = clipInfo(clipId);
        if (!c || c->fileName.isEmpty())
            return false;
        clip = *c;
    }
    QString target[2];
    if (!linkTarget(clipId, target)) {
        m_thumbnails->requestThumbnail(clip, frame, clientId);
        return true;
    }
    // A link clip's picture comes from the server that holds its material.
    QVRDeviceManager* mgr = QVRDeviceManager::instance();
    const QVRDeviceManager::CtrlPtr other = mgr ? mgr->getDeviceCtrl(target[0]) : QVRDeviceManager::CtrlPtr();
    if (!other || !isValidClipId(target[1]))
        return false;
    {
        QMutexLocker lock(&other->m_clipMutex);
        const qvr::ClipInfo* c = other->clipInfo(target[1]);
        if (!c || c->fileName.isEmpty())
            return false;
        clip = *c;
    }
    other->m_thumbnails->requestThumbnail(clip, frame, clientId);
    return true;
}

bool QVRDeviceCtrl::makeClips(const QVector<MakeClipParam>& items, bool openEnd)
{
    const QString own = serverId();
    // Ids from a controller name entries and files: check them first.
    for (const MakeClipParam& p : items) {
        const bool sourceOk = p.text10.isEmpty() || (isValidServerId(p.text10) && isValidClipId(p.text11));
        if (!isValidClipId(p.clipId) || !sourceOk) {
            managerLog("[%04x] WARNING <QVRDeviceCtrl> Make clip refused, invalid clip or server id. Server : [%s], clip : [%s].",
                       logThreadId(), latin(own).constData(), latin(p.clipId.left(8)).constData());
            return false;
        }
    }
    // 1. Every item holds a reservation. Ids reserved here for a call that
    // then fails are given back, as nobody else knows their tokens.
    QStringList reservedHere;
    for (const MakeClipParam& p : items) {
        bool held = false;
        if (!p.text9.isEmpty()) {
            QMutexLocker lock(&m_reserveMutex);
            held = m_reservations.contains(p.text9);
        }
        if (held)
            continue;
        if (!reserveClipId(p.clipId, false, 0)) {
            for (const QString& id : reservedHere)
                unreserveClipId(id, false);
            return false;
        }
        reservedHere << p.clipId;
    }
    // 2. Items made elsewhere are filed per source server; this server keeps a link.
    QVector<MakeClipParam> kept;
    QMap<QString, QVector<MakeClipParam>> elsewhere;
    QMap<QString, QVector<QPair<QString, QString>>> linksMade;   // source server -> (source clip, own clip)
    QVRDeviceManager* mgr = QVRDeviceManager::instance();
    for (const MakeClipParam& p : items) {
        if (p.text10.isEmpty() || p.text10 == own) {
            kept.append(p);
            continue;
        }
        MakeClipParam copy = p;
        copy.clipId = p.text11;
        copy.text10.clear();
        copy.text11.clear();
        copy.value12 = 0;
        elsewhere[p.text10].append(copy);
        linksMade[p.text10].append(qMakePair(p.text11, p.clipId));
        if (mgr)
            mgr->setClipRedirect(ServerClipId(p.text10, p.text11), ServerClipId(own, p.clipId));
        QMutexLocker meta(&m_clipMetaMutex);
        ClipMetaRecord& m = m_clipMeta[p.clipId];
        m.targetServerId = p.text10;
        m.targetClipId = p.text11;
        m_linkTargets[p.text10][p.clipId] = true;
    }
    // 3. Levels.
    {
        QMutexLocker meta(&m_clipMetaMutex);
        for (const MakeClipParam& p : items) {
            auto it = m_clipMeta.find(p.clipId);
            if (it != m_clipMeta.end())
                it->level = p.value12;
            else if (p.value12 != 0)
                m_clipMeta[p.clipId].level = p.value12;
        }
    }
    // 4. The kept clips are made by this server.
    bool result = true;
    if (!kept.isEmpty()) {
        // A refusal gives the reserved ids back below.
        result = openEnd ? m_module->OpenEndClipCreate(kept, true) : m_module->MakeClipEx(kept, true);
        if (!result)
            for (const MakeClipParam& p : kept)
                unreserveClipId(p.clipId, true);
    }
    // 5. The other servers make theirs; no lock of this control is held here.
    for (auto it = elsewhere.constBegin(); it != elsewhere.constEnd(); ++it) {
        QVRDeviceManager::CtrlPtr other = mgr ? mgr->getDeviceCtrl(it.key()) : nullptr;
        if (other && other->makeClips(it.value(), false))
            continue;
        for (const auto& link : linksMade.value(it.key())) {
            if (mgr)
                mgr->removeClipRedirects(ServerClipId(it.key(), link.first));
            QMutexLocker meta(&m_clipMetaMutex);
            auto m = m_clipMeta.find(link.second);
            if (m != m_clipMeta.end()) {
                m->targetServerId.clear();
                m->targetClipId.clear();
            }
            auto t = m_linkTargets.find(it.key());
            if (t != m_linkTargets.end())
                t->remove(link.second);
        }
    }
    return result;
}
