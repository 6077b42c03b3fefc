#include "streams/IpeRemoteFile.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <iostream>
#include <map>
#include <vector>

#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include "IpeByteStream.h"
#include "core/Utf8Text.h"

namespace {

using Clock = IpeTransport::Clock;

std::atomic<int64_t> g_deadlineMs{15000};

// The registry: one connection per "host:port", shared by its files.
struct IpeSession
{
    std::map<std::string, std::shared_ptr<IpeConnection>> connections;
};

std::mutex g_registryLock;
IpeSession* g_session = nullptr;
// Every connection alive, for the process-wide stop.
std::vector<std::weak_ptr<IpeConnection>> g_alive;

// When the library goes, no thread may stay blocked on a server.
struct StopAtUnload
{
    ~StopAtUnload() { IpeRemoteStopAll(); }
} g_stopAtUnload;

Clock::time_point Deadline()
{
    return Clock::now() + std::chrono::milliseconds(g_deadlineMs.load());
}

int RemainingMs(Clock::time_point deadline)
{
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    return left <= 0 ? 0 : static_cast<int>(std::min<long long>(left, 1000000));
}

void Put16(std::string& out, uint16_t value)
{
    out += static_cast<char>(value >> 8);
    out += static_cast<char>(value);
}

void Put32(std::string& out, uint32_t value)
{
    Put16(out, static_cast<uint16_t>(value >> 16));
    Put16(out, static_cast<uint16_t>(value));
}

void Put64(std::string& out, uint64_t value)
{
    Put32(out, static_cast<uint32_t>(value >> 32));
    Put32(out, static_cast<uint32_t>(value));
}

// A TCP connection whose waits poll the socket and a stop event together.
class SocketTransport : public IpeTransport
{
public:
    SocketTransport() : m_stop(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {}
    ~SocketTransport() override
    {
        if (m_socket >= 0)
            ::close(m_socket);
        if (m_stop >= 0)
            ::close(m_stop);
    }

    // Tries the addresses of host and port in turn; the message says why
    // none accepted.
    bool Connect(const std::string& host, const std::string& port, Clock::time_point deadline, std::string& message)
    {
        addrinfo hints {};
        hints.ai_family = AF_UNSPEC;
        hints.ai_socktype = SOCK_STREAM;
        hints.ai_flags = AI_ADDRCONFIG;
        addrinfo* found = nullptr;
        const int resolved = ::getaddrinfo(host.c_str(), port.c_str(), &hints, &found);
        if (resolved != 0) {
            message = std::string("resolve: ") + ::gai_strerror(resolved);
            return false;
        }
        message = "connect: no address accepted";
        for (addrinfo* at = found; at && m_socket < 0; at = at->ai_next) {
            const int fd = ::socket(at->ai_family, at->ai_socktype | SOCK_CLOEXEC | SOCK_NONBLOCK, at->ai_protocol);
            if (fd < 0)
                continue;
            if (::connect(fd, at->ai_addr, at->ai_addrlen) == 0 || (errno == EINPROGRESS && Wait(fd, POLLOUT, deadline))) {
                int error = 0;
                socklen_t length = sizeof error;
                if (::getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &length) == 0 && error == 0) {
                    const int one = 1;
                    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
                    m_socket = fd;
                    break;
                }
                message = std::string("connect: ") + std::strerror(error);
            } else {
                message = std::string("connect: ") + std::strerror(errno);
            }
            ::close(fd);
        }
        ::freeaddrinfo(found);
        return m_socket >= 0;
    }

