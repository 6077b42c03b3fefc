#include "MediaGatewayController.h"

#include "AppClipManager.h"
#include "AppClipObj.h"
#include "ControllerLog.h"
#include "KhErrLogApi.h"
#include "QVRMClient.h"
#include "SettingData.h"
#include "XAVCServerController.h"

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QPointer>
#include <QRegularExpression>
#include <QTextStream>
#include <QTimerEvent>
#include <QUrl>

#include <platform/ProgramData.h>
#include <platform/SharePath.h>

namespace {

constexpr const char *kTag = "MGControl";
// What one scan of the retrieve share takes at most: documents are
// playlists and cut-out tables, a few hundred kilobytes each.
constexpr int kMaxRetrievedFiles = 1000;
constexpr qint64 kMaxRetrievedFileBytes = 4 * 1024 * 1024;

QString hex8(quint32 n) { return QStringLiteral("%1").arg(n, 8, 16, QLatin1Char('0')); }

QPair<QString, QString> clipPair(const AppClipObj *clip)
{
    return qMakePair(hex8(quint32(clip->serverNumber)), clip->clipIdText);
}

QString clipFileName(const AppClipObj *clip)
{
    const QString ext = clip->codec == 7 ? QStringLiteral(".mov") : QStringLiteral(".mxf");
    return clip->fileName.endsWith(ext) ? clip->fileName : clip->fileName + ext;
}

QString localServerId()
{
    if (XAVCServerController *link = XAVCServerController::current())
        return link->localServerId();
    AppClipManager *cache = AppClipManager::instance();
    return cache ? cache->localId() : QString();
}

bool isServerIdText(const QString &id)
{
    static const QRegularExpression kForm(QStringLiteral("^[0-9A-Fa-f]{8}$"));
    return kForm.match(id).hasMatch();
}

// The retrieve share folder of the gateway for that server, as a local path;
// empty when the server id is not one or the path would leave the root.
QString retrieveFolder(const QString &shareRoot, const QString &ip, const QString &serverId)
{
    if (!isServerIdText(serverId) || ip.isEmpty())
        return QString();
    const QString unc = QStringLiteral("\\\\%1\\MG_PLCD\\retrieve\\%2\\").arg(ip, serverId);
    return QString::fromStdString(platform::sharePath(unc.toStdString(), shareRoot.toStdString()));
}

// The whole file, or nothing when it cannot be read whole.
bool readWhole(const QString &path, QByteArray *out)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly) || f.size() > kMaxRetrievedFileBytes)
        return false;
    *out = f.read(kMaxRetrievedFileBytes + 1);
    return out->size() == f.size() && f.error() == QFileDevice::NoError;
}

// A retrieved file, deleted once it was read whole.
QString takeRetrievedFile(const QString &folder, const QString &name)
{
    const QString path = folder + name;
    QByteArray bytes;
    if (!readWhole(path, &bytes)) {
        logInfo(kTag, QStringLiteral("Unable to read retrieved file : [%1].").arg(name));
        return QString();
    }
    QFile::remove(path);
    return QString::fromUtf8(bytes);
}

// "PL12.xml" -> "PL12.txt", "PL12.XML" -> "PL12.TXT": the list of a
// document takes the case of the name found.
QString partnerName(const QString &xmlName)
{
    QString t = xmlName;
    const int n = int(t.size());
    if (n < 4)
        return t;
    const QChar x = t.at(n - 3), m = t.at(n - 2), l = t.at(n - 1);
    t[n - 3] = x.isUpper() ? QLatin1Char('T') : QLatin1Char('t');
    t[n - 2] = m.isUpper() ? QLatin1Char('X') : QLatin1Char('x');
    t[n - 1] = l.isUpper() ? QLatin1Char('T') : QLatin1Char('t');
    return t;
}

} // namespace

MediaGatewayController::MediaGatewayController()
{
    m_shareRoot = QString::fromStdString(platform::programDataPath("Kuvo/KDS-QVR9/Shares"));
    connect(this, &MediaGatewayController::sigNewJobAdded, this, &MediaGatewayController::newJobAdded,
            Qt::QueuedConnection);
}

