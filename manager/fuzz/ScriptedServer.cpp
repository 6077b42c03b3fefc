#include "ScriptedServer.h"

#include "ProtocolSettings.h"

#include <cstdlib>

#include <arpa/inet.h>
#include <cerrno>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace kuvo_fuzz {

const char ScriptedServer::kLogin[] = "220 ready\r\n331 user ok\r\n230 logged in\r\n200 type set\r\n";
const char ScriptedServer::kTransferComplete[] = "226 Transfer complete\r\n";

namespace {

int listenOnLoopback(uint16_t* port)
{
    const int s = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (s < 0)
        return -1;
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof addr;
    if (::bind(s, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || ::listen(s, 16) != 0
        || ::getsockname(s, reinterpret_cast<sockaddr*>(&addr), &len) != 0) {
        ::close(s);
        return -1;
    }
    *port = ntohs(addr.sin_port);
    return s;
}

// The whole script, then the end of the stream; a peer that went away ends it early.
void sendScript(int fd, const std::string& script)
{
    const timeval limit{2, 0};
    ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &limit, sizeof limit);
    std::size_t done = 0;
    while (done < script.size()) {
        const ssize_t n = ::send(fd, script.data() + done, script.size() - done, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        done += std::size_t(n);
    }
    ::shutdown(fd, SHUT_WR);
}

} // namespace

ScriptedServer::ScriptedServer() = default;

ScriptedServer::~ScriptedServer()
{
    finish();
    for (int fd : {m_controlListener, m_dataListener, m_wake[0], m_wake[1]})
        if (fd >= 0)
            ::close(fd);
}

bool ScriptedServer::start()
{
    m_controlListener = listenOnLoopback(&m_controlPort);
    m_dataListener = listenOnLoopback(&m_dataPort);
    return m_controlListener >= 0 && m_dataListener >= 0 && ::pipe2(m_wake, O_CLOEXEC | O_NONBLOCK) == 0;
}

std::string ScriptedServer::passiveReply() const
{
    return "227 Entering Passive Mode (127,0,0,1," + std::to_string(m_dataPort >> 8) + ","
           + std::to_string(m_dataPort & 0xFF) + ")\r\n";
}

void ScriptedServer::play(std::vector<std::string> control, std::vector<std::string> data)
{
    finish();
    m_control = std::move(control);
    m_data = std::move(data);
    m_stop = false;
    m_thread = std::thread(&ScriptedServer::serve, this);
}

void ScriptedServer::finish()
{
    if (m_thread.joinable()) {
        m_stop = true;
        const char c = 0;
        (void)!::write(m_wake[1], &c, 1);
        m_thread.join();
        char drain[16];
        while (::read(m_wake[0], drain, sizeof drain) > 0) {
        }
    }
    for (int fd : m_open)
        ::close(fd);
    m_open.clear();
    // Connections of this input that were never served must not meet the next one.
    for (int listener : {m_controlListener, m_dataListener}) {
        if (listener < 0)
            continue;
        for (;;) {
            const int fd = ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
            if (fd < 0)
                break;
            ::close(fd);
        }
    }
}

void ScriptedServer::serve()
{
    std::size_t nextControl = 0;
    std::size_t nextData = 0;
    while (!m_stop) {
        pollfd p[3] = {{m_controlListener, POLLIN, 0}, {m_dataListener, POLLIN, 0}, {m_wake[0], POLLIN, 0}};
        if (::poll(p, 3, 1000) <= 0)
            continue;
        for (int i = 0; i < 2; ++i) {
            if (!(p[i].revents & POLLIN))
                continue;
            const int fd = ::accept4(p[i].fd, nullptr, nullptr, SOCK_CLOEXEC);
            if (fd < 0)
                continue;
            m_open.push_back(fd);
            std::vector<std::string>& scripts = i == 0 ? m_control : m_data;
            std::size_t& next = i == 0 ? nextControl : nextData;
            if (next < scripts.size())
                sendScript(fd, scripts[next++]);
            else
                ::shutdown(fd, SHUT_WR);
        }
    }
}

ScriptedServer& ScriptedServer::shared()
{
    static ScriptedServer* server = [] {
        auto* s = new ScriptedServer;  // lives as long as the process
        if (!s->start())
            std::abort();
        XAVCServer::ProtocolSettings settings;
        settings.controlPort = s->controlPort();
        settings.readTimeoutMs = 2000;
        settings.longReadTimeoutMs = 2000;
        settings.connectTimeoutMs = 2000;
        settings.writeTimeoutMs = 2000;
        settings.replyDeadlineMs = 5000;
        settings.pollLimitMs = 50;
        XAVCServer::SetProtocolSettings(settings);
        return s;
    }();
    return *server;
}

std::string ScriptedServer::hexReply(const uint8_t* data, std::size_t size)
{
    static const char digits[] = "0123456789abcdef";
    std::string line = "200 ";
    for (std::size_t i = 0; i < size; ++i) {
        line.push_back(digits[data[i] >> 4]);
        line.push_back(digits[data[i] & 15]);
    }
    return line + "\r\n";
}

} // namespace kuvo_fuzz
