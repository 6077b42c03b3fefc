#pragma once
// The command dispatcher of one server: three command queues (0: the first
// program output's port and exclusive commands, 1: other ports, 2: file,
// transfer and maintenance work), the delayed commands, the rendezvous that
// holds queue 1 while an exclusive command runs on queue 0 with two program
// outputs, and the status thread.

#include "Cmd.h"
#include "CmdProcThread.h"
#include "ServerStatusSenseThread.h"

#include <QDateTime>
#include <QMap>
#include <QMutex>
#include <QObject>
#include <QWaitCondition>

#include <atomic>
#include <functional>

struct DelayedCmd
{
    Cmd cmd;
    QDateTime execTime;
};

class SvrTaskDispatcher : public QObject
{
public:
    enum SyncPhase { SyncBefore = 0, SyncAfter = 1 };

    SvrTaskDispatcher();
    ~SvrTaskDispatcher() override;

    // Queue number a command goes to (0, 1 or 2); -1 for kinds that are
    // ignored.
    int queueOf(const Cmd& cmd) const;
    void addCmd(const Cmd& cmd);
    void addDelayedCmd(const Cmd& cmd, const QDateTime& execTime);
    // Queues every delayed command whose time has come.
    void processRetryCmds();
    int delayedCount() const;
    void syncPgms(SyncPhase phase, int pgm);
    void stopThreads();
    // Starts the status thread and the three command threads that do not run.
    void startThreads(QThread::Priority priority = QThread::InheritPriority);

    void setPgmCount(int count) { m_pgmCount.store(count); }
    int pgmCount() const { return m_pgmCount.load(); }
    void setPgm1Port(int port) { m_pgm1Port.store(port); }
    int pgm1Port() const { return m_pgm1Port.load(); }

    // Whether the calling thread is the status thread or a command thread of
    // this dispatcher (they cannot be stopped and joined from themselves).
    bool isOwnThread() const;

    ServerStatusSenseThread& statusThread() { return m_statusThread; }
    CmdProcThread& procThread(int n) { return *m_proc[n]; }

    // Replaces the direct operations run by the commands (the rendezvous and
    // the queue handling stay). Used where no server is at hand.
    using OperationHook = std::function<void(const Cmd&)>;
    void setOperationHook(OperationHook hook);
    OperationHook operationHook() const;

private:
    ServerStatusSenseThread m_statusThread;
    CmdProcThread* m_proc[3];
    QMap<qint32, DelayedCmd> m_retryCmds;
    mutable QMutex m_retryLock;
    QMutex m_syncLock;
    QWaitCondition m_syncCond;
    int m_syncCounter = 0;
    quint64 m_syncGeneration = 0; // a rendezvous completed (or was released)
    qint32 m_retryKey = 0;
    std::atomic<int> m_pgmCount{0};
    std::atomic<int> m_pgm1Port{-1};
    mutable QMutex m_hookLock;
    OperationHook m_hook;
};