MediaGatewayController::~MediaGatewayController()
{
    // The client calls its delegate from its worker: it ends first.
    if (MediaGatewayCtrlModule *client = MediaGatewayCtrlModule::instance())
        if (client->delegate() == this)
            MediaGatewayCtrlModule::destroy();
    stopRetrieveScan();
    if (m_iTimerId != -1)
        killTimer(m_iTimerId);
}

void MediaGatewayController::stopRetrieveScan()
{
    m_scanStop.store(true);
    QMutexLocker l(&m_scanLock);
    if (m_scan.joinable())
        m_scan.join();
}

void MediaGatewayController::setGateway(const QString &id, const QString &ip)
{
    QMutexLocker l(&m_mutexServer);
    m_strMgwId = id;
    m_strMgwIp = ip;
}

QString MediaGatewayController::gatewayId() const
{
    QMutexLocker l(&m_mutexServer);
    return m_strMgwId;
}

QString MediaGatewayController::gatewayIp() const
{
    QMutexLocker l(&m_mutexServer);
    return m_strMgwIp;
}

void MediaGatewayController::setShareRoot(const QString &root)
{
    QMutexLocker l(&m_mutexServer);
    m_shareRoot = root;
}

QString MediaGatewayController::shareRoot() const
{
    QMutexLocker l(&m_mutexServer);
    return m_shareRoot;
}

void MediaGatewayController::selectDrive(int index)
{
    QMutexLocker l(&m_mutexDrives);
    if (index >= 0 && index < m_drives.size())
        m_selectedDrive = m_drives.at(index);
}

DriveObject MediaGatewayController::selectedDrive() const
{
    QMutexLocker l(&m_mutexDrives);
    return m_selectedDrive;
}

QStringList MediaGatewayController::driveNames() const
{
    QMutexLocker l(&m_mutexDrives);
    QStringList names;
    for (const DriveObject &d : m_drives)
        names.append(d.driveName);
    return names;
}

QStringList MediaGatewayController::evsDriveNames() const
{
    QMutexLocker l(&m_mutexDrives);
    QStringList names;
    for (const DriveObject &d : m_evsDrives)
        names.append(d.driveName);
    return names;
}

QString MediaGatewayController::targetServerId() const
{
    QMutexLocker l(&m_mutexServer);
    return m_strTargetServerId;
}

ArchiveParam MediaGatewayController::currentArchiveParam()
{
    const DriveObject drive = selectedDrive();
    QMutexLocker l(&m_mutexServer);
    ArchiveParam p;
    p.mgwId = m_strMgwId;
    p.text2 = QStringLiteral("0x21000000");
    p.driveId = drive.driveId;
    p.text5 = drive.cartridgeId;
    p.folderId = m_strFolderId;
    return p;
}

// --- gateway replies (the client's worker thread) -----------------------------

void MediaGatewayController::replyReceived(const QString &kind, const MgwItems &items)
{
    MediaGatewayCtrlDelegate::replyReceived(kind, items);
    emit sigStatusUpdated(true);
}

void MediaGatewayController::requestFailed(int, const QString &) { emit sigStatusUpdated(false); }

void MediaGatewayController::drivesReceived(const QList<DriveObject> &drives)
{
    QMutexLocker l(&m_mutexDrives);
    m_drives.clear();
    m_evsDrives.clear();
    for (const DriveObject &d : drives) {
        if (d.status != QLatin1String("INJECTED") || d.mountStatus != 2)
            continue;
        if (d.driveKind == 2)
            m_evsDrives.append(d);
        else if (d.driveKind != 4 || d.isFlag)
            m_drives.append(d);
    }
    QStringList names, evsNames;
    for (const DriveObject &d : m_drives)
        names.append(d.driveName);
    for (const DriveObject &d : m_evsDrives)
        evsNames.append(d.driveName);
    emit sigDrivesUpdated(names);
    emit sigEvsDrivesUpdated(evsNames);
}

