#include "Zx60Module.h"

namespace {
Zx60Module *g_module = nullptr;
int g_cards = 2;
int g_board1 = 0;
int g_board2 = 1;
}  // namespace

void Zx60Module::configureCards(int count, int board1, int board2)
{
    g_cards = count;
    g_board1 = board1;
    g_board2 = board2;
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
    info->cardCount = g_cards;
    info->channelCount = 4 * g_cards;
    info->board1 = g_board1;
    info->board2 = g_board2;
    info->status = 0;
    return 0;
}
