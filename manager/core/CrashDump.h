#pragma once
// Crash reports of the manager. A fatal signal (segmentation fault, bus
// error, illegal instruction, arithmetic fault, abort) writes a short report
// file "<folder>KDS-QVRM-<yyyyMMddHHmmsszzz>-0x<thread id>.dmp" (signal,
// fault address, thread, version, back trace; with the full-dump flag also
// the process's memory map and status), tells the operator where it is on
// the standard error output, and lets the signal end the process.

#include <QDateTime>
#include <QString>

#include <cstddef>
#include <cstdint>

#include <csignal>

// Installs the handlers. folder ends in a separator; until setCrashDumpFolder
// is called the program-data folder "Kuvo/QVRM/" is used.
void installCrashHandlers();
void setCrashDumpFolder(const QString &folder);
void setCrashFullDump(bool full);

// Builds the report path into out (async-signal-safe). localMsecs: local
// time in milliseconds since 1970-01-01 00:00 local. False when out is too small.
bool formatCrashDumpPath(char *out, size_t size, const char *folder, int64_t localMsecs, unsigned threadId);
QString crashDumpPath(const QString &folder, const QDateTime &local, unsigned threadId);

// The handler itself (a signal action).
void crashDumpFilter(int sig, siginfo_t *info, void *context);
