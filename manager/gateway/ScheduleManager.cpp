#include "ScheduleManager.h"

#include "BoundedXml.h"
#include "ManagerLog.h"
#include "ManagerSettings.h"
#include "MakeClipParam.h"
#include "MgwCtrl.h"
#include "MgwManager.h"
#include "PlaylistsFile.h"
#include "ProtocolFrame.h"
#include "QVRDeviceCtrl.h"
#include "QVRDeviceManager.h"
#include "ScheduleFile.h"
#include "ServerCtrlModule.h"
#include "ServerFileInfo.h"
#include "ServerStatusClass.h"
#include "Timecode.h"

#include <QDateTime>
#include <QDebug>
#include <QFile>
#include <QMetaObject>
#include <QMutexLocker>
#include <QTimer>
#include <QUuid>

#include <atomic>

namespace {

std::atomic<ScheduleManager *> g_schedules{nullptr};

constexpr qint16 kPushScheduleAdded = 2002;
constexpr qint16 kPushScheduleChanged = 2003;
constexpr qint16 kPushScheduleRemoved = 2004;
constexpr qint16 kPushMasterPort = 2006;
constexpr int kSchedulingClientKind = 3;

QByteArray utf8(const QString &s) { return s.toUtf8(); }
QByteArray tcText(qint32 tc) { return cmn::tc_text(tc).toUtf8(); }
QByteArray dateText(const QDate &d) { return d.toString(Qt::ISODate).toUtf8(); }

void pushToSchedulingClients(qint16 pushId, const std::function<void(QDataStream &)> &write)
{
    QByteArray payload;
    QDataStream ds(&payload, QIODevice::WriteOnly);
    qvr::prepareStream(ds);
    write(ds);
    QVRDeviceManager::pushToKind(pushId, payload, kSchedulingClientKind);
}

// The start timecode of the record train a port records, kept as BCD in
// the port state.
qint32 trainStartTc(const qvr::PortState &port) { return cmn::tc_bcd_to_bin(port.status); }

QString newScheduleId() { return QUuid::createUuid().toString(QUuid::WithBraces); }

// The clip names of a request: the primary's and the proxy's lines.
QString nameLine(const QString &names, int line)
{
    return names.split(QLatin1Char('\n'), Qt::KeepEmptyParts).value(line);
}

qvr::ScheduleClip waitingClip(const QString &mgwId, const QString &driveId, const QString &folderId)
{
    qvr::ScheduleClip c;
    c.mgwId = mgwId;
    c.mgwDriveId = driveId;
    c.mgwFolderId = folderId;
    c.status = 1;
    c.creating = false;
    c.progress = -1;
    return c;
}

} // namespace

// Wraps f(manager, args...) so that it runs only while the manager lives;
// the destructor waits for a call in progress.
template <class F> auto ScheduleManager::guarded(F f) const
{
    return [life = m_life, f](auto &&...args) {
        QReadLocker l(&life->lock);
        if (life->self)
            f(life->self, std::forward<decltype(args)>(args)...);
    };
}

ScheduleManager *ScheduleManager::instance()
{
    ScheduleManager *s = g_schedules.load();
    if (!s) {
        auto *made = new ScheduleManager(ManagerSettings::currentDataFolder() + QStringLiteral("Schedules.xml"));
        if (g_schedules.compare_exchange_strong(s, made))
            s = made;
        else
            delete made;
    }
    return s;
}

bool ScheduleManager::exists() { return g_schedules.load() != nullptr; }

ScheduleManager::ScheduleManager(const QString &filePath, int tickMs, int saveMs)
    : m_life(std::make_shared<Life>()), m_filePath(filePath)
{
    m_life->self = this;
    m_scheduleDate = QDate::currentDate();
    load();
    {
        QMutexLocker l(&m_listLock);
        if (m_dailyMaintenanceId.isEmpty()) {
            ScheduleRequest daily;
            daily.type = kScheduleMaintenanceType;
            int ok = 0;
            daily.start = cmn::tc_from_text(QStringLiteral("02:00:00:00"), &ok);
            daily.end = cmn::tc_from_text(QStringLiteral("02:00:10:00"), &ok);
            addMaintenanceLocked(daily);
        }
    }
    // Children move with the manager into its worker thread.
    m_scheduleTimer = new QTimer(this);
    m_saveTimer = new QTimer(this);
    connect(m_scheduleTimer, &QTimer::timeout, this, &ScheduleManager::schedule);
    connect(m_saveTimer, &QTimer::timeout, this, &ScheduleManager::save);
    m_saveTimer->start(saveMs);
    m_scheduleTimer->start(tickMs);
}

ScheduleManager::~ScheduleManager()
{
    ScheduleManager *self = this;
    g_schedules.compare_exchange_strong(self, nullptr);
    {
        QWriteLocker l(&m_life->lock);
        m_life->self = nullptr;
    }
    // No server keeps calling into a manager that is gone.
    bindMasterPort(masterServerId(), masterPort(), QString(), -1);
    save();
}

void ScheduleManager::load()
{
    QByteArray bytes;
    const qvr::XmlRead read = qvr::readBoundedFile(m_filePath, kMaxScheduleFileBytes, &bytes);
    if (read == qvr::XmlRead::Missing || read == qvr::XmlRead::Unreadable)
        return;
    if (read == qvr::XmlRead::TooLarge) {
        managerLog("[%04x] ERROR <SCHED> Schedule file too large, kept aside: %s", logThreadId(),
                   utf8(m_filePath).constData());
        m_keepOldFile = true;
        return;
    }
    if (qvr::parseBoundedXml(bytes, qvr::XmlBounds{kMaxScheduleFileBytes}, nullptr) == qvr::XmlRead::TooDeep) {
        managerLog("[%04x] ERROR <SCHED> Schedule file nested too deep, kept aside: %s", logThreadId(),
                   utf8(m_filePath).constData());
        m_keepOldFile = true;
        return;
    }
    ScheduleFileContents contents;
    contents.scheduleDate = m_scheduleDate;
    const QDateTime now = QDateTime::currentDateTime();
    if (readSchedulesXml(bytes, now, &contents) == ScheduleFileRead::Malformed) {
        managerLog("[%04x] ERROR <SCHED> Schedule file unreadable, kept aside at the next save: %s", logThreadId(),
                   utf8(m_filePath).constData());
        m_keepOldFile = true;
    }
    {
        QMutexLocker l(&m_masterLock);
        m_secondsOffset = contents.delta;
        if (contents.scheduleDate.isValid() && contents.scheduleDate != m_scheduleDate) {
            m_scheduleDate = contents.scheduleDate;
        }
    }
    managerLog("[%04x] INFO <SCHED> seconds offset : [%d], Date = [%s]", logThreadId(), contents.delta,
               dateText(contents.scheduleDate).constData());
    QMutexLocker l(&m_listLock);
    m_schedules = contents.schedules;
    m_usedClipIds = contents.usedClipIds;
    m_dailyMaintenanceId = contents.dailyMaintenanceId;
}

void ScheduleManager::save()
{
    QByteArray doc;
    {
        QMutexLocker l(&m_listLock);
        doc = schedulesToXml(m_schedules, secondsOffset());
    }
    // Written beside the old file and renamed over it: a crash never leaves
    // half a file.
    if (!writeFileReplacing(m_filePath, doc, &m_keepOldFile))
        managerLog("[%04x] ERROR <SCHED> Unable to save schedules: %s", logThreadId(), utf8(m_filePath).constData());
}

QString ScheduleManager::dailyMaintenanceId() const
{
    QMutexLocker l(&m_listLock);
    return m_dailyMaintenanceId;
}

QDate ScheduleManager::scheduleDate() const
{
    QMutexLocker l(&m_masterLock);
    return m_scheduleDate;
}

int ScheduleManager::secondsOffset() const
{
    QMutexLocker l(&m_masterLock);
    return m_secondsOffset;
}

QVector<qvr::ScheduleInfo> ScheduleManager::schedules() const
{
    QMutexLocker l(&m_listLock);
    return QVector<qvr::ScheduleInfo>(m_schedules.cbegin(), m_schedules.cend());
}

void ScheduleManager::addSchedule(const ScheduleRequest &request)
{
    qDebug().noquote() << "ADD: " + cmn::tc_text(request.start);
    QMutexLocker l(&m_listLock);
    if (request.type == kScheduleMaintenanceType)
        addMaintenanceLocked(request);
    else
        addRecordingLocked(request);
}

