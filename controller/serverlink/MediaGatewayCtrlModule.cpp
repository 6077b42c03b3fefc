#include "MediaGatewayCtrlModule.h"

#include "ArchiveParam.h"
#include "ControllerLog.h"
#include "KhErrLogApi.h"

#include <QDebug>
#include <QNetworkAccessManager>
#include <QNetworkRequest>
#include <QUrl>

#include <atomic>

namespace {

std::atomic<MediaGatewayCtrlModule *> g_instance{nullptr};
constexpr const char *kTag = "MGCtrlModule";
// A gateway that stops answering leaves no request waiting longer.
constexpr int kTransferTimeoutMs = 30000;

void logError(const QString &text) { logLine("ERROR", kTag, text); }

// The body of a finished reply, or empty when it is not readable or too big.
QByteArray bodyOf(QNetworkReply *reply)
{
    if (!reply->isReadable() || reply->bytesAvailable() > kMgwMaxReplyBytes)
        return QByteArray();
    return reply->read(kMgwMaxReplyBytes);
}

QString encoded(const QString &text) { return QString::fromLatin1(QUrl::toPercentEncoding(text)); }

} // namespace

// --- delegate defaults ------------------------------------------------------

MediaGatewayCtrlDelegate::~MediaGatewayCtrlDelegate() = default;

void MediaGatewayCtrlDelegate::replyReceived(const QString &kind, const MgwItems &items)
{
    if (kind == QLatin1String("drives"))
        drivesReceived(mgwDrives(items));
    else if (kind == QLatin1String("servers"))
        serversReceived(mgwServers(items));
    else if (kind == QLatin1String("catalogs"))
        catalogsReceived(mgwCatalogs(items));
    else if (kind == QLatin1String("jobs") || kind == QLatin1String("job"))
        jobsReceived(mgwJobs(items));
    else if (kind == QLatin1String("jobGroup") || kind == QLatin1String("jobGroups"))
        jobGroupsReceived(mgwJobGroups(items));
}

void MediaGatewayCtrlDelegate::requestFailed(int, const QString &text) { qDebug().noquote() << text; }

void MediaGatewayCtrlDelegate::drivesReceived(const QList<DriveObject> &drives)
{
    qDebug() << "Drives:";
    for (const DriveObject &d : drives)
        qDebug().noquote() << "[" + d.driveId + "]" << d.driveName << d.status;
}

void MediaGatewayCtrlDelegate::serversReceived(const QList<ServerObject> &servers)
{
    qDebug() << "Servers:";
    for (const ServerObject &s : servers)
        qDebug().noquote() << "[" + s.id + "]" << s.ip;
}

void MediaGatewayCtrlDelegate::catalogsReceived(const QList<CatalogObject> &catalogs)
{
    qDebug() << "Catalogs:";
    for (const CatalogObject &c : catalogs)
        qDebug().noquote() << "[" + c.id + "]" << c.name << c.jobId;
}

void MediaGatewayCtrlDelegate::jobsReceived(const QList<JobObject> &jobs)
{
    qDebug() << "Jobs:";
    for (const JobObject &j : jobs)
        qDebug().noquote() << "[" + j.id + "]" << j.status << j.progress;
}

void MediaGatewayCtrlDelegate::jobGroupsReceived(const QList<JobGroupObject> &groups)
{
    qDebug() << "Jobs: Groups";
    for (const JobGroupObject &g : groups)
        qDebug().noquote() << "[" + g.id + "]" << g.status << g.progress;
}

// --- callback proxies -------------------------------------------------------

void CmdCallbackProxyBase::cmdFinished()
{
    const bool failed = m_reply->error() != QNetworkReply::NoError;
    deliver(bodyOf(m_reply), failed);
    m_reply->deleteLater();
}

template <class X> void CallbackProxyBase<X>::deliver(const QByteArray &data, bool failed)
{
    if (m_logAlways)
        logInfo(kTag, QString::fromUtf8(data));
    else if (failed)
        logError(QString::fromUtf8(data));
    const QList<X> records = m_reader(readMgwItems(data, m_itemName));
    if (m_callback)
        m_callback(records);
    m_callback = nullptr;
}

template class CallbackProxyBase<ServerObject>;
template class CallbackProxyBase<CatalogObject>;
template class CallbackProxyBase<JobObject>;
template class CallbackProxyBase<JobGroupObject>;

// --- the client -------------------------------------------------------------

