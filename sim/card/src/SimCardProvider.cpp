// The simulated cards as a provider loaded by name (KUVO_DEVICE_PROVIDERS):
// it builds the bus, loads the card driver, plugs the cards named in
// KUVO_SIM_CARDS ("qtx60,kvb810": slots 0 and 1; default "qtx60"), starts
// their firmware and frame clocks (KUVO_SIM_CARD_FPS frames a second,
// default 60000/1001 for a progressive 59.94 format, else 30000/1001; 0
// steps them only on "frames N"), sets every input to the format code of
// KUVO_SIM_CARD_FORMAT (default 2, 1080i59.94; 32 is 1080p59.94) and the
// board numbers of KUVO_SIM_CARD_BOARDS ("2,1": slot 0, slot 1), runs the
// script lines of KUVO_SIM_CARD_SETUP, and takes script lines on 127.0.0.2,
// port KUVO_SIM_CARD_PORT (default 47820), one answer line per line.
#include <simcard/SimCardScript.h>
#include <simcard/SimPciBus.h>

#include <platform/Win32Error.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <sstream>
#include <thread>

namespace {

constexpr int kDefaultPort = 47820;
constexpr size_t kMaxLine = 256;
constexpr int kPollMs = 100;
constexpr int kMaxIdleMs = 30000;

struct Provider
{
    simcard::SimPciBus bus;
    simcard::SimCardScript script{bus};
    int listener = -1;
    std::atomic<bool> stop{false};
    std::thread server;

    // One client at a time; a client that says nothing for 30 s is dropped.
    void serveClient(int fd)
    {
        std::string buffer;
        int idle = 0;
        while (!stop && idle < kMaxIdleMs) {
            pollfd p{fd, POLLIN, 0};
            if (::poll(&p, 1, kPollMs) <= 0) {
                idle += kPollMs;
                continue;
            }
            idle = 0;
            char chunk[128];
            const ssize_t n = ::recv(fd, chunk, sizeof chunk, 0);
            if (n <= 0)
                return;
            buffer.append(chunk, size_t(n));
            for (size_t eol; (eol = buffer.find('\n')) != std::string::npos;) {
                std::string line = buffer.substr(0, eol);
                buffer.erase(0, eol + 1);
                if (!line.empty() && line.back() == '\r')
                    line.pop_back();
                const std::string answer = script.execute(line) + "\n";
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

    void listen(int port)
    {
        listener = ::socket(AF_INET, SOCK_STREAM, 0);
        int one = 1;
        if (listener >= 0)
            ::setsockopt(listener, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_port = htons(uint16_t(port));
        a.sin_addr.s_addr = htonl(0x7F000002);   // 127.0.0.2
        if (listener < 0 || ::bind(listener, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 ||
            ::listen(listener, 4) != 0) {
            std::fprintf(stderr, "simulated card: no script port %d\n", port);
            if (listener >= 0)
                ::close(listener);
            listener = -1;
            return;
        }
        server = std::thread([this] { serve(); });
    }
};

Provider* g_provider = nullptr;

} // namespace

extern "C" __attribute__((visibility("default"))) DWORD KuvoDeviceProviderAttach()
{
    if (g_provider)
        return platform::ERROR_ALREADY_EXISTS;
    auto p = std::make_unique<Provider>();
    const char* names = std::getenv("KUVO_SIM_CARDS");
    const char* fpsText = std::getenv("KUVO_SIM_CARD_FPS");
    const char* formatText = std::getenv("KUVO_SIM_CARD_FORMAT");
    const int format = formatText && *formatText ? std::atoi(formatText) : 2;
    const bool progressive59 = format == 32 || format == 38;
    const double fps = fpsText && *fpsText ? std::atof(fpsText) : (progressive59 ? 60000.0 : 30000.0) / 1001.0;
    const char* boardsText = std::getenv("KUVO_SIM_CARD_BOARDS");
    std::istringstream boards(boardsText ? boardsText : "");
    std::istringstream list(names && *names ? names : "qtx60");
    for (std::string name; std::getline(list, name, ',');) {
        std::string board;
        const bool numbered = static_cast<bool>(std::getline(boards, board, ','));
        uint16_t id = 0;
        if (name == "qtx60")
            id = 0x90C0;
        else if (name == "kvb810")
            id = 0x9091;
        else {
            std::fprintf(stderr, "simulated card: unknown card \"%s\" (qtx60 or kvb810)\n", name.c_str());
            continue;
        }
        auto card = std::make_shared<simcard::SimCard>(id);
        simcard::SimFirmware& firmware = card->startFirmware();
        if (numbered && !board.empty())
            firmware.setBoardId(static_cast<uint32_t>(std::strtoul(board.c_str(), nullptr, 0)));
        for (int port = 0; port < 4; ++port)
            firmware.setInputFormat(port, format);
        // The controller reads the user bits from the second packet.
        firmware.setSecondTimecodePacket(true);
        kf::NTSTATUS status = 0;
        if (p->bus.addCard(card, &status) < 0) {
            std::fprintf(stderr, "simulated card: %s not plugged (%08x)\n", name.c_str(), unsigned(status));
            continue;
        }
        if (fps > 0)
            card->runFrames(fps);
    }
    // Script lines run before the tool starts (";" between lines), e.g.
    // KUVO_SIM_CARD_SETUP="loop 1 only": what a test needs wired before its
    // first command.
    if (const char* setup = std::getenv("KUVO_SIM_CARD_SETUP")) {
        std::istringstream lines(setup);
        for (std::string line; std::getline(lines, line, ';');) {
            const std::string answer = p->script.execute(line);
            if (answer.compare(0, 2, "OK") != 0)
                std::fprintf(stderr, "simulated card: %s: %s\n", line.c_str(), answer.c_str());
        }
    }
    const char* portText = std::getenv("KUVO_SIM_CARD_PORT");
    p->listen(portText && *portText ? std::atoi(portText) : kDefaultPort);
    g_provider = p.release();
    return platform::ERROR_SUCCESS;
}

extern "C" __attribute__((visibility("default"))) void KuvoDeviceProviderDetach()
{
    Provider* p = g_provider;
    if (!p)
        return;
    p->stop = true;
    if (p->server.joinable())
        p->server.join();
    if (p->listener >= 0)
        ::close(p->listener);
    // The frame clocks stop; the bus and the cards stay until the process
    // ends, as the driver's devices may still be open.
    for (int slot = 0; slot < 8; ++slot)
        if (auto card = p->bus.card(slot))
            card->runFrames(0);
}
