#pragma once
// Log lines of the protocol classes, through the process-wide log tracer.

#include <cstdarg>
#include <cstdio>

#include <sys/syscall.h>
#include <unistd.h>

#include "KhErrLogApi.h"

namespace qvr {

// Id of the calling thread as the log lines print it ("[%04x]").
inline unsigned logThreadId() { return static_cast<unsigned>(::syscall(SYS_gettid)); }

// printf-style line at level 0 (always written).
#if defined(__GNUC__)
__attribute__((format(printf, 1, 2)))
#endif
inline void protocolLog(const char *fmt, ...) {
    char buf[1024];
    va_list ap;
    va_start(ap, fmt);
    std::vsnprintf(buf, sizeof buf, fmt, ap);
    va_end(ap);
    idbg_api("%s", buf);
}

}  // namespace qvr
