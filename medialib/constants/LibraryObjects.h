// Library-wide objects that exist from the moment the library is loaded:
// made by one initialiser, in one unit, in a fixed order, before the first
// exported call, and destroyed when the library is unloaded. Objects that a
// subsystem owns are made through its own accessor; the rest live here.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <ostream>

#include "fileio/_KuString.h"

// The thread that ran the library's static initialisation.
uint32_t LoadThreadId();
// The audio peak code's settings text, empty at load.
_KuString& PeakSettingsText();
// While empty, the byte stream layer creates no object through it.
using KuStreamFactoryHook = std::function<void*(const char16_t* path)>;
KuStreamFactoryHook& StreamFactoryHook();
std::mutex& FileIOManagerLock();
std::mutex& ByteStreamLock();
// Where the undo code's trace lines go below trace level 5; nothing reads
// it, so it keeps nothing.
std::ostream& UndoTraceSink();
// Whether files of a video codec code establish their stream start through
// a decoder; false for codes not in the map.
bool CodecKindFlag(int32_t codecCode);
