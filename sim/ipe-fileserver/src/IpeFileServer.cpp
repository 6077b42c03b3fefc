#include "IpeFileServer.h"

#include <cerrno>
#include <cstring>
#include <map>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

namespace simipe {

namespace {

// Status codes of the replies.
constexpr uint16_t kOk = 0;
constexpr uint16_t kNotFound = 1;
constexpr uint16_t kRefused = 2;

std::string Be16(uint16_t v)
{
    return std::string{static_cast<char>(v >> 8), static_cast<char>(v)};
}

std::string Be32(uint32_t v)
{
    return Be16(static_cast<uint16_t>(v >> 16)) + Be16(static_cast<uint16_t>(v));
}

std::string Be64(uint64_t v)
{
    return Be32(static_cast<uint32_t>(v >> 32)) + Be32(static_cast<uint32_t>(v));
}

bool SendAll(int fd, const std::string& bytes)
{
    std::size_t at = 0;
    while (at < bytes.size()) {
        const ssize_t n = ::send(fd, bytes.data() + at, bytes.size() - at, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        at += static_cast<std::size_t>(n);
    }
    return true;
}

// A path of the protocol names a file below the served folder: it starts
// with "/", and has no "..", no backslash and no control characters.
bool SafePath(const std::string& path)
{
    if (path.empty() || path[0] != '/')
        return false;
    for (unsigned char c : path) {
        if (c < 0x20 || c == 0x7F || c == '\\')
            return false;
    }
    std::size_t start = 1;
    while (start <= path.size()) {
        std::size_t end = path.find('/', start);
        if (end == std::string::npos)
            end = path.size();
        if (path.compare(start, end - start, "..") == 0 && end - start == 2)
            return false;
        start = end + 1;
    }
    return true;
}

} // namespace

bool ParseFault(const std::string& text, Fault& fault)
{
    static const std::map<std::string, Fault> names = {
        {"none", Fault::None},
        {"close-mid-reply", Fault::CloseMidReply},
        {"stall", Fault::Stall},
        {"wrong-length", Fault::WrongLength},
        {"unknown-id", Fault::UnknownFileId},
    };
    const auto found = names.find(text);
    if (found == names.end())
        return false;
    fault = found->second;
    return true;
}

IpeFileServer::IpeFileServer(std::string root) : m_root(std::move(root)) {}

IpeFileServer::~IpeFileServer()
{
    Stop();
}

void IpeFileServer::SetFault(Fault fault, int afterRequests)
{
    m_faultAfter = afterRequests;
    m_fault = fault;
}

bool IpeFileServer::Start(const std::string& address, uint16_t port)
{
    m_stopEvent = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    m_listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (m_listener < 0 || m_stopEvent < 0)
        return false;
    const int one = 1;
    ::setsockopt(m_listener, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    sockaddr_in local {};
    local.sin_family = AF_INET;
    local.sin_port = htons(port);
    if (::inet_pton(AF_INET, address.c_str(), &local.sin_addr) != 1 ||
        ::bind(m_listener, reinterpret_cast<sockaddr*>(&local), sizeof local) != 0 || ::listen(m_listener, 16) != 0)
        return false;
    socklen_t length = sizeof local;
    ::getsockname(m_listener, reinterpret_cast<sockaddr*>(&local), &length);
    m_port = ntohs(local.sin_port);
    m_address = address;
    m_acceptor = std::thread([this] { AcceptLoop(); });
    return true;
}

void IpeFileServer::Stop()
{
    if (m_stopping.exchange(true))
        return;
    if (m_stopEvent >= 0) {
        const uint64_t one = 1;
        [[maybe_unused]] const ssize_t n = ::write(m_stopEvent, &one, sizeof one);
    }
    if (m_acceptor.joinable())
        m_acceptor.join();
    {
        std::lock_guard<std::mutex> hold(m_clientsLock);
        for (int fd : m_clientSockets)
            ::shutdown(fd, SHUT_RDWR);
    }
    for (std::thread& client : m_clients)
        client.join();
    if (m_listener >= 0)
        ::close(m_listener);
    if (m_stopEvent >= 0)
        ::close(m_stopEvent);
}

// True when fd is readable; false when the server stops.
bool IpeFileServer::Wait(int fd)
{
    for (;;) {
        pollfd fds[2] = {{fd, POLLIN, 0}, {m_stopEvent, POLLIN, 0}};
        const int ready = ::poll(fds, 2, -1);
        if (ready < 0 && errno == EINTR)
            continue;
        if (ready <= 0 || (fds[1].revents & POLLIN))
            return false;
        return true;
    }
}

void IpeFileServer::AcceptLoop()
{
    while (!m_stopping && Wait(m_listener)) {
        const int client = ::accept4(m_listener, nullptr, nullptr, SOCK_CLOEXEC);
        if (client < 0)
            continue;
        std::lock_guard<std::mutex> hold(m_clientsLock);
        if (static_cast<int>(m_clients.size()) >= kMaxClients) {
            ::close(client);
            continue;
        }
        ++m_connections;
        m_clientSockets.push_back(client);
        m_clients.emplace_back([this, client] { Serve(client); });
    }
}

void IpeFileServer::Serve(int client)
{
    std::map<uint32_t, int> files;
    uint32_t nextId = 1;
    int served = 0;
    auto receive = [this, client](void* data, std::size_t size) {
        auto* at = static_cast<uint8_t*>(data);
        while (size > 0) {
            if (!Wait(client))
                return false;
            const ssize_t n = ::recv(client, at, size, 0);
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                return false;
            at += n;
            size -= static_cast<std::size_t>(n);
        }
        return true;
    };
    auto get32 = [&receive](uint32_t& value) {
        uint8_t b[4];
        if (!receive(b, 4))
            return false;
        value = static_cast<uint32_t>(b[0]) << 24 | b[1] << 16 | b[2] << 8 | b[3];
        return true;
    };
    auto get64 = [&get32](uint64_t& value) {
        uint32_t high = 0, low = 0;
        if (!get32(high) || !get32(low))
            return false;
        value = static_cast<uint64_t>(high) << 32 | low;
        return true;
    };

    for (;;) {
        uint8_t code[2];
        if (!receive(code, 2))
            break;
        const uint16_t command = static_cast<uint16_t>(code[0] << 8 | code[1]);
        const bool faulty = m_fault != Fault::None && served >= m_faultAfter;
        ++served;
        ++m_requests;
        std::string reply;
        if (command == 1) {
            uint32_t length = 0;
            if (!get32(length) || length > kMaxPath)
                break;
            std::string path(length, '\0');
            if (!receive(path.data(), length))
                break;
            if (faulty && m_fault == Fault::Stall) {
                Wait(client);
                break;
            }
            int fd = -1;
            struct stat st {};
            if (SafePath(path))
                fd = ::open((m_root + path).c_str(), O_RDONLY | O_CLOEXEC);
            if (fd >= 0 && (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode))) {
                ::close(fd);
                fd = -1;
            }
            if (fd < 0) {
                reply = Be16(kNotFound);
            } else {
                files[nextId] = fd;
                reply = Be16(kOk) + Be32(nextId++);
            }
        } else if (command == 2 || command == 3 || command == 5) {
            uint32_t id = 0;
            uint64_t offset = 0, count = 0;
            if (!get32(id) || (command == 3 && (!get64(offset) || !get64(count))))
                break;
            if (faulty && m_fault == Fault::Stall) {
                Wait(client);
                break;
            }
            const auto found = files.find(id);
            const bool known = found != files.end() && !(faulty && m_fault == Fault::UnknownFileId);
            if (!known) {
                reply = Be16(kNotFound);
            } else if (command == 2) {
                struct stat st {};
                ::fstat(found->second, &st);
                reply = Be16(kOk) + Be64(static_cast<uint64_t>(st.st_size));
            } else if (command == 5) {
                ++m_closes;
                ::close(found->second);
                files.erase(found);
                reply = Be16(kOk);
            } else if (count > kMaxRead) {
                reply = Be16(kRefused);
            } else {
                std::string data(count, '\0');
                const ssize_t n = ::pread(found->second, data.data(), count, static_cast<off_t>(offset));
                data.resize(n > 0 ? static_cast<std::size_t>(n) : 0);
                if (faulty && m_fault == Fault::WrongLength)
                    data += std::string(100, 'W');
                reply = Be16(kOk) + Be64(data.size()) + data;
                if (faulty && m_fault == Fault::CloseMidReply) {
                    SendAll(client, reply.substr(0, 10 + data.size() / 2));
                    break;
                }
            }
        } else if (command == 6) {
            ++m_disconnects;
            break;
        } else {
            break;
        }
        if (!SendAll(client, reply))
            break;
    }
    for (auto& file : files)
        ::close(file.second);
    std::lock_guard<std::mutex> hold(m_clientsLock);
    ::shutdown(client, SHUT_RDWR);
    ::close(client);
    for (int& fd : m_clientSockets) {
        if (fd == client)
            fd = -1;
    }
}

} // namespace simipe
