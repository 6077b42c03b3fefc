// Tunables of the server protocol: the control port and every wait.
// Defaults are the production values; tests shorten the waits.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace XAVCServer {

struct ProtocolSettings {
    uint16_t controlPort = 21;        // server's FTP-style control port
    int readTimeoutMs = 10000;        // one receive ("-1" time-out)
    int longReadTimeoutMs = 60000;    // RETR/REPP/REPF replies, storage STAT start line
    int connectTimeoutMs = 10000;
    int writeTimeoutMs = 10000;
    int replyDeadlineMs = 120000;     // whole reply wait, however many lines are skipped
    int pollLimitMs = 10000;          // storage-ready and feed-mode confirmation polls
    int pollIntervalMs = 100;         // pause between two queries of those polls
    int retrieveDeadlineMs = 30000;   // whole retrieval of one file (SITE RETN)
    std::size_t maxRetrieveBytes = 64u << 20;   // largest file one retrieval takes
    int transferDeadlineMs = 1800000; // one whole data-connection transfer (file list, file)
    int maxLineLength = 8192;         // longest line read from a server
    std::size_t maxFileListRecords = 200000;   // 432-byte records of one file list
    std::size_t maxCapacityBytes = 1u << 20;   // capacity report text
};

ProtocolSettings GetProtocolSettings();
void SetProtocolSettings(const ProtocolSettings& settings);

// Longest command line (CR LF included) the manager writes.
constexpr int kMaxCommandLine = 1024;

// A text that goes into a command line: no CR, LF or NUL, at most maxLength bytes.
bool IsSafeLineText(const std::string& text, std::size_t maxLength);

} // namespace XAVCServer
