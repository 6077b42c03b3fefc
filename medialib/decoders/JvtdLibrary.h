// Binding of the outside H.264/MVC decoder library "kuvojvtd": process-wide,
// loaded once, its entry points looked up by name.
#pragma once

#include <cstdint>

#include "decoders/DecoderResults.h"
#include "decoders/JvtdRecords.h"

// The entry points in the order they are looked up.
enum JvtdEntry
{
    kJvtdCreateInstance,
    kJvtdReleaseInstance,
    kJvtdDiscontinue,
    kJvtdCancelDecode,
    kJvtdInitialize,
    kJvtdNALUnit,
    kJvtdNALUnit2,
    kJvtdGetPicture,
    kJvtdReleasePicture,
    kJvtdGetSideInfo,
    kJvtdFlushPicture,
    kJvtdFinalizePicture,
    kJvtdGetNumTotalPicture,
    kJvtdGetNumUnpullPicture,
    kJvtdEntryCount = 45
};
// Indexes of the further entry points the decoder calls.
constexpr int kJvtdGetSideInfoEx = 23;
constexpr int kJvtdCreateInstanceEx = 32;
constexpr int kJvtdSetLightModeBIT = 40;

extern const char* const kJvtdEntryNames[kJvtdEntryCount];

struct JvtdBinding
{
    void* entries[kJvtdEntryCount] = {};
    int loadCount = 0;
    bool loaded = false;
};

// The process-wide binding (tests may put their own entry points in it).
JvtdBinding& Jvtd();

// 0, or 0x8004E1D1 when the library cannot be loaded. With a module path,
// the process's current folder becomes that module's folder first.
HRESULT LoadJvtdLibrary(const char* modulePath = nullptr);
bool UnloadJvtdLibrary();
