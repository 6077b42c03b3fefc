// The simulated panel as a provider loaded by name (KUVO_DEVICE_PROVIDERS):
// it plugs the panels named in KUVO_SIM_PANELS (DIP switches, default "0")
// and takes script lines on 127.0.0.2, port KUVO_SIM_PANEL_PORT (default
// 47810), one answer line per line.
#include "SimPanel.h"

#include "platform/Win32Error.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <sstream>
#include <thread>

namespace {

constexpr int kDefaultPort = 47810;
constexpr size_t kMaxLine = 256;
constexpr int kPollMs = 100;
constexpr int kMaxIdleMs = 30000;

struct Provider
{
    std::mutex lock;
    simpanel::SimPanelScript script{"\\\\?\\usb#vid_054e&pid_0231#sim-panel-"};
    int listener = -1;
    std::atomic<bool> stop{false};
    std::thread server;

    std::string run(const std::string& line)
    {
        std::lock_guard<std::mutex> g(lock);
        return script.execute(line);
    }

    void serveClient(int fd)
    {
        std::string buffer;
        int idle = 0;
        while (!stop && idle < kMaxIdleMs) {
            pollfd p{fd, POLLIN, 0};
            const int rc = ::poll(&p, 1, kPollMs);
            if (rc <= 0) {
                idle += kPollMs;
                continue;
            }
            idle = 0;
            char chunk[128];
            const ssize_t n = ::recv(fd, chunk, sizeof chunk, 0);
            if (n <= 0)
                break;
            buffer.append(chunk, size_t(n));
            for (size_t eol; (eol = buffer.find('\n')) != std::string::npos;) {
                std::string line = buffer.substr(0, eol);
                buffer.erase(0, eol + 1);
                if (!line.empty() && line.back() == '\r')
                    line.pop_back();
                const std::string answer = run(line) + "\n";
                if (::send(fd, answer.data(), answer.size(), MSG_NOSIGNAL) < 0)
                    return;
            }
            if (buffer.size() > kMaxLine) {
                const char* tooLong = "ERR line too long\n";
                ::send(fd, tooLong, std::strlen(tooLong), MSG_NOSIGNAL);
                return;
            }
        }
    }

    void serve()
    {
        while (!stop) {
            pollfd p{listener, POLLIN, 0};
            if (::poll(&p, 1, kPollMs) <= 0)
                continue;
            const int fd = ::accept(listener, nullptr, nullptr);
            if (fd < 0)
                continue;
            serveClient(fd);
            ::close(fd);
        }
    }
};

Provider* g_provider = nullptr;

} // namespace

extern "C" DWORD KuvoDeviceProviderAttach()
{
    if (g_provider)
        return platform::ERROR_ALREADY_EXISTS;
    auto* p = new Provider;
    const char* dips = std::getenv("KUVO_SIM_PANELS");
    std::istringstream list(dips && *dips ? dips : "0");
    for (std::string d; std::getline(list, d, ',');)
        if (!d.empty())
            p->run("panel " + d + " plug");

    const char* portText = std::getenv("KUVO_SIM_PANEL_PORT");
    const int port = portText && *portText ? std::atoi(portText) : kDefaultPort;
    p->listener = ::socket(AF_INET, SOCK_STREAM, 0);
    int one = 1;
    ::setsockopt(p->listener, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(uint16_t(port));
    a.sin_addr.s_addr = htonl(0x7F000002);   // 127.0.0.2
    if (p->listener < 0 || ::bind(p->listener, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 ||
        ::listen(p->listener, 4) != 0) {
        std::fprintf(stderr, "simulated panel: no script port %d\n", port);
        if (p->listener >= 0)
            ::close(p->listener);
        p->listener = -1;
    } else {
        p->server = std::thread([p] { p->serve(); });
    }
    g_provider = p;
    return platform::ERROR_SUCCESS;
}

extern "C" void KuvoDeviceProviderDetach()
{
    Provider* p = g_provider;
    if (!p)
        return;
    p->stop = true;
    if (p->server.joinable())
        p->server.join();
    if (p->listener >= 0)
        ::close(p->listener);
    // The panels stay: their interfaces leave with the process.
}
