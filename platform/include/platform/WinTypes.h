// The few Windows scalar names that exported interfaces use.
#pragma once

#include <cstdint>
#include <cstring>

using HRESULT = int32_t;
using DWORD = uint32_t;
using BYTE = uint8_t;
// Opaque handle of an event or an open device (see platform/DeviceIo.h).
using HANDLE = void*;

struct GUID {
    uint32_t Data1;
    uint16_t Data2;
    uint16_t Data3;
    uint8_t Data4[8];
};

// Compared as 16 raw bytes.
inline bool operator==(const GUID& a, const GUID& b) { return std::memcmp(&a, &b, sizeof(GUID)) == 0; }
inline bool operator!=(const GUID& a, const GUID& b) { return !(a == b); }

// What a failed open gives, and what a handle that is not open holds.
inline HANDLE const INVALID_HANDLE_VALUE = reinterpret_cast<HANDLE>(static_cast<intptr_t>(-1));