void ScheduleManager::addMaintenanceLocked(const ScheduleRequest &request)
{
    QStringList replaced;
    for (const qvr::ScheduleInfo &s : qAsConst(m_schedules)) {
        if (s.type != kScheduleMaintenanceType || s.startDate != request.startDate)
            continue;
        if (s.start == request.start)
            return;
        if (!request.startDate.isValid())
            replaced.append(s.id);
    }
    for (const QString &id : replaced)
        m_schedules.remove(id);

    qvr::ScheduleInfo s;
    s.id = newScheduleId();
    s.name = request.names;
    s.start = request.start;
    s.end = request.end;
    s.startDate = request.startDate;
    s.endDate = request.endDate;
    s.type = request.type;
    s.port = 0;
    s.master.status = 1;
    if (!request.startDate.isValid()) {
        m_dailyMaintenanceId = s.id;
        // Added inside its window: it does not fire today.
        qvr::PortState master;
        {
            QMutexLocker m(&m_masterLock);
            master = m_masterState;
        }
        if (usable(master)) {
            const ScheduleClock clock = clockOf(master);
            const qint32 cur = clock.frames(master.value2);
            if (cur >= clock.frames(s.start) && cur <= clock.frames(s.end))
                s.master.status = 2;
        } else {
            qDebug() << "Bad port state.";
        }
    } else {
        // A maintenance with a date runs at once and is never saved.
        runMaintenanceLocked(s);
    }
    m_schedules.insert(s.id, s);
    notifyScheduleAdded(s);
}

void ScheduleManager::addRecordingLocked(const ScheduleRequest &request)
{
    for (const ScheduleTarget &target : request.targets) {
        if (target.port < 0 || target.port > kScheduleLastPort)
            continue;
        qvr::ScheduleInfo s;
        s.id = newScheduleId();
        s.serverId = target.serverId;
        s.port = target.port;
        s.name = nameLine(request.names, 0);
        s.startDate = request.startDate;
        s.endDate = request.endDate;
        s.start = request.start;
        s.end = request.end;
        s.type = request.type;
        s.withProxy = request.withProxy;
        if (s.type == 1) {
            if (!computeEndLocked(s, false))
                continue;
            if (startedAfterGrowingClipLocked(s))
                continue;
        }
        s.master = waitingClip(request.masterGatewayId, request.masterDriveId, request.masterFolderId);
        m_schedules.insert(s.id, s);
        qDebug().noquote() << "New Schedule: " + s.serverId << s.port << cmn::tc_text(s.start)
                           << cmn::tc_text(s.end);
        notifyScheduleAdded(s);

        const auto proxyPort = request.proxyPorts.constFind(target);
        if (request.withProxy && proxyPort != request.proxyPorts.constEnd()) {
            qvr::ScheduleInfo p = s;
            p.id = newScheduleId();
            p.parentId = s.id;
            p.name = nameLine(request.names, 1);
            p.port = proxyPort.value();
            p.master = waitingClip(request.proxyGatewayId, request.proxyDriveId, request.proxyFolderId);
            m_schedules.insert(p.id, p);
            notifyScheduleAdded(p);
            QMutexLocker link(&m_linkLock);
            m_linkStates[s.id].needed = true;
        }
    }
}

bool ScheduleManager::startedAfterGrowingClipLocked(const qvr::ScheduleInfo &s) const
{
    QDate date;
    qvr::PortState master;
    {
        QMutexLocker l(&m_masterLock);
        date = m_scheduleDate;
        master = m_masterState;
    }
    const ScheduleClock clock = clockOf(master);
    // An open-ended schedule whose start has passed while an earlier one
    // still grows on the same port would cut that clip short.
    const bool startPassed =
        date > s.startDate || (date == s.startDate && clock.frames(master.value2) >= clock.frames(s.start));
    if (!startPassed)
        return false;
    for (const qvr::ScheduleInfo &o : m_schedules) {
        if (!o.master.creating || o.serverId != s.serverId || o.port != s.port)
            continue;
        if (o.startDate < s.startDate || (o.startDate == s.startDate && clock.frames(o.start) < clock.frames(s.start)))
            return true;
    }
    return false;
}

QString ScheduleManager::proxyOfLocked(const QString &id) const
{
    for (const qvr::ScheduleInfo &s : m_schedules)
        if (s.parentId == id)
            return s.id;
    return QString();
}

void ScheduleManager::remove(QString strId)
{
    QMutexLocker l(&m_listLock);
    const auto it = m_schedules.constFind(strId);
    if (it == m_schedules.constEnd() || it->type == kScheduleMaintenanceType)
        return;
    const QString proxy = proxyOfLocked(strId);
    removeLocked(strId);
    if (!proxy.isEmpty())
        removeLocked(proxy);
}

void ScheduleManager::removeLocked(const QString &id)
{
    const auto it = m_schedules.find(id);
    if (it != m_schedules.end())
        releaseClipLocked(it.value(), id);
    m_schedules.remove(id);
    m_runStates.remove(id);
    notifyScheduleRemoved(id);
    managerLog("[%04x] INFO <SCHED> Remove Schedule: [%s]", logThreadId(), utf8(id).constData());
}

void ScheduleManager::editSchedule(const qvr::ScheduleInfo &info, const ScheduleRequest &request, int flag)
{
    QMutexLocker l(&m_listLock);
    const auto it = m_schedules.find(info.id);
    if (it == m_schedules.end())
        return;
    qvr::ScheduleInfo &s = it.value();
    if (flag == 1) {
        if (!s.parentId.isEmpty() && info.parentId.isEmpty() && m_schedules.contains(s.parentId)) {
            qvr::ScheduleInfo &parent = m_schedules[s.parentId];
            parent.proxy = qvr::ScheduleClip();
            notifyScheduleChanged(parent, 0);
        }
        s.parentId = info.parentId;
        notifyScheduleChanged(s, 1);
        return;
    }
    const bool endChanged = s.end != request.end || s.endDate != request.endDate;
    s.type = request.type;
    s.start = request.start;
    s.end = request.end;
    s.startDate = request.startDate;
    s.endDate = request.endDate;
    s.master.mgwId = request.masterGatewayId;
    s.master.mgwDriveId = request.masterDriveId;
    s.master.mgwFolderId = request.masterFolderId;
    renameScheduleClipLocked(s, nameLine(request.names, 0));
    if (endChanged)
        computeEndLocked(s, request.end != -1);
    const bool archiving = s.master.status == 5 || s.master.status == 6;
    const bool pair = request.withProxy && !proxyOfLocked(s.id).isEmpty();
    if (!archiving) {
        if (pair) {
            // The pair goes out together once its relink information is in.
            QMutexLocker link(&m_linkLock);
            ArchiveLinkState &state = m_linkStates[s.id];
            state.requested = false;
            state.needed = true;
        } else {
            archiveLocked(s);
        }
    }
    managerLog("[%04x] INFO <SCHED> Edit Schedule: [%s]%s, type: %d, parentId: %s, serverId:%s, port:%d, "
               "start:[%s]%s, end:[%s]%s, clip: [%s]",
               logThreadId(), utf8(s.id).constData(), utf8(s.name).constData(), s.type, utf8(s.parentId).constData(),
               utf8(s.serverId).constData(), s.port, dateText(s.startDate).constData(), tcText(s.start).constData(),
               dateText(s.endDate).constData(), tcText(s.end).constData(), utf8(s.master.clipId).constData());
    notifyScheduleChanged(s, flag);

    const QString proxyId = proxyOfLocked(s.id);
    if (request.withProxy && !proxyId.isEmpty()) {
        const qvr::ScheduleInfo primary = s;
        qvr::ScheduleInfo &p = m_schedules[proxyId];
        p.type = primary.type;
        p.start = primary.start;
        p.end = primary.end;
        p.startDate = primary.startDate;
        p.endDate = primary.endDate;
        p.master.mgwId = request.proxyGatewayId;
        p.master.mgwDriveId = request.proxyDriveId;
        p.master.mgwFolderId = request.proxyFolderId;
        if (request.names.contains(QLatin1Char('\n')))
            renameScheduleClipLocked(p, nameLine(request.names, 1));
        if (endChanged) {
            p.end = primary.end;
            p.endDate = primary.endDate;
        }
        managerLog("[%04x] INFO <SCHED> Edit Schedule: [%s]%s, type: %d, parentId: %s, serverId:%s, port:%d, "
                   "start:[%s]%s, end:[%s]%s, clip: [%s]",
                   logThreadId(), utf8(p.id).constData(), utf8(p.name).constData(), p.type,
                   utf8(p.parentId).constData(), utf8(p.serverId).constData(), p.port,
                   dateText(p.startDate).constData(), tcText(p.start).constData(), dateText(p.endDate).constData(),
                   tcText(p.end).constData(), utf8(p.master.clipId).constData());
        notifyScheduleChanged(p, flag);
    }
    if (!archiving && pair && canArchiveNowLocked(m_schedules[info.id])) {
        archiveExLocked(m_schedules[info.id], true);
        archiveExLocked(m_schedules[proxyId], true);
    }
}

