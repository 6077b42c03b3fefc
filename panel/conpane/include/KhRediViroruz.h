// KhRediViroruz: the editing control panel interface. It finds panels,
// numbers them by their DIP switch (1 and 2), routes every per-panel
// operation to the panel's device managers, and reports panel arrival,
// removal, keys, dials, LEDs and errors to one client callback object.
#pragma once

#include "platform/WinTypes.h"

#include <cstdint>

#define KHREDIVIRORUZ_EXPORT __attribute__((visibility("default")))

constexpr HRESULT KHREDI_E_POINTER = static_cast<HRESULT>(0x8000D640u);
constexpr HRESULT KHREDI_E_NO_MANAGER = static_cast<HRESULT>(0x8000D641u);
constexpr HRESULT KHREDI_E_DOWNLOAD_ARGS = static_cast<HRESULT>(0x8000D642u);
constexpr HRESULT KHREDI_E_PANEL = static_cast<HRESULT>(0x8000D643u);
constexpr HRESULT KHREDI_E_RECEIPT_THREAD = static_cast<HRESULT>(0x8000D610u);
constexpr HRESULT KHREDI_S_PENDING = 0x0000D624;

// Reports of the panels, implemented by the client. Report operations run on
// the panel's receipt thread; connection and removal on the detection thread
// (connection under the interface's lock, so the client may call the
// interface from there).
class CCKhRediViroruzCallback
{
public:
    virtual int OnDialDataChanged(int32_t pid, const BYTE* dial16) = 0;
    virtual int OnKeyDataChanged(int32_t pid, const BYTE* keys16, const BYTE* previous16) = 0;
    virtual int OnLedDataChanged(int32_t pid, const BYTE* led8) = 0;
    virtual int OnRediViroruzDeviceError(int32_t pid, int32_t code) = 0;
    virtual int OnPanelConnected(int32_t pid) = 0;
    virtual int OnPanelRemoved(int32_t pid) = 0;

protected:
    ~CCKhRediViroruzCallback() = default;
};

class IUnknownResource
{
public:
    virtual int32_t AddRef() = 0;
    virtual int32_t Release() = 0;

protected:
    ~IUnknownResource() = default;
};