bool MediaGatewayCtrlModule::create(MediaGatewayCtrlDelegate *delegate)
{
    if (g_instance.load())
        return false;
    auto *module = new MediaGatewayCtrlModule(delegate);
    g_instance.store(module);
    return true;
}

MediaGatewayCtrlModule *MediaGatewayCtrlModule::instance() { return g_instance.load(); }

void MediaGatewayCtrlModule::destroy() { delete g_instance.exchange(nullptr); }

MediaGatewayCtrlModule::MediaGatewayCtrlModule(MediaGatewayCtrlDelegate *delegate)
    : m_delegate(delegate), m_applicationId(QString::fromLatin1(kDefaultApplicationId)),
      m_network(new QNetworkAccessManager(this)), m_callbackNetwork(new QNetworkAccessManager(this))
{
    connect(m_network, &QNetworkAccessManager::finished, this, &MediaGatewayCtrlModule::slotCmdFinished,
            Qt::DirectConnection);
    m_worker = std::thread([this] { replyLoop(); });
}

MediaGatewayCtrlModule::~MediaGatewayCtrlModule()
{
    {
        QMutexLocker l(&m_replyLock);
        m_stopping = true;
        m_replyReady.wakeAll();
    }
    if (m_worker.joinable())
        m_worker.join();
    disconnect(m_network, nullptr, this, nullptr);
}

void MediaGatewayCtrlModule::setGatewayAddress(const QString &address)
{
    if (address.startsWith(QLatin1String("http://"), Qt::CaseInsensitive))
        setBaseUrl(address + QStringLiteral(":8080/library"));
    else
        setBaseUrl(QStringLiteral("http://") + address + QStringLiteral(":8080/library"));
}

void MediaGatewayCtrlModule::setBaseUrl(const QString &url)
{
    QMutexLocker l(&m_settingsLock);
    m_baseUrl = url;
}

QString MediaGatewayCtrlModule::baseUrl() const
{
    QMutexLocker l(&m_settingsLock);
    return m_baseUrl;
}

void MediaGatewayCtrlModule::setApplicationId(const QString &id)
{
    QMutexLocker l(&m_settingsLock);
    m_applicationId = id;
}

QString MediaGatewayCtrlModule::listUrl(const QString &resource) const
{
    QMutexLocker l(&m_settingsLock);
    return m_baseUrl + QLatin1Char('/') + resource + QStringLiteral("?applicationId=") + encoded(m_applicationId);
}

QString MediaGatewayCtrlModule::resourceUrl(const QString &resource, const QString &id) const
{
    QMutexLocker l(&m_settingsLock);
    return m_baseUrl + QLatin1Char('/') + resource + QLatin1Char('/') + encoded(id) +
           QStringLiteral("/?applicationId=") + encoded(m_applicationId);
}

QNetworkReply *MediaGatewayCtrlModule::get(QNetworkAccessManager *network, const QString &url)
{
    QNetworkRequest request(QUrl(url, QUrl::TolerantMode));
    request.setTransferTimeout(kTransferTimeoutMs);
    QNetworkReply *reply = network->get(request);
    connect(reply, &QNetworkReply::errorOccurred, this, &MediaGatewayCtrlModule::slotCmdError);
    // A body past the cap is not waited for.
    connect(reply, &QNetworkReply::downloadProgress, reply, [reply](qint64 received, qint64) {
        if (received > kMgwMaxReplyBytes)
            reply->abort();
    });
    return reply;
}

QNetworkReply *MediaGatewayCtrlModule::post(QNetworkAccessManager *network, const QString &url,
                                            const QByteArray &body)
{
    QNetworkRequest request(QUrl(url, QUrl::TolerantMode));
    request.setTransferTimeout(kTransferTimeoutMs);
    request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArray("application/xml"));
    logInfo(kTag, QString::fromUtf8(body));
    QNetworkReply *reply = network->post(request, body);
    connect(reply, &QNetworkReply::errorOccurred, this, &MediaGatewayCtrlModule::slotCmdError);
    connect(reply, &QNetworkReply::downloadProgress, reply, [reply](qint64 received, qint64) {
        if (received > kMgwMaxReplyBytes)
            reply->abort();
    });
    return reply;
}

namespace {

template <class Proxy, class Callback>
void attach(QNetworkReply *reply, Callback callback, const char *item, typename Proxy::Reader reader, bool logAlways)
{
    auto *proxy = new Proxy(reply, std::move(callback), item, reader, logAlways);
    QObject::connect(reply, &QNetworkReply::finished, proxy, &CmdCallbackProxyBase::cmdFinished);
}

} // namespace