void ScheduleManager::execSchedule(const QString &id, int function)
{
    managerLog("[%04x] INFO <SCHED> Exec Schedule: [%s], func: %d", logThreadId(), utf8(id.left(64)).constData(),
               function);
    if (function == 1) {
        QMutexLocker l(&m_listLock);
        const auto it = m_schedules.find(id);
        if (it == m_schedules.end() || !it->parentId.isEmpty())
            return;
        const QString proxy = proxyOfLocked(id);
        if (proxy.isEmpty()) {
            closeScheduleClipLocked(it.value());
            return;
        }
        qvr::ScheduleInfo &p = m_schedules[proxy];
        const qvr::ScheduleInfo &s = it.value();
        const bool bothGrowing = s.master.creating && !s.master.clipUmid.isEmpty() && p.master.creating &&
                                 !p.master.clipUmid.isEmpty();
        if (bothGrowing || s.master.status == -2 || p.master.status == -2) {
            closeScheduleClipLocked(it.value());
            closeScheduleClipLocked(p);
        }
        return;
    }
    if (function == 2) {
        QMutexLocker l(&m_listLock);
        const auto it = m_schedules.find(id);
        if (it == m_schedules.end())
            return;
        const QString proxy = proxyOfLocked(id);
        cancelArchiveLocked(it.value());
        if (!proxy.isEmpty())
            cancelArchiveLocked(m_schedules[proxy]);
        return;
    }
    ManagerSettings *settings = ManagerSettings::instance();
    if (function == 3 && settings) {
        QMutexLocker l(&settings->modeLock);
        settings->removeClip = id.toInt() == 1;
    } else if (function == 4 && settings) {
        bool ok = false;
        const int days = id.toInt(&ok);
        if (!ok)
            return;
        {
            QMutexLocker l(&settings->modeLock);
            settings->autoCleanDays = days;
            settings->autoClean = days > 0;
        }
        QMetaObject::invokeMethod(this, "removeDatedSchedules", Qt::QueuedConnection);
    }
}

void ScheduleManager::notifyScheduleAdded(const qvr::ScheduleInfo &s)
{
    managerLog("[%04x] INFO <SCHED> New Schedule: [%s]%s, type: %d, parentId: %s, serverId:%s, port:%d, "
               "start:[%s]%s, end:[%s]%s, mgwId: %s, driveId: %s, folderId: %s",
               logThreadId(), utf8(s.id).constData(), utf8(s.name).constData(), s.type, utf8(s.parentId).constData(),
               utf8(s.serverId).constData(), s.port, dateText(s.startDate).constData(), tcText(s.start).constData(),
               dateText(s.endDate).constData(), tcText(s.end).constData(), utf8(s.master.mgwId).constData(),
               utf8(s.master.mgwDriveId).constData(), utf8(s.master.mgwFolderId).constData());
    pushToSchedulingClients(kPushScheduleAdded, [&](QDataStream &ds) { ds << s; });
}

void ScheduleManager::notifyScheduleChanged(const qvr::ScheduleInfo &s, int flag)
{
    pushToSchedulingClients(kPushScheduleChanged, [&](QDataStream &ds) { ds << s << qint32(flag); });
}

void ScheduleManager::notifyScheduleRemoved(const QString &id)
{
    pushToSchedulingClients(kPushScheduleRemoved, [&](QDataStream &ds) { ds << id; });
}

ScheduleClock ScheduleManager::clockOf(const qvr::PortState &s)
{
    return ScheduleClock{qint32(s.value12), s.flag10};
}

bool ScheduleManager::usable(const qvr::PortState &s)
{
    return s.value2 != -1 && !(s.value2 == 0 && s.value18 == 0xFFFF);
}

QString ScheduleManager::masterServerId() const
{
    QMutexLocker l(&m_masterLock);
    return m_masterServerId;
}

int ScheduleManager::masterPort() const
{
    QMutexLocker l(&m_masterLock);
    return m_masterPort;
}

void ScheduleManager::notifyMasterPort(int kind)
{
    const QString id = m_masterServerId;
    const int port = m_masterPort;
    const QDate date = m_scheduleDate;
    pushToSchedulingClients(kPushMasterPort, [&](QDataStream &ds) { ds << id << qint32(port) << date << qint32(kind); });
}

void ScheduleManager::bindMasterPort(const QString &oldId, int oldPort, const QString &newId, int newPort)
{
    // Outside the master lock: a server's control calls its port callbacks
    // under its own lock, and the callback takes the master lock.
    if (oldId == newId && oldPort == newPort)
        return;
    QVRDeviceManager *registry = QVRDeviceManager::instance();
    if (!registry)
        return;
    if (const auto old = registry->getDeviceCtrl(oldId))
        old->setPortStateCallback(oldPort, nullptr);
    if (const auto now = registry->getDeviceCtrl(newId))
        now->setPortStateCallback(newPort, guarded([](ScheduleManager *m, const QString &id, int port,
                                                      const qvr::PortState &state) {
            m->onMasterPortState(id, port, state);
        }));
}

bool ScheduleManager::setMasterPort(const QString &serverId, int port, const QDate &date, int flags)
{
    QString oldId;
    int oldPort = 0;
    {
        QMutexLocker l(&m_masterLock);
        oldId = m_masterServerId;
        oldPort = m_masterPort;
        if (flags & 1) {
            managerLog("[%04x] INFO <SCHED> Master port changed by UI. new : [%s:%d], old : [%s:%d].", logThreadId(),
                       utf8(serverId.left(64)).constData(), port, utf8(m_masterServerId).constData(), m_masterPort);
            m_masterServerId = serverId;
            m_masterPort = port;
        }
        if ((flags & 2) && date.isValid()) {
            const qint32 tc = m_masterState.value2;
            const QTime at(tc >= 0 ? (tc >> 24) & 0xFF : 0, tc >= 0 ? (tc >> 16) & 0xFF : 0,
                           tc >= 0 ? (tc >> 8) & 0xFF : 0);
            m_secondsOffset = normalisedScheduleDelta(QDateTime::currentDateTime().secsTo(QDateTime(date, at)));
            m_scheduleDate = date;
            managerLog("[%04x] INFO <SCHED> sync date to [%s], master tc : [%s], sec offset : [%d].", logThreadId(),
                       dateText(date).constData(), tcText(tc).constData(), m_secondsOffset);
            QMetaObject::invokeMethod(this, "removeDatedSchedules", Qt::QueuedConnection);
        }
        notifyMasterPort(3);
    }
    if (flags & 1)
        bindMasterPort(oldId, oldPort, serverId, port);
    return true;
}

void ScheduleManager::onMasterPortState(const QString &serverId, PortNo port, const qvr::PortState &state)
{
    QMutexLocker l(&m_masterLock);
    if (serverId != m_masterServerId || port != m_masterPort)
        return;
    const qvr::PortState old = m_masterState;
    if (clockOf(state).crossedMidnight(old.value2, clockOf(old), state.value2)) {
        m_scheduleDate = m_scheduleDate.addDays(1);
        notifyMasterPort(2);
        managerLog("[%04x] INFO <SCHED> Master TC Cross 0: (%s, %d), Date = %s", logThreadId(),
                   utf8(m_masterServerId).constData(), m_masterPort, dateText(m_scheduleDate).constData());
    }
    m_masterState = state;
    if (old.flag9 && !state.flag9) {
        // Recording stopped: choose again, outside the master lock (the
        // choice binds callbacks on the servers' controls). Queued, as this
        // runs inside the server control's callback.
        QMetaObject::invokeMethod(this, "removeDatedSchedules", Qt::QueuedConnection);
        QMetaObject::invokeMethod(this, [this] { selectMasterPort(); }, Qt::QueuedConnection);
        return;
    } else if (!old.flag9 && state.flag9) {
        const QDate before = m_scheduleDate;
        m_scheduleDate = QDateTime::currentDateTime().addSecs(m_secondsOffset).date();
        notifyMasterPort(3);
        managerLog("[%04x] INFO <SCHED> Master port rec started. seconds offset : [%d], date : [%s], old date : [%s].",
                   logThreadId(), m_secondsOffset, dateText(m_scheduleDate).constData(), dateText(before).constData());
    } else if (state.flag9 && state.value2 >= 0) {
        const qint32 tc = state.value2;
        const QDateTime at(m_scheduleDate, QTime((tc >> 24) & 0xFF, (tc >> 16) & 0xFF, (tc >> 8) & 0xFF));
        if (at.isValid())
            m_secondsOffset = int(QDateTime::currentDateTime().secsTo(at));
    }
    QMetaObject::invokeMethod(this, "removeDatedSchedules", Qt::QueuedConnection);
}

