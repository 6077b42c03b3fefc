#include "ChannelHost.h"

namespace {

ChannelHost *g_current = nullptr;

}  // namespace

ChannelHost *ChannelHost::current() { return g_current; }

void ChannelHost::setCurrent(ChannelHost *host) { g_current = host; }

ChannelHost::~ChannelHost()
{
    if (g_current == this)
        g_current = nullptr;
}
