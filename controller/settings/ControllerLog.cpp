#include "ControllerLog.h"

#include "KhErrLogApi.h"
#include "platform/ThreadId.h"

unsigned logThreadId() { return platform::GetCurrentThreadId(); }

void logLine(const char *level, const char *tag, const QString &text)
{
    idbg_api("[%04x] %s <%s> %s", logThreadId(), level, tag, text.toLocal8Bit().constData());
}