    bool Send(const uint8_t* data, std::size_t size, Clock::time_point deadline) override
    {
        while (size > 0) {
            const ssize_t n = ::send(m_socket, data, size, MSG_NOSIGNAL);
            if (n > 0) {
                data += n;
                size -= static_cast<std::size_t>(n);
                continue;
            }
            if (n < 0 && errno == EINTR)
                continue;
            if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK) && Wait(m_socket, POLLOUT, deadline))
                continue;
            return false;
        }
        return true;
    }

    bool Receive(uint8_t* data, std::size_t size, Clock::time_point deadline) override
    {
        while (size > 0) {
            const ssize_t n = ::recv(m_socket, data, size, 0);
            if (n > 0) {
                data += n;
                size -= static_cast<std::size_t>(n);
                continue;
            }
            if (n == 0)
                return false;
            if (errno == EINTR)
                continue;
            if ((errno == EAGAIN || errno == EWOULDBLOCK) && Wait(m_socket, POLLIN, deadline))
                continue;
            return false;
        }
        return true;
    }

    void Stop() override
    {
        m_stopped = true;
        const uint64_t one = 1;
        [[maybe_unused]] const ssize_t written = ::write(m_stop, &one, sizeof one);
    }

private:
    // True when the socket is ready before the deadline and no stop came.
    bool Wait(int fd, short events, Clock::time_point deadline)
    {
        for (;;) {
            if (m_stopped)
                return false;
            const int left = RemainingMs(deadline);
            if (left == 0)
                return false;
            pollfd fds[2] = {{fd, events, 0}, {m_stop, POLLIN, 0}};
            const int ready = ::poll(fds, 2, left);
            if (ready < 0 && errno == EINTR)
                continue;
            if (ready <= 0 || (fds[1].revents & POLLIN) || m_stopped)
                return false;
            return (fds[0].revents & (events | POLLERR | POLLHUP)) != 0;
        }
    }

    int m_socket = -1;
    int m_stop;
    std::atomic<bool> m_stopped{false};
};

void DropSessionLocked()
{
    delete g_session;
    g_session = nullptr;
}

IpeSession& SessionLocked()
{
    if (!g_session)
        g_session = new IpeSession;
    return *g_session;
}

// Takes one use of the connection back; the last one closes it.
void ReleaseUse(const std::shared_ptr<IpeConnection>& connection)
{
    bool last = false;
    {
        std::lock_guard<std::mutex> hold(g_registryLock);
        if (connection->uses > 0)
            --connection->uses;
        last = connection->uses == 0;
        if (last && g_session) {
            auto found = g_session->connections.find(connection->Key());
            if (found != g_session->connections.end() && found->second == connection)
                g_session->connections.erase(found);
        }
    }
    if (last)
        connection->Disconnect();
}

} // namespace

IpeConnection::IpeConnection(std::string key, std::unique_ptr<IpeTransport> transport)
    : m_key(std::move(key)), m_transport(std::move(transport))
{
}

IpeConnection::~IpeConnection() = default;

void IpeConnection::Fail(const char* what)
{
    if (!m_broken.exchange(true))
        std::cerr << "ipe://" << m_key << ": " << what << std::endl;
    // No later request may read the rest of a reply that was cut off.
    std::lock_guard<std::mutex> hold(g_registryLock);
    if (g_session) {
        auto found = g_session->connections.find(m_key);
        if (found != g_session->connections.end() && found->second.get() == this)
            g_session->connections.erase(found);
    }
}

bool IpeConnection::Send(const std::string& request, IpeTransport::Clock::time_point deadline)
{
    return m_transport->Send(reinterpret_cast<const uint8_t*>(request.data()), request.size(), deadline);
}

bool IpeConnection::ReceiveStatus(uint16_t& status, IpeTransport::Clock::time_point deadline)
{
    uint8_t bytes[2];
    if (!m_transport->Receive(bytes, 2, deadline))
        return false;
    status = static_cast<uint16_t>(bytes[0] << 8 | bytes[1]);
    return true;
}

bool IpeConnection::Receive64(uint64_t& value, IpeTransport::Clock::time_point deadline)
{
    uint8_t bytes[8];
    if (!m_transport->Receive(bytes, 8, deadline))
        return false;
    value = 0;
    for (uint8_t byte : bytes)
        value = value << 8 | byte;
    return true;
}

