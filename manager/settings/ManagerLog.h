#pragma once
// Log lines of the manager through the process-wide log tracer. Lines are
// dropped while no log object exists (before CreateDevMgr, after the last
// ReleaseDevMgr).

#include <atomic>
#include <cstdarg>
#include <cstdio>

#include <sys/syscall.h>
#include <unistd.h>

#include "KhErrLogApi.h"

// Debug lines (Qt's debug output) of the busy roads are formatted only when
// someone reads them: the manager runs with "--debug" (they stay on the
// terminal) or the tracer's level asks for debug lines (level 5, where the
// manager sends them). Elsewhere a command would format and drop several.
//   QVRM_DEBUG() << "text" << value;
inline std::atomic<bool> g_managerDebugToTerminal{false};
inline bool managerDebugWanted()
{
    return g_managerDebugToTerminal.load(std::memory_order_relaxed) || get_LogLevel() >= 5;
}
#define QVRM_DEBUG() \
    for (bool qvrmDebugOn_ = managerDebugWanted(); qvrmDebugOn_; qvrmDebugOn_ = false) \
        qDebug()

// Id of the calling thread as the lines print it ("[%04x]").
inline unsigned logThreadId() { return static_cast<unsigned>(::syscall(SYS_gettid)); }

#if defined(__GNUC__)
__attribute__((format(printf, 1, 2)))
#endif
inline void managerLog(const char *fmt, ...)
{
    char buf[4096];
    va_list ap;
    va_start(ap, fmt);
    std::vsnprintf(buf, sizeof buf, fmt, ap);
    va_end(ap);
    idbg_api("%s", buf);
}
