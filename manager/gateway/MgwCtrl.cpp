#include "MgwCtrl.h"

#include "BoundedXml.h"
#include "IdText.h"
#include "ManagerLog.h"
#include "ManagerSettings.h"
#include "MgwPushSink.h"
#include "MgwRest.h"
#include "MgwShare.h"
#include "PlaylistsFile.h"
#include "ProtocolFrame.h"
#include "QVRDeviceCtrl.h"
#include "QVRDeviceManager.h"

#include <QDir>
#include <QDomDocument>
#include <QFile>
#include <QFileInfo>
#include <QMutexLocker>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QRegularExpression>
#include <QTextStream>
#include <QTimer>
#include <QUuid>

namespace {

// Attached to every request: when it was sent and where.
struct RequestMetadata {
    QDateTime start;
    QString url;
};

const char kTaskProperty[] = "mgwTask";
const char kMetaProperty[] = "mgwMeta";

constexpr qint16 kPushArchiveProgress = 126;
constexpr qint16 kPushArchiveDataReady = 130;
constexpr qint16 kPushFolders = 2005;
constexpr int kArchiveProgressBit = 128;
constexpr int kSchedulingClientKind = 3;
const QString kArchiveDeviceCode = QStringLiteral("0x21000000");

std::shared_ptr<QVRDeviceCtrl> findServer(const QString &serverId)
{
    QVRDeviceManager *registry = QVRDeviceManager::instance();
    return registry && !serverId.isEmpty() ? registry->getDeviceCtrl(serverId) : nullptr;
}

QByteArray pushPayload(const std::function<void(QDataStream &)> &write)
{
    QByteArray payload;
    QDataStream ds(&payload, QIODevice::WriteOnly);
    qvr::prepareStream(ds);
    write(ds);
    return payload;
}

// Names from clients that become part of share file names: playlist ids,
// clip ids and server ids have short plain forms.
bool isPlainName(const QString &name)
{
    static const QRegularExpression re(QStringLiteral("^[A-Za-z0-9_-]{1,64}$"));
    return re.match(name).hasMatch();
}

QByteArray utf8(const QString &s) { return s.toUtf8(); }

} // namespace

Q_DECLARE_METATYPE(MgwTask *)
Q_DECLARE_METATYPE(RequestMetadata *)

MgwCtrlProxy::MgwCtrlProxy(MgwCtrl *ctrl) : m_ctrl(ctrl) {}

MgwCtrlProxy::~MgwCtrlProxy()
{
    // Replies still running end with the proxy; their tasks go with them.
    for (QNetworkReply *reply : m_pending) {
        reply->disconnect(this);
        reply->abort();
        delete reply->property(kTaskProperty).value<MgwTask *>();
        delete reply->property(kMetaProperty).value<RequestMetadata *>();
        delete reply;
    }
    m_pending.clear();
}

void MgwCtrlProxy::start()
{
    m_nam = new QNetworkAccessManager(this);
    m_nam->setRedirectPolicy(QNetworkRequest::ManualRedirectPolicy);
    m_timer = new QTimer(this);
    m_timer->setInterval(m_ctrl->sweepIntervalMs());
    connect(m_timer, &QTimer::timeout, this, [this] {
        updateArchiveStatus();
        retrieve(nullptr);
    });
    m_timer->start();
}

QNetworkReply *MgwCtrlProxy::send(const QByteArray &method, const QString &url, const QByteArray &body,
                                  const QByteArray &contentType, MgwTask *task)
{
    if (method == "GET")
        managerLog("[%04x] INFO <MgwCtrl> Get: <%s>", logThreadId(), utf8(url).constData());
    else
        managerLog("[%04x] INFO <MgwCtrl> %s: <%s>, [%s]: %s", logThreadId(),
                   method == "POST" ? "Post" : "Put", utf8(url).constData(), contentType.constData(),
                   body.left(4096).constData());
    QNetworkRequest req{QUrl(url)};
    if (!contentType.isEmpty())
        req.setHeader(QNetworkRequest::ContentTypeHeader, contentType);
    QNetworkReply *reply = body.isNull() ? m_nam->sendCustomRequest(req, method)
                                         : m_nam->sendCustomRequest(req, method, body);
    reply->setProperty(kTaskProperty, QVariant::fromValue(task));
    reply->setProperty(kMetaProperty, QVariant::fromValue(new RequestMetadata{QDateTime::currentDateTime(), url}));
    m_pending.append(reply);
    // A body beyond the cap is not waited for.
    connect(reply, &QNetworkReply::readyRead, this, [reply] {
        if (reply->bytesAvailable() > kMgwMaxReplyBytes)
            reply->abort();
    });
    connect(reply, &QNetworkReply::finished, this, [this, reply] { cmdFinished(reply); });
    return reply;
}