void ScheduleManager::schedule()
{
    qvr::PortState master;
    QDate date;
    {
        QMutexLocker l(&m_listLock);
        if (m_schedules.isEmpty())
            return;
    }
    {
        QMutexLocker l(&m_masterLock);
        master = m_masterState;
        date = m_scheduleDate;
    }
    if (!usable(master)) {
        qDebug() << "Bad port state.";
        return;
    }
    const ScheduleClock clock = clockOf(master);
    const qint64 day = clock.day();
    const qint64 cur = clock.frames(master.value2);
    QMutexLocker l(&m_listLock);
    for (auto it = m_schedules.begin(); it != m_schedules.end(); ++it) {
        qvr::ScheduleInfo &s = it.value();
        const bool maintenance = s.type == kScheduleMaintenanceType;
        RunState &run = m_runStates[s.id];
        if (!maintenance && ((s.master.status != 1 && !s.master.creating) || run.tries > 2))
            continue;
        const qint64 startAbs = day * scheduleDays(date, s.startDate) + clock.frames(s.start);
        const qint64 endAbs = day * scheduleDays(date, s.endDate) + clock.frames(s.end);
        const bool daily = s.id == m_dailyMaintenanceId;
        if (cur < (s.master.status == 1 ? startAbs : endAbs)) {
            if (daily && cur >= endAbs && s.master.status != 1)
                s.master.status = 1;
            continue;
        }
        if (maintenance) {
            if (cur > endAbs) {
                if (daily && s.master.status != 1)
                    s.master.status = 1;
                continue;
            }
            if (s.master.status != 1)
                continue;
        }
        managerLog("[%04x] INFO <SCHED> Run Schedule: [%s]%s, type: %d, port: %d,\nstart:[%s]%s, end:[%s][%s], "
                   "port tc:[%s][%s], Master: [status: %d, clip: %s, job: %s]",
                   logThreadId(), utf8(s.id).constData(), utf8(s.name).constData(), s.type, s.port,
                   dateText(s.startDate).constData(), tcText(s.start).constData(), dateText(s.endDate).constData(),
                   tcText(s.end).constData(), dateText(date).constData(), tcText(master.value2).constData(),
                   s.master.status, utf8(s.master.clipId).constData(), utf8(s.master.jobId).constData());
        if (maintenance) {
            runMaintenanceLocked(s);
            return;
        }
        ++run.tries;
        QVRDeviceManager *registry = QVRDeviceManager::instance();
        if (!registry || !registry->getDeviceCtrl(s.serverId)) {
            managerLog("[%04x] WARNING <SCHED> Run Schedule Error: [%s], server not connected.", logThreadId(),
                       utf8(s.id).constData());
            s.master.status = -2;
            notifyScheduleChanged(s, 0);
            continue;
        }
        const auto ctrl = registry->getDeviceCtrl(s.serverId);
        const qvr::PortState port = ctrl->portStates().value(s.port);
        const ScheduleClock portClock = clockOf(port);
        const qint64 base = portClock.frames(trainStartTc(port));
        const qint32 inOff = qint32(portClock.wrapped(portClock.frames(s.start) - base));
        const qint32 outOff = qint32(portClock.wrapped(portClock.frames(s.end) - base));
        if (s.master.status == 1) {
            const bool live = cur < endAbs;
            // A clip still growing on this port ends one frame before the new one.
            if (live)
                cleanupOpenEndLocked(inOff - 1, s.start, s.serverId, s.port);
            startSchedule(s, live, inOff, outOff, port);
            notifyScheduleChanged(s, 0);
        } else {
            s.master.creating = false;
            if (!closeOpenEnd(s, s.master, outOff))
                notifyScheduleChanged(s, 0);
        }
    }
}

void ScheduleManager::startSchedule(qvr::ScheduleInfo &s, bool live, qint32 inOff, qint32 outOff,
                                    const qvr::PortState &port)
{
    s.master.status = 2;
    QVRDeviceManager *registry = QVRDeviceManager::instance();
    const auto ctrl = registry ? registry->getDeviceCtrl(s.serverId) : nullptr;
    if (!ctrl) {
        s.master.status = -2;
        return;
    }
    QSet<QString> &used = m_usedClipIds[s.serverId];
    auto nextFree = [&]() {
        QMap<QString, QString> excluded;
        for (const QString &id : qAsConst(used))
            excluded.insert(id, QString());
        QMutexLocker clips(&ctrl->clipMutex());
        return ctrl->findFreeClipId(excluded, false);
    };
    QString clipId = nextFree();
    if (clipId.isEmpty()) {
        used.clear();
        clipId = nextFree();
    }
    QString token;
    if (clipId.isEmpty() || !ctrl->reserveClipId(clipId, true, 1, &token)) {
        s.master.status = -2;
        return;
    }
    used.insert(clipId);

    MakeClipParam param;
    param.clipId = clipId;
    param.clipName = s.name;
    param.value3 = 2;
    param.value4 = inOff;
    param.value5 = outOff;
    param.value6 = inOff;
    param.value7 = outOff;
    param.value8 = port.value18;
    param.text9 = token;
    param.value12 = 0;
    if (!live) {
        QVector<qvr::RecordTrainInfo> all;
        ctrl->searchRecordTrains(all, 0, QMap<int, QString>());
        // A port's recordings carry its camera's letter as the fourth
        // character of their file names.
        const ServerStatusClass *status = ctrl->module().statusStore();
        const QChar letter(ushort(64 + (status ? status->cameraOfPort(s.port) : 0)));
        QVector<qvr::RecordTrainInfo> trains;
        for (const qvr::RecordTrainInfo &t : qAsConst(all))
            if (t.fileName.size() >= 4 && t.fileName.at(3) == letter)
                trains.append(t);
        if (!locateRecordTrain(s, trains, port, &param)) {
            s.master.status = -2;
            managerLog("[%04x] INFO <SCHED> Unable to locate record train for schedule: [%s]%s", logThreadId(),
                       utf8(s.id).constData(), utf8(s.name).constData());
            ctrl->unreserveClipId(clipId, false);
            return;
        }
    }
    const QString id = s.id;
    // The report may come at once from the server control's thread: it
    // takes the list lock, so it waits for this tick to end.
    const bool accepted = ctrl->makeClipForSchedule(
        param,
        guarded([id](ScheduleManager *m, const qvr::ClipInfo &clip, bool ok) { m->onMakeClipReady(id, clip, ok); }),
        live);
    s.master.creating = live;
    if (accepted)
        s.master.clipId = clipId;
    else
        s.master.status = -2;
}

bool ScheduleManager::locateRecordTrain(const qvr::ScheduleInfo &s, const QVector<qvr::RecordTrainInfo> &trains,
                                        const qvr::PortState &port, MakeClipParam *param) const
{
    const int offset = secondsOffset();
    for (const qvr::RecordTrainInfo &t : trains) {
        const QDateTime created =
            QDateTime::fromString(t.date + t.time.left(6), QStringLiteral("yyyyMMddHHmmss")).addSecs(offset);
        const QDate trainDate = created.date();
        if (!trainDate.isValid() || trainDate > s.startDate)
            continue;
        const ScheduleClock clock{qint32(t.frameRateCode), t.dropFrame};
        const qint64 day = clock.day();
        if (day <= 0)
            continue;
        const qint64 m = clock.frames(t.startTc);
        const qint64 startOffset = t.inFrame == 0xFFFFFFFFu ? 0 : qint64(t.inFrame);
        const qint64 first = clock.wrapped(m + startOffset);
        qint64 last = clock.wrapped(m + (t.recording ? qint64(port.currentLength) : qint64(t.length)));
        if (last < m)
            last += day;
        const qint64 start = day * scheduleDays(trainDate, s.startDate) + clock.frames(s.start);
        const qint64 end = day * scheduleDays(trainDate, s.endDate) + clock.frames(s.end);
        if (first <= start && start < last && first < end && end < last) {
            param->value8 = t.fileId;
            param->value4 = param->value6 = qint32(clock.wrapped(clock.frames(s.start) - m));
            param->value5 = param->value7 = qint32(clock.wrapped(clock.frames(s.end) - m));
            return true;
        }
    }
    return false;
}