void MediaGatewayController::serversReceived(const QList<ServerObject> &servers)
{
    QString address;
    if (XAVCServerController *link = XAVCServerController::current())
        address = link->localConfig().address;
    if (address.isEmpty() || !matchTargetServer(servers, address)) {
        const SettingData *settings = SettingData::current();
        if (settings)
            matchTargetServer(servers, settings->m_strXAVServerIp);
    }
    if (m_bFirstServers.exchange(false))
        startRetrieveScan();
}

bool MediaGatewayController::matchTargetServer(const QList<ServerObject> &servers, const QString &address)
{
    for (const ServerObject &s : servers) {
        if (s.ip != address)
            continue;
        QMutexLocker l(&m_mutexServer);
        m_strTargetServerId = s.id;
        m_strTargetServerIp = s.ip;
        logInfo(kTag, QStringLiteral("Server Info Updated from MGW. Server id : [%1], IP : [%2].").arg(s.id, s.ip));
        return true;
    }
    return false;
}

// --- archive ------------------------------------------------------------------

void MediaGatewayController::newJobAdded()
{
    refreshJobs();
    startPolling();
}

void MediaGatewayController::startPolling()
{
    if (m_iTimerId == -1)
        m_iTimerId = startTimer(m_pollMs, Qt::CoarseTimer);
}

void MediaGatewayController::archive(QString strServerId, QString strDevId, QStringList files, QString strDriveId,
                                     QString strCartId)
{
    if (MediaGatewayCtrlModule *client = MediaGatewayCtrlModule::instance())
        client->addCatalogDirect(strServerId, strDriveId, strCartId, files, m_strFolderId, strDevId);
}

QPair<QString, QString> MediaGatewayController::archiveSource(const AppClipObj *clip) const
{
    const QString server = clip->isNetworkCopy ? clip->sourceServerId : hex8(quint32(clip->serverNumber));
    return qMakePair(server, clipFileName(clip));
}

void MediaGatewayController::prepareArchiveReady(ArchiveParam param)
{
    if (param.fileNames.isEmpty()) {
        idbg_api("[%04x] ERROR <MGControl> Unable to archive: invalid parameters.", logThreadId());
        return;
    }
    FileGroups groups;
    AppClipManager *cache = AppClipManager::instance();
    for (const QString &path : qAsConst(param.fileNames)) {
        const QString name = path.split(QLatin1Char('\\')).last();
        const QStringList parts = name.split(QLatin1Char('_'));
        if (parts.size() < 2)
            continue;
        const QString clipText = parts.at(0);
        const QString serverId = parts.at(1);
        groups[qMakePair(serverId, name)].insert(qMakePair(serverId, clipText));
        const ClipNum clip = ClipNum::fromString(clipText);
        if (clip.loc.bank == 9) {
            ServerPlaylistStore *playlists = ServerPlaylistStore::current();
            if (!playlists)
                continue;
            for (const auto &item : playlists->localPlaylistClips(clip.loc))
                groups[archiveSource(item.second)].insert(qMakePair(item.first.serverId, item.first.clipId));
        } else if (AppClipObj *obj = cache ? cache->getClip(serverId, clip) : nullptr) {
            groups[archiveSource(obj)].insert(clipPair(obj));
        }
    }
    MediaGatewayCtrlModule *client = MediaGatewayCtrlModule::instance();
    if (!client)
        return;
    QPointer<MediaGatewayController> self(this);
    client->addCatalog(param, [self, groups](const QList<CatalogObject> &catalogs) {
        if (self)
            self->onArchiveReply(groups, catalogs);
    });
}

