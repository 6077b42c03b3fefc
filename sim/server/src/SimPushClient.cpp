#include "SimPushClient.h"

#include <arpa/inet.h>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

SimPushClient::SimPushClient(const Options& options) : m_options(options) {}

SimPushClient::~SimPushClient() { close(); }

QString SimPushClient::errorText() const
{
    std::lock_guard<std::mutex> lock(m_errorLock);
    return m_error;
}

bool SimPushClient::connectToManager()
{
    close();
    auto fail = [this](const QString& what) {
        std::lock_guard<std::mutex> lock(m_errorLock);
        m_error = what + QStringLiteral(": ") + QString::fromLocal8Bit(std::strerror(errno));
        return false;
    };
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return fail(QStringLiteral("socket"));
    const int one = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);

    sockaddr_in local{};
    local.sin_family = AF_INET;
    local.sin_port = 0;
    if (::inet_pton(AF_INET, m_options.sourceAddress.toLatin1().constData(), &local.sin_addr) != 1) {
        ::close(fd);
        errno = EINVAL;
        return fail(QStringLiteral("source address ") + m_options.sourceAddress);
    }
    // The server's own address: the manager knows a server by its peer address.
    if (::bind(fd, reinterpret_cast<sockaddr*>(&local), sizeof local) != 0) {
        const int e = errno;
        ::close(fd);
        errno = e;
        return fail(QStringLiteral("bind ") + m_options.sourceAddress);
    }
    sockaddr_in remote{};
    remote.sin_family = AF_INET;
    remote.sin_port = htons(m_options.managerPort);
    if (::inet_pton(AF_INET, m_options.managerHost.toLatin1().constData(), &remote.sin_addr) != 1) {
        ::close(fd);
        errno = EINVAL;
        return fail(QStringLiteral("manager address ") + m_options.managerHost);
    }
    if (::connect(fd, reinterpret_cast<sockaddr*>(&remote), sizeof remote) != 0) {
        const int e = errno;
        ::close(fd);
        errno = e;
        return fail(QStringLiteral("connect"));
    }
    m_fd.store(fd);
    return true;
}

void SimPushClient::close()
{
    stopKeepAlive();
    std::lock_guard<std::mutex> lock(m_sendLock);
    const int fd = m_fd.exchange(-1);
    if (fd >= 0) {
        ::shutdown(fd, SHUT_RDWR);
        ::close(fd);
    }
}

void SimPushClient::startKeepAlive()
{
    stopKeepAlive();
    {
        std::lock_guard<std::mutex> lock(m_kaLock);
        m_kaStop = false;
    }
    m_keepAlive = std::thread([this] { keepAliveLoop(); });
}

void SimPushClient::stopKeepAlive()
{
    {
        std::lock_guard<std::mutex> lock(m_kaLock);
        m_kaStop = true;
    }
    m_kaCond.notify_all();
    if (m_keepAlive.joinable())
        m_keepAlive.join();
}

void SimPushClient::keepAliveLoop()
{
    const auto period = std::chrono::milliseconds(m_options.helloIntervalMs > 0 ? m_options.helloIntervalMs : 5000);
    std::unique_lock<std::mutex> lock(m_kaLock);
    while (!m_kaStop) {
        if (m_kaCond.wait_for(lock, period, [this] { return m_kaStop; }))
            break;
        lock.unlock();
        const bool ok = sendHello();
        lock.lock();
        if (!ok)
            break;
    }
}

QByteArray SimPushClient::frame(uint8_t command, const QByteArray& payload)
{
    const int total = payload.size() + 3;
    QByteArray out;
    out.reserve(total);
    out.append(char(command));
    out.append(char((total >> 8) & 0xFF));
    out.append(char(total & 0xFF));
    out.append(payload);
    return out;
}

bool SimPushClient::writeAll(const char* data, int size)
{
    const int fd = m_fd.load();
    if (fd < 0)
        return false;
    int done = 0;
    while (done < size) {
        const ssize_t n = ::send(fd, data + done, size_t(size - done), MSG_NOSIGNAL);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            std::lock_guard<std::mutex> lock(m_errorLock);
            m_error = QStringLiteral("send: ") + QString::fromLocal8Bit(std::strerror(errno));
            return false;
        }
        done += int(n);
    }
    return true;
}

bool SimPushClient::sendRaw(const QByteArray& bytes, int splitAt, int pauseMs)
{
    std::lock_guard<std::mutex> lock(m_sendLock);
    if (splitAt <= 0 || splitAt >= bytes.size())
        return writeAll(bytes.constData(), bytes.size());
    if (!writeAll(bytes.constData(), splitAt))
        return false;
    if (pauseMs > 0)
        std::this_thread::sleep_for(std::chrono::milliseconds(pauseMs));
    return writeAll(bytes.constData() + splitAt, bytes.size() - splitAt);
}

bool SimPushClient::send(uint8_t command, const QByteArray& payload)
{
    if (payload.size() > kMaxPayload)
        return false;
    const QByteArray bytes = frame(command, payload);
    std::lock_guard<std::mutex> lock(m_sendLock);
    const bool ok = writeAll(bytes.constData(), bytes.size());
    if (ok)
        ++m_sent;
    return ok;
}

bool SimPushClient::sendHello() { return sendHello(m_options.serial); }

bool SimPushClient::sendHello(uint32_t serial)
{
    QByteArray p(5, '\0');
    p[0] = char(5);  // protocol level; the manager does not read it
    p[1] = char((serial >> 24) & 0xFF);
    p[2] = char((serial >> 16) & 0xFF);
    p[3] = char((serial >> 8) & 0xFF);
    p[4] = char(serial & 0xFF);
    return send(Hello, p);
}

bool SimPushClient::sendShortHello() { return send(Hello, QByteArray(1, char(4))); }

bool SimPushClient::sendInsert(const QByteArray& entry) { return send(Insert, entry); }

bool SimPushClient::sendUpdate(const QByteArray& entry) { return send(Update, entry); }

bool SimPushClient::sendDelete(int32_t fileNumber)
{
    QByteArray p(4, '\0');
    const uint32_t v = uint32_t(fileNumber);
    p[0] = char((v >> 24) & 0xFF);
    p[1] = char((v >> 16) & 0xFF);
    p[2] = char((v >> 8) & 0xFF);
    p[3] = char(v & 0xFF);
    return send(Delete, p);
}

bool SimPushClient::sendReget() { return send(Reget, QByteArray()); }

bool SimPushClient::sendNetworkChange() { return send(NetworkChange, QByteArray()); }

bool SimPushClient::waitClosedByPeer(int timeoutMs)
{
    const int fd = m_fd.load();
    if (fd < 0)
        return true;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    for (int round = 0; round < 100000; ++round) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now()).count();
        if (left < 0 || (left == 0 && round > 0))
            return false;
        pollfd p{fd, POLLIN, 0};
        const int r = ::poll(&p, 1, int(left));
        if (r < 0 && errno == EINTR)
            continue;
        if (r <= 0)
            return false;
        char b[256];
        const ssize_t n = ::recv(fd, b, sizeof b, MSG_DONTWAIT);
        if (n == 0)
            return true;
        if (n < 0 && errno != EAGAIN && errno != EINTR)
            return true;  // reset
        // The manager never writes here; anything read is ignored.
    }
    return false;
}
