#include "KhLog.h"

#include <cstdarg>
#include <cstdio>

namespace {
thread_local bool t_quiet = false;
}

void setQuietLogging(bool quiet)
{
    t_quiet = quiet;
}

bool quietLogging()
{
    return t_quiet;
}

void khLog(const char* format, ...)
{
    if (t_quiet)
        return;
    char text[1024];
    va_list ap;
    va_start(ap, format);
    std::vsnprintf(text, sizeof text, format, ap);
    va_end(ap);
    idbg_api("%s", text);
}