void MediaGatewayController::onArchiveReply(const FileGroups &groups, const QList<CatalogObject> &catalogs)
{
    for (const CatalogObject &c : catalogs) {
        QString server;
        if (c.originalFileType == 3) {
            const QStringList parts = c.originalFileName.split(QLatin1Char('\\'));
            if (parts.size() > 1)
                server = parts.at(1);
        }
        if (server.isEmpty())
            server = localServerId();
        const auto group = groups.constFind(qMakePair(server, c.name));
        if (group == groups.constEnd())
            continue;
        ArchiveJob job;
        job.clips = group.value();
        job.subJobId = c.subJobId;
        m_jobs[c.jobId] = job;
    }
    refreshJobs();
    startPolling();
}

void MediaGatewayController::startDirectArchive(const QVector<AppClipObj *> &clips)
{
    const DriveObject drive = selectedDrive();
    if (clips.isEmpty() || targetServerId().isEmpty() || drive.driveId.isEmpty() || drive.cartridgeId.isEmpty())
        return;
    ArchiveParam p;
    p.text2 = QStringLiteral("0x20000000");
    p.driveId = drive.driveId;
    p.text5 = drive.cartridgeId;
    p.folderId = m_strFolderId;
    addArchiveJobs(clips, p);
}

void MediaGatewayController::addArchiveJobs(const QVector<AppClipObj *> &clips, const ArchiveParam &param)
{
    // The file's folder depends on the source server's model: its settings
    // are asked first when the link lacks them (never waited for here).
    struct Job {
        QPair<QString, QString> source;  // server, file
        QPair<QString, QString> clip;
    };
    QVector<Job> jobs;
    QStringList servers;
    for (const AppClipObj *clip : clips) {
        if (!clip)
            continue;
        const Job job{archiveSource(clip), clipPair(clip)};
        jobs.append(job);
        servers.append(job.source.first);
    }
    QPointer<MediaGatewayController> self(this);
    auto send = [self, jobs, param] {
        if (!self)
            return;
        MediaGatewayCtrlModule *client = MediaGatewayCtrlModule::instance();
        XAVCServerController *link = XAVCServerController::current();
        for (const Job &job : jobs) {
            ArchiveParam copy = param;
            copy.text3 = job.source.first;
            const bool rxc =
                link && link->cachedServerSettings(job.source.first).model == qvr::ServerSettings::kModelRXC7100;
            const QString prefix = rxc ? QStringLiteral("/RXC7100/InternalStorage1/")
                                       : QStringLiteral("/TLV-7700/InternalStorage1/");
            copy.fileNames.append(prefix + job.source.second);
            if (!client)
                continue;
            const QPair<QString, QString> pair = job.clip;
            client->addCatalog(copy, [self, pair](const QList<CatalogObject> &catalogs) {
                if (self)
                    self->onDirectArchiveReply(pair, catalogs);
            });
        }
    };
    if (XAVCServerController *link = XAVCServerController::current())
        link->withServerSettings(servers, send);
    else
        send();
}

void MediaGatewayController::onDirectArchiveReply(const QPair<QString, QString> &clip,
                                                  const QList<CatalogObject> &catalogs)
{
    if (!catalogs.isEmpty()) {
        ArchiveJob job;
        job.clips.insert(clip);
        job.subJobId = catalogs.first().subJobId;
        m_jobs[catalogs.first().jobId] = job;
    }
    refreshJobs();
    startPolling();
}

// --- job polling --------------------------------------------------------------

void MediaGatewayController::timerEvent(QTimerEvent *event)
{
    qDebug() << "update clip archive status.";
    if (event->timerId() == m_iTimerId)
        refreshJobs();
}

void MediaGatewayController::refreshJobs()
{
    MediaGatewayCtrlModule *client = MediaGatewayCtrlModule::instance();
    if (!client)
        return;
    QPointer<MediaGatewayController> self(this);
    for (auto it = m_jobs.constBegin(); it != m_jobs.constEnd(); ++it) {
        const QString jobId = it.key();
        // A job is asked for again only once its last answer is in.
        if (m_polling.contains(jobId))
            continue;
        m_polling.insert(jobId);
        if (it->groupId.isEmpty()) {
            client->getJob(
                [self, jobId](const QList<JobObject> &jobs) {
                    if (!self)
                        return;
                    self->m_polling.remove(jobId);
                    self->onJobsReply(jobs);
                },
                jobId);
        } else {
            client->getJobGroup(
                [self, jobId](const QList<JobGroupObject> &groups) {
                    if (!self)
                        return;
                    self->m_polling.remove(jobId);
                    self->onJobGroupsReply(jobId, groups);
                },
                it->groupId);
        }
    }
}

