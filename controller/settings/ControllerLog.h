#pragma once
// Log lines of the controller through the log tracer:
// "[<thread id>] <LEVEL> <<tag>> <text>". Lines are dropped while no log
// object exists.

#include <QByteArray>

#include "KhErrLogApi.h"
#include <QString>

// Id of the calling thread as the lines print it.
unsigned logThreadId();

void logLine(const char *level, const char *tag, const QString &text);
inline void logInfo(const char *tag, const QString &text) { logLine("INFO", tag, text); }
