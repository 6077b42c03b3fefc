#include "ClipCellHost.h"

namespace {
ClipCellHost *g_current = nullptr;
}

ClipCellHost *ClipCellHost::current() { return g_current; }

void ClipCellHost::setCurrent(ClipCellHost *host) { g_current = host; }

ClipCellHost::~ClipCellHost()
{
    if (g_current == this)
        g_current = nullptr;
}
