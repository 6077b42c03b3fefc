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

// The finished line without writing it (for callers that need the text).
QString serverSdkLogLine(int severity, const QString& tag, const QString& message);
QString serverSdkSeverityName(int severity);
// Id of the calling thread as printed in the line.
quint64 serverSdkThreadId();

// Sees every line handed to the tracer, with the tracer level it went to
// (0 or 1). Empty clears it. For tests and diagnostics.
using ServerSdkLogObserver = std::function<void(int tracerLevel, const QString& line)>;
void setServerSdkLogObserver(ServerSdkLogObserver observer);
