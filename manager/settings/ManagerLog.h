#pragma once
// Log lines of the manager through the process-wide log tracer. Lines are
// dropped while no log object exists (before CreateDevMgr, after the last
// ReleaseDevMgr).

#include <cstdarg>
#include <cstdio>

#include <sys/syscall.h>
#include <unistd.h>

#include "KhErrLogApi.h"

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
