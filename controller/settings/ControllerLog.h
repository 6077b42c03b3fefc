#pragma once
// Log lines of the controller through the log tracer:
// "[<thread id>] <LEVEL> <<tag>> <text>". Lines are dropped while no log
// object exists.

#include <QByteArray>
#include <QString>

#include "KhErrLogApi.h"

// Id of the calling thread as the lines print it.
unsigned logThreadId();

// The finished line (UTF-8, no line end): "[%04x] LEVEL <tag> text".
QByteArray formatLogLine(unsigned threadId, const char *level, const QString &tag, const QString &text);

// Writes the line of the calling thread; the text goes to the tracer as the
// argument of "%s", so percent signs in tags and texts stay as they are.
void logLine(const char *level, const QString &tag, const QString &text);
inline void logInfo(const QString &tag, const QString &text) { logLine("INFO", tag, text); }
inline void logFatal(const QString &tag, const QString &text) { logLine("FATAL", tag, text); }
