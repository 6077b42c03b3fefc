#include "metadata/CodecHeap.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>

namespace {

bool g_consoleOpened = false;

} // namespace

void* CodecHeapAlloc(int32_t size)
{
    if (size < 0)
        return nullptr;
    auto* block = static_cast<uint8_t*>(std::malloc(static_cast<size_t>(size) + 16));
    if (!block)
        return nullptr;
    const uint64_t bytes = static_cast<uint64_t>(size);
    std::memcpy(block, &block, sizeof(void*));
    std::memcpy(block + 8, &bytes, sizeof bytes);
    return block + 16;
}

int32_t CodecHeapFree(void* pointer)
{
    if (!pointer)
        return 0;
    void* block = nullptr;
    std::memcpy(&block, static_cast<uint8_t*>(pointer) - 16, sizeof block);
    std::free(block);
    return 1;
}

void OpenDebugConsole()
{
    if (g_consoleOpened)
        return;
    // The process's standard streams are the console here: unbuffered and
    // in step with the stream objects, as a console of its own would be.
    std::setvbuf(stdout, nullptr, _IONBF, 0);
    std::setvbuf(stderr, nullptr, _IONBF, 0);
    std::ios::sync_with_stdio(true);
    g_consoleOpened = true;
}

bool DebugConsoleOpened() { return g_consoleOpened; }
