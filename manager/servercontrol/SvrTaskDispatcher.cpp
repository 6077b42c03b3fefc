#include "SvrTaskDispatcher.h"

#include <QDebug>
#include <QMutexLocker>

#include "ManagerLog.h"

SvrTaskDispatcher::SvrTaskDispatcher()
{
    for (int n = 0; n < 3; ++n)
        m_proc[n] = new CmdProcThread(n);
}

SvrTaskDispatcher::~SvrTaskDispatcher()
{
    stopThreads();
    for (int n = 0; n < 3; ++n)
        delete m_proc[n];
}

int SvrTaskDispatcher::queueOf(const Cmd& cmd) const
{
    const char cls = Cmd::queueClass(cmd.kind());
    if (cls == 0)
        return -1;
    if (cls == 'F')
        return 2;
    if (cmd.isExclusive())
        return 0;
    return cmd.port() == m_pgm1Port.load() ? 0 : 1;
}

void SvrTaskDispatcher::addCmd(const Cmd& cmd)
{
    const int queue = queueOf(cmd);
    if (queue < 0)
        return;
    Cmd copy(cmd);
    const bool pair = cmd.isExclusive() && m_pgmCount.load() == 2;
    copy.setPaired(pair);
    // The partner goes first: once the exclusive command is visible on
    // queue 0 its partner must already be on queue 1.
    if (pair) {
        Cmd sync(cmd.module(), Cmd::CmdSyncPgms);
        m_proc[1]->addCmd(sync);
    }
    m_proc[queue]->addCmd(copy);
    QVRM_DEBUG().noquote() << QStringLiteral("Add Cmd to proc thread. Cmd queue no : [%1], cmd type : [%2].")
                              .arg(queue).arg(cmd.kindName());
    if (pair)
        QVRM_DEBUG() << "Pause the 2nd PGM Cmd Proc for an exclusive Cmd.";
}

void SvrTaskDispatcher::addDelayedCmd(const Cmd& cmd, const QDateTime& execTime)
{
    QVRM_DEBUG().noquote() << QStringLiteral("Delay Cmd added. Cmd Type : [%1], Exec time : [%2], current time : [%3].")
                              .arg(cmd.kindName(), execTime.toString(),
                                   QDateTime::currentDateTime().toString());
    QMutexLocker lock(&m_retryLock);
    const qint32 key = m_retryKey++;
    m_retryCmds.insert(key, DelayedCmd{Cmd(cmd), execTime});
}

void SvrTaskDispatcher::processRetryCmds()
{
    QMutexLocker lock(&m_retryLock);
    const QMap<qint32, DelayedCmd> snapshot = m_retryCmds;
    for (auto it = snapshot.constBegin(); it != snapshot.constEnd(); ++it) {
        const QDateTime now = QDateTime::currentDateTime();
        QVRM_DEBUG().noquote() << QStringLiteral("retry time : ") + it->execTime.toString()
                                  + QStringLiteral("now : ") + now.toString();
        if (it->execTime <= now) {
            addCmd(it->cmd);
            m_retryCmds.remove(it.key());
            QVRM_DEBUG() << "retry! RetryCmdMap size : " << m_retryCmds.size();
        }
    }
}

int SvrTaskDispatcher::delayedCount() const
{
    QMutexLocker lock(&m_retryLock);
    return m_retryCmds.size();
}

void SvrTaskDispatcher::syncPgms(SyncPhase phase, int pgm)
{
    if (m_pgmCount.load() != 2)
        return;
    const QString which = phase == SyncBefore ? QStringLiteral("Before") : QStringLiteral("After");
    QMutexLocker lock(&m_syncLock);
    ++m_syncCounter;
    if (m_syncCounter >= 2) {
        m_syncCond.wakeAll();
        m_syncCounter = 0;
        ++m_syncGeneration;
        QVRM_DEBUG().noquote() << QStringLiteral("2 Pgm synced. [%1] proc, called by Pgm [%2].").arg(which).arg(pgm);
    } else {
        QVRM_DEBUG().noquote() << QStringLiteral("Pgm waits for sync. [%1] proc, called by Pgm [%2].").arg(which).arg(pgm);
        const quint64 generation = m_syncGeneration;
        while (generation == m_syncGeneration)
            m_syncCond.wait(&m_syncLock);
    }
}

void SvrTaskDispatcher::startThreads(QThread::Priority priority)
{
    if (!m_statusThread.isRunning()) {
        m_statusThread.setStop(false);
        m_statusThread.start(priority);
    }
    for (int n = 0; n < 3; ++n)
        if (!m_proc[n]->isRunning())
            m_proc[n]->startProc(priority);
}

bool SvrTaskDispatcher::isOwnThread() const
{
    const QThread* current = QThread::currentThread();
    if (current == &m_statusThread)
        return true;
    for (const CmdProcThread* proc : m_proc)
        if (current == proc)
            return true;
    return false;
}

void SvrTaskDispatcher::stopThreads()
{
    const bool statusRuns = m_statusThread.isRunning();
    if (statusRuns)
        m_statusThread.setStop(true);
    for (int n = 0; n < 3; ++n)
        if (m_proc[n]->isRunning())
            m_proc[n]->stop();
    if (statusRuns) {
        while (!m_statusThread.wait(100)) {
            m_statusThread.setStop(true);
            QVRM_DEBUG() << "Waiting for server status sense thread ends.  waiting ... 100ms.";
        }
        QVRM_DEBUG() << "Server status sense thread ended.";
    }
    for (int n = 0; n < 3; ++n) {
        if (!m_proc[n]->isRunning())
            continue;
        while (!m_proc[n]->wait(100)) {
            {
                QMutexLocker lock(&m_syncLock);
                if (m_syncCounter > 0) {
                    m_syncCond.wakeAll();
                    m_syncCounter = 0;
                    ++m_syncGeneration;
                }
            }
            QVRM_DEBUG().noquote() << QStringLiteral("Waiting for command process thread [%1] ends.  waiting ... 100ms.").arg(n);
        }
        QVRM_DEBUG() << "Command process thread ended.";
    }
}

void SvrTaskDispatcher::setOperationHook(OperationHook hook)
{
    QMutexLocker lock(&m_hookLock);
    m_hook = std::move(hook);
}

SvrTaskDispatcher::OperationHook SvrTaskDispatcher::operationHook() const
{
    QMutexLocker lock(&m_hookLock);
    return m_hook;
}