int32_t IpeConnection::Open(const std::string& path)
{
    if (path.size() > kIpeRemoteMaxPath)
        return -1;
    std::lock_guard<std::mutex> hold(m_command);
    if (m_broken)
        return -1;
    const auto deadline = Deadline();
    std::string request;
    Put16(request, kIpeRemoteOpen);
    Put32(request, static_cast<uint32_t>(path.size()));
    request += path;
    uint16_t status = 0;
    if (!Send(request, deadline) || !ReceiveStatus(status, deadline)) {
        Fail("open: no reply");
        return -1;
    }
    if (status != 0)
        return -1;
    uint8_t id[4];
    if (!m_transport->Receive(id, 4, deadline)) {
        Fail("open: reply cut off");
        return -1;
    }
    return static_cast<int32_t>(static_cast<uint32_t>(id[0]) << 24 | id[1] << 16 | id[2] << 8 | id[3]);
}

int64_t IpeConnection::Length(int32_t fileId)
{
    std::lock_guard<std::mutex> hold(m_command);
    if (m_broken)
        return -1;
    const auto deadline = Deadline();
    std::string request;
    Put16(request, kIpeRemoteLength);
    Put32(request, static_cast<uint32_t>(fileId));
    uint16_t status = 0;
    if (!Send(request, deadline) || !ReceiveStatus(status, deadline)) {
        Fail("length: no reply");
        return -1;
    }
    if (status != 0)
        return -1;
    uint64_t length = 0;
    if (!Receive64(length, deadline)) {
        Fail("length: reply cut off");
        return -1;
    }
    if (length > static_cast<uint64_t>(INT64_MAX)) {
        Fail("length: out of range");
        return -1;
    }
    return static_cast<int64_t>(length);
}

bool IpeConnection::Read(int32_t fileId, void* buffer, uint64_t offset, uint32_t size, uint32_t* delivered)
{
    if (delivered)
        *delivered = 0;
    std::lock_guard<std::mutex> hold(m_command);
    if (m_broken)
        return false;
    const auto deadline = Deadline();
    std::string request;
    Put16(request, kIpeRemoteRead);
    Put32(request, static_cast<uint32_t>(fileId));
    Put64(request, offset);
    Put64(request, size);
    uint16_t status = 0;
    if (!Send(request, deadline) || !ReceiveStatus(status, deadline)) {
        Fail("read: no reply");
        return false;
    }
    if (status != 0)
        return false;
    uint64_t count = 0;
    if (!Receive64(count, deadline)) {
        Fail("read: reply cut off");
        return false;
    }
    // More than was asked for would run past the caller's buffer.
    if (count > size) {
        Fail("read: more bytes announced than asked for");
        return false;
    }
    if (!m_transport->Receive(static_cast<uint8_t*>(buffer), static_cast<std::size_t>(count), deadline)) {
        Fail("read: data cut off");
        return false;
    }
    if (delivered)
        *delivered = static_cast<uint32_t>(count);
    return count == size;
}

void IpeConnection::Close(int32_t fileId)
{
    std::lock_guard<std::mutex> hold(m_command);
    if (m_broken)
        return;
    const auto deadline = Deadline();
    std::string request;
    Put16(request, kIpeRemoteClose);
    Put32(request, static_cast<uint32_t>(fileId));
    uint16_t status = 0;
    if (!Send(request, deadline) || !ReceiveStatus(status, deadline))
        Fail("close: no reply");
}

void IpeConnection::Disconnect()
{
    std::lock_guard<std::mutex> hold(m_command);
    if (m_broken)
        return;
    std::string request;
    Put16(request, kIpeRemoteDisconnect);
    Send(request, Deadline());
    m_broken = true;
}

void IpeConnection::Stop()
{
    m_transport->Stop();
}

bool IpeSplitRemoteUrl(const std::string& url, std::string& host, std::string& port, std::string& path)
{
    const std::size_t colon = url.find(':');
    if (colon == std::string::npos || url.compare(colon, 3, "://") != 0)
        return false;
    const std::size_t hostStart = colon + 3;
    const std::size_t portColon = url.find(':', hostStart);
    const std::size_t slash = url.find('/', hostStart);
    if (portColon == std::string::npos || slash == std::string::npos || portColon > slash)
        return false;
    host = url.substr(hostStart, portColon - hostStart);
    port = url.substr(portColon + 1, slash - portColon - 1);
    path = url.substr(slash);
    return !host.empty() && !port.empty() && host.find('\0') == std::string::npos &&
           port.find('\0') == std::string::npos;
}