int MediaGatewayController::jobProgress(const QString &status, int progress)
{
    if (status == QLatin1String("FAILED"))
        return -1;
    if (status == QLatin1String("CANCELED"))
        return -2;
    if (status.contains(QLatin1String("FINISHED")))
        return 100;
    return progress;
}

void MediaGatewayController::onJobsReply(const QList<JobObject> &jobs)
{
    for (const JobObject &j : jobs) {
        const auto it = m_jobs.find(j.id);
        if (it == m_jobs.end())
            continue;
        if (!it->subJobId.isEmpty()) {
            it->groupId = j.groupId;
            continue;
        }
        bool ok = false;
        int progress = j.progress.toInt(&ok);
        const int p = jobProgress(j.status, ok ? progress : 0);
        DriveObject drive;
        bool found = false;
        {
            QMutexLocker l(&m_mutexDrives);
            for (const QList<DriveObject> *list : {&m_drives, &m_evsDrives}) {
                for (const DriveObject &d : *list) {
                    if (!found && d.driveId == j.driveId) {
                        drive = d;
                        found = true;
                    }
                }
            }
        }
        for (const auto &clip : qAsConst(it->clips))
            reportClipProgress(clip, it->progress, p, found ? &drive : nullptr);
        it->progress = p;
        if (p > 99 || p < 0)
            QMetaObject::invokeMethod(this, "removeArchiveJob", Qt::QueuedConnection, Q_ARG(QString, j.id));
    }
}

void MediaGatewayController::onJobGroupsReply(const QString &jobId, const QList<JobGroupObject> &groups)
{
    for (const JobGroupObject &g : groups) {
        for (auto it = m_jobs.begin(); it != m_jobs.end(); ++it) {
            if (it->groupId != g.id)
                continue;
            const int p = jobProgress(g.status, g.progress);
            for (const auto &clip : qAsConst(it->clips))
                reportClipProgress(clip, it->progress, p, nullptr);
            it->progress = p;
            if (p > 99 || p < 0)
                QMetaObject::invokeMethod(this, "removeArchiveJob", Qt::QueuedConnection, Q_ARG(QString, jobId));
            break;
        }
    }
}

void MediaGatewayController::removeArchiveJob(QString strJobId) { m_jobs.remove(strJobId); }

void MediaGatewayController::reportClipProgress(const QPair<QString, QString> &pair, int oldProgress, int progress,
                                                const DriveObject *drive)
{
    const ClipNum clip = ClipNum::fromString(pair.second);
    AppClipManager *cache = AppClipManager::instance();
    if (drive && drive->driveKind == 2) {
        if (cache)
            cache->setTransferProgress(pair.first, clip, progress, false);
        emit sigClipTransferProgress(true, clip, ClipNum(-1, -1, -1, 7), progress);
    } else {
        if (cache)
            cache->setArchiveProgress(pair.first, clip, progress);
        emit sigArchiveStatusUpdated(clip, progress);
        const AppClipObj *obj = cache ? cache->getClip(pair.first, clip) : nullptr;
        if (obj && obj->isNetworkCopy) {
            if (progress >= 100)
                updateClipArchiveState(obj, 3);
            else if (progress < 0)
                updateClipArchiveState(obj, 4);
            else if (oldProgress == -100)
                updateClipArchiveState(obj, 2);
        }
    }
    qDebug().noquote() << "Archive Progress: " + pair.first + " " + pair.second << progress;
}

