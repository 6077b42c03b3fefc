// Commands whose handlers come with the streaming engines and the board
// maintenance: until then each says so and returns 1. And sleep.
#include "shell/CCommandIf.h"
#include "shell/ValueParsers.h"

#include <chrono>
#include <cstdio>
#include <thread>

int CCommandIf::NotAvailable(const char* command)
{
    std::fprintf(stderr, "%s: not available yet\n", command);
    return 1;
}

int CCommandIf::cmd_sleep(int argc, char** argv)
{
    if (AsksHelp(argc, argv) || argc != 2) {
        std::fprintf(stderr, "%s [msec]\n", argv[0]);
        return 1;
    }
    const long ms = ReadAnyBase(argv[1]);
    if (ms > 0)
        std::this_thread::sleep_for(std::chrono::milliseconds(ms));
    return 0;
}

#define PENDING(name) \
    int CCommandIf::cmd_##name(int, char** argv) { return NotAvailable(argv[0]); }

PENDING(comp_aud)
PENDING(rep_aud)

#undef PENDING
