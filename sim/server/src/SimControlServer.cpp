#include "SimControlServer.h"

#include <chrono>
#include <thread>

#include <algorithm>
#include <arpa/inet.h>
#include <cerrno>
#include <chrono>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include "SimDataChannel.h"

namespace {

constexpr std::size_t kMaxLine = 65536;
constexpr int kDataAcceptMs = 5000;

std::string Hex(const std::vector<uint8_t>& bytes) {
    static const char digits[] = "0123456789abcdef";
    std::string s;
    s.reserve(bytes.size() * 2);
    for (uint8_t b : bytes) {
        s.push_back(digits[b >> 4]);
        s.push_back(digits[b & 15]);
    }
    return s;
}

bool Begins(const std::string& s, const std::string& p) { return s.compare(0, p.size(), p) == 0; }

} // namespace

SimControlServer::SimControlServer(std::shared_ptr<SimServerModel> model)
    : m_model(model ? std::move(model) : std::make_shared<SimServerModel>()) {}

SimControlServer::~SimControlServer() { Stop(); }

bool SimControlServer::Start(const std::string& address, uint16_t port) {
    if (m_listener >= 0) return false;
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(port);
    if (::inet_pton(AF_INET, address.c_str(), &addr.sin_addr) != 1) return false;
    const int s = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (s < 0) return false;
    const int one = 1;
    ::setsockopt(s, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    if (::bind(s, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || ::listen(s, 16) != 0) {
        ::close(s);
        return false;
    }
    socklen_t len = sizeof addr;
    ::getsockname(s, reinterpret_cast<sockaddr*>(&addr), &len);
    m_listener = s;
    m_address = address;
    m_port = ntohs(addr.sin_port);
    m_stop = false;
    m_acceptThread = std::thread(&SimControlServer::AcceptLoop, this);
    return true;
}

bool SimControlServer::Restart() {
    const std::string address = m_address;
    const uint16_t port = m_port;
    Stop();
    return Start(address, port);
}

void SimControlServer::Stop() {
    if (m_listener < 0) return;
    m_stop = true;
    if (m_acceptThread.joinable()) m_acceptThread.join();
    ::close(m_listener);
    m_listener = -1;
    std::vector<std::thread> threads;
    {
        std::lock_guard<std::mutex> g(m_lock);
        for (int fd : m_sessionFds) ::shutdown(fd, SHUT_RDWR);
        threads.swap(m_sessionThreads);
    }
    for (auto& t : threads)
        if (t.joinable()) t.join();
}

void SimControlServer::SetGreeting(const std::string& text) {
    std::lock_guard<std::mutex> g(m_lock);
    m_greeting = text;
}

void SimControlServer::SetLogin(const std::string& user, const std::string& password) {
    std::lock_guard<std::mutex> g(m_lock);
    m_user = user;
    m_password = password;
}

void SimControlServer::AddRule(const Rule& rule) {
    std::lock_guard<std::mutex> g(m_lock);
    m_rules.push_back(rule);
}

void SimControlServer::ClearRules() {
    std::lock_guard<std::mutex> g(m_lock);
    m_rules.clear();
}

void SimControlServer::SetFileListBytes(const std::vector<uint8_t>& bytes) {
    std::lock_guard<std::mutex> g(m_lock);
    m_fileListOverride = true;
    m_fileListBytes = bytes;
}

void SimControlServer::ClearFileListBytes() {
    std::lock_guard<std::mutex> g(m_lock);
    m_fileListOverride = false;
    m_fileListBytes.clear();
}

void SimControlServer::SetDataDrip(int intervalMs) {
    std::lock_guard<std::mutex> g(m_lock);
    m_dripMs = intervalMs;
}

void SimControlServer::SetCapacityText(const std::string& text) {
    std::lock_guard<std::mutex> g(m_lock);
    m_capacityText = text;
}

void SimControlServer::SetMaxSessions(int count) {
    std::lock_guard<std::mutex> g(m_lock);
    m_maxSessions = count;
}

void SimControlServer::SetSkipTransferComplete(bool skip) {
    std::lock_guard<std::mutex> g(m_lock);
    m_skipTransferComplete = skip;
}

void SimControlServer::AcceptLoop() {
    while (!m_stop) {
        pollfd p{m_listener, POLLIN, 0};
        const int r = ::poll(&p, 1, 100);
        if (r <= 0) continue;
        const int fd = ::accept4(m_listener, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0) continue;
        ++m_connections;
        std::lock_guard<std::mutex> g(m_lock);
        m_sessionFds.push_back(fd);
        m_sessionThreads.emplace_back(&SimControlServer::Serve, this, fd);
    }
}

bool SimControlServer::MatchRule(const std::string& line, Rule& out) {
    std::lock_guard<std::mutex> g(m_lock);
    for (auto it = m_rules.begin(); it != m_rules.end(); ++it) {
        if (!Begins(line, it->prefix)) continue;
        out = *it;
        if (it->times > 0 && --it->times == 0) m_rules.erase(it);
        return true;
    }
    return false;
}

std::vector<uint8_t> SimControlServer::FileListBytes() {
    {
        std::lock_guard<std::mutex> g(m_lock);
        if (m_fileListOverride) return m_fileListBytes;
    }
    std::vector<uint8_t> bytes;
    for (const SimClip& clip : m_model->Clips()) {
        const auto record = clip.ToRecord();
        bytes.insert(bytes.end(), record.begin(), record.end());
    }
    return bytes;
}

void SimControlServer::Serve(int fd) {
    auto send = [fd](const std::string& text) { return SimDataChannel::SendAll(fd, text.data(), text.size()); };
    std::string greeting, user, password;
    bool full;
    {
        std::lock_guard<std::mutex> g(m_lock);
        greeting = m_greeting;
        user = m_user;
        password = m_password;
        full = m_maxSessions > 0 && m_activeSessions >= m_maxSessions;
        if (!full) ++m_activeSessions;
    }
    if (full) greeting = "421 Too many sessions.\r\n";
    bool open = send(greeting) && !full;
    bool loggedIn = false;
    std::string givenUser;
    Session session;
    session.fd = fd;
    SimDataChannel& data = session.data;
    std::string pending;
    char buffer[4096];
    // When the bytes that completed the line came off the socket: the
    // controller sends one line and waits for its reply.
    auto receivedAt = std::chrono::steady_clock::now();

    while (open && !m_stop) {
        const std::size_t eol = pending.find("\r\n");
        if (eol == std::string::npos) {
            if (pending.size() > kMaxLine) break;
            pollfd p{fd, POLLIN, 0};
            const int r = ::poll(&p, 1, 100);
            if (r == 0) continue;
            if (r < 0 && errno == EINTR) continue;
            const ssize_t n = r > 0 ? ::recv(fd, buffer, sizeof buffer, 0) : -1;
            if (n <= 0) break;
            receivedAt = std::chrono::steady_clock::now();
            pending.append(buffer, std::size_t(n));
            continue;
        }
        const std::string line = pending.substr(0, eol);
        pending.erase(0, eol + 2);
        m_model->RecordLine(line);

        Rule rule;
        if (MatchRule(line, rule)) {
            switch (rule.action) {
            case Rule::Reply: open = send(rule.reply); break;
            case Rule::Silence: break;
            case Rule::CloseMidReply: send(rule.reply); open = false; break;
            case Rule::Close: open = false; break;
            case Rule::Trickle:
                while (!m_stop && send(rule.reply)) std::this_thread::sleep_for(std::chrono::milliseconds(50));
                open = false;
                break;
            case Rule::Drip:
                open = send(rule.reply);
                while (open && !m_stop && send("1")) std::this_thread::sleep_for(std::chrono::milliseconds(50));
                open = false;
                break;
            }
            continue;
        }

        if (Begins(line, "USER ")) {
            if (loggedIn) {
                open = send("503 Already logged in.\r\n");
            } else {
                givenUser = line.substr(5);
                open = send("331 Password required.\r\n");
            }
        } else if (Begins(line, "PASS ")) {
            if (!loggedIn && givenUser == user && line.substr(5) == password) {
                loggedIn = true;
                ++m_logins;
                open = send("230 Logged in.\r\n");
            } else {
                open = send("530 Login incorrect.\r\n");
            }
        } else if (line == "QUIT") {
            send("221 Goodbye.\r\n");
            open = false;
        } else if (!loggedIn) {
            open = send("530 Not logged in.\r\n");
        } else if (line == "TYPE I") {
            open = send("200 Type set to I.\r\n");
        } else if (line == "PASV") {
            session.active = false;
            open = data.Listen(m_address) ? send(data.PassiveReply()) : send("425 Cannot open data connection.\r\n");
        } else if (HandleDataCommand(session, line, open)) {
        } else if (line == "SITE STBF" || line == "SITE DF") {
            if (!data.Listening()) {
                open = send("425 Use PASV first.\r\n");
                continue;
            }
            send("150 Opening data connection.\r\n");
            const int dfd = data.Accept(kDataAcceptMs);
            if (dfd < 0) {
                open = send("425 No data connection.\r\n");
                continue;
            }
            std::string payload;
            int drip;
            if (line == "SITE STBF") {
                const std::vector<uint8_t> bytes = FileListBytes();
                payload.assign(bytes.begin(), bytes.end());
            }
            {
                std::lock_guard<std::mutex> g(m_lock);
                if (line != "SITE STBF") payload = m_capacityText;
                drip = m_dripMs;
            }
            if (drip <= 0) {
                SimDataChannel::SendAll(dfd, payload.data(), payload.size());
            } else {
                for (std::size_t i = 0; i < payload.size() && !m_stop.load(); ++i) {
                    if (!SimDataChannel::SendAll(dfd, payload.data() + i, 1)) break;
                    for (int waited = 0; waited < drip && !m_stop.load(); waited += 10)
                        std::this_thread::sleep_for(std::chrono::milliseconds(10));
                }
            }
            SimDataChannel::CloseSocket(dfd);
            bool skip;
            {
                std::lock_guard<std::mutex> g(m_lock);
                skip = m_skipTransferComplete;
            }
            if (!skip) open = send("226 Transfer complete.\r\n");
        } else if (Begins(line, "SITE DISK ")) {
            std::vector<uint8_t> reply;
            if (m_model->ApplySiteDisk(line, reply, receivedAt))
                open = send("200 " + Hex(reply) + "\r\n");
            else
                open = send("501 Syntax error in parameters.\r\n");
        } else {
            open = send("502 Command not implemented.\r\n");
        }
    }
    data.Close();
    {
        std::lock_guard<std::mutex> g(m_lock);
        if (!full) --m_activeSessions;
        m_sessionFds.erase(std::remove(m_sessionFds.begin(), m_sessionFds.end(), fd), m_sessionFds.end());
    }
    SimDataChannel::CloseSocket(fd);
}