void MgwCtrlProxy::getDrives()
{
    send("GET", mgwRequestUrl(m_ctrl->baseUrl(), QStringLiteral("drives"), {}, m_ctrl->applicationId()),
         QByteArray(), QByteArray(), nullptr);
}

void MgwCtrlProxy::monitorJob(QString strJobId)
{
    if (!m_ctrl->followedJobs().contains(strJobId)) {
        CatalogInfo c;
        c.jobId = strJobId;
        m_ctrl->followedJobs().insert(strJobId, c);
    }
}

void MgwCtrlProxy::cancelJob(QString strJobId)
{
    auto *task = new MgwTask;
    task->kind = MgwTask::CancelJob;
    task->parameters = QStringList{strJobId};
    send("PUT",
         mgwRequestUrl(m_ctrl->baseUrl(), QStringLiteral("jobs"), {strJobId, QStringLiteral("cancel-request")},
                       m_ctrl->applicationId()),
         QByteArray("{}"), QByteArray("application/json"), task);
}

void MgwCtrlProxy::archive(void *pTask)
{
    std::unique_ptr<MgwTask> task(static_cast<MgwTask *>(pTask));
    if (!task || task->parameters.size() < 3)
        return;
    const QStringList &p = task->parameters;
    const QString &clipId = p.at(0);
    const QString &driveId = p.at(1);
    const QString &folderId = p.at(2);
    bool numeric = false;
    const int mode = p.size() > 3 ? p.at(3).toInt(&numeric) : task->mode;
    auto fail = [&](const char *what) {
        managerLog("[%04x] WARNING <MgwCtrl> Prepare Archive Failed: %s (%s, %s), Drive Id: %s, Folder Id: %s",
                   logThreadId(), what, utf8(clipId).constData(), utf8(task->serverId).constData(),
                   utf8(driveId).constData(), utf8(folderId).constData());
        if (task->statusCallback)
            task->statusCallback(JobInfo::Failed, -1, 0);
    };
    const QMap<QString, DriveInfo> drives = m_ctrl->drives();
    const auto drive = drives.constFind(driveId);
    if (drive == drives.constEnd())
        return fail("Drive Not Found!");
    const std::shared_ptr<QVRDeviceCtrl> server = findServer(task->serverId);
    if (!server)
        return fail("Server Not Found!");
    // A clip the server does not know has no file: nothing to archive.
    const QString filePath = server->clipFilePath(clipId, false);
    if (filePath.isEmpty())
        return fail("Clip Not Found!");

    CatalogAddRequest req;
    req.cartridgeId = drive->cartridgeId;
    req.filePath = filePath;
    req.catalogId = folderId;
    req.deviceId = task->serverId;
    req.driveId = drive->driveId;
    req.mode = mode;
    if (mode == 3 && p.size() >= 7) {
        req.hasRelink = true;
        req.relinkKey = p.at(4);
        req.mediaType = p.at(5);
        req.clipName = p.at(6);
    }
    send("POST", mgwRequestUrl(m_ctrl->baseUrl(), QStringLiteral("catalogs"), {}, m_ctrl->applicationId()),
         catalogAddRequestBody(req), QByteArray("application/xml"), task.release());
}

