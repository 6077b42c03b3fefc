// sim-card-ctl: sends script lines to the simulated cards loaded in another
// process (127.0.0.2, port KUVO_SIM_CARD_PORT or --port), prints the answers;
// exit status 1 when a line was not answered "OK".
//   sim-card-ctl [--port N] "input 3" "report warn 0x44000001 0x04821200" "dma corrupt 5" "unplug"
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

int main(int argc, char** argv)
{
    const char* portText = std::getenv("KUVO_SIM_CARD_PORT");
    int port = portText && *portText ? std::atoi(portText) : 47820;
    int first = 1;
    if (argc > 2 && std::strcmp(argv[1], "--port") == 0) {
        port = std::atoi(argv[2]);
        first = 3;
    }
    if (first >= argc) {
        std::fprintf(stderr, "usage: sim-card-ctl [--port N] <line>...\n");
        return 2;
    }
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(uint16_t(port));
    a.sin_addr.s_addr = htonl(0x7F000002);
    if (fd < 0 || ::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
        std::fprintf(stderr, "sim-card-ctl: no simulated card on 127.0.0.2:%d\n", port);
        return 1;
    }
    int failures = 0;
    for (int i = first; i < argc; ++i) {
        const std::string line = std::string(argv[i]) + "\n";
        if (::send(fd, line.data(), line.size(), MSG_NOSIGNAL) < 0)
            return 1;
        std::string answer;
        // One answer line, waited for at most 5 s.
        for (int waited = 0; answer.find('\n') == std::string::npos && waited < 5000;) {
            pollfd p{fd, POLLIN, 0};
            if (::poll(&p, 1, 100) <= 0) {
                waited += 100;
                continue;
            }
            char c[256];
            const ssize_t n = ::recv(fd, c, sizeof c, 0);
            if (n <= 0)
                break;
            answer.append(c, size_t(n));
        }
        std::printf("%s", answer.empty() ? "ERR no answer\n" : answer.c_str());
        if (answer.compare(0, 2, "OK") != 0)
            ++failures;
    }
    ::close(fd);
    return failures ? 1 : 0;
}
