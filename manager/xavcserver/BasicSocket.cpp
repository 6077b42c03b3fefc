#include "BasicSocket.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <poll.h>
#include <sys/socket.h>

#include "ProtocolSettings.h"
#include "XAVCServerLog.h"

namespace XAVCServer {

BasicSocket::BasicSocket() { std::memset(m_buffer, 0, sizeof m_buffer); }

BasicSocket::~BasicSocket() {
    if (m_socket != kInvalidSocket) SocketHelper::CloseSocket(m_socket);
}

namespace {

int64_t SteadyNowMs() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

} // namespace

bool BasicSocket::DeadlinePassed() const {
    return m_deadlineMs >= 0 && SteadyNowMs() >= m_deadlineMs;
}

void BasicSocket::SetDeadline(int32_t ms) {
    m_deadlineMs = ms < 0 ? -1 : SteadyNowMs() + ms;
}

int32_t BasicSocket::WaitWithinDeadline(int32_t timeoutMs, const char* tag) const {
    if (timeoutMs < 0) timeoutMs = GetProtocolSettings().readTimeoutMs;
    if (m_deadlineMs < 0) return timeoutMs;
    const int64_t left = m_deadlineMs - SteadyNowMs();
    if (left <= 0) {
        Log(LogError, tag, "transfer deadline passed");
        return -1;
    }
    return left < timeoutMs ? int32_t(left) : timeoutMs;
}

int32_t BasicSocket::WriteLine(const char* data, int32_t length) {
    if (length <= 0) return length;
    int32_t done = 0;
    while (done < length) {
        if (m_deadlineMs >= 0 && WaitWithinDeadline(-1, "BasicSocket::WriteLine") < 0) return -1;
        int32_t n = m_socket == kInvalidSocket
                        ? -1
                        : SocketHelper::WriteNBSocket(m_socket, data + done, length - done);
        if (n <= 0) {
            Log(LogError, "BasicSocket::WriteLine", " write error");
            return -1;
        }
        done += n;
    }
    return length;
}

int32_t BasicSocket::Read(char* buffer, int32_t size) {
    if (m_socket == kInvalidSocket) return -1;
    return SocketHelper::ReadNBSocket(m_socket, buffer, size, -1);
}

int32_t BasicSocket::ReadChars(char* buffer, int32_t count) {
    int32_t got = 0;
    while (got < count) {
        char c;
        int32_t r = ReadChMs(c, -1);
        if (r < 0) return -1;
        if (r == 0) break;
        buffer[got++] = c;
    }
    return got;
}

namespace {

using Clock = std::chrono::steady_clock;

// A stop is looked at at least this often while a line is awaited.
constexpr int64_t kStopSliceMs = 100;

// Milliseconds until deadline, rounded up, never below 0.
int64_t MsLeft(Clock::time_point deadline) {
    const auto us = std::chrono::duration_cast<std::chrono::microseconds>(deadline - Clock::now()).count();
    return us <= 0 ? 0 : (us + 999) / 1000;
}

} // namespace

int32_t BasicSocket::ReadLineMs(std::string& text, bool trim, int32_t timeoutMs, const std::atomic<bool>* stop) {
    static const char* tag = "BasicSocket::ReadLine";
    const std::size_t cap = std::size_t(GetProtocolSettings().maxLineLength);
    if (timeoutMs < 0) timeoutMs = GetProtocolSettings().readTimeoutMs;
    // One deadline for the whole line: a peer that sends a byte now and then
    // must not stretch the wait past it.
    const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    std::string line;
    bool lastCR = false;
    for (;;) {
        if (stop && m_unread == 0) {
            // Wait for bytes in slices, so that a stop is seen inside a line.
            for (;;) {
                if (stop->load()) {
                    Log(LogInfo, tag, "stopped");
                    return -1;
                }
                const int64_t left = MsLeft(deadline);
                if (left == 0 || m_socket == kInvalidSocket) break;   // the read below reports it
                pollfd p{m_socket, POLLIN | POLLPRI, 0};
                const int r = ::poll(&p, 1, int(std::min(left, kStopSliceMs)));
                if (r != 0) break;   // readable, closed or failed: the read below tells
            }
        }
        if (m_unread == 0) {
            char c;
            const int32_t r = ReadChMs(c, int32_t(MsLeft(deadline)));
            if (r < 0) return -1;
            if (r == 0) {
                if (line.empty()) return 0;
                break;
            }
            // Back into the buffer: the scan below takes it with the rest.
            --m_cursor;
            ++m_unread;
        }
        // Bytes already received are taken in runs up to the next line feed
        // (a status reply is thousands of characters on one line).
        const char* run = m_buffer + m_cursor;
        const std::size_t take = std::min<std::size_t>(std::size_t(m_unread), cap - line.size());
        std::size_t n = take;
        bool complete = false;
        for (const char* nl = static_cast<const char*>(std::memchr(run, '\n', take)); nl;
             nl = static_cast<const char*>(std::memchr(nl + 1, '\n', std::size_t(run + take - nl - 1)))) {
            if (nl > run ? nl[-1] == '\r' : lastCR) {
                n = std::size_t(nl - run) + 1;
                complete = true;
                break;
            }
        }
        line.append(run, n);
        m_cursor += int32_t(n);
        m_unread -= int32_t(n);
        if (complete) break;
        lastCR = !line.empty() && line.back() == '\r';
        if (line.size() >= cap) {
            Log(LogError, tag, "line too long");
            return -1;
        }
    }
    const int32_t count = int32_t(line.size());
    text = trim ? Trim(line) : line;
    return count;
}

int32_t BasicSocket::ReadLine(std::string& text, bool trim, int32_t timeoutSec) {
    return ReadLineMs(text, trim, timeoutSec < 0 ? -1 : timeoutSec * 1000);
}

int32_t BasicSocket::ReadLineBuffer(char* buffer, int32_t size) {
    if (size <= 0) return -1;
    int32_t n = 0;
    bool lastCR = false;
    while (n < size - 1) {
        char c;
        int32_t r = ReadChMs(c, -1);
        if (r < 0) {
            buffer[n] = 0;
            return -1;
        }
        if (r == 0) {
            if (n == 0) return 0;
            break;
        }
        buffer[n++] = c;
        if (lastCR && c == '\n') break;
        lastCR = (c == '\r');
    }
    buffer[n] = 0;
    return n;
}

std::string BasicSocket::Trim(const std::string& text) {
    static const char* ws = " \t\r\n\v\f";
    const auto b = text.find_first_not_of(ws);
    if (b == std::string::npos) return std::string();
    const auto e = text.find_last_not_of(ws);
    return text.substr(b, e - b + 1);
}

std::string BasicSocket::GetHostAddress() { return m_hostAddress; }

bool BasicSocket::Close() {
    Log(LogInfo, "BasicSocket::Close", "Called");
    // Unread bytes belong to the old connection; a reply left there must not
    // be matched to a command on the next one.
    DiscardUnread();
    if (m_socket == kInvalidSocket) return true;
    const int err = SocketHelper::CloseSocket(m_socket);
    m_socket = kInvalidSocket;
    if (err != 0) {
        Log(LogError, "BasicSocket::Close", WithCode("closesocket err", err));
        return false;
    }
    return true;
}

void BasicSocket::Shutdown() {
    m_shutdown.store(true);
    const SocketHandle s = m_socket;
    if (s != kInvalidSocket) ::shutdown(s, SHUT_RDWR);
}

int32_t BasicSocket::ReadChMs(char& ch, int32_t timeoutMs) {
    if (m_unread > 0) {
        ch = m_buffer[m_cursor++];
        --m_unread;
        return 1;
    }
    const int32_t waitMs = WaitWithinDeadline(timeoutMs, "BasicSocket::ReadCh");
    int32_t n = m_socket == kInvalidSocket || waitMs < 0
                    ? -1
                    : SocketHelper::ReadNBSocketMs(m_socket, m_buffer, int32_t(sizeof m_buffer), waitMs);
    if (n < 0) {
        m_unread = 0;
        if (waitMs >= 0 && DeadlinePassed()) Log(LogError, "BasicSocket::ReadCh", "transfer deadline passed");
        Log(LogInfo, "BasicSocket::ReadCh", "read error");
        return -1;
    }
    if (n == 0) {
        m_unread = 0;
        return 0;
    }
    m_cursor = 0;
    ch = m_buffer[m_cursor++];
    m_unread = n - 1;
    return 1;
}

int32_t BasicSocket::ReadCh(char& ch, int32_t timeoutSec) {
    return ReadChMs(ch, timeoutSec < 0 ? -1 : timeoutSec * 1000);
}

int32_t BasicSocket::ReadBlock(char* buffer, int32_t size, int32_t timeoutMs) {
    static const char* tag = "BasicSocket::ReadBlock";
    if (size <= 0) return -1;
    if (m_unread > 0) {
        const int32_t n = m_unread < size ? m_unread : size;
        std::memcpy(buffer, m_buffer + m_cursor, std::size_t(n));
        m_cursor += n;
        m_unread -= n;
        return n;
    }
    if (m_socket == kInvalidSocket) return -1;
    for (;;) {
        const ssize_t n = ::recv(m_socket, buffer, std::size_t(size), 0);
        if (n >= 0) return int32_t(n);
        if (errno == EINTR) continue;
        if (errno != EAGAIN && errno != EWOULDBLOCK) {
            // A reset is not the end of the data: the caller must not take
            // what it has for the whole.
            Log(LogError, tag, WithCode("recv error", errno));
            return -1;
        }
        const int32_t waitMs = WaitWithinDeadline(timeoutMs, tag);
        if (waitMs < 0) return -1;
        pollfd p{m_socket, POLLIN, 0};
        int r;
        do r = ::poll(&p, 1, waitMs);
        while (r < 0 && errno == EINTR);
        if (r == 0) {
            Log(LogError, tag, DeadlinePassed() ? "transfer deadline passed" : "  select timeout");
            return -1;
        }
        if (r < 0) {
            Log(LogError, tag, WithCode("socket select err", errno));
            return -1;
        }
    }
}

void BasicSocket::AdoptSocket(SocketHandle s) {
    DiscardUnread();
    m_socket = s;
}

void BasicSocket::DiscardUnread() {
    m_unread = 0;
    m_cursor = 0;
}

} // namespace XAVCServer
