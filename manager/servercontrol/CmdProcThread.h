#pragma once
// One command queue and the thread that works through it, first in, first
// out. A new command removes the pending ones it makes obsolete; play-speed
// commands are spaced after a previous speed or loop-play command.

#include "Cmd.h"

#include <QElapsedTimer>
#include <QList>
#include <QMutex>
#include <QThread>
#include <QWaitCondition>

class CmdProcThread : public QThread
{
public:
    explicit CmdProcThread(int queueNo = 0);
    ~CmdProcThread() override;

    void addCmd(const Cmd& cmd);
    // Starts the thread; commands queued before stay and run.
    void startProc(QThread::Priority priority = QThread::InheritPriority);
    // Drops the pending commands and ends the thread at its next turn.
    void stop();

    int queueNo() const { return m_queueNo; }
    int pendingCount() const;
    bool isBusy() const;

    // Minimum gap before a play-speed command (ms).
    static constexpr int kSpeedAfterSpeedMs = 33;
    static constexpr int kSpeedAfterLoopSetupMs = 66;

protected:
    void run() override;

private:
    const int m_queueNo;
    mutable QMutex m_lock;
    QWaitCondition m_wake;
    QList<Cmd*> m_queue;
    int m_lastKind = Cmd::CmdNone;
    QElapsedTimer m_spacing;
    bool m_busy = false;
    bool m_stop = false;
};
