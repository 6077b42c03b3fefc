#pragma once
// The client of one media gateway. All HTTP traffic of the gateway runs in
// its own worker thread, queued there through the proxy; the drive cache is
// the one piece other threads read, under its own lock.

#include "MgwRecords.h"

#include <QDateTime>
#include <QMap>
#include <QMutex>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QSet>
#include <QThread>

#include <functional>

struct GatewaySettings;
class MgwCtrl;
class QNetworkAccessManager;
class QNetworkReply;
class QTimer;

// What one request was for; owned by the reply that carries it.
struct MgwTask {
    enum Kind { Archive = 0, PrepareArchive = 2, PollJob = 3, FetchFolders = 4, CancelJob = 5 };
    int kind = Archive;
    int mode = 1;
    QString serverId;
    QStringList parameters;
    std::function<void(JobInfo::Status, int, int)> statusCallback;
    std::function<void(const QString &)> jobIdCallback;
};

// Lives in the worker thread; its slots run there.
class MgwCtrlProxy : public QObject {
    Q_OBJECT
public:
    explicit MgwCtrlProxy(MgwCtrl *ctrl);
    ~MgwCtrlProxy() override;

    // Requests still running, for the time-out sweep and for tests.
    int pendingRequests() const { return m_pending.size(); }

public slots:
    void start();
    void getDrives();
    void monitorJob(QString strJobId);
    void cancelJob(QString strJobId);
    void cmdFinished(QNetworkReply *reply);
    void updateArchiveStatus();

private:
    QNetworkReply *send(const QByteArray &method, const QString &url, const QByteArray &body,
                        const QByteArray &contentType, MgwTask *task);

    MgwCtrl *m_ctrl;
    QNetworkAccessManager *m_nam = nullptr;
    QTimer *m_timer = nullptr;
    QList<QNetworkReply *> m_pending;
    QSet<QString> m_polling;  // jobs with a poll under way
};

class MgwCtrl : public QObject {
    Q_OBJECT
public:
    typedef std::function<void(const QList<MgwRecord> &, const MgwTask *)> Handler;
    typedef std::function<void(JobInfo::Status, int, int)> StatusCallback;

    MgwCtrl(const QString &address, int clientKind, const GatewaySettings &settings);
    ~MgwCtrl() override;

    QString address() const { return m_address; }
    QString id() const { return m_id; }
    QString name() const { return m_name; }
    int clientKind() const { return m_clientKind; }
    QString baseUrl() const { return m_baseUrl; }
    QString applicationId() const { return m_applicationId; }
    int requestTimeoutMs() const { return m_requestTimeoutMs; }
    int sweepIntervalMs() const { return m_sweepIntervalMs; }

    // Queue one proxy slot each; false when it could not be queued.
    bool getDrives();
    bool monitorJob(const QString &jobId);
    bool cancelJob(const QString &jobId);

    // The drive cache, copied under the drive lock.
    QMap<QString, DriveInfo> drives() const;
    // The drives offered to operators: (drive id, display name) in id order.
    QList<QPair<QString, QString>> offeredDrives() const;

    // Called in the worker thread with each usable reply and its task.
    void dispatch(const QString &resource, const QList<MgwRecord> &records, const MgwTask *task);
    void onDrives(const QList<MgwRecord> &records);
    void onCatalogs(const QList<MgwRecord> &records, const MgwTask *task);
    void onJobs(const QList<MgwRecord> &records);

    // Followed jobs; touched only in the worker thread.
    QMap<QString, CatalogInfo> &followedJobs() { return m_followed; }

    MgwCtrlProxy *proxy() const { return m_proxy; }

private:
    const QString m_address;
    const QString m_id;
    const QString m_name;
    mutable QMutex m_driveLock;
    QMap<QString, DriveInfo> m_drives;
    QMap<QString, Handler> m_handlers;
    QThread m_thread;
    MgwCtrlProxy *m_proxy = nullptr;
    QMap<QString, CatalogInfo> m_followed;
    QMutex m_callbackLock;
    QMap<QString, StatusCallback> m_callbacks;
    const QString m_baseUrl;
    const QString m_applicationId;
    const int m_clientKind;
    const int m_requestTimeoutMs;
    const int m_sweepIntervalMs;
};
