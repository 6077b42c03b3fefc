#pragma once
// The client of one media gateway. All HTTP traffic of the gateway runs in
// its own worker thread, queued there through the proxy; the drive cache is
// the one piece other threads read, under its own lock.

#include "ArchiveParam.h"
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
class MgwPushSink;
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

// What an editing system needs to relink an archived clip.
struct AvidRelinkInfo {
    QString mobId;
    QString sourceId;
    QString clipName;
    QString relinkKey;
    int mediaType = 0;  // 1 proxy media, anything else master
};

struct RequestAvidRelinkTask {
    QString clipName;
    std::function<void(const AvidRelinkInfo &, bool)> callback;
};

struct FolderInfo {
    QString id;
    QString parentId;
    QString name;
    QString fullName;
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
    // Each takes an MgwTask* (owned from here on; may be null for retrieve).
    void archive(void *pTask);
    void getDrives();
    void prepareArchive(void *pTask);
    void retrieve(void *pTask);
    void monitorJob(QString strJobId);
    void cancelJob(QString strJobId);
    void fetchFolders(QString strDriveId, QString strParentId);
    void requestAvidRelink(RequestAvidRelinkTask *task);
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
    // Retrieved documents already reported as unusable: each is logged
    // once, not at every look at the share.
    QSet<QString> m_reportedUnusable;
};

class MgwCtrl : public QObject {
    Q_OBJECT
public:
    typedef std::function<void(const QList<MgwRecord> &, const MgwTask *)> Handler;
    typedef std::function<void(JobInfo::Status, int, int)> StatusCallback;

    // sink: where pushes 2005 go (null: nowhere); kept for the gateway's life.
    MgwCtrl(const QString &address, int clientKind, const GatewaySettings &settings,
            MgwPushSink *sink = nullptr);
    ~MgwCtrl() override;

    // Asks the worker to end and waits up to waitMs; true when it ended.
    // A worker that does not end is left running: the caller then keeps
    // this object alive (never destroys it).
    bool stopWorker(int waitMs);
    bool workerRunning() const { return m_thread.isRunning(); }

    QString address() const { return m_address; }
    QString id() const { return m_id; }
    QString name() const { return m_name; }
    int clientKind() const { return m_clientKind; }
    QString baseUrl() const { return m_baseUrl; }
    QString applicationId() const { return m_applicationId; }
    int requestTimeoutMs() const { return m_requestTimeoutMs; }
    int sweepIntervalMs() const { return m_sweepIntervalMs; }

    QString shareRoot() const { return m_shareRoot; }

    // Queue one proxy slot each; false when it could not be queued.
    bool archive(const QString &serverId, const QString &clipId, const QString &driveId, const QString &folderId,
                 int mode, std::function<void(const QString &)> jobIdCallback, StatusCallback statusCallback,
                 const AvidRelinkInfo &relink);
    // Takes ownership of the task in every case.
    bool queueTask(const char *slot, MgwTask *task);
    bool prepareArchive(const QString &serverId, const QStringList &fileNames, const ArchiveParam &param);
    bool getDrives();
    bool monitorJob(const QString &jobId);
    bool cancelJob(const QString &jobId);
    bool fetchFolders(const QString &driveId, const QString &parentId);
    bool requestAvidRelink(const QString &clipName, std::function<void(const AvidRelinkInfo &, bool)> callback);
    // The status callback of a job (one followed again after a reconnection).
    void setStatusCallback(const QString &jobId, StatusCallback callback);

    // The gateway's share (worker thread). Names are single file names of
    // the "archive" (write) or "retrieve" (read) folder.
    bool writeSharedFile(const QString &name, const QString &text);
    QString readSharedFile(const QString &name);
    QStringList listShareFolder(const QString &nameFilter, bool archive);
    QString nextShareName(const QString &prefix, const QString &extension);

    // The drive cache, copied under the drive lock.
    QMap<QString, DriveInfo> drives() const;
    // The drives offered to operators: (drive id, display name) in id order.
    QList<QPair<QString, QString>> offeredDrives() const;

    // Called in the worker thread with each usable reply and its task.
    void dispatch(const QString &resource, const QList<MgwRecord> &records, const MgwTask *task);
    void onDrives(const QList<MgwRecord> &records);
    void onCatalogs(const QList<MgwRecord> &records, const MgwTask *task);
    void onJobs(const QList<MgwRecord> &records);
    void publishFolders(const QString &cartridgeId, const QList<FolderInfo> &folders);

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
    const QString m_shareRoot;
    MgwPushSink *const m_sink;
};