void ScheduleManager::onMakeClipReady(const QString &id, const qvr::ClipInfo &clip, bool ok)
{
    QMutexLocker l(&m_listLock);
    const auto it = m_schedules.find(id);
    if (it == m_schedules.end()) {
        qDebug().noquote() << "no schedule info for: " + id << QString::number(clip.serverSerial, 16).rightJustified(8, QLatin1Char('0'))
                           << clip.clipName;
        managerLog("[%04x] WARNING <SCHED> onMakeClipReady: schedule info not found for: [%s], (%s, %s)",
                   logThreadId(), utf8(id).constData(), utf8(clip.serverIdText()).constData(),
                   utf8(clip.clipName).constData());
        return;
    }
    qvr::ScheduleInfo &s = it.value();
    RunState &run = m_runStates[id];
    run.closed = false;
    if (ok) {
        if (s.master.status == 2 || clip.recording || clip.outTc == s.end) {
            run.closable = clip.recording;
        } else {
            managerLog("[%04x] INFO <SCHED> Bad End: [%s]%s, type: %d, parentId: %s, serverId:%s, port:%d, "
                       "start:[%s]%s, end:[%s]%s, clip: [%s], New End: [%s]",
                       logThreadId(), utf8(s.id).constData(), utf8(s.name).constData(), s.type,
                       utf8(s.parentId).constData(), utf8(s.serverId).constData(), s.port,
                       dateText(s.startDate).constData(), tcText(s.start).constData(), dateText(s.endDate).constData(),
                       tcText(s.end).constData(), utf8(s.master.clipId).constData(), tcText(clip.outTc).constData());
            s.master.status = -2;
            run.closable = true;
        }
        s.master.creating = clip.recording;
        if (s.master.status == 3)
            s.master.status = 4;
        else if (s.master.status == 2)
            s.master.status = 3;
        s.master.clipUmid = QString::fromLatin1(clip.umid.toHex());
        if (s.master.jobId.isEmpty() && s.master.status != -2 && canArchiveNowLocked(s))
            archiveExLocked(s, true);
    } else {
        if (s.master.status >= 0)
            s.master.status = -2;
        s.master.text7 = QStringLiteral("Make Clip Failed.");
    }
    notifyScheduleChanged(s, 0);
    managerLog("[%04x] INFO <SCHED> onMakeClipReady: [%d], [%s]%s, master: %d, %s, %s, %d%%, creating: %d",
               logThreadId(), int(ok), utf8(s.id).constData(), utf8(s.name).constData(), s.master.status,
               utf8(s.master.clipId).constData(), utf8(s.master.jobId).constData(), s.master.progress,
               int(s.master.creating));
}

bool ScheduleManager::closeOpenEnd(qvr::ScheduleInfo &s, const qvr::ScheduleClip &state, qint32 offset)
{
    if (s.master.status == 2)
        return false;
    managerLog("[%04x] INFO <SCHED> Try to close OpenEnd Schedule: [%s]%s, type: %d, parentId: %s, serverId:%s, "
               "port:%d, start:[%s]%s, end:[%s]%s, clip: [%s], off: %d",
               logThreadId(), utf8(s.id).constData(), utf8(s.name).constData(), s.type, utf8(s.parentId).constData(),
               utf8(s.serverId).constData(), s.port, dateText(s.startDate).constData(), tcText(s.start).constData(),
               dateText(s.endDate).constData(), tcText(s.end).constData(), utf8(state.clipId).constData(), offset);
    QVRDeviceManager *registry = QVRDeviceManager::instance();
    const auto ctrl = registry ? registry->getDeviceCtrl(s.serverId) : nullptr;
    if (!ctrl)
        return false;
    qint32 endOffset = offset;
    qvr::PortState port;
    if (offset < 0) {
        port = ctrl->portStates().value(s.port);
        const ScheduleClock clock = clockOf(port);
        endOffset = qint32(clock.wrapped(qint64(clock.frames(port.value2)) - clock.frames(trainStartTc(port))));
    }
    ServerFileInfo file;
    if (!ctrl->findFileInfo(state.clipId, &file, false))
        return false;
    file.outOffset = endOffset - file.startOffset;
    file.length = file.outOffset + 1;
    if (!ctrl->module().OpenEndClipClose(file, true))
        return false;
    m_runStates[s.id].closed = true;
    if (offset < 0) {
        ScheduleClock clock;
        qint32 masterTc = -1;
        QDate date;
        {
            QMutexLocker m(&m_masterLock);
            clock = clockOf(m_masterState);
            masterTc = m_masterState.value2;
            date = m_scheduleDate;
        }
        if (s.master.progress > 0) {
            const qint64 planned = clock.wrapped(clock.wrapped(qint64(clock.frames(s.end)) - clock.frames(s.start)) + 1);
            const qint64 made = clock.wrapped(clock.wrapped(qint64(clock.frames(masterTc)) - clock.frames(s.start)) + 1);
            // A length that wraps to nothing leaves the progress as it is.
            if (made > 0)
                s.master.progress = int(qint64(s.master.progress) * planned / made);
        }
        s.endDate = date;
        s.end = port.value2;
        notifyScheduleChanged(s, 0);
    }
    managerLog("[%04x] INFO <SCHED> Close OpenEnd Schedule Done: [%s]%s, type: %d, parentId: %s, serverId:%s, "
               "port:%d, start:[%s]%s, end:[%s]%s",
               logThreadId(), utf8(s.id).constData(), utf8(s.name).constData(), s.type, utf8(s.parentId).constData(),
               utf8(s.serverId).constData(), s.port, dateText(s.startDate).constData(), tcText(s.start).constData(),
               dateText(s.endDate).constData(), tcText(s.end).constData());
    return true;
}

bool ScheduleManager::computeEndLocked(qvr::ScheduleInfo &s, bool keep) const
{
    QDate date;
    qvr::PortState master;
    {
        QMutexLocker l(&m_masterLock);
        date = m_scheduleDate;
        master = m_masterState;
    }
    const ScheduleClock clock = clockOf(master);
    const qint64 day = clock.day();
    auto before = [&](const QDate &d1, qint32 t1, const QDate &d2, qint32 t2) {
        return d1 != d2 ? d1 < d2 : clock.frames(t1) < clock.frames(t2);
    };
    auto duration = [&](const QDate &d2, qint32 t2) {
        const qint64 n = clock.durationFrames(s.startDate, s.start, d2, t2);
        qDebug().noquote() << "Dur Of:" << s.startDate.toString(Qt::ISODate) << cmn::tc_text(s.start)
                           << d2.toString(Qt::ISODate) << cmn::tc_text(t2) << n;
        return n;
    };
    int ok = 0;
    const qint64 guard = clock.frames(cmn::tc_from_text(QStringLiteral("00:00:05:00"), &ok)) + 1;
    QMap<qint64, int> lengths;   // length -> reason; the smallest is taken
    lengths.insert(day - guard, 1);

    const qvr::ScheduleInfo daily = m_schedules.value(m_dailyMaintenanceId);
    QDate maintenanceDate = s.startDate;
    if (s.startDate == date && clock.frames(daily.start) < clock.frames(master.value2))
        maintenanceDate = maintenanceDate.addDays(1);
    if (s.startDate == maintenanceDate && s.start == daily.start)
        return false;
    if (keep)
        lengths.insert(duration(s.endDate, s.end), 0);
    const qint32 wrapTc = trainStartTc(master);
    const QDate wrapDate = clock.frames(wrapTc) < clock.frames(master.value2) ? date.addDays(1) : date;
    if (before(s.startDate, s.start, wrapDate, wrapTc))
        lengths.insert(duration(wrapDate, wrapTc) - guard, 2);
    if (before(s.startDate, s.start, maintenanceDate, daily.start)) {
        lengths.insert(duration(maintenanceDate, daily.start) - guard, 5);
        QVRDeviceManager *registry = QVRDeviceManager::instance();
        const auto ctrl = registry ? registry->getDeviceCtrl(s.serverId) : nullptr;
        if (!ctrl)
            return false;
        // What the port can still record; a negative report is a port that
        // records directly, which no loop area limits.
        const int minutes = ctrl->remainingRecordMinutes().value(s.port, 0);
        if (minutes >= 0) {
            const int days = minutes / 1440;
            const int hours = minutes / 60 - 24 * days;
            const qint32 tc = (qint32(hours) << 24) | (qint32(minutes % 60) << 16);
            lengths.insert(clock.frames(tc) + day * days, 3);
        }
    } else {
        lengths.insert(duration(maintenanceDate.addDays(1), daily.start) - guard, 5);
    }
    for (const qvr::ScheduleInfo &o : m_schedules) {
        if (o.id == s.id || o.id == m_dailyMaintenanceId || o.serverId != s.serverId || o.port != s.port)
            continue;
        if (before(s.startDate, s.start, o.startDate, o.start))
            lengths.insert(duration(o.startDate, o.start) - 1, 4);
    }
    const qint64 f = lengths.firstKey();
    if (f <= 0 || day <= 0)
        return false;
    s.end = clock.timecode(clock.frames(s.start) + f);
    s.endDate = clock.frames(s.end) > clock.frames(s.start) ? s.startDate : s.startDate.addDays(1);
    return !(s.endDate == s.startDate && s.end == s.start);
}

