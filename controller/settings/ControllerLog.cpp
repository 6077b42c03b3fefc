#include "ControllerLog.h"

#include "KhErrLogApi.h"
#include "platform/ThreadId.h"

#include <cstdio>

unsigned logThreadId() { return platform::GetCurrentThreadId(); }

QByteArray formatLogLine(unsigned threadId, const char *level, const QString &tag, const QString &text)
{
    char thread[24];
    std::snprintf(thread, sizeof thread, "[%04x] ", threadId);
    QByteArray line(thread);
    line += level;
    line += " <";
    line += tag.toUtf8();
    line += "> ";
    line += text.toUtf8();
    return line;
}

void logLine(const char *level, const QString &tag, const QString &text)
{
    idbg_api("%s", formatLogLine(logThreadId(), level, tag, text).constData());
}
