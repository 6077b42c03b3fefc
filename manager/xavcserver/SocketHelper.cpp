#include "SocketHelper.h"

#include <algorithm>
#include <arpa/inet.h>
#include <cerrno>
#include <chrono>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include "ProtocolSettings.h"
#include "XAVCServerLog.h"

namespace XAVCServer {
namespace SocketHelper {

namespace {

using Clock = std::chrono::steady_clock;

int64_t MsSince(Clock::time_point start) {
    return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
}

int SocketError(SocketHandle s) {
    int err = 0;
    socklen_t len = sizeof err;
    if (getsockopt(s, SOL_SOCKET, SO_ERROR, &err, &len) != 0) return errno;
    return err;
}

// poll() that resumes after signals within the same overall time.
int PollFor(SocketHandle s, short events, int timeoutMs, short& revents) {
    const auto start = Clock::now();
    for (;;) {
        pollfd p{s, events, 0};
        int left = timeoutMs < 0 ? -1 : int(timeoutMs - MsSince(start));
        if (timeoutMs >= 0 && left < 0) left = 0;
        int r = ::poll(&p, 1, left);
        if (r < 0 && errno == EINTR) continue;
        revents = p.revents;
        return r;
    }
}

bool WouldBlock(int err) { return err == EAGAIN || err == EWOULDBLOCK; }

} // namespace

int32_t ReadNBSocketMs(SocketHandle s, char* buffer, int32_t size, int32_t timeoutMs) {
    static const char* tag = "SocketHelper::ReadNBSocket";
    if (timeoutMs < 0) timeoutMs = GetProtocolSettings().readTimeoutMs;
    ssize_t n;
    do n = ::recv(s, buffer, size_t(size), 0);
    while (n < 0 && errno == EINTR);
    if (n >= 0) return int32_t(n);
    if (!WouldBlock(errno)) return 0;

    short revents = 0;
    int r = PollFor(s, POLLIN | POLLPRI, timeoutMs, revents);
    if (r == 0) {
        Log(LogError, tag, "  select timeout");
        return -1;
    }
    if (r < 0) {
        Log(LogError, tag, WithCode("socket select err", errno));
        return -1;
    }
    if ((revents & (POLLERR | POLLNVAL)) && !(revents & POLLIN)) {
        Log(LogError, tag, WithCode("   select exception  ", SocketError(s)));
        return -1;
    }
    if (revents & (POLLIN | POLLPRI | POLLHUP)) {
        do n = ::recv(s, buffer, size_t(size), 0);
        while (n < 0 && errno == EINTR);
        return n > 0 ? int32_t(n) : 0;
    }
    Log(LogError, tag, WithCode("socket select err", 0));
    return -1;
}

int32_t ReadNBSocket(SocketHandle s, char* buffer, int32_t size, int32_t timeoutSec) {
    return ReadNBSocketMs(s, buffer, size, timeoutSec < 0 ? -1 : timeoutSec * 1000);
}

int32_t WriteNBSocket(SocketHandle s, const char* data, int32_t length) {
    static const char* tag = "SocketHelper::WriteNBSocket";
    if (length <= 0) return length;
    ssize_t n;
    do n = ::send(s, data, size_t(length), MSG_NOSIGNAL);
    while (n < 0 && errno == EINTR);
    if (n == length) return length;
    if (n < 0 && !WouldBlock(errno)) {
        Log(LogError, tag, WithCode("send error", errno));
        return -1;
    }
    int32_t sent = n > 0 ? int32_t(n) : 0;
    const int limitMs = GetProtocolSettings().writeTimeoutMs;
    const auto start = Clock::now();
    while (sent < length) {
        if (MsSince(start) > limitMs) {
            Log(LogError, tag, "  Timeout");
            break;
        }
        short revents = 0;
        int r = PollFor(s, POLLOUT, limitMs, revents);
        if (r == 0) {
            Log(LogError, tag, "  select timeout");
            break;
        }
        if (r < 0) {
            Log(LogError, tag, WithCode("socket select err", errno));
            break;
        }
        if (revents & (POLLERR | POLLNVAL)) {
            Log(LogError, tag, WithCode("  exception error ", SocketError(s)));
            break;
        }
        if (!(revents & POLLOUT)) {
            Log(LogError, tag, WithCode("socket select err", SocketError(s)));
            break;
        }
        do n = ::send(s, data + sent, size_t(length - sent), MSG_NOSIGNAL);
        while (n < 0 && errno == EINTR);
        if (n < 0) {
            if (WouldBlock(errno)) continue;
            Log(LogError, tag, WithCode("  socket error ", errno));
            break;
        }
        sent += int32_t(n);
    }
    return sent;
}

bool ConnectSocket(SocketHandle s, const sockaddr_in& address, const std::atomic<bool>* stop) {
    static const char* tag = "SocketHelper::ConnectSocket";
    Log(LogInfo, tag, "Called");
    int r = ::connect(s, reinterpret_cast<const sockaddr*>(&address), sizeof address);
    if (r == 0) return true;
    if (errno != EINPROGRESS && errno != EINTR && !WouldBlock(errno)) {
        Log(LogError, tag, WithCode("connect error (other)", errno));
        return false;
    }
    Log(LogInfo, tag, "socket connect  Wait for connection complete");
    short revents = 0;
    const int limitMs = GetProtocolSettings().connectTimeoutMs;
    const auto start = Clock::now();
    int p = 0;
    // In slices when a stop may come, so that it is seen within one.
    for (;;) {
        if (stop && stop->load()) {
            Log(LogError, tag, "connect stopped");
            return false;
        }
        const int64_t left = limitMs - MsSince(start);
        if (left <= 0) break;
        p = PollFor(s, POLLOUT, int(stop ? std::min<int64_t>(left, 100) : left), revents);
        if (p != 0) break;
    }
    if (p == 0) {
        Log(LogError, tag, "socket select timeout");
        return false;
    }
    if (p < 0) {
        Log(LogError, tag, WithCode("socket select err", errno));
        return false;
    }
    // Writable is not enough: a refused connect is writable too.
    int err = SocketError(s);
    if (err != 0 || (revents & (POLLERR | POLLNVAL))) {
        Log(LogError, tag, WithCode("connect exception err", err));
        return false;
    }
    if (revents & POLLOUT) {
        Log(LogInfo, tag, "socket connected");
        return true;
    }
    Log(LogError, tag, WithCode("socket select err", err));
    return false;
}

SocketHandle CreateNonBlockingTcpSocket(int& errorCode) {
    errorCode = 0;
    SocketHandle s = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (s < 0) {
        errorCode = errno;
        return kInvalidSocket;
    }
    int flags = ::fcntl(s, F_GETFL, 0);
    if (flags < 0 || ::fcntl(s, F_SETFL, flags | O_NONBLOCK) < 0) {
        errorCode = -errno;   // negative: the switch to non-blocking failed
        ::close(s);
        return kInvalidSocket;
    }
    return s;
}

int CloseSocket(SocketHandle s) {
    if (s == kInvalidSocket) return 0;
    ::shutdown(s, SHUT_RDWR);
    return ::close(s) == 0 ? 0 : errno;
}

} // namespace SocketHelper
} // namespace XAVCServer
