#include "Zx60Module.h"

namespace {
Zx60Module *g_module = nullptr;
}

Zx60Module *Zx60Module::instance() { return g_module; }

Zx60Module *Zx60Module::create()
{
    if (!g_module)
        g_module = new Zx60Module;
    return g_module;
}

void Zx60Module::destroy()
{
    delete g_module;
    g_module = nullptr;
}

int Zx60Module::init(CaptureCardInfo *info)
{
    if (!info)
        return -1;
    info->cardCount = 2;
    info->channelCount = 8;
    info->board1 = 0;
    info->board2 = 1;
    info->status = 0;
    return 0;
}
