#include "ServerSdkLog.h"

#include "KhErrLogApi.h"

#include <QMutex>
#include <QMutexLocker>

#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>

namespace {
QMutex g_observerLock;
ServerSdkLogObserver g_observer;
std::atomic<bool> g_observed{false};

void writeLine(int tracerLevel, const QString& line)
{
    const QByteArray utf8 = line.toUtf8();
    // The line is the argument of "%s", never the format: file names and
    // server replies may hold percent signs.
    if (tracerLevel == kServerSdkDebugLevel)
        idbg_api5("%s", utf8.constData());
    else if (tracerLevel == 1)
        idbg_api1("%s", utf8.constData());
    else
        idbg_api("%s", utf8.constData());
    if (!g_observed.load(std::memory_order_relaxed))
        return;
    ServerSdkLogObserver observer;
    {
        QMutexLocker lock(&g_observerLock);
        observer = g_observer;
    }
    if (observer)
        observer(tracerLevel, line);
}
}

bool serverSdkLogWanted(int tracerLevel)
{
    if (g_observed.load(std::memory_order_relaxed))
        return true;
    return g_pKhErrLogApi && (tracerLevel <= 0 || get_LogLevel() >= tracerLevel);
}

QString serverSdkSeverityName(int severity)
{
    switch (severity) {
    case 0: return QStringLiteral("FATAL");
    case 1: return QStringLiteral("ERROR");
    case 2: return QStringLiteral("WARNING");
    case 3: return QStringLiteral("OPERATION");
    default: return QStringLiteral("INFO");
    }
}

quint64 serverSdkThreadId()
{
    return static_cast<quint64>(::syscall(SYS_gettid));
}

QString serverSdkLogLine(int severity, const QString& tag, const QString& message)
{
    QString line = QStringLiteral("[%1] ").arg(serverSdkThreadId(), 4, 16, QLatin1Char('0'));
    line += serverSdkSeverityName(severity);
    line += QStringLiteral(" <");
    line += tag;
    line += QStringLiteral("> ");
    line += message;
    return line;
}

void serverSdkLog(quint32 filterLevel, int severity, QString tag, QString message)
{
    const int tracerLevel = (filterLevel == 3 || filterLevel > 4) ? 1 : 0;
    if (serverSdkLogWanted(tracerLevel))
        writeLine(tracerLevel, serverSdkLogLine(severity, tag, message));
}

void serverSdkDebugLog(int severity, const QString& tag, const QString& message)
{
    if (serverSdkLogWanted(kServerSdkDebugLevel))
        writeLine(kServerSdkDebugLevel, serverSdkLogLine(severity, tag, message));
}

void setServerSdkLogObserver(ServerSdkLogObserver observer)
{
    QMutexLocker lock(&g_observerLock);
    g_observed.store(bool(observer));
    g_observer = std::move(observer);
}
