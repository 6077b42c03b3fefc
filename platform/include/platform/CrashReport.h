// Crash reports of the two programs. A fatal signal (segmentation fault, bus
// error, illegal instruction, arithmetic fault, abort) writes a short report
// file "<folder><stem><date and time>-0x<thread id>.dmp" (signal, fault
// address, thread, version, back trace; with the full-dump flag also the
// process's memory map and status), tells the operator where it is on the
// standard error output, and lets the signal end the process.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include <csignal>

namespace platform {

// How a program names its reports.
struct CrashReportNaming {
    const char *program = "";   // first word of the report and of the message
    const char *version = "";
    const char *fileStem = "";  // "KDS-QVRM-", "KDS-QVR9.exe-"
    bool withMilliseconds = false;  // yyyyMMddHHmmss, or with zzz appended
};

// Installs the handlers. The strings of naming must live for the process.
// folder ends in a separator.
void installCrashHandlers(const CrashReportNaming &naming, const std::string &folder);
void setCrashDumpFolder(const std::string &folder);
void setCrashFullDump(bool full);

// Builds the report path into out (async-signal-safe). localMsecs: local
// time in milliseconds since 1970-01-01 00:00 local. False when out is too
// small.
bool formatCrashDumpPath(char *out, size_t size, const char *folder, const CrashReportNaming &naming,
                         int64_t localMsecs, unsigned threadId);

// The handler itself (a signal action).
void crashDumpFilter(int sig, siginfo_t *info, void *context);

}  // namespace platform
