// sim-ipe-fileserver --root DIR [--address 127.0.0.2] [--port N]
//                    [--fault MODE] [--fault-after N]
// Serves the files below DIR to "ipe://ADDRESS:PORT/path" addresses until
// it is stopped. MODE: none, close-mid-reply, stall, wrong-length,
// unknown-id.
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include <unistd.h>

#include "IpeFileServer.h"

namespace {

volatile std::sig_atomic_t g_stop = 0;

void OnSignal(int)
{
    g_stop = 1;
}

} // namespace

int main(int argc, char** argv)
{
    std::string root, address = "127.0.0.2";
    int port = 0, faultAfter = 0;
    simipe::Fault fault = simipe::Fault::None;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        const char* value = i + 1 < argc ? argv[i + 1] : nullptr;
        if (arg == "--root" && value) {
            root = value;
            ++i;
        } else if (arg == "--address" && value) {
            address = value;
            ++i;
        } else if (arg == "--port" && value) {
            port = std::atoi(value);
            ++i;
        } else if (arg == "--fault" && value && simipe::ParseFault(value, fault)) {
            ++i;
        } else if (arg == "--fault-after" && value) {
            faultAfter = std::atoi(value);
            ++i;
        } else {
            std::fprintf(stderr, "usage: %s --root DIR [--address A] [--port N] [--fault MODE] [--fault-after N]\n",
                         argv[0]);
            return 2;
        }
    }
    if (root.empty() || port < 0 || port > 65535) {
        std::fprintf(stderr, "%s: --root DIR is needed\n", argv[0]);
        return 2;
    }
    simipe::IpeFileServer server(root);
    server.SetFault(fault, faultAfter);
    if (!server.Start(address, static_cast<uint16_t>(port))) {
        std::fprintf(stderr, "%s: cannot listen on %s:%d: %s\n", argv[0], address.c_str(), port, std::strerror(errno));
        return 1;
    }
    std::printf("listening %s:%u\n", address.c_str(), server.Port());
    std::fflush(stdout);
    std::signal(SIGINT, OnSignal);
    std::signal(SIGTERM, OnSignal);
    while (!g_stop)
        ::pause();
    server.Stop();
    return 0;
}