void ScheduleManager::renameScheduleClipLocked(qvr::ScheduleInfo &s, const QString &name)
{
    if (s.name == name)
        return;
    s.name = name;
    if (s.master.clipId.isEmpty() || s.master.clipUmid.isEmpty())
        return;
    QVRDeviceManager *registry = QVRDeviceManager::instance();
    const auto ctrl = registry ? registry->getDeviceCtrl(s.serverId) : nullptr;
    if (!ctrl)
        return;
    int fileId = -1;
    {
        QMutexLocker clips(&ctrl->clipMutex());
        if (const qvr::ClipInfo *clip = ctrl->clipInfo(s.master.clipId))
            fileId = clip->fileId;
    }
    if (fileId >= 0 && fileId != 0xFFFF)
        ctrl->module().RenameClips(QVector<quint16>{quint16(fileId)}, name, false);
}

void ScheduleManager::releaseClipLocked(qvr::ScheduleInfo &s, const QString &removedId)
{
    if (s.serverId.isEmpty())
        return;
    if (s.master.creating) {
        s.master.status = -5;
        closeOpenEnd(s, s.master, -1);
    }
    if (!s.master.jobId.isEmpty() && (s.master.status == 5 || s.master.status == 6)) {
        MgwManager *gateways = MgwManager::instance();
        if (const std::shared_ptr<MgwCtrl> gateway = gateways ? gateways->getMgw(s.master.mgwId) : nullptr)
            gateway->cancelJob(s.master.jobId);
    }
    managerLog("[%04x] INFO <SCHED> Try to remove clip of Schedule: [%s][%s]", logThreadId(),
               utf8(removedId).constData(), utf8(s.master.clipId).constData());
    bool removeClip = true;
    if (ManagerSettings *settings = ManagerSettings::instance()) {
        QMutexLocker l(&settings->modeLock);
        removeClip = settings->removeClip;
    }
    if (!removeClip || s.master.clipId.isEmpty())
        return;
    managerLog("[%04x] INFO <SCHED> Check and remove clip of Schedule: [%s][%s]", logThreadId(),
               utf8(removedId).constData(), utf8(s.master.clipId).constData());
    QVRDeviceManager *registry = QVRDeviceManager::instance();
    if (const auto ctrl = registry ? registry->getDeviceCtrl(s.serverId) : nullptr)
        ctrl->removeScheduledClip(s.master.clipId, s.master.clipUmid);
}

void ScheduleManager::closeScheduleClipLocked(qvr::ScheduleInfo &s)
{
    RunState &run = m_runStates[s.id];
    if ((!s.master.creating && !run.closable) || run.closed)
        return;
    s.master.creating = false;
    closeOpenEnd(s, s.master, -1);
}

void ScheduleManager::cleanupOpenEndLocked(qint32 offset, qint32 start, const QString &serverId, int port)
{
    managerLog("[%04x] INFO <SCHED> Cleanup OpenEnd Schedules: (%s, %d), off: %d, start: %d", logThreadId(),
               utf8(serverId).constData(), port, offset, start);
    for (auto it = m_schedules.begin(); it != m_schedules.end(); ++it) {
        qvr::ScheduleInfo &s = it.value();
        if (!s.master.creating || (!serverId.isEmpty() && (s.serverId != serverId || s.port != port)))
            continue;
        closeOpenEnd(s, s.master, offset);
        if (offset >= 0) {
            QVRDeviceManager *registry = QVRDeviceManager::instance();
            const auto ctrl = registry ? registry->getDeviceCtrl(s.serverId) : nullptr;
            if (!ctrl)
                return;
            const qvr::PortState state = ctrl->portStates().value(s.port);
            const ScheduleClock clock = clockOf(state);
            s.end = clock.timecode(clock.wrapped(qint64(clock.frames(trainStartTc(state))) + offset));
            s.endDate = s.startDate;
            if (offset != 0 && clock.frames(s.start) >= clock.frames(s.end))
                s.endDate = s.endDate.addDays(1);
            notifyScheduleChanged(s, 0);
        }
        qDebug().noquote() << QString::number(offset) + ", Close: " + s.master.clipId << cmn::tc_text(s.start)
                           << cmn::tc_text(s.end);
    }
}

void ScheduleManager::runMaintenanceLocked(qvr::ScheduleInfo &s)
{
    qDebug().noquote() << "Maintenance: " + cmn::tc_text(s.start);
    s.master.status = 2;
    notifyScheduleChanged(s, 0);
    ManagerSettings *settings = ManagerSettings::instance();
    int mode = 0;
    if (settings) {
        QMutexLocker l(&settings->modeLock);
        mode = settings->maintenanceMode;
    }
    if (mode != 1)
        return;
    QVRDeviceManager *registry = QVRDeviceManager::instance();
    if (!registry)
        return;
    QSet<QString> servers;
    const QMap<qvr::ServerPort, qvr::PortState> ports = registry->getAllPortStates();
    for (auto it = ports.constBegin(); it != ports.constEnd(); ++it)
        servers.insert(it.key().serverId);
    const QString id = s.id;
    for (const QString &serverId : qAsConst(servers)) {
        const auto ctrl = registry->getDeviceCtrl(serverId);
        if (!ctrl)
            continue;
        ctrl->setMaintenanceDoneCallback(guarded([id](ScheduleManager *m, const QString &server, bool ok) {
            m->maintenanceDone(id, server, ok);
        }));
        ctrl->module().LoopRecAreaCleanUp(true);
    }
}

void ScheduleManager::maintenanceDone(const QString &id, const QString &serverId, bool ok)
{
    QMutexLocker l(&m_listLock);
    qvr::ScheduleInfo copy = m_schedules.value(id);
    copy.serverId = serverId;
    copy.master.status = ok ? 2 : 8;
    notifyScheduleChanged(copy, 0);
    if (ok)
        return;
    QVRDeviceManager *registry = QVRDeviceManager::instance();
    if (const auto ctrl = registry ? registry->getDeviceCtrl(serverId) : nullptr)
        ctrl->module().RecStartAllPorts(256, true);
    if (id != m_dailyMaintenanceId && serverId == masterServerId() && m_schedules.remove(id) > 0)
        notifyScheduleRemoved(id);
}

bool ScheduleManager::canArchiveNowLocked(const qvr::ScheduleInfo &s)
{
    QString primaryId = s.id;
    QString proxyId = proxyOfLocked(s.id);
    if (!s.parentId.isEmpty() && m_schedules.contains(s.parentId)) {
        primaryId = s.parentId;
        proxyId = s.id;
    }
    if (proxyId.isEmpty() || primaryId == proxyId || !m_schedules.contains(primaryId) ||
        !m_schedules.contains(proxyId))
        return true;
    QMutexLocker link(&m_linkLock);
    const ArchiveLinkState state = m_linkStates.value(primaryId);
    if (state.needed && !state.requested) {
        requestArchiveLinkLocked(m_schedules[primaryId], m_schedules[proxyId]);
        return false;
    }
    return !state.needed && !state.requested;
}

