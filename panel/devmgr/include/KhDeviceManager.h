// KhDeviceManager: entry point of the control panel stack. One process-wide
// device manager behind IKhDeviceManager, created and released by reference
// count; it also owns the process-wide log object (g_pKhErrLogApi).
#pragma once

#include "platform/WinTypes.h"

#define KHDEVMGR_EXPORT __attribute__((visibility("default")))

// Result codes.
constexpr HRESULT KHDEVMGR_E_INVALIDARG = static_cast<HRESULT>(0x8000D201u);
constexpr HRESULT KHDEVMGR_E_ALLOC_INVALIDARG = static_cast<HRESULT>(0x80002601u);
constexpr HRESULT KHDEVMGR_E_NO_RELEASE_FUNCTION = static_cast<HRESULT>(0x80002603u);
// The device manager object could not be allocated.
constexpr HRESULT KHDEVMGR_E_OUTOFMEMORY = static_cast<HRESULT>(0x8007000Eu);

// Id of the panel interface IKhRediViroruz: {5A63FCC7-F66C-4A8F-8210-7A2811C27F4C}.
constexpr GUID IID_IKhRediViroruz = {0x5A63FCC7, 0xF66C, 0x4A8F, {0x82, 0x10, 0x7A, 0x28, 0x11, 0xC2, 0x7F, 0x4C}};

class IKhDeviceManager
{
public:
    // Creates the panel interface into out (the id is not examined).
    virtual HRESULT AllocInterface(const GUID& iid, void** out, BYTE flag) = 0;
    // Releases the panel interface; any other id: nothing, 0.
    virtual HRESULT ReleaseInterface(const GUID& iid) = 0;
    virtual ~IKhDeviceManager() = default;
};

// Adds one reference to the process-wide device manager (creating it, and the
// log object when none exists, on the first call). The first form takes the
// log folder from the registry value LogDir; the second from folder (the
// current directory when null or 256 characters or longer), keeping days.
// 0, 0x8000D201 when out is null, 0x8007000E when the object cannot be made.
KHDEVMGR_EXPORT HRESULT CreateDevMgr(IKhDeviceManager** out);
KHDEVMGR_EXPORT HRESULT CreateDevMgr(IKhDeviceManager** out, const char* folder, int days);
// Removes one reference; the last deletes the device manager and the log
// object. Always 0.
KHDEVMGR_EXPORT HRESULT ReleaseDevMgr();
