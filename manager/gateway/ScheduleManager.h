#pragma once
// The schedule manager: the one owner of the schedule list. It keeps the
// list in Schedules.xml, adds, edits and removes schedules for the
// scheduling clients and tells them of every change. It lives in the
// schedule worker thread; client reader threads call its operations
// directly, each taking the locks it needs.

#include "PortState.h"
#include "ScheduleClock.h"
#include "ScheduleInfo.h"
#include "ScheduleRequest.h"

#include <QDate>
#include <QMap>
#include <QMutex>
#include <QObject>
#include <QReadWriteLock>
#include <QSet>
#include <QString>
#include <QVector>

#include <memory>

class MakeClipParam;
struct AvidRelinkInfo;
class QTimer;
namespace qvr {
class ClipInfo;
class RecordTrainInfo;
}

class ScheduleManager : public QObject {
    Q_OBJECT
public:
    // The process-wide instance, created on first use with the file in the
    // manager's data folder; never deleted.
    static ScheduleManager *instance();
    static bool exists();

    // A manager over that file (loaded now); tickMs and saveMs are the run
    // and save periods (1000 ms and 300000 ms in the program).
    explicit ScheduleManager(const QString &filePath, int tickMs = 1000, int saveMs = 300000);
    ~ScheduleManager() override;

    // Client operations (commands 1001 to 1005).
    void addSchedule(const ScheduleRequest &request);
    void editSchedule(const qvr::ScheduleInfo &info, const ScheduleRequest &request, int flag);
    void execSchedule(const QString &id, int function);
    QVector<qvr::ScheduleInfo> schedules() const;
    // Command 1007: flag 1 makes (serverId, port) the master port, flag 2
    // sets the schedule date to date at the master timecode.
    bool setMasterPort(const QString &serverId, int port, const QDate &date, int flags);
    // State reports of the master port (bound on its server's control).
    void onMasterPortState(const QString &serverId, PortNo port, const qvr::PortState &state);
    // The loop-area clean-up of a maintenance has ended on a server.
    void maintenanceDone(const QString &id, const QString &serverId, bool ok);
    QString masterServerId() const;
    int masterPort() const;
    qint64 listCounter() const { return 0; }