void ScheduleManager::requestArchiveLinkLocked(qvr::ScheduleInfo &primary, qvr::ScheduleInfo &proxy)
{
    const QString gatewayId = primary.master.mgwId.isEmpty() ? proxy.master.mgwId : primary.master.mgwId;
    if (gatewayId.isEmpty()) {
        primary.master.status = -3;
        proxy.master.status = -3;
        return;
    }
    MgwManager *gateways = MgwManager::instance();
    const std::shared_ptr<MgwCtrl> gateway = gateways ? gateways->getMgw(gatewayId) : nullptr;
    if (!gateway)
        return;
    ArchiveLinkState &state = m_linkStates[primary.id];
    state = ArchiveLinkState();
    state.requested = true;
    managerLog("[%04x] INFO <SCHED> ScheduleManager::requestArchiveLink. Primary Id : [%s], Proxy Id : [%s], clip "
               "name : [%s].",
               logThreadId(), utf8(primary.id).constData(), utf8(proxy.id).constData(),
               utf8(primary.name).constData());
    const QString primaryId = primary.id;
    const QString proxyId = proxy.id;
    gateway->requestAvidRelink(primary.name, guarded([primaryId, proxyId](ScheduleManager *m,
                                                                          const AvidRelinkInfo &info, bool valid) {
        m->setArchiveLinkInfo(primaryId, proxyId, info, valid);
    }));
}

void ScheduleManager::setArchiveLinkInfo(const QString &primaryId, const QString &proxyId, const AvidRelinkInfo &info,
                                         bool valid)
{
    managerLog("[%04x] INFO <SCHED> ScheduleManager::setArchiveLinkInfo. Primary Id : [%s], Proxy Id : [%s],  Avid "
               "Relink info mobId : [%s], srcId : [%s], clipName : [%s], valid : [%d].",
               logThreadId(), utf8(primaryId).constData(), utf8(proxyId).constData(), utf8(info.mobId).constData(),
               utf8(info.sourceId).constData(), utf8(info.clipName).constData(), int(valid));
    {
        QMutexLocker link(&m_linkLock);
        ArchiveLinkState &state = m_linkStates[primaryId];
        state.mobId = info.mobId;
        state.sourceId = info.sourceId;
        state.clipName = info.clipName;
        state.relinkKey = info.relinkKey;
        state.mediaType = info.mediaType;
        state.received = true;
        state.requested = false;
        state.needed = false;
        state.valid = valid;
    }
    QMutexLocker l(&m_listLock);
    for (const QString &id : {primaryId, proxyId}) {
        const auto it = m_schedules.find(id);
        if (it == m_schedules.end())
            continue;
        if (valid)
            archiveExLocked(it.value(), true);
        else
            archiveLocked(it.value());
    }
}

namespace {

// The archive request of a schedule's clip to its gateway; false with the
// schedule's message set when the gateway is not registered.
std::shared_ptr<MgwCtrl> scheduleGateway(qvr::ScheduleInfo &s)
{
    MgwManager *gateways = MgwManager::instance();
    std::shared_ptr<MgwCtrl> gateway = gateways ? gateways->getMgw(s.master.mgwId) : nullptr;
    if (!gateway) {
        s.master.status = -3;
        s.master.text7 = QStringLiteral("MGW not found: ") + s.master.mgwId;
    }
    return gateway;
}

} // namespace

void ScheduleManager::archiveExLocked(qvr::ScheduleInfo &s, bool useLink)
{
    ArchiveLinkState state;
    if (useLink) {
        QMutexLocker link(&m_linkLock);
        state = m_linkStates.value(s.parentId.isEmpty() ? s.id : s.parentId);
    }
    const bool valid = useLink && state.valid;
    if (s.master.clipId.isEmpty() || s.master.clipUmid.isEmpty())
        return;
    const std::shared_ptr<MgwCtrl> gateway = scheduleGateway(s);
    if (!gateway)
        return;
    managerLog("[%04x] INFO <SCHED> ScheduleManager::archiveEx. Server id : [%s], clip id : [%s], drive id : [%s], "
               "folder id : [%s].",
               logThreadId(), utf8(s.serverId).constData(), utf8(s.master.clipId).constData(),
               utf8(s.master.mgwDriveId).constData(), utf8(s.master.mgwFolderId).constData());
    s.master.jobId = QStringLiteral("0");
    AvidRelinkInfo relink;
    if (useLink) {
        relink.mobId = state.mobId;
        relink.sourceId = state.sourceId;
        relink.clipName = state.clipName;
        relink.relinkKey = state.relinkKey;
        relink.mediaType = state.mediaType;
        if (valid)
            relink.mediaType = s.parentId.isEmpty() ? 0 : 1;
    }
    const QString id = s.id;
    gateway->archive(
        s.serverId, s.master.clipId, s.master.mgwDriveId, s.master.mgwFolderId, valid ? 3 : 2,
        guarded([id](ScheduleManager *m, const QString &jobId) { m->onArchiveReady(id, jobId); }),
        guarded([id](ScheduleManager *m, JobInfo::Status status, int code, int frames) {
            m->onArchiveProgress(id, int(status), code, frames);
        }),
        relink);
}

void ScheduleManager::archiveLocked(qvr::ScheduleInfo &s)
{
    if (s.master.clipId.isEmpty() || s.master.clipUmid.isEmpty())
        return;
    const std::shared_ptr<MgwCtrl> gateway = scheduleGateway(s);
    if (!gateway)
        return;
    managerLog("[%04x] INFO <SCHED> ScheduleManager::archive. Server id : [%s], clip id : [%s], drive id : [%s], "
               "folder id : [%s].",
               logThreadId(), utf8(s.serverId).constData(), utf8(s.master.clipId).constData(),
               utf8(s.master.mgwDriveId).constData(), utf8(s.master.mgwFolderId).constData());
    const QString id = s.id;
    gateway->archive(
        s.serverId, s.master.clipId, s.master.mgwDriveId, s.master.mgwFolderId, 2,
        guarded([id](ScheduleManager *m, const QString &jobId) { m->onArchiveReady(id, jobId); }),
        guarded([id](ScheduleManager *m, JobInfo::Status status, int code, int frames) {
            m->onArchiveProgress(id, int(status), code, frames);
        }),
        AvidRelinkInfo());
}

void ScheduleManager::onArchiveReady(const QString &id, const QString &jobId)
{
    QMutexLocker l(&m_listLock);
    const auto it = m_schedules.find(id);
    if (it == m_schedules.end())
        return;
    qvr::ScheduleInfo &s = it.value();
    s.master.jobId = jobId;
    if (!jobId.isEmpty()) {
        s.master.status = 5;
        s.master.progress = 0;
        QMutexLocker jobs(&m_jobsLock);
        m_monitoredJobs[s.master.mgwId].insert(jobId, id);
    } else {
        s.master.status = -3;
        s.master.progress = -2;
    }
    notifyScheduleChanged(s, 0);
    managerLog("[%04x] INFO <SCHED> onArchiveReady: [%s]%s, master: %d, %s, %s, %d%%", logThreadId(),
               utf8(s.id).constData(), utf8(s.name).constData(), s.master.status, utf8(s.master.clipId).constData(),
               utf8(s.master.jobId).constData(), s.master.progress);
}

