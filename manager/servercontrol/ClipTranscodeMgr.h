#pragma once
// The transcode tasks of one server: high-frame-rate data clips converted on
// the server into playable files, one after another. Each task is checked,
// queued, started, polled and judged complete from the server's file table;
// a failed transcode is retried once. Transfers of other servers that need
// the transcoded file wait on the task and are told when it started or why
// it will not.

#include <QMap>
#include <QMutex>
#include <QObject>
#include <QSet>
#include <QString>
#include <QVector>

#include <memory>

#include "ClipTranscodeTask.h"

class ServerCtrlModule;
class ServerTaskLink;
class ServerStatuDelegate;
class SvrTaskDispatcher;

class ClipTranscodeMgr : public QObject
{
public:
    // Result codes of AddTask (and of the module's transcode request).
    enum Result { Accepted = 0, NotAllowed = 1, InProgress = 2, UnknownClip = 3, AlreadyDone = 4,
                  NotTranscodable = 5, Formatting = 6 };

    ClipTranscodeMgr(ServerCtrlModule* module, SvrTaskDispatcher* dispatcher, ServerTaskLink* session,
                     ServerStatuDelegate* owner);
    ~ClipTranscodeMgr() override;

    int AddTask(const ServerFileInfo& source, const QString& transcodeName, const QString& client,
                const QString& waitingServerId);
    bool StartTranscode(int taskId);
    bool CheckProgress(int taskId);
    bool AbortTranscode(const QString& clipId);
    void StartNextQueued();
    bool GetTasks(QVector<ClipTranscodeTask>* out) const;

    // Pause of a progress poll (default 200 ms).
    static void setPollDelayMs(int ms);
    static int pollDelayMs();

private:
    using TaskPtr = std::shared_ptr<ClipTranscodeTask>;
    void queue(int kind, int taskId);
    void changed(const ClipTranscodeTask& task);
    void fail(ClipTranscodeTask& task, quint32 code);
    void cancel(ClipTranscodeTask& task);
    // Tells the waiting servers' transfers whether the transcode started
    // (the lock is held by the caller; only commands are queued).
    void notifyWaitingServers(ClipTranscodeTask& task, bool started);
    void startNextQueuedLocked();
    bool anyRunningLocked() const;

    ServerCtrlModule* m_module;
    SvrTaskDispatcher* m_dispatcher;
    ServerTaskLink* m_session;
    ServerStatuDelegate* m_owner;
    mutable QMutex m_lock;
    QMap<int, TaskPtr> m_tasks;
    int m_nextTaskId = 0;
};
