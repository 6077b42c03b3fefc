#pragma once
// The controller's HTTP client of the media gateway: drives, target servers,
// catalogs, jobs and job groups under "<base>/library", and the catalog add
// that starts an archive. Replies for the delegate are read in the thread
// of the client (the GUI thread) and parsed, one after the other, in a
// worker thread that calls the delegate; replies for a callback are parsed
// and delivered in the client's thread.

#include <QByteArray>
#include <QMutex>
#include <QNetworkReply>
#include <QObject>
#include <QString>
#include <QVector>
#include <QWaitCondition>

#include <functional>
#include <memory>
#include <thread>

#include "MediaGatewayRecords.h"

class ArchiveParam;
class QNetworkAccessManager;

class MediaGatewayCtrlDelegate {
public:
    virtual ~MediaGatewayCtrlDelegate();
    // A reply for the delegate: the root's name and its items. The default
    // turns them into records and calls the matching operation below.
    virtual void replyReceived(const QString &kind, const MgwItems &items);
    virtual void requestFailed(int code, const QString &text);
    virtual void drivesReceived(const QList<DriveObject> &drives);
    virtual void serversReceived(const QList<ServerObject> &servers);
    virtual void catalogsReceived(const QList<CatalogObject> &catalogs);
    virtual void jobsReceived(const QList<JobObject> &jobs);
    virtual void jobGroupsReceived(const QList<JobGroupObject> &groups);
};

// Delivers one callback reply in the client's thread; a child of its reply,
// it goes with it.
class CmdCallbackProxyBase : public QObject {
    Q_OBJECT
public:
    explicit CmdCallbackProxyBase(QNetworkReply *reply) : QObject(reply), m_reply(reply) {}
public slots:
    void cmdFinished();

protected:
    virtual void deliver(const QByteArray &data, bool failed) = 0;
    QNetworkReply *m_reply;
};

template <class X> class CallbackProxyBase : public CmdCallbackProxyBase {
public:
    using Callback = std::function<void(const QList<X> &)>;
    using Reader = QList<X> (*)(const MgwItems &);
    CallbackProxyBase(QNetworkReply *reply, Callback callback, const char *itemName, Reader reader, bool logAlways)
        : CmdCallbackProxyBase(reply), m_callback(std::move(callback)), m_itemName(QLatin1String(itemName)),
          m_reader(reader), m_logAlways(logAlways)
    {
    }

protected:
    void deliver(const QByteArray &data, bool failed) override;

private:
    Callback m_callback;
    QString m_itemName;
    Reader m_reader;
    bool m_logAlways;
};

using ServersCmdCallbackProxy = CallbackProxyBase<ServerObject>;
using CatalogsCmdCallbackProxy = CallbackProxyBase<CatalogObject>;
using JobsCmdCallbackProxy = CallbackProxyBase<JobObject>;
using JobGroupsCmdCallbackProxy = CallbackProxyBase<JobGroupObject>;

class MediaGatewayCtrlModule : public QObject {
    Q_OBJECT
public:
    using ServersCallback = std::function<void(const QList<ServerObject> &)>;
    using CatalogsCallback = std::function<void(const QList<CatalogObject> &)>;
    using JobsCallback = std::function<void(const QList<JobObject> &)>;
    using JobGroupsCallback = std::function<void(const QList<JobGroupObject> &)>;

    // The process-wide client, made in the calling thread; false when it
    // exists already.
    static bool create(MediaGatewayCtrlDelegate *delegate);
    static MediaGatewayCtrlModule *instance();
    // Ends the client (its worker is asked to stop and joined).
    static void destroy();
    MediaGatewayCtrlDelegate *delegate() const { return m_delegate; }

    ~MediaGatewayCtrlModule() override;

    // "http://<address>:8080/library"; an address that begins with
    // "http://" is taken as it stands.
    void setGatewayAddress(const QString &address);
    void setBaseUrl(const QString &url);
    QString baseUrl() const;
    // The id sent with every request (a setting; never logged).
    void setApplicationId(const QString &id);

    void getDrives();
    void getServers(ServersCallback callback);
    // The query is "name=value" pairs joined by "&"; each value is sent
    // percent-encoded.
    void getCatalogs(const QString &query);
    void getCatalogs(CatalogsCallback callback, const QString &query);
    void getJob(JobsCallback callback, const QString &jobId);
    void getJobGroup(JobGroupsCallback callback, const QString &groupId);
    void addCatalog(const ArchiveParam &param, CatalogsCallback callback);
    void addCatalogDirect(const QString &targetServerId, const QString &driveId, const QString &cartridgeId,
                          const QStringList &files, const QString &catalogId, const QString &deviceId);

    static constexpr const char *kDefaultApplicationId = "7c30f9e2-5d41-4b8a-9e67-2f0d83a1c5b4";

public slots:
    void slotCmdFinished(QNetworkReply *reply);
    void slotCmdError(QNetworkReply::NetworkError code);

private:
    explicit MediaGatewayCtrlModule(MediaGatewayCtrlDelegate *delegate);
    QString listUrl(const QString &resource) const;
    QString resourceUrl(const QString &resource, const QString &id) const;
    QNetworkReply *get(QNetworkAccessManager *network, const QString &url);
    QNetworkReply *post(QNetworkAccessManager *network, const QString &url, const QByteArray &body);
    void replyLoop();
    void process(const QByteArray &data);

    QMutex m_replyLock;
    QVector<QByteArray> m_replyQueue;  // bodies read in the client's thread
    QWaitCondition m_replyReady;
    bool m_stopping = false;
    MediaGatewayCtrlDelegate *m_delegate = nullptr;
    mutable QMutex m_settingsLock;
    QString m_baseUrl;
    QString m_applicationId;
    QNetworkAccessManager *m_network = nullptr;
    QNetworkAccessManager *m_callbackNetwork = nullptr;
    std::thread m_worker;
};
