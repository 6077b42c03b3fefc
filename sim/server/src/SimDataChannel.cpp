#include "SimDataChannel.h"

#include <arpa/inet.h>
#include <cerrno>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

SimDataChannel::~SimDataChannel() { Close(); }

bool SimDataChannel::Listen(const std::string& address) {
    Close();
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = 0;
    if (::inet_pton(AF_INET, address.c_str(), &addr.sin_addr) != 1) return false;
    const int s = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (s < 0) return false;
    if (::bind(s, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || ::listen(s, 1) != 0) {
        ::close(s);
        return false;
    }
    socklen_t len = sizeof addr;
    ::getsockname(s, reinterpret_cast<sockaddr*>(&addr), &len);
    m_listener = s;
    m_port = ntohs(addr.sin_port);
    m_address = address;
    return true;
}

std::string SimDataChannel::PassiveReply() const {
    std::string hosts = m_address;
    for (char& c : hosts)
        if (c == '.') c = ',';
    return "227 Entering Passive Mode (" + hosts + "," + std::to_string(m_port / 256) + "," +
           std::to_string(m_port % 256) + ")\r\n";
}

int SimDataChannel::Accept(int timeoutMs) {
    if (m_listener < 0) return -1;
    pollfd p{m_listener, POLLIN, 0};
    int r;
    do r = ::poll(&p, 1, timeoutMs);
    while (r < 0 && errno == EINTR);
    int fd = -1;
    if (r > 0) fd = ::accept4(m_listener, nullptr, nullptr, SOCK_CLOEXEC);
    Close();
    return fd;
}

int SimDataChannel::Accept(int timeoutMs, const std::function<bool()>& stop) {
    for (int waited = 0; m_listener >= 0 && waited < timeoutMs; waited += 100) {
        if (stop && stop()) break;
        pollfd p{m_listener, POLLIN, 0};
        const int r = ::poll(&p, 1, 100);
        if (r > 0) return Accept(0);
    }
    Close();
    return -1;
}

void SimDataChannel::Close() {
    if (m_listener >= 0) ::close(m_listener);
    m_listener = -1;
}

bool SimDataChannel::SendAll(int fd, const void* data, std::size_t size) {
    const char* p = static_cast<const char*>(data);
    while (size > 0) {
        const ssize_t n = ::send(fd, p, size, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        p += n;
        size -= std::size_t(n);
    }
    return true;
}

int SimDataChannel::Connect(const std::string& host, uint16_t port, int timeoutMs) {
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(port);
    if (::inet_pton(AF_INET, host.c_str(), &addr.sin_addr) != 1) return -1;
    const int s = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (s < 0) return -1;
    if (::connect(s, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
        if (errno != EINPROGRESS) {
            ::close(s);
            return -1;
        }
        pollfd p{s, POLLOUT, 0};
        int r;
        do r = ::poll(&p, 1, timeoutMs);
        while (r < 0 && errno == EINTR);
        int err = 0;
        socklen_t len = sizeof err;
        if (r <= 0 || ::getsockopt(s, SOL_SOCKET, SO_ERROR, &err, &len) != 0 || err != 0) {
            ::close(s);
            return -1;
        }
    }
    // Back to blocking: the transfer loops wait with poll themselves.
    const int flags = ::fcntl(s, F_GETFL, 0);
    ::fcntl(s, F_SETFL, flags & ~O_NONBLOCK);
    return s;
}

long SimDataChannel::ReceiveSome(int fd, void* buffer, std::size_t size, int idleMs,
                                 const std::function<bool()>& stop) {
    int waited = 0;
    for (;;) {
        if (stop && stop()) return -2;
        pollfd p{fd, POLLIN, 0};
        const int r = ::poll(&p, 1, 100);
        if (r < 0 && errno == EINTR) continue;
        if (r < 0) return -1;
        if (r == 0) {
            waited += 100;
            if (waited >= idleMs) return -2;
            continue;
        }
        const ssize_t n = ::recv(fd, buffer, size, MSG_DONTWAIT);
        if (n < 0 && (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK)) continue;
        return n < 0 ? -1 : long(n);
    }
}

void SimDataChannel::ResetSocket(int fd) {
    if (fd < 0) return;
    linger l{1, 0};
    ::setsockopt(fd, SOL_SOCKET, SO_LINGER, &l, sizeof l);
    ::close(fd);
}

void SimDataChannel::CloseSocket(int fd) {
    if (fd < 0) return;
    ::shutdown(fd, SHUT_RDWR);
    ::close(fd);
}