void MediaGatewayController::updateClipArchiveState(const AppClipObj *clip, int state)
{
    if (!qvr::QVRMClient::instance())
        return;
    qvr::ClipInfo info;
    info.archiveStatus = state;
    qvr::QVRMClient::updateClip(ServerClipId(hex8(quint32(clip->serverNumber)), clip->clipIdText), info,
                                qvr::ClipFieldArchiveStatus);
}

void MediaGatewayController::refreshArchiveStatus(bool withoutGroup)
{
    for (auto it = m_jobs.constBegin(); it != m_jobs.constEnd(); ++it) {
        if (it->groupId.isEmpty() != withoutGroup)
            continue;
        for (const auto &clip : qAsConst(it->clips))
            reportClipProgress(clip, it->progress, it->progress, nullptr);
    }
}

// --- folders ------------------------------------------------------------------

void MediaGatewayController::retrieveFolders(const QString &parentId)
{
    const QString cartridge = selectedDrive().cartridgeId;
    MediaGatewayCtrlModule *client = MediaGatewayCtrlModule::instance();
    if (cartridge.isEmpty() || !client)
        return;
    auto enc = [](const QString &v) { return QString::fromLatin1(QUrl::toPercentEncoding(v)); };
    QString query = QStringLiteral("cartridgeId=") + enc(cartridge) + QStringLiteral("&isRecursive=false&type=DIRECTORY");
    if (!parentId.isEmpty())
        query += QStringLiteral("&parentId=") + enc(parentId);
    QPointer<MediaGatewayController> self(this);
    client->getCatalogs(
        [self, parentId](const QList<CatalogObject> &catalogs) {
            if (self)
                self->onFoldersReply(parentId, catalogs);
        },
        query);
}

void MediaGatewayController::onFoldersReply(const QString &parentId, const QList<CatalogObject> &catalogs)
{
    if (catalogs.isEmpty())
        return;
    QStringList entries;
    for (const CatalogObject &c : catalogs)
        entries.append(c.id + QLatin1Char(':') + c.name + QLatin1Char(':') + c.fullName);
    if (parentId == catalogs.first().id)
        entries.removeFirst();
    emit sigFoldersRetrieved(parentId, entries);
}

// --- retrieve -------------------------------------------------------------------

ClipNumMap MediaGatewayController::parseClipNumMap(const QString &text)
{
    ClipNumMap map;
    QString copy = text;
    QTextStream in(&copy, QIODevice::ReadOnly);
    auto cut = [](const QString &word) { return word.split(QLatin1Char('/')).last().left(4); };
    while (!in.atEnd()) {
        QString a, b;
        in >> a >> b;
        if (a.isEmpty())
            break;
        map.insert(cut(a), cut(b));
    }
    return map;
}

void MediaGatewayController::startRetrieveScan()
{
    QString folder;
    {
        QMutexLocker l(&m_mutexServer);
        folder = retrieveFolder(m_shareRoot, m_strMgwIp, m_strTargetServerId);
    }
    if (folder.isEmpty())
        return;
    QMutexLocker l(&m_scanLock);
    if (m_scan.joinable() || m_scanStop.load())
        return;
    // The thread works on its own copies and is joined before this object goes.
    m_scan = std::thread([this, folder] {
        const QStringList names =
            QDir(folder).entryList({QStringLiteral("*.xml")}, QDir::Files | QDir::NoDotAndDotDot, QDir::Unsorted);
        int done = 0;
        for (const QString &x : names) {
            if (m_scanStop.load() || ++done > kMaxRetrievedFiles)
                break;
            const QString t = partnerName(x);
            const QString xml = takeRetrievedFile(folder, x);
            if (xml.isEmpty())
                continue;  // left in place: it was not read whole
            const QString txt = takeRetrievedFile(folder, t);
            emit sigDataRetrieved(xml, parseClipNumMap(txt));
            logInfo(kTag, QStringLiteral("Found Playlist/CutOut file to retrieve. XML file : [%1], TXT file : [%2].")
                              .arg(x, t));
        }
    });
}