    QString dailyMaintenanceId() const;
    QDate scheduleDate() const;
    int secondsOffset() const;
    QString filePath() const { return m_filePath; }

public slots:
    void schedule();
    void save();
    void remove(QString strId);
    void mgwConnected(QString strId);
    void serverConnected(QString strId, QString strDesc);
    void serverDisconnected(QString strId, QString strIp);
    void clientConnected(QString strId, int iType, QString strIp);
    void removeDatedSchedules();

private:
    struct RunState {
        int tries = 0;
        bool closed = false;
        bool closable = false;
    };
    // The fields of a port state the schedules read.
    static ScheduleClock clockOf(const qvr::PortState &s);
    static bool usable(const qvr::PortState &s);
    void notifyMasterPort(int kind);  // under the master lock
    // Takes the master lock; binds the state callback after releasing it.
    void selectMasterPort();
    void bindMasterPort(const QString &oldId, int oldPort, const QString &newId, int newPort);
    void runMaintenanceLocked(qvr::ScheduleInfo &s);
    // The clip of a recording schedule on its server (under the list lock):
    // made open-ended while its window is live, else cut from the record
    // train that holds the window; closed at its end.
    void startSchedule(qvr::ScheduleInfo &s, bool live, qint32 inOff, qint32 outOff, const qvr::PortState &port);
    bool locateRecordTrain(const qvr::ScheduleInfo &s, const QVector<qvr::RecordTrainInfo> &trains,
                           const qvr::PortState &port, MakeClipParam *param) const;
    void onMakeClipReady(const QString &id, const qvr::ClipInfo &clip, bool ok);
    bool closeOpenEnd(qvr::ScheduleInfo &s, const qvr::ScheduleClip &state, qint32 offset);
    // The end of an open-ended schedule: the nearest of a day less a guard,
    // the record train's wrap, the next daily maintenance and the next
    // schedule on the same port (and its own end when keep); false when no
    // length is left.
    bool computeEndLocked(qvr::ScheduleInfo &s, bool keep) const;
    bool startedAfterGrowingClipLocked(const qvr::ScheduleInfo &s) const;
    // The operator's close of a growing clip (execute function 1).
    void closeScheduleClipLocked(qvr::ScheduleInfo &s);
    void renameScheduleClipLocked(qvr::ScheduleInfo &s, const QString &name);
    void releaseClipLocked(qvr::ScheduleInfo &s, const QString &removedId);
    void cleanupOpenEndLocked(qint32 offset, qint32 start, const QString &serverId, int port);
    // A primary schedule and its proxy are archived together, with the
    // relink information of an editing system when the pair needs it.
    struct ArchiveLinkState {
        QString mobId;
        QString sourceId;
        QString clipName;
        QString relinkKey;
        qint32 mediaType = 0;
        bool requested = false;
        bool received = false;
        bool needed = false;
        bool valid = false;
    };
    // Whether the schedule's clip may be archived now; asks the gateway for
    // the pair's relink information when it is needed and not asked yet.
    bool canArchiveNowLocked(const qvr::ScheduleInfo &s);
    // Under the link lock.
    void requestArchiveLinkLocked(qvr::ScheduleInfo &primary, qvr::ScheduleInfo &proxy);
    void setArchiveLinkInfo(const QString &primaryId, const QString &proxyId, const AvidRelinkInfo &info, bool valid);
    // Archives the schedule's clip to its gateway, marked with job id "0"
    // until the job id arrives; with the pair's relink information (mode 3)
    // when useLink and it is valid, else mode 2.
    void archiveExLocked(qvr::ScheduleInfo &s, bool useLink);
    // The same without relink information and without the job mark.
    void archiveLocked(qvr::ScheduleInfo &s);
    void cancelArchiveLocked(qvr::ScheduleInfo &s);
    void onArchiveReady(const QString &id, const QString &jobId);
    void onArchiveProgress(const QString &id, int jobStatus, int code, int frames);
    void load();
    // Under the list lock.
    void addMaintenanceLocked(const ScheduleRequest &request);
    void addRecordingLocked(const ScheduleRequest &request);
    QString proxyOfLocked(const QString &id) const;
    void removeLocked(const QString &id);
    void notifyScheduleAdded(const qvr::ScheduleInfo &s);
    void notifyScheduleChanged(const qvr::ScheduleInfo &s, int flag);
    void notifyScheduleRemoved(const QString &id);

    // Callbacks handed to server controls and gateways outlive no manager:
    // they reach it through this, emptied by the destructor.
    struct Life {
        QReadWriteLock lock;   // callbacks read (several at once), the destructor writes
        ScheduleManager *self = nullptr;
    };
    template <class F> auto guarded(F f) const;
    std::shared_ptr<Life> m_life;
    const QString m_filePath;
    QTimer *m_scheduleTimer = nullptr;
    QTimer *m_saveTimer = nullptr;
    mutable QMutex m_listLock;
    QMap<QString, qvr::ScheduleInfo> m_schedules;
    QMap<QString, QSet<QString>> m_usedClipIds;   // under m_listLock
    bool m_keepOldFile = false;                    // a file that failed to load is kept aside
    mutable QMutex m_masterLock;
    int m_secondsOffset = 0;
    QDate m_scheduleDate;
    QString m_dailyMaintenanceId;                  // under m_listLock
    QMap<QString, RunState> m_runStates;           // under m_listLock
    QMutex m_jobsLock;
    // gateway id -> job id -> schedule id
    QMap<QString, QMap<QString, QString>> m_monitoredJobs;
    QMutex m_linkLock;
    QMap<QString, ArchiveLinkState> m_linkStates;  // primary schedule id -> its pair's link
    QString m_masterServerId;                      // under m_masterLock
    int m_masterPort = 0;
    qvr::PortState m_masterState;
};
