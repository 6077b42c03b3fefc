#pragma once
// The controller's side of archiving to a media gateway: the gateway's
// usable drives and the one chosen in the settings, the gateway's id of the
// local server, archive jobs started from files the manager prepared on the
// gateway's share or straight from the server's storage, their progress
// (polled) reported to the clip cache, the manager and the screen, the
// archive folders of the chosen cartridge, and one scan of the share for
// restored playlist and cut-out files.
//
// It lives in the GUI thread; drive and server lists arrive in the gateway
// client's worker thread, and the share scan runs in a thread of its own
// that ends before this object does.

#include <QMap>
#include <QMutex>
#include <QObject>
#include <QPair>
#include <QSet>
#include <QStringList>
#include <QVector>

#include <atomic>
#include <memory>
#include <thread>

#include "ArchiveParam.h"
#include "ClipNum.h"
#include "MediaGatewayCtrlModule.h"
#include "ServerClipId.h"

class AppClipObj;

// Clip id text -> clip id text, as a restored document's list gives them.
typedef QMap<QString, QString> ClipNumMap;

class MediaGatewayController : public QObject, public MediaGatewayCtrlDelegate {
    Q_OBJECT
public:
    struct ArchiveJob {
        QSet<QPair<QString, QString>> clips;  // (server id, clip id)
        QString subJobId;
        int progress = -100;
        QString groupId;
    };

    MediaGatewayController();
    ~MediaGatewayController() override;

    // --- written by the main controller ---
    void setGateway(const QString &id, const QString &ip);
    QString gatewayId() const;
    QString gatewayIp() const;
    // Takes entry index of the usable drives; another index changes nothing.
    void selectDrive(int index);
    DriveObject selectedDrive() const;
    void setFolderId(const QString &id) { m_strFolderId = id; }
    QString folderId() const { return m_strFolderId; }
    // Where the gateway hosts' shares are mounted ("\\host\share\..." lies
    // at "<root>/host/share/...").
    void setShareRoot(const QString &root);
    QString shareRoot() const;
    // Job polling period (5000 ms).
    void setPollIntervalMs(int ms) { m_pollMs = ms; }

    ArchiveParam currentArchiveParam();
    void startDirectArchive(const QVector<AppClipObj *> &clips);
    void addArchiveJobs(const QVector<AppClipObj *> &clips, const ArchiveParam &param);
    void retrieveFolders(const QString &parentId);
    void refreshArchiveStatus(bool withoutGroup);

    QStringList driveNames() const;
    QStringList evsDriveNames() const;
    QString targetServerId() const;
    QMap<QString, ArchiveJob> jobs() const { return m_jobs; }
    // Ends the share scan (joined); the destructor does it too.
    void stopRetrieveScan();

    // Progress of a job or group status: "FAILED" -1, "CANCELED" -2,
    // containing "FINISHED" 100, else the progress.
    static int jobProgress(const QString &status, int progress);
    // The clip map of a restored document's list: pairs of words, each
    // taken as its last "/" part cut to four characters.
    static ClipNumMap parseClipNumMap(const QString &text);

    // Delegate side (the gateway client's worker thread).
    void replyReceived(const QString &kind, const MgwItems &items) override;
    void requestFailed(int code, const QString &text) override;
    void drivesReceived(const QList<DriveObject> &drives) override;
    void serversReceived(const QList<ServerObject> &servers) override;

signals:
    void sigDrivesUpdated(QStringList drives);
    void sigEvsDrivesUpdated(QStringList drives);
    void sigArchiveStatusUpdated(ClipNum iClip, int iProgress);
    void sigStatusUpdated(bool bActive);
    void sigDataRetrieved(QString strData, ClipNumMap clipMap);
    void sigNewJobAdded();
    void sigClipTransferProgress(bool bPush, ClipNum iLocalClip, ClipNum iRemoteClip, int iProgress);
    void sigAccessError(int iReason);
    void sigArchive(QString strServerId, QStringList files, QString strDriveId, QString strCartId);
    void sigFoldersRetrieved(QString parentId, QStringList folders);

public slots:
    void newJobAdded();
    void archive(QString strServerId, QString strDevId, QStringList files, QString strDriveId, QString strCartId);
    void prepareArchiveReady(ArchiveParam param);
    void removeArchiveJob(QString strJobId);

protected:
    void timerEvent(QTimerEvent *event) override;

private:
    using FileGroups = QMap<QPair<QString, QString>, QSet<QPair<QString, QString>>>;
    bool matchTargetServer(const QList<ServerObject> &servers, const QString &address);
    void startRetrieveScan();
    void onArchiveReply(const FileGroups &groups, const QList<CatalogObject> &catalogs);
    void onDirectArchiveReply(const QPair<QString, QString> &clip, const QList<CatalogObject> &catalogs);
    void onJobsReply(const QList<JobObject> &jobs);
    void onJobGroupsReply(const QString &jobId, const QList<JobGroupObject> &groups);
    void onFoldersReply(const QString &parentId, const QList<CatalogObject> &catalogs);
    void refreshJobs();
    void startPolling();
    void reportClipProgress(const QPair<QString, QString> &clip, int oldProgress, int progress,
                            const DriveObject *drive);
    void updateClipArchiveState(const AppClipObj *clip, int state);
    QPair<QString, QString> archiveSource(const AppClipObj *clip) const;

    mutable QMutex m_mutexServer;
    mutable QMutex m_mutexDrives;
    QString m_strMgwId;
    QString m_strMgwIp;
    QList<DriveObject> m_drives;
    QList<DriveObject> m_evsDrives;
    QString m_strTargetServerId;
    QString m_strTargetServerIp;
    DriveObject m_selectedDrive;
    int m_iTimerId = -1;
    std::atomic<bool> m_bFirstServers{true};
    QString m_strFolderId;
    QMap<QString, ArchiveJob> m_jobs;
    QSet<QString> m_polling;  // jobs whose last poll is not answered yet
    QString m_shareRoot;  // under m_mutexServer
    int m_pollMs = 5000;
    QMutex m_scanLock;  // over m_scan: started from the client's worker
    std::thread m_scan;
    std::atomic<bool> m_scanStop{false};
};