void ScheduleManager::onArchiveProgress(const QString &id, int jobStatus, int code, int frames)
{
    QMutexLocker l(&m_listLock);
    const auto it = m_schedules.find(id);
    if (it == m_schedules.end()) {
        qDebug().noquote() << "no schedule info for: " + id;
        managerLog("[%04x] WARNING <SCHED> onArchiveProgress: schedule info not found for: %s", logThreadId(),
                   utf8(id).constData());
        return;
    }
    qvr::ScheduleInfo &s = it.value();
    int percent = code;
    if (code == 0 && frames > 0) {
        ScheduleClock clock;
        {
            QMutexLocker m(&m_masterLock);
            clock = clockOf(m_masterState);
        }
        // A window that wraps to no length gives no percentage rather than
        // a division by zero.
        const qint64 length = clock.wrapped(qint64(clock.frames(s.end)) - clock.frames(s.start)) + 1;
        percent = length > 0 ? int(float(frames) * 100.0f / float(length)) : 0;
    }
    if (s.master.status != -2) {
        s.master.progress = percent;
        if (jobStatus == JobInfo::Failed)
            s.master.status = -3;
        else if (jobStatus == JobInfo::Finished)
            s.master.status = 7;
        else if (jobStatus == JobInfo::Canceled)
            s.master.status = s.master.status == -5 ? -5 : -4;
        else if (s.master.status != -5)
            s.master.status = 6;
    }
    notifyScheduleChanged(s, 0);
    if (!s.parentId.isEmpty() && m_schedules.contains(s.parentId)) {
        qvr::ScheduleInfo &parent = m_schedules[s.parentId];
        parent.proxy = s.master;
        notifyScheduleChanged(parent, 0);
    }
    managerLog("[%04x] INFO <SCHED> onArchiveProgress: [%s]%s, master: %d, %s, %s, %d%% (%d, %d)", logThreadId(),
               utf8(s.id).constData(), utf8(s.name).constData(), s.master.status, utf8(s.master.clipId).constData(),
               utf8(s.master.jobId).constData(), percent, code, frames);
    if (quint32(percent) > 99) {
        QMutexLocker jobs(&m_jobsLock);
        m_monitoredJobs[s.master.mgwId].remove(s.master.jobId);
    }
}

void ScheduleManager::cancelArchiveLocked(qvr::ScheduleInfo &s)
{
    if (s.master.jobId.isEmpty() || s.master.status == 7)
        return;
    s.master.status = -5;
    MgwManager *gateways = MgwManager::instance();
    if (const std::shared_ptr<MgwCtrl> gateway = gateways ? gateways->getMgw(s.master.mgwId) : nullptr)
        gateway->cancelJob(s.master.jobId);
    notifyScheduleChanged(s, 0);
}

void ScheduleManager::mgwConnected(QString strId)
{
    {
        QMutexLocker l(&m_listLock);
        for (const qvr::ScheduleInfo &s : qAsConst(m_schedules)) {
            const int st = s.master.status;
            if (s.master.mgwId != strId || s.master.jobId.isEmpty() || s.master.clipId.isEmpty() || st == 7 ||
                st == -3 || st == -4)
                continue;
            QMutexLocker jobs(&m_jobsLock);
            m_monitoredJobs[strId].insert(s.master.jobId, s.id);
        }
    }
    QMutexLocker jobs(&m_jobsLock);
    const QMap<QString, QString> monitored = m_monitoredJobs.value(strId);
    MgwManager *gateways = MgwManager::instance();
    const std::shared_ptr<MgwCtrl> gateway = gateways ? gateways->getMgw(strId) : nullptr;
    if (monitored.isEmpty() || !gateway)
        return;
    for (auto it = monitored.constBegin(); it != monitored.constEnd(); ++it) {
        const QString id = it.value();
        gateway->setStatusCallback(it.key(), guarded([id](ScheduleManager *m, JobInfo::Status status, int code,
                                                          int frames) {
            m->onArchiveProgress(id, int(status), code, frames);
        }));
        gateway->monitorJob(it.key());
    }
}

void ScheduleManager::selectMasterPort()
{
    QString oldId;
    int oldPort = 0;
    QString newId;
    int newPort = 0;
    QVRDeviceManager *registry = QVRDeviceManager::instance();
    const QMap<qvr::ServerPort, qvr::PortState> ports =
        registry ? registry->getAllPortStates() : QMap<qvr::ServerPort, qvr::PortState>();
    {
        QMutexLocker l(&m_masterLock);
        oldId = m_masterServerId;
        oldPort = m_masterPort;
        managerLog("[%04x] INFO <SCHED> try to select master port. old master port : [%s:%d].", logThreadId(),
                   utf8(oldId).constData(), oldPort);
        // Servers in id order, ports ascending: the map's own order.
        QMap<QString, QMap<int, qvr::PortState>> byServer;
        for (auto it = ports.constBegin(); it != ports.constEnd(); ++it)
            byServer[it.key().serverId].insert(it.key().port, it.value());
        for (int pass = 0; pass < 3 && m_masterServerId == oldId && m_masterPort == oldPort; ++pass) {
            for (auto server = byServer.constBegin(); server != byServer.constEnd(); ++server) {
                for (auto port = server->constBegin(); port != server->constEnd(); ++port) {
                    const qvr::PortState &st = port.value();
                    if (st.value1 != 1 || st.frameRatio != 1)
                        continue;
                    const bool fits =
                        (pass == 0 && st.flag9 &&
                         qAbs(qint64(st.currentLength) - qint64(m_masterState.currentLength)) < 30) ||
                        (pass == 1 && st.flag9) || (pass == 2 && m_masterServerId.isEmpty());
                    if (!fits)
                        continue;
                    m_masterServerId = server.key();
                    m_masterPort = port.key();
                    m_masterState = st;
                    notifyMasterPort(3);
                    managerLog("[%04x] INFO <SCHED> new master port is : [%s:%d], is recording : [%d].",
                               logThreadId(), utf8(m_masterServerId).constData(), m_masterPort, int(st.flag9));
                    break;
                }
                if (m_masterServerId != oldId || m_masterPort != oldPort)
                    break;
            }
        }
        newId = m_masterServerId;
        newPort = m_masterPort;
    }
    bindMasterPort(oldId, oldPort, newId, newPort);
}

void ScheduleManager::serverConnected(QString strId, QString)
{
    QString masterId;
    bool recording = false;
    int port = 0;
    {
        QMutexLocker l(&m_masterLock);
        masterId = m_masterServerId;
        recording = m_masterState.flag9;
        port = m_masterPort;
    }
    if (!masterId.isEmpty() && recording) {
        // The master's server came back: its port reports to us again.
        if (strId == masterId)
            bindMasterPort(QString(), -1, masterId, port);
        return;
    }
    selectMasterPort();
}

void ScheduleManager::serverDisconnected(QString strId, QString)
{
    if (strId != masterServerId())
        return;
    const QString before = masterServerId();
    const int beforePort = masterPort();
    selectMasterPort();
    if (masterServerId() == before && masterPort() == beforePort) {
        {
            QMutexLocker l(&m_masterLock);
            m_masterServerId.clear();
            m_masterPort = 0;
        }
        selectMasterPort();
    }
}
void ScheduleManager::clientConnected(QString strId, int iType, QString)
{
    if (iType != kSchedulingClientKind)
        return;
    if (QVRDeviceManager *registry = QVRDeviceManager::instance())
        registry->applyMaintenanceMode(1);
    QMutexLocker l(&m_masterLock);
    notifyMasterPort(3);
    qDebug().noquote() << "Sync Time: " + m_scheduleDate.toString(Qt::ISODate) + " with " + strId;
}

void ScheduleManager::removeDatedSchedules()
{
    int days = 8;
    if (ManagerSettings *settings = ManagerSettings::instance()) {
        QMutexLocker l(&settings->modeLock);
        days = settings->autoCleanDays;
    }
    qvr::PortState master;
    QDate date;
    {
        QMutexLocker l(&m_masterLock);
        master = m_masterState;
        date = m_scheduleDate;
    }
    if (!date.isValid())
        return;
    const ScheduleClock clock = clockOf(master);
    // The timecode one frame before the master's: a schedule ending after it
    // has not ended today yet.
    const qint32 beforeNow = clock.timecode(qint64(clock.frames(master.value2)) - 1);
    auto finished = [](const qvr::ScheduleClip &c) {
        return c.status == -4 || c.status == -2 || c.status == 0 || c.status == 8 || c.status == 7 ||
               (c.status == -3 && !c.creating);
    };
    QStringList dated;
    {
        QMutexLocker l(&m_listLock);
        for (const qvr::ScheduleInfo &s : qAsConst(m_schedules)) {
            if (s.type == kScheduleMaintenanceType)
                continue;
            qint64 age = scheduleDays(s.startDate, date);
            if (quint32(master.value2) < quint32(beforeNow) || quint32(s.end) > quint32(beforeNow))
                --age;
            if (age >= days && finished(s.master) && (!s.withProxy || finished(s.proxy)))
                dated.append(s.id);
        }
    }
    if (dated.isEmpty())
        return;
    managerLog("[%04x] INFO <SCHED> Found %d out-dated Schedules, start removing... (Days: %d)", logThreadId(),
               int(dated.size()), days);
    for (const QString &id : dated)
        QMetaObject::invokeMethod(this, "remove", Qt::QueuedConnection, Q_ARG(QString, id));
}