class IKhRediViroruz : public IUnknownResource
{
public:
    virtual HRESULT EntryCallbackClass(CCKhRediViroruzCallback* callback) = 0;
    virtual HRESULT CancelCallbackClass(CCKhRediViroruzCallback* callback) = 0;
    virtual HRESULT Initialize() = 0;
    virtual HRESULT PutInitializeDevice(int32_t pid, BYTE value) = 0;
    virtual HRESULT GetKeyData(int32_t pid, BYTE* keys16) = 0;
    virtual HRESULT PutUsbInterruptInterval(int32_t pid, BYTE ms) = 0;
    virtual HRESULT GetUsbInterruptInterval(int32_t pid, BYTE* ms) = 0;
    virtual HRESULT GetKeyState(int32_t pid, BYTE index, int* count) = 0;
    virtual HRESULT GetDialData(int32_t pid, int32_t ignored, short* value, int32_t ignored2) = 0;
    virtual HRESULT PutDialMode(int32_t pid, BYTE mode) = 0;
    virtual HRESULT GetDialMode(int32_t pid, BYTE* mode) = 0;
    virtual HRESULT PutClickLimitData(int32_t pid, const void* record12) = 0;
    virtual HRESULT GetClickLimitData(int32_t pid, void* record12) = 0;
    virtual HRESULT PutDialIntensityData(int32_t pid, const void* record12) = 0;
    virtual HRESULT GetDialIntensityData(int32_t pid, void* record12) = 0;
    virtual HRESULT PutJogStep(int32_t pid, uint32_t step) = 0;
    virtual HRESULT GetJogStep(int32_t pid, int* step) = 0;
    virtual HRESULT PutClutchMode(int32_t pid, BYTE mode) = 0;
    virtual HRESULT GetClutchMode(int32_t pid, BYTE* mode) = 0;
    virtual HRESULT PutOverShootPulseCnt(int32_t pid, BYTE a, BYTE b) = 0;
    virtual HRESULT GetOverShootPulseCnt(int32_t pid, BYTE* a, BYTE* b) = 0;
    virtual HRESULT PutLedData(int32_t pid, uint64_t bits) = 0;
    virtual HRESULT GetLedData(int32_t pid, BYTE* led8) = 0;
    virtual HRESULT PutLedFlashingMode(int32_t pid, uint64_t value) = 0;
    virtual HRESULT GetLedFlashingMode(int32_t pid, BYTE* out8) = 0;
    virtual HRESULT PutLedMode(int32_t pid, BYTE mode) = 0;
    virtual HRESULT GetLedMode(int32_t pid, BYTE* mode) = 0;
    virtual HRESULT PutLedColor(int32_t pid, uint64_t value) = 0;
    virtual HRESULT PutLedBlue(int32_t pid, uint64_t value) = 0;
    virtual HRESULT PutLedWhite(int32_t pid, uint64_t value) = 0;
    virtual HRESULT GetLedColor(int32_t pid, BYTE* first8, BYTE* second8, BYTE* third8) = 0;
    virtual HRESULT PutBeepMode(int32_t pid, const BYTE* pattern16, BYTE value) = 0;
    virtual HRESULT GetBeepMode(int32_t pid, BYTE* a16, BYTE* b16, BYTE* c16, BYTE* d16) = 0;
    virtual HRESULT PutBeepSound(int32_t pid, BYTE value) = 0;
    virtual HRESULT GetDeviceError(int32_t pid, int* code) = 0;
    virtual HRESULT GetVersion(int32_t pid, uint32_t kind, void* record) = 0;
    virtual HRESULT GetDeviceDesc(int32_t pid, BYTE* device18, void* endpoints, BYTE* configuration9,
                                  BYTE* interface9) = 0;
    virtual HRESULT GetIntrStatusSense(int32_t pid, int* out) = 0;
    virtual HRESULT PutIntrStart(int32_t pid) = 0;
    virtual HRESULT PutIntrStop(int32_t pid) = 0;
    virtual HRESULT PutTimerCountReset(int32_t pid) = 0;
    virtual HRESULT PutTestMode(int32_t pid, BYTE a, BYTE b) = 0;
    virtual HRESULT GetTestMode(int32_t pid, BYTE* a, BYTE* b) = 0;
    virtual HRESULT PutBulkTest(int32_t pid, uint32_t value, BYTE* echo4) = 0;
    virtual HRESULT GetFirmStatus(int32_t pid, int* value, BYTE* status) = 0;
    virtual HRESULT InitializeDownload() = 0;
    virtual HRESULT Uninitialize() = 0;
    virtual HRESULT UninitializeDownload() = 0;
    // target 0 or 1; file: an S-record file (UTF-16); number 0 to 14.
    virtual HRESULT ExecuteDownload(int32_t pid, uint32_t target, const char16_t* file, uint32_t number) = 0;
    virtual HRESULT GetDownloadTransDataSize(int32_t pid, int* out) = 0;
    virtual HRESULT CancelDownload(int32_t pid) = 0;

protected:
    ~IKhRediViroruz() = default;
};

// An exported class without behaviour, kept for callers that name it.
class KHREDIVIRORUZ_EXPORT CKhRediViroruz
{
public:
    CKhRediViroruz();
    CKhRediViroruz(const CKhRediViroruz&) = default;
    CKhRediViroruz& operator=(const CKhRediViroruz&) = default;
    CKhRediViroruz(CKhRediViroruz&&) = default;
    CKhRediViroruz& operator=(CKhRediViroruz&&) = default;
};

// The one interface object of the process (reference count 1), or
// 0x8000D643 when out is null or the object exists already. The flag is
// ignored.
extern "C" KHREDIVIRORUZ_EXPORT HRESULT CreateIKhRediViroruz(IKhRediViroruz** out, BYTE flag);
// Releases one reference; returns the references left (0x8000D643 when no
// object exists).
extern "C" KHREDIVIRORUZ_EXPORT int32_t ReleaseIKhRediViroruz();

// The fixed waits of the interface (detection period and thread stop
// waits) follow the device layer's wait scale (platform/WaitScale.h).
