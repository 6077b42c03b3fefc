// Engines as the card library's callbacks find them. Some callbacks carry a
// 32-bit value instead of a pointer: an engine takes a number here, and a
// callback posts to the engine of that number while it is registered. Posts
// run under the registry's lock, so once Remove returns no callback reaches
// the engine.
#pragma once

#include "CThreadBase.h"

#include <cstdint>

class CallbackRegistry
{
public:
    static uint32_t Add(CThreadBase* engine);
    static void Remove(uint32_t id);
    // False when no engine has that number (any more).
    static bool Post(uint32_t id, int index, uint32_t bits);
    // Runs visit with the engine of the number under the registry's lock
    // (a callback storing a count); false when there is none.
    static bool Visit(uint32_t id, void (*visit)(CThreadBase* engine, uint32_t value), uint32_t value);
};

// Card callbacks shared by the engines.
// Posts bit 0 to thread 1 of the engine whose number is the value (the
// output wants a frame, or the input delivered one).
void OnFrameRequest(uint32_t id);
// Posts bit 0 to thread 0 of the engine of the number.
void OnFrameToMain(uint32_t id);
// Does nothing (a transmit-done callback that only has to exist).
void OnTxDone(uint32_t id);