std::shared_ptr<IpeRemoteFile> IpeRemoteOpen(const _KuString& url)
{
    std::string host, port, path;
    if (!IpeSplitRemoteUrl(ToUtf8(url), host, port, path)) {
        std::cerr << "ipe: malformed address" << std::endl;
        std::lock_guard<std::mutex> hold(g_registryLock);
        DropSessionLocked();
        return nullptr;
    }
    const std::string key = host + ":" + port;
    std::shared_ptr<IpeConnection> connection;
    {
        std::lock_guard<std::mutex> hold(g_registryLock);
        IpeSession& session = SessionLocked();
        auto found = session.connections.find(key);
        if (found != session.connections.end() && !found->second->Broken()) {
            connection = found->second;
            ++connection->uses;
        }
    }
    if (!connection) {
        auto transport = std::make_unique<SocketTransport>();
        std::string message;
        if (!transport->Connect(host, port, Deadline(), message)) {
            std::cerr << "ipe://" << key << ": " << message << std::endl;
            // The next open of any server starts with a fresh registry.
            std::lock_guard<std::mutex> hold(g_registryLock);
            DropSessionLocked();
            return nullptr;
        }
        connection = std::make_shared<IpeConnection>(key, std::move(transport));
        std::lock_guard<std::mutex> hold(g_registryLock);
        IpeSession& session = SessionLocked();
        auto& slot = session.connections[key];
        if (slot && !slot->Broken()) {
            // Another thread connected first: share its connection.
            connection = slot;
        } else {
            slot = connection;
            g_alive.erase(std::remove_if(g_alive.begin(), g_alive.end(),
                                         [](const std::weak_ptr<IpeConnection>& c) { return c.expired(); }),
                          g_alive.end());
            g_alive.push_back(connection);
        }
        ++connection->uses;
    }
    const int32_t id = connection->Open(path);
    if (id < 0) {
        ReleaseUse(connection);
        return nullptr;
    }
    auto file = std::make_shared<IpeRemoteFile>();
    file->fileId = id;
    file->connection = std::move(connection);
    file->key = key;
    return file;
}

int64_t IpeRemoteLength(IpeRemoteFile& file)
{
    return file.connection->Length(file.fileId);
}

bool IpeRemoteRead(IpeRemoteFile& file, void* buffer, uint64_t offset, uint32_t size, uint32_t* delivered)
{
    return file.connection->Read(file.fileId, buffer, offset, size, delivered);
}

void IpeRemoteClose(IpeRemoteFile& file)
{
    if (!file.connection)
        return;
    file.connection->Close(file.fileId);
    ReleaseUse(file.connection);
    file.connection.reset();
}

void IpeSetRemoteDeadline(std::chrono::milliseconds deadline)
{
    g_deadlineMs = deadline.count();
}

std::chrono::milliseconds IpeRemoteDeadline()
{
    return std::chrono::milliseconds(g_deadlineMs.load());
}

void IpeRemoteStopAll()
{
    std::vector<std::shared_ptr<IpeConnection>> live;
    {
        std::lock_guard<std::mutex> hold(g_registryLock);
        for (const auto& weak : g_alive) {
            if (auto connection = weak.lock())
                live.push_back(connection);
        }
    }
    for (const auto& connection : live)
        connection->Stop();
}

std::size_t IpeRemoteConnectionCount()
{
    std::lock_guard<std::mutex> hold(g_registryLock);
    std::size_t count = 0;
    for (const auto& weak : g_alive)
        count += !weak.expired();
    return count;
}

extern "C" KU_STREAMS_API void* IpeHttpGetSession()
{
    std::lock_guard<std::mutex> hold(g_registryLock);
    return &SessionLocked();
}

extern "C" KU_STREAMS_API void IpeHttpCloseSession()
{
    std::lock_guard<std::mutex> hold(g_registryLock);
    DropSessionLocked();
}

std::mutex& IpeProxyLock()
{
    return g_registryLock;
}
