#include "ServerPlaylistStore.h"

namespace {

ServerPlaylistStore *g_current = nullptr;

}  // namespace

ServerPlaylistStore *ServerPlaylistStore::current() { return g_current; }

void ServerPlaylistStore::setCurrent(ServerPlaylistStore *store) { g_current = store; }

ServerPlaylistStore::~ServerPlaylistStore()
{
    if (g_current == this)
        g_current = nullptr;
}
