#pragma once
// The log line of the server control and the server protocol classes:
// "[tid] SEVERITY <tag> message", handed to the log tracer unchanged.

#include <QString>
#include <QtGlobal>

#include <functional>

// severity: 0 FATAL, 1 ERROR, 2 WARNING, 3 OPERATION, other INFO.
// filterLevel 3 or above 4 writes at tracer level 1 (only when the configured
// log level is at least 1); 0, 1, 2 and 4 write at level 0.
void serverSdkLog(quint32 filterLevel, int severity, QString tag, QString message);

// The tracer level of the manager's debug lines (Qt's debug output goes
// there too): written only when the configured log level asks for them.
constexpr int kServerSdkDebugLevel = 5;
// The same line at that level, for lines of routine work that would fill
// the disk (the status connection's polls). Nothing is built unless the
// level is on or an observer watches.
void serverSdkDebugLog(int severity, const QString& tag, const QString& message);
// True when a line for this tracer level would be written or observed; lets
// callers skip building messages nobody reads.
bool serverSdkLogWanted(int tracerLevel);

// The finished line without writing it (for callers that need the text).
QString serverSdkLogLine(int severity, const QString& tag, const QString& message);
QString serverSdkSeverityName(int severity);
// Id of the calling thread as printed in the line.
quint64 serverSdkThreadId();

// Sees every line handed to the tracer, with the tracer level it went to
// (0, 1 or kServerSdkDebugLevel). Empty clears it. For tests and diagnostics.
using ServerSdkLogObserver = std::function<void(int tracerLevel, const QString& line)>;
void setServerSdkLogObserver(ServerSdkLogObserver observer);