void MgwCtrlProxy::prepareArchive(void *pTask)
{
    std::unique_ptr<MgwTask> task(static_cast<MgwTask *>(pTask));
    if (!task || task->parameters.size() <= 4)
        return;
    const QStringList &p = task->parameters;
    const QStringList pushStrings{m_ctrl->id(), kArchiveDeviceCode, QString(), p.at(1), p.at(2), p.at(3)};
    const QStringList names = p.mid(4);
    const QString &first = names.first();
    const QString &serverId = task->serverId;
    QStringList documents;

    // Writes one pair, ".txt" first; the document path joins the list only
    // when both were written.
    auto writePair = [&](const QString &prefix, const QString &idList, const QString &document) {
        const QString txtName = m_ctrl->nextShareName(prefix, QStringLiteral("txt"));
        QString xmlName = txtName;
        xmlName.replace(xmlName.size() - 3, 3, QStringLiteral("xml"));
        if (m_ctrl->writeSharedFile(txtName, idList) && m_ctrl->writeSharedFile(xmlName, document))
            documents.append(mgwGatewayDocumentPath(xmlName));
    };

    if (!isValidServerId(serverId) || !isPlainName(first)) {
        // Names become share file names: only the plain forms pass.
    } else if (first.startsWith(QLatin1String("PL"))) {
        const std::shared_ptr<QVRDeviceCtrl> server = findServer(serverId);
        if (!server) {
            managerLog("[%04x] ERROR <MgwCtrl> Server not found, archive aborted: id=%s, %s\n", logThreadId(),
                       utf8(first).constData(), utf8(serverId).constData());
            return;
        }
        const QStringList paths = server->playlistClipPaths(first);
        if (paths.isEmpty()) {
            managerLog("[%04x] ERROR <MgwCtrl> Unable to get playlist filenames, archive aborted: id=%s, %s\n",
                       logThreadId(), utf8(first).constData(), utf8(serverId).constData());
            return;
        }
        writePair(QStringLiteral("%1_%2_").arg(first, serverId), paths.join(QLatin1Char('\n')),
                  server->exportPlaylist(first));
    } else if (names.size() >= 2 && isValidClipId(first) && isValidServerId(names.at(1))) {
        const QString &holderId = names.at(1);
        const std::shared_ptr<QVRDeviceCtrl> holder = findServer(holderId);
        if (!holder) {
            managerLog("[%04x] ERROR <MgwCtrl> Server not found, archive aborted: id=%s, %s\n", logThreadId(),
                       utf8(first).constData(), utf8(holderId).constData());
            return;
        }
        QString idList;
        QString target[2];
        if (holder->linkTarget(first, target)) {
            const std::shared_ptr<QVRDeviceCtrl> targetServer = findServer(target[0]);
            if (!targetServer) {
                managerLog("[%04x] ERROR <MgwCtrl> Link target server not found, archive aborted: id=%s, %s, "
                           "target=%s, %s\n",
                           logThreadId(), utf8(first).constData(), utf8(holderId).constData(),
                           utf8(target[0]).constData(), utf8(target[1]).constData());
                return;
            }
            idList = targetServer->clipFilePath(target[1], true);
        } else {
            idList = holder->clipFilePath(first, true);
        }
        writePair(QStringLiteral("%1_%2_CutOut_").arg(first, holderId), idList, holder->exportCutoutData(first));
    }

    if (documents.isEmpty()) {
        managerLog("[%04x] WARNING <MgwCtrl> Unable to archive: invalid parameters, %s, %s\n", logThreadId(),
                   utf8(first.left(64)).constData(), utf8(serverId.left(64)).constData());
        return;
    }
    const std::shared_ptr<QVRDeviceCtrl> server = findServer(serverId);
    if (!server) {
        managerLog("[%04x] ERROR <MgwCtrl> Server not found, archive aborted: id=%s, %s\n", logThreadId(),
                   utf8(first).constData(), utf8(serverId).constData());
        return;
    }
    ArchiveParam param;
    param.mgwId = pushStrings.at(0);
    param.text2 = pushStrings.at(1);
    param.text3 = pushStrings.at(2);
    param.driveId = pushStrings.at(3);
    param.text5 = pushStrings.at(4);
    param.folderId = pushStrings.at(5);
    param.fileNames = documents;
    server->pushToRegistered(kPushArchiveDataReady, pushPayload([&](QDataStream &ds) { ds << param; }), -1);
    managerLog("[%04x] INFO <MgwCtrl> Archive data ready: id = %s, %s\n", logThreadId(), utf8(first).constData(),
               utf8(serverId).constData());
}