void MediaGatewayCtrlModule::getDrives() { get(m_network, listUrl(QStringLiteral("drives"))); }

void MediaGatewayCtrlModule::getServers(ServersCallback callback)
{
    if (!callback) {
        get(m_network, listUrl(QStringLiteral("servers")));
        return;
    }
    attach<ServersCmdCallbackProxy>(get(m_callbackNetwork, listUrl(QStringLiteral("servers"))), std::move(callback),
                                    "server", &mgwServers, true);
}

void MediaGatewayCtrlModule::getCatalogs(const QString &query)
{
    QString url = listUrl(QStringLiteral("catalogs"));
    if (!query.isEmpty())
        url += QLatin1Char('&') + query;
    get(m_network, url);
}

void MediaGatewayCtrlModule::getCatalogs(CatalogsCallback callback, const QString &query)
{
    QString url = listUrl(QStringLiteral("catalogs"));
    if (!query.isEmpty())
        url += QLatin1Char('&') + query;
    attach<CatalogsCmdCallbackProxy>(get(m_callbackNetwork, url), std::move(callback), "catalog", &mgwCatalogs,
                                     true);
}

void MediaGatewayCtrlModule::getJob(JobsCallback callback, const QString &jobId)
{
    const QString url =
        jobId.isEmpty() ? listUrl(QStringLiteral("jobs")) : resourceUrl(QStringLiteral("jobs"), jobId);
    attach<JobsCmdCallbackProxy>(get(m_callbackNetwork, url), std::move(callback), "job", &mgwJobs, false);
}

void MediaGatewayCtrlModule::getJobGroup(JobGroupsCallback callback, const QString &groupId)
{
    const QString url = groupId.isEmpty() ? listUrl(QStringLiteral("jobGroups"))
                                          : resourceUrl(QStringLiteral("jobGroups"), groupId);
    attach<JobGroupsCmdCallbackProxy>(get(m_callbackNetwork, url), std::move(callback), "jobGroup", &mgwJobGroups,
                                      false);
}

void MediaGatewayCtrlModule::addCatalog(const ArchiveParam &param, CatalogsCallback callback)
{
    const QByteArray body = mgwCatalogAddBody(param.text2, param.driveId, param.text5, param.fileNames,
                                              param.folderId, param.text3);
    attach<CatalogsCmdCallbackProxy>(post(m_callbackNetwork, listUrl(QStringLiteral("catalogs")), body),
                                     std::move(callback), "catalog", &mgwCatalogs, true);
}

void MediaGatewayCtrlModule::addCatalogDirect(const QString &targetServerId, const QString &driveId,
                                              const QString &cartridgeId, const QStringList &files,
                                              const QString &catalogId, const QString &deviceId)
{
    post(m_network, listUrl(QStringLiteral("catalogs")),
         mgwCatalogAddBody(targetServerId, driveId, cartridgeId, files, catalogId, deviceId));
}

void MediaGatewayCtrlModule::slotCmdFinished(QNetworkReply *reply)
{
    // Read here, in the reply's own thread; the worker only parses bytes.
    const QByteArray data = bodyOf(reply);
    reply->deleteLater();
    if (data.isEmpty())
        return;
    QMutexLocker l(&m_replyLock);
    m_replyQueue.append(data);
    m_replyReady.wakeOne();
}

void MediaGatewayCtrlModule::slotCmdError(QNetworkReply::NetworkError)
{
    if (m_delegate)
        m_delegate->requestFailed(-1, QStringLiteral("Network Error"));
}

void MediaGatewayCtrlModule::replyLoop()
{
    qDebug() << "start processing MediaGateway reply data";
    for (;;) {
        QByteArray data;
        {
            QMutexLocker l(&m_replyLock);
            while (m_replyQueue.isEmpty() && !m_stopping)
                m_replyReady.wait(&m_replyLock);
            if (m_stopping)
                break;
            data = m_replyQueue.takeFirst();
        }
        process(data);
    }
    qDebug() << "finish processing MediaGateway reply data";
}

void MediaGatewayCtrlModule::process(const QByteArray &data)
{
    const QString root = mgwRootName(data);
    const MgwItems items = readMgwItems(data, mgwItemName(root));
    if (m_delegate)
        m_delegate->replyReceived(root, items);
}
