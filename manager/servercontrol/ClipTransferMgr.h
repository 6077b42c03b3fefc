#pragma once
// The clip transfers into one server: each request becomes a task whose
// server-to-server file transfer is started on the module's task queue, its
// progress polled, its end learnt from the session's transfer callback, and
// whose received file becomes a clip of this server. A high-frame-rate data
// clip travels as its transcoded file, made on the source server first.

#include <QMap>
#include <QMutex>
#include <QObject>
#include <QSet>
#include <QString>

#include <memory>

#include "ClipTransferTask.h"
#include "FileTransferCallback.h"

class ServerCtrlModule;
class ServerTaskLink;
class ServerStatuDelegate;
class SvrTaskDispatcher;

class ClipTransferMgr : public QObject, public XAVCServer::FileTransferCallback
{
public:
    ClipTransferMgr(ServerCtrlModule* module, SvrTaskDispatcher* dispatcher, ServerTaskLink* session,
                    ServerStatuDelegate* owner);
    ~ClipTransferMgr() override;

    bool AddTask(const QString& sourceAddress, const QString& destinationAddress, const ServerFileInfo& source,
                 const ServerFileInfo& destination, const QString& client);
    bool StartTransfer(int taskId);
    bool CheckProgress(int taskId);
    bool AbortTransfer(const QString& destinationClipId);
    bool AbortAll();
    void StartNextQueued();
    bool HasActiveTransfer() const;
    // True when a transfer into this server runs; the server of that id then
    // has its queue restarted when one of them ends. False when none runs.
    bool WakeOnTransferEnd(const QString& serverId);
    void OnTranscodeResult(const QString& sourceServerId, const QString& sourceClipId, bool started);
    // The module of server sourceServerId closed: the copies from it that
    // wait in the queue or for its transcode can never start; each ends as
    // failed, with its report.
    void OnSourceClosed(const QString& sourceServerId);
    // Told by a module as it closes: every other manager has OnSourceClosed
    // queued on its own module (nothing here waits on a manager's lock).
    static void SourceModuleClosed(const QString& serverId, const ClipTransferMgr* closing);
    // Copies of the tasks in id order.
    QVector<ClipTransferTask> tasks() const;

    // Transfer ends reported by the session (completed, failed, aborted).
    void OnTransferComplete(int32_t id, int32_t result) override;
    void OnTransferError(int32_t id, int32_t result) override;
    void OnTransferAbort(int32_t id, int32_t result) override;

    // Pause of a progress poll (default 100 ms) and the longest wait of an
    // end callback for its task (default 5000 ms).
    static void setPollDelayMs(int ms);
    static int pollDelayMs();
    static void setCallbackWaitMs(int ms);

private:
    using TaskPtr = std::shared_ptr<ClipTransferTask>;
    void queue(int kind, int taskId);
    void changed(const ClipTransferTask& task);
    void setTransferResult(int32_t id, quint32 state);
    void startNextQueuedLocked();
    bool hasActiveLocked() const;

    ServerCtrlModule* m_module;
    SvrTaskDispatcher* m_dispatcher;
    ServerTaskLink* m_session;
    ServerStatuDelegate* m_owner;
    mutable QMutex m_lock;
    QMap<int, TaskPtr> m_tasks;
    QSet<QString> m_waitingServers;   // ids of servers queued on our transfers
    int m_nextTaskId = 0;
};