void MgwCtrlProxy::retrieve(void *pTask)
{
    std::unique_ptr<MgwTask> task(static_cast<MgwTask *>(pTask));
    managerLog("[%04x] INFO <MgwCtrl> MGW Begin Retrieve.", logThreadId());
    const QStringList documents = m_ctrl->listShareFolder(QStringLiteral("*.xml"), false);
    QSet<QString> unusable;
    for (const QString &xmlName : documents) {
        const QString xmlPath = mgwSharePath(m_ctrl->shareRoot(), m_ctrl->address(), QStringLiteral("retrieve"),
                                             xmlName);
        QString txtName = xmlName;
        txtName.replace(txtName.size() - 4, 4, QStringLiteral(".txt"));
        const QString txtPath = mgwSharePath(m_ctrl->shareRoot(), m_ctrl->address(), QStringLiteral("retrieve"),
                                             txtName);
        // The partner may still be on its way: looked at again next time.
        if (xmlPath.isEmpty() || txtPath.isEmpty() || !QFile::exists(txtPath))
            continue;
        const QString document = m_ctrl->readSharedFile(xmlName);
        const QString idList = m_ctrl->readSharedFile(txtName);
        // An unusable pair stays on the share; it is reported once.
        auto leave = [&](const char *why) {
            unusable.insert(xmlName);
            if (!m_reportedUnusable.contains(xmlName))
                managerLog("[%04x] WARNING <MgwCtrl> Retrieved document left on the share: %s, %s", logThreadId(),
                           utf8(xmlName).constData(), why);
        };
        QDomDocument doc;
        QString metaServerId;
        int type = 0;
        // Measured before a DOM is built: the gateway's share is outside input.
        const qvr::XmlRead read = document.isEmpty()
                                      ? qvr::XmlRead::Malformed
                                      : qvr::parseBoundedXml(document.toUtf8(),
                                                             qvr::XmlBounds{kMgwMaxShareFileBytes}, &doc);
        if (read == qvr::XmlRead::TooLarge || read == qvr::XmlRead::TooDeep) {
            leave(qvr::xmlReadText(read));
            continue;
        }
        if (read != qvr::XmlRead::Ok || doc.documentElement().tagName() != QLatin1String("qvr") ||
            !readMetadataElement(doc.documentElement(), &metaServerId, &type, nullptr)) {
            leave("not a document of the system");
            continue;
        }
        if (type == DataFilePlaylist || type == DataFileCutout) {
            QString listServerId;
            QMap<ServerClipId, QString> playlistIds;
            QMap<QString, QString> cutoutIds;
            if (type == DataFilePlaylist) {
                const auto map = parsePlaylistIdList(idList, &listServerId);
                for (auto it = map.constBegin(); it != map.constEnd(); ++it)
                    playlistIds.insert(ServerClipId(it.key().first, it.key().second), it.value());
            } else {
                cutoutIds = parseCutoutIdList(idList, &listServerId);
            }
            const std::shared_ptr<QVRDeviceCtrl> server = findServer(listServerId);
            if (!server) {
                leave("server not found");
                continue;
            }
            if (type == DataFilePlaylist)
                server->importPlaylists(document, playlistIds);
            else
                server->importCutoutData(document, cutoutIds);
        }
        QFile::remove(xmlPath);
        QFile::remove(txtPath);
    }
    m_reportedUnusable = unusable;
    managerLog("[%04x] INFO <MgwCtrl> MGW End Retrieve.", logThreadId());
}

void MgwCtrlProxy::fetchFolders(QString strDriveId, QString strParentId)
{
    const QMap<QString, DriveInfo> drives = m_ctrl->drives();
    const auto drive = drives.constFind(strDriveId);
    if (drive == drives.constEnd())
        return;
    QList<QPair<QString, QString>> query{{QStringLiteral("cartridgeId"), drive->cartridgeId},
                                         {QStringLiteral("isRecursive"), QStringLiteral("false")},
                                         {QStringLiteral("type"), QStringLiteral("DIRECTORY")}};
    if (!strParentId.isEmpty())
        query.append({QStringLiteral("parentId"), strParentId});
    auto *task = new MgwTask;
    task->kind = MgwTask::FetchFolders;
    task->mode = -1;
    task->parameters = QStringList{m_ctrl->id(), strDriveId, strParentId};
    send("GET", mgwRequestUrl(m_ctrl->baseUrl(), QStringLiteral("catalogs"), {}, m_ctrl->applicationId(), query),
         QByteArray(), QByteArray(), task);
}

