// The heap functions the decoders hand to outside codec modules that ask
// for "malloc" and "free", and the console the pipeline's diagnostics may
// ask for (on this system standard error, always there).
#pragma once

#include <cstdint>

// size + 16 bytes from the process heap; the block's address and the size
// stored in front; null when refused.
void* CodecHeapAlloc(int32_t size);
// Non-zero when the block was returned.
int32_t CodecHeapFree(void* pointer);

void OpenDebugConsole();
bool DebugConsoleOpened();
