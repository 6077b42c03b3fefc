// sleep: pauses a script.
#include "shell/CCommandIf.h"
#include "shell/ValueParsers.h"

#include <chrono>
#include <cstdio>
#include <thread>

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