void MgwCtrlProxy::requestAvidRelink(RequestAvidRelinkTask *task)
{
    std::unique_ptr<RequestAvidRelinkTask> owned(task);
    if (!owned)
        return;
    AvidRelinkInfo info;
    info.clipName = owned->clipName;
    info.relinkKey = QUuid::createUuid().toString(QUuid::WithBraces);
    info.mediaType = 0;
    if (owned->callback)
        owned->callback(info, true);
}

void MgwCtrlProxy::cmdFinished(QNetworkReply *reply)
{
    if (!m_pending.removeOne(reply))
        return;
    std::unique_ptr<MgwTask> task(reply->property(kTaskProperty).value<MgwTask *>());
    std::unique_ptr<RequestMetadata> meta(reply->property(kMetaProperty).value<RequestMetadata *>());
    // An error status carries the server's error page, not a document: it
    // is a failed request like a refused connection or an abort.
    const QByteArray body = reply->error() == QNetworkReply::NoError ? reply->read(qint64(kMgwMaxReplyBytes) + 1)
                                                                     : QByteArray();
    reply->deleteLater();
    if (meta)
        managerLog("[%04x] INFO <MgwCtrl> MGW Cmd Finished: %s, time elapsed: %dms", logThreadId(),
                   utf8(meta->url).constData(), int(meta->start.msecsTo(QDateTime::currentDateTime())));

    const QString jobId = task ? task->parameters.value(0) : QString();
    if (task && task->kind == MgwTask::PollJob)
        m_polling.remove(jobId);
    const MgwReply parsed = parseMgwReply(body);
    if (!parsed.usable()) {
        managerLog("[%04x] WARNING <MgwCtrl> MGW Response: <%s>, %s", logThreadId(),
                   meta ? utf8(meta->url).constData() : "", body.left(1024).constData());
        if (task && task->kind == MgwTask::Archive && task->jobIdCallback)
            task->jobIdCallback(QString());
        else if (task && task->kind == MgwTask::PollJob)
            m_ctrl->followedJobs().remove(jobId);  // no answer: stop following
        else if (task && task->kind == MgwTask::CancelJob)
            monitorJob(jobId);  // its end is then seen by polling
    }
    if (!parsed.resource.isEmpty())
        m_ctrl->dispatch(parsed.resource, parsed.records, task.get());
    if (meta)
        managerLog("[%04x] INFO <MgwCtrl> MGW Cmd Handled: %s, time elapsed: %dms", logThreadId(),
                   utf8(meta->url).constData(), int(meta->start.msecsTo(QDateTime::currentDateTime())));
}

void MgwCtrlProxy::updateArchiveStatus()
{
    // Requests that ran past the time-out are aborted; their finished
    // signal then completes them as failed.
    const QDateTime now = QDateTime::currentDateTime();
    const QList<QNetworkReply *> pending = m_pending;
    for (QNetworkReply *reply : pending) {
        const auto *meta = reply->property(kMetaProperty).value<RequestMetadata *>();
        if (meta && meta->start.msecsTo(now) >= m_ctrl->requestTimeoutMs()) {
            managerLog("[%04x] WARNING <MgwCtrl> Request Timeout: <%s>, Start Time: [%s], Aborted.", logThreadId(),
                       utf8(meta->url).constData(), utf8(meta->start.toString(Qt::ISODate)).constData());
            reply->abort();
        }
    }
    // One poll per followed job, and a job's next poll only once its last
    // one ended, so that a slow gateway does not pile up requests.
    const QStringList followed = m_ctrl->followedJobs().keys();
    for (const QString &jobId : followed) {
        if (m_polling.contains(jobId))
            continue;
        auto *task = new MgwTask;
        task->kind = MgwTask::PollJob;
        task->parameters = QStringList{jobId};
        m_polling.insert(jobId);
        send("GET", mgwRequestUrl(m_ctrl->baseUrl(), QStringLiteral("jobs"), {jobId}, m_ctrl->applicationId()),
             QByteArray(), QByteArray(), task);
    }
}

