#include "ServerStatusSenseThread.h"

#include "ServerCtrlModule.h"

#include <QDebug>
#include <QMutexLocker>

#include <algorithm>
#include <atomic>
#include <cerrno>

#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace {
std::atomic<int> g_tickMs{ServerStatusSenseThread::kTickMs};
}

void ServerStatusSenseThread::setTickMs(int ms) { g_tickMs.store(ms < 1 ? 1 : ms); }
int ServerStatusSenseThread::tickMs() { return g_tickMs.load(); }

ServerStatusSenseThread::~ServerStatusSenseThread()
{
    if (isRunning()) {
        setStop(true);
        wait();
    }
}

void ServerStatusSenseThread::setModule(ServerCtrlModule* module)
{
    QMutexLocker lock(&m_lock);
    m_module = module;
}

void ServerStatusSenseThread::setStop(bool stop)
{
    QMutexLocker lock(&m_lock);
    m_stop = stop;
}

bool ServerStatusSenseThread::stopRequested() const
{
    QMutexLocker lock(&m_lock);
    return m_stop;
}

int ServerStatusSenseThread::levelOfCount(int count)
{
    if (count % 18000 == 0) return 6;
    if (count % 1800 == 0) return 5;
    if (count % 900 == 0) return 4;
    if (count % 300 == 0) return 3;
    if (count % 30 == 0) return 2;
    if (count % 3 == 0) return 1;
    return 0;
}

void ServerStatusSenseThread::run()
{
    qDebug() << "ServerStatusSenseThread run start. Thread ID : " << QThread::currentThreadId();
    // Commands first: a play request must not wait for the processor behind
    // the polls of every server. Only this thread is lowered (a thread's
    // nice value is its own on Linux); no privilege is needed for it.
    const id_t self = id_t(::syscall(SYS_gettid));
    errno = 0;
    const int nice = ::getpriority(PRIO_PROCESS, self);
    if (errno == 0)
        ::setpriority(PRIO_PROCESS, self, std::min(19, nice + kNiceAboveCommands));
    int count = 1;
    for (;;) {
        ServerCtrlModule* module;
        {
            QMutexLocker lock(&m_lock);
            module = m_module;
        }
        if (module) {
            const int level = levelOfCount(count);
            if (level == 6)
                count = 0;
            if (!module->SenseServer(level))
                count = 0;
        }
        // Paced even when the step returned at once (not connected, closing).
        QThread::msleep(ulong(g_tickMs.load()));
        QMutexLocker lock(&m_lock);
        ++count;
        if (m_stop)
            break;
    }
}
