// Log lines of the server protocol classes: "[tid] LEVEL <tag> message",
// written through the manager's server log line.
#pragma once

#include <functional>
#include <string>

namespace XAVCServer {

enum LogSeverity : int {
    LogFatal = 0,
    LogError = 1,
    LogWarning = 2,
    LogOperation = 3,
    LogInfo = 4,
};

// Writes one line; severity doubles as the filter level.
void Log(int severity, const std::string& tag, const std::string& message);
// The same line at the manager's debug level: for routine lines that would
// fill the disk at INFO (the status connection's polls, many a second).
void LogDebug(int severity, const std::string& tag, const std::string& message);

// Message with a socket error number: "text 111".
std::string WithCode(const std::string& text, int code);

// Lets tests see every line (severity, tag, message). Empty clears it.
using LogObserver = std::function<void(int, const std::string&, const std::string&)>;
void SetLogObserver(LogObserver observer);

} // namespace XAVCServer