MgwCtrl::MgwCtrl(const QString &address, int clientKind, const GatewaySettings &settings, MgwPushSink *sink)
    : m_address(address),
      m_id(QStringLiteral("MGW@") + address),
      m_name(address),
      m_baseUrl(mgwBaseUrl(address, settings.httpPort)),
      m_applicationId(settings.applicationId),
      m_clientKind(clientKind),
      m_requestTimeoutMs(settings.requestTimeoutMs),
      m_sweepIntervalMs(settings.sweepIntervalMs),
      m_shareRoot(settings.shareRoot),
      m_sink(sink)
{
    qRegisterMetaType<RequestAvidRelinkTask *>("RequestAvidRelinkTask *");
    m_handlers.insert(QStringLiteral("drive"), [this](const QList<MgwRecord> &r, const MgwTask *) { onDrives(r); });
    m_handlers.insert(QStringLiteral("catalog"),
                      [this](const QList<MgwRecord> &r, const MgwTask *t) { onCatalogs(r, t); });
    m_handlers.insert(QStringLiteral("job"), [this](const QList<MgwRecord> &r, const MgwTask *) { onJobs(r); });
    m_thread.setObjectName(m_id + QStringLiteral("-Worker"));
    m_proxy = new MgwCtrlProxy(this);
    m_proxy->moveToThread(&m_thread);
    connect(&m_thread, &QThread::finished, m_proxy, &QObject::deleteLater);
    m_thread.start();
    QMetaObject::invokeMethod(m_proxy, "start", Qt::QueuedConnection);
    getDrives();
}

MgwCtrl::~MgwCtrl()
{
    // Owners let a gateway go through stopWorker first and keep the object
    // of a worker that did not end; here it has ended or is told to now.
    if (!m_thread.isFinished() && !stopWorker(3000))
        m_thread.wait();
    // The proxy (and with it the network access manager and its replies)
    // is deleted in the worker as the thread finishes.
}

bool MgwCtrl::stopWorker(int waitMs)
{
    m_thread.quit();
    if (m_thread.wait(unsigned(qMax(waitMs, 0))))
        return true;
    managerLog("[%04x] WARNING <MgwCtrl> Worker Did Not End: %s", logThreadId(), utf8(m_id).constData());
    return false;
}

bool MgwCtrl::queueTask(const char *slot, MgwTask *task)
{
    if (QMetaObject::invokeMethod(m_proxy, slot, Qt::QueuedConnection, Q_ARG(void *, task)))
        return true;
    delete task;
    return false;
}

bool MgwCtrl::archive(const QString &serverId, const QString &clipId, const QString &driveId,
                      const QString &folderId, int mode, std::function<void(const QString &)> jobIdCallback,
                      StatusCallback statusCallback, const AvidRelinkInfo &relink)
{
    auto *task = new MgwTask;
    task->kind = MgwTask::Archive;
    task->mode = mode;
    task->serverId = serverId;
    task->parameters = QStringList{clipId,
                                   driveId,
                                   folderId,
                                   QString::number(mode),
                                   relink.relinkKey,
                                   relink.mediaType == 1 ? QStringLiteral("Proxy") : QStringLiteral("Master"),
                                   relink.clipName};
    task->jobIdCallback = std::move(jobIdCallback);
    task->statusCallback = std::move(statusCallback);
    managerLog("[%04x] INFO <MgwCtrl> Prepare Archive: (%s, %s), Drive Id: %s, Folder Id: %s", logThreadId(),
               utf8(clipId).constData(), utf8(serverId).constData(), utf8(driveId).constData(),
               utf8(folderId).constData());
    return queueTask("archive", task);
}

void MgwCtrl::setStatusCallback(const QString &jobId, StatusCallback callback)
{
    QMutexLocker l(&m_callbackLock);
    m_callbacks.insert(jobId, std::move(callback));
}

