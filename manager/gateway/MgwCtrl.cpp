#include "MgwCtrl.h"

#include "ManagerLog.h"
#include "ManagerSettings.h"
#include "MgwRest.h"

#include <QMutexLocker>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTimer>

namespace {

// Attached to every request: when it was sent and where.
struct RequestMetadata {
    QDateTime start;
    QString url;
};

const char kTaskProperty[] = "mgwTask";
const char kMetaProperty[] = "mgwMeta";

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
    connect(m_timer, &QTimer::timeout, this, &MgwCtrlProxy::updateArchiveStatus);
    m_timer->start();
}

QNetworkReply *MgwCtrlProxy::send(const QByteArray &method, const QString &url, const QByteArray &body,
                                  const QByteArray &contentType, MgwTask *task)
{
    if (method == "GET")
        managerLog("[%04x] INFO <MgwCtrl> Get: <%s>", logThreadId(), qPrintable(url));
    else
        managerLog("[%04x] INFO <MgwCtrl> %s: <%s>, [%s]: %s", logThreadId(),
                   method == "POST" ? "Post" : "Put", qPrintable(url), contentType.constData(),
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

void MgwCtrlProxy::cmdFinished(QNetworkReply *reply)
{
    if (!m_pending.removeOne(reply))
        return;
    std::unique_ptr<MgwTask> task(reply->property(kTaskProperty).value<MgwTask *>());
    std::unique_ptr<RequestMetadata> meta(reply->property(kMetaProperty).value<RequestMetadata *>());
    const QByteArray body = reply->read(qint64(kMgwMaxReplyBytes) + 1);
    reply->deleteLater();

    const QString jobId = task ? task->parameters.value(0) : QString();
    if (task && task->kind == MgwTask::PollJob)
        m_polling.remove(jobId);
    const MgwReply parsed = parseMgwReply(body);
    if (!parsed.usable()) {
        managerLog("[%04x] WARNING <MgwCtrl> Request Failed: %s, %s", logThreadId(),
                   meta ? qPrintable(meta->url) : "", body.left(1024).constData());
        if (task && task->kind == MgwTask::PollJob)
            m_ctrl->followedJobs().remove(jobId);  // no answer: stop following
        else if (task && task->kind == MgwTask::CancelJob)
            monitorJob(jobId);  // its end is then seen by polling
        return;
    }
    m_ctrl->dispatch(parsed.resource, parsed.records, task.get());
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
            managerLog("[%04x] WARNING <MgwCtrl> Request Timed Out: %s", logThreadId(), qPrintable(meta->url));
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

MgwCtrl::MgwCtrl(const QString &address, int clientKind, const GatewaySettings &settings)
    : m_address(address),
      m_id(QStringLiteral("MGW@") + address),
      m_name(address),
      m_baseUrl(mgwBaseUrl(address, settings.httpPort)),
      m_applicationId(settings.applicationId),
      m_clientKind(clientKind),
      m_requestTimeoutMs(settings.requestTimeoutMs),
      m_sweepIntervalMs(settings.sweepIntervalMs)
{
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
    // The worker does no blocking work, so it ends at once when asked; the
    // bound only keeps a stuck network stack from holding the caller.
    m_thread.quit();
    if (!m_thread.wait(3000))
        managerLog("[%04x] WARNING <MgwCtrl> Worker Did Not End: %s", logThreadId(), qPrintable(m_id));
    // The proxy (and with it the network access manager and its replies)
    // is deleted in the worker as the thread finishes.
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
    for (const MgwRecord &r : records) {
        const CatalogInfo c = CatalogInfo::fromRecord(r);
        if (c.jobId.isEmpty())
            continue;
        m_followed.insert(c.jobId, c);
        if (task && task->kind == MgwTask::Archive) {
            if (task->jobIdCallback)
                task->jobIdCallback(c.jobId);
            QMutexLocker l(&m_callbackLock);
            m_callbacks.insert(c.jobId, task->statusCallback);
        }
    }
}

void MgwCtrl::onJobs(const QList<MgwRecord> &records)
{
    for (const MgwRecord &r : records) {
        const JobInfo job = JobInfo::fromRecord(r);
        if (job.status == JobInfo::Registered)
            continue;
        if (job.clipId.isEmpty()) {
            managerLog("[%04x] ERROR <MgwCtrl> Invalid job info: [%s], empty clipId", logThreadId(),
                       qPrintable(job.id));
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
