#include "CmdProcThread.h"

#include <QDebug>
#include <QMutexLocker>

CmdProcThread::CmdProcThread(int queueNo) : m_queueNo(queueNo) {}

CmdProcThread::~CmdProcThread()
{
    if (isRunning()) {
        stop();
        wait();
    }
    qDeleteAll(m_queue);
}

void CmdProcThread::addCmd(const Cmd& cmd)
{
    QMutexLocker lock(&m_lock);
    for (auto it = m_queue.begin(); it != m_queue.end();) {
        if (**it == cmd) {
            delete *it;
            it = m_queue.erase(it);
        } else {
            ++it;
        }
    }
    const bool wasEmpty = m_queue.isEmpty();
    m_queue.append(new Cmd(cmd));
    if (wasEmpty && !m_busy)
        m_wake.wakeAll();
}

void CmdProcThread::startProc(QThread::Priority priority)
{
    {
        // Reset here, not in run(): a stop that comes before the new thread
        // is scheduled must not be undone by it.
        QMutexLocker lock(&m_lock);
        m_stop = false;
        for (auto it = m_queue.begin(); it != m_queue.end();) {
            if ((*it)->kind() == Cmd::CmdQuit) {
                delete *it;
                it = m_queue.erase(it);
            } else {
                ++it;
            }
        }
    }
    start(priority);
}

void CmdProcThread::stop()
{
    QMutexLocker lock(&m_lock);
    m_stop = true;
    qDeleteAll(m_queue);
    m_queue.clear();
    m_queue.append(new Cmd(nullptr, Cmd::CmdQuit));
    if (!m_busy)
        m_wake.wakeAll();
}

int CmdProcThread::pendingCount() const
{
    QMutexLocker lock(&m_lock);
    return m_queue.size();
}

bool CmdProcThread::isBusy() const
{
    QMutexLocker lock(&m_lock);
    return m_busy;
}

void CmdProcThread::run()
{
    qDebug() << "CmdProcThread run start. Thread ID : " << QThread::currentThreadId();
    m_spacing.invalidate();
    m_lastKind = Cmd::CmdNone;
    for (;;) {
        Cmd* cmd = nullptr;
        bool stopNow = false;
        {
            QMutexLocker lock(&m_lock);
            if (m_queue.isEmpty()) {
                m_busy = false;
                while (m_queue.isEmpty() && !m_stop)
                    m_wake.wait(&m_lock);
            }
            if (!m_queue.isEmpty()) {
                cmd = m_queue.takeFirst();
                m_busy = true;
            }
            stopNow = m_stop;
        }
        if (stopNow) {
            delete cmd;
            QMutexLocker lock(&m_lock);
            m_busy = false;
            return;
        }
        if (!cmd)
            continue;

        if (cmd->kind() == Cmd::CmdChangePlaySpeed && m_spacing.isValid()
            && (m_lastKind == Cmd::CmdChangePlaySpeed || m_lastKind == Cmd::CmdLoopPlaySetup)) {
            const qint64 gap = m_lastKind == Cmd::CmdLoopPlaySetup ? kSpeedAfterLoopSetupMs
                                                                   : kSpeedAfterSpeedMs;
            const qint64 passed = m_spacing.elapsed();
            if (passed < gap)
                QThread::msleep(static_cast<unsigned long>(gap - passed));
        }

        cmd->execute();

        if (cmd->kind() != Cmd::CmdPortSyncMode) {
            m_lastKind = cmd->kind();
            m_spacing.start();
        }
        delete cmd;
    }
}