bool MgwCtrl::prepareArchive(const QString &serverId, const QStringList &fileNames, const ArchiveParam &param)
{
    auto *task = new MgwTask;
    task->kind = MgwTask::PrepareArchive;
    task->serverId = serverId;
    task->parameters = QStringList{param.text2, param.driveId, param.text5, param.folderId} + fileNames;
    return queueTask("prepareArchive", task);
}

bool MgwCtrl::fetchFolders(const QString &driveId, const QString &parentId)
{
    return QMetaObject::invokeMethod(m_proxy, "fetchFolders", Qt::QueuedConnection, Q_ARG(QString, driveId),
                                     Q_ARG(QString, parentId));
}

bool MgwCtrl::requestAvidRelink(const QString &clipName,
                                std::function<void(const AvidRelinkInfo &, bool)> callback)
{
    auto *task = new RequestAvidRelinkTask{clipName, std::move(callback)};
    if (QMetaObject::invokeMethod(m_proxy, "requestAvidRelink", Qt::QueuedConnection,
                                  Q_ARG(RequestAvidRelinkTask *, task)))
        return true;
    delete task;
    return false;
}

bool MgwCtrl::getDrives()
{
    return QMetaObject::invokeMethod(m_proxy, "getDrives", Qt::QueuedConnection);
}

bool MgwCtrl::monitorJob(const QString &jobId)
{
    return QMetaObject::invokeMethod(m_proxy, "monitorJob", Qt::QueuedConnection, Q_ARG(QString, jobId));
}

bool MgwCtrl::cancelJob(const QString &jobId)
{
    return QMetaObject::invokeMethod(m_proxy, "cancelJob", Qt::QueuedConnection, Q_ARG(QString, jobId));
}

QMap<QString, DriveInfo> MgwCtrl::drives() const
{
    QMutexLocker l(&m_driveLock);
    return m_drives;
}

QList<QPair<QString, QString>> MgwCtrl::offeredDrives() const
{
    QList<QPair<QString, QString>> out;
    QMutexLocker l(&m_driveLock);
    for (const DriveInfo &d : m_drives)
        if (d.offered())
            out.append(qMakePair(d.driveId, d.displayName));
    return out;
}

void MgwCtrl::dispatch(const QString &resource, const QList<MgwRecord> &records, const MgwTask *task)
{
    const auto it = m_handlers.constFind(resource);
    if (it != m_handlers.constEnd())
        it.value()(records, task);
}

void MgwCtrl::onCatalogs(const QList<MgwRecord> &records, const MgwTask *task)
{
    QList<FolderInfo> folders;
    QString cartridgeId;
    bool haveCartridge = false;
    for (const MgwRecord &r : records) {
        const CatalogInfo c = CatalogInfo::fromRecord(r);
        if (!c.jobId.isEmpty()) {
            m_followed.insert(c.jobId, c);
            if (task && task->kind == MgwTask::Archive) {
                if (task->jobIdCallback)
                    task->jobIdCallback(c.jobId);
                QMutexLocker l(&m_callbackLock);
                m_callbacks.insert(c.jobId, task->statusCallback);
            }
        } else if (c.fileType == CatalogInfo::Directory) {
            if (!haveCartridge) {
                haveCartridge = true;
                cartridgeId = c.cartridgeId;
            }
            folders.append(FolderInfo{c.id, c.parentId, c.name, c.fullName});
        }
    }
    if (task && task->kind == MgwTask::FetchFolders && haveCartridge) {
        folders.prepend(FolderInfo{task->parameters.value(2), QString(), QStringLiteral("/"), QStringLiteral("/")});
        publishFolders(cartridgeId, folders);
    }
}

void MgwCtrl::publishFolders(const QString &cartridgeId, const QList<FolderInfo> &folders)
{
    QString driveId;
    bool found = false;
    {
        QMutexLocker l(&m_driveLock);
        for (const DriveInfo &d : m_drives)
            if (d.cartridgeId == cartridgeId) {
                driveId = d.driveId;
                found = true;
                break;
            }
    }
    if (!found || !m_sink)
        return;
    m_sink->toKind(kPushFolders, pushPayload([&](QDataStream &ds) {
                       ds << m_id << driveId << quint32(folders.size());
                       for (const FolderInfo &f : folders)
                           ds << f.id << f.parentId << f.name << f.fullName;
                   }),
                   kSchedulingClientKind);
}

