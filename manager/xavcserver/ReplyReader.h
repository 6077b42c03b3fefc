// Reads reply lines within a per-read time-out and an overall deadline, so
// that a server that keeps sending lines nobody waits for cannot hold a
// caller forever.
#pragma once

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <string>

#include "BasicSocket.h"
#include "ProtocolSettings.h"
#include "XAVCServerLog.h"

namespace XAVCServer {

class ReplyReader {
public:
    // readTimeoutMs < 0: the default read time-out.
    ReplyReader(BasicSocket& s, int32_t readTimeoutMs) : m_s(s) {
        const ProtocolSettings settings = GetProtocolSettings();
        m_timeoutMs = readTimeoutMs < 0 ? settings.readTimeoutMs : readTimeoutMs;
        m_deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(settings.replyDeadlineMs);
    }

    // As BasicSocket::ReadLine; -1 once the deadline has passed, and -1 for
    // a last line cut off by the peer closing (no CR LF): half a reply is
    // no reply.
    int32_t Next(std::string& line, bool trim = false) {
        // Rounded up, so that a read cut short by the deadline ends past it.
        const auto leftUs = std::chrono::duration_cast<std::chrono::microseconds>(
                                m_deadline - std::chrono::steady_clock::now()).count();
        const int64_t left = (leftUs + 999) / 1000;
        if (left <= 0) {
            Log(LogError, "ReplyReader", "reply deadline passed");
            return -1;
        }
        std::string raw;
        const int32_t r = m_s.ReadLineMs(raw, false, int32_t(std::min<int64_t>(left, m_timeoutMs)));
        if (r < 0 && std::chrono::steady_clock::now() >= m_deadline) {
            Log(LogError, "ReplyReader", "reply deadline passed");
            return -1;
        }
        if (r <= 0) return r;
        if (raw.size() < 2 || raw.compare(raw.size() - 2, 2, "\r\n") != 0) {
            Log(LogError, "ReplyReader", "incomplete reply line");
            return -1;
        }
        line = trim ? m_s.Trim(raw) : raw;
        return r;
    }

private:
    BasicSocket& m_s;
    int32_t m_timeoutMs = 0;
    std::chrono::steady_clock::time_point m_deadline;
};

} // namespace XAVCServer