bool MgwCtrl::writeSharedFile(const QString &name, const QString &text)
{
    const QString path = mgwSharePath(m_shareRoot, m_address, QStringLiteral("archive"), name);
    QFile f(path);
    if (path.isEmpty() || !(QDir().mkpath(QFileInfo(path).absolutePath()) &&
                            f.open(QIODevice::ReadWrite | QIODevice::Truncate | QIODevice::Text))) {
        managerLog("[%04x] ERROR <MgwCtrl> Unable to write shared file: %s\n", logThreadId(),
                   utf8(path.isEmpty() ? name.left(255) : path).constData());
        return false;
    }
    QTextStream out(&f);
    out.setCodec("UTF-8");
    out << text;
    out.flush();
    return out.status() == QTextStream::Ok && f.error() == QFileDevice::NoError;
}

QString MgwCtrl::readSharedFile(const QString &name)
{
    const QString path = mgwSharePath(m_shareRoot, m_address, QStringLiteral("retrieve"), name);
    QFile f(path);
    // Read-only: the gateway's share may not be writable for the manager.
    if (path.isEmpty() || !f.open(QIODevice::ReadOnly)) {
        managerLog("[%04x] ERROR <MgwCtrl> Unable to read shared file: %s\n", logThreadId(),
                   utf8(path.isEmpty() ? name.left(255) : path).constData());
        return QString();
    }
    if (f.size() > kMgwMaxShareFileBytes) {
        managerLog("[%04x] ERROR <MgwCtrl> Shared file too large: %s\n", logThreadId(), utf8(path).constData());
        return QString();
    }
    return QString::fromUtf8(f.read(kMgwMaxShareFileBytes));
}

QStringList MgwCtrl::listShareFolder(const QString &nameFilter, bool archive)
{
    const QDir dir(mgwShareFolder(m_shareRoot, m_address,
                                  archive ? QStringLiteral("archive") : QStringLiteral("retrieve")));
    if (!dir.exists())
        return {};
    return dir.entryList(QStringList{nameFilter}, QDir::Files, QDir::Unsorted);
}

QString MgwCtrl::nextShareName(const QString &prefix, const QString &extension)
{
    return ::nextShareName(listShareFolder(prefix + QStringLiteral("*.") + extension, true), prefix, extension);
}

void MgwCtrl::onJobs(const QList<MgwRecord> &records)
{
    for (const MgwRecord &r : records) {
        const JobInfo job = JobInfo::fromRecord(r);
        if (job.status == JobInfo::Registered)
            continue;
        if (job.clipId.isEmpty()) {
            managerLog("[%04x] ERROR <MgwCtrl> Invalid job info: [%s], empty clipId", logThreadId(),
                       utf8(job.id).constData());
            continue;
        }
        int code = job.progress;
        bool ended = false;
        switch (job.status) {
        case JobInfo::Failed: code = -2; ended = true; break;
        case JobInfo::Canceled: code = -3; ended = true; break;
        case JobInfo::Finished: code = 100; ended = true; break;
        default: ended = code < 0 || code > 99; break;
        }
        if (const std::shared_ptr<QVRDeviceCtrl> server = findServer(job.serverDeviceId)) {
            const QString serverId = server->serverId();
            server->pushToRegistered(kPushArchiveProgress, pushPayload([&](QDataStream &ds) {
                                         ds << serverId << job.clipId << qint32(code);
                                     }),
                                     kArchiveProgressBit);
        }
        StatusCallback callback;
        {
            QMutexLocker l(&m_callbackLock);
            callback = m_callbacks.value(job.id);
            if (ended)
                m_callbacks.remove(job.id);
        }
        // Called after the lock is released: callers take their own locks
        // (the schedules'), which must never nest inside this one.
        if (callback)
            callback(job.status, code, job.transferredFc);
        if (ended)
            m_followed.remove(job.id);
    }
}

void MgwCtrl::onDrives(const QList<MgwRecord> &records)
{
    {
        QMutexLocker l(&m_driveLock);
        m_drives.clear();
        for (const MgwRecord &r : records) {
            const DriveInfo d = DriveInfo::fromRecord(r);
            m_drives.insert(d.driveId, d);
        }
    }
}
