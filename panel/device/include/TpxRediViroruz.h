// TpxRediViroruz: the panel device library. Per detected panel it offers a
// system, LED, dial and miscellaneous manager over the panel's driver (one
// command exchange on the panel's bulk pipes per operation, reports from its
// interrupt pipe), and a download manager that replaces the panel firmware
// from S-record files.
#pragma once

#include "platform/WinTypes.h"

#include <cstdint>

#define TPXREDIVIRORUZ_EXPORT __attribute__((visibility("default")))

// Result codes (0 is success).
constexpr HRESULT TPX_E_PANEL_ERROR_BASE = static_cast<HRESULT>(0x8000D400u);   // + the panel's error code
constexpr HRESULT TPX_E_OPEN = static_cast<HRESULT>(0x8000D500u);
constexpr HRESULT TPX_E_INITIAL_REPLY = static_cast<HRESULT>(0x8000D501u);
constexpr HRESULT TPX_E_INTR_TIMEOUT = static_cast<HRESULT>(0x8000D510u);
constexpr HRESULT TPX_E_INTR_NOT_STARTED = static_cast<HRESULT>(0x8000D511u);
constexpr HRESULT TPX_E_INTR_FAILED = static_cast<HRESULT>(0x8000D512u);
constexpr HRESULT TPX_E_WRITE_TIMEOUT = static_cast<HRESULT>(0x8000D520u);
constexpr HRESULT TPX_E_READ_TIMEOUT = static_cast<HRESULT>(0x8000D521u);
constexpr HRESULT TPX_E_WRITE_NOT_STARTED = static_cast<HRESULT>(0x8000D522u);
constexpr HRESULT TPX_E_READ_NOT_STARTED = static_cast<HRESULT>(0x8000D523u);
constexpr HRESULT TPX_E_WRITE_FAILED = static_cast<HRESULT>(0x8000D524u);
constexpr HRESULT TPX_E_READ_FAILED = static_cast<HRESULT>(0x8000D525u);
constexpr HRESULT TPX_E_CONTROL_TIMEOUT = static_cast<HRESULT>(0x8000D530u);
constexpr HRESULT TPX_E_CONTROL_NOT_STARTED = static_cast<HRESULT>(0x8000D531u);
constexpr HRESULT TPX_E_CONTROL_FAILED = static_cast<HRESULT>(0x8000D532u);
constexpr HRESULT TPX_E_INTR_THREAD = static_cast<HRESULT>(0x8000D611u);
constexpr HRESULT TPX_E_BULK_THREAD = static_cast<HRESULT>(0x8000D620u);
constexpr HRESULT TPX_E_SEQUENCE = static_cast<HRESULT>(0x8000D621u);
constexpr HRESULT TPX_E_REPLY_CODE = static_cast<HRESULT>(0x8000D622u);
constexpr HRESULT TPX_S_BUSY = 0x0000D624;
constexpr HRESULT TPX_E_FILE_OPEN = static_cast<HRESULT>(0x8000D630u);
constexpr HRESULT TPX_E_FILE_SIZE = static_cast<HRESULT>(0x8000D631u);
constexpr HRESULT TPX_E_FILE_READ = static_cast<HRESULT>(0x8000D632u);
constexpr HRESULT TPX_E_FILE_FORMAT = static_cast<HRESULT>(0x8000D633u);
constexpr HRESULT TPX_E_FILE_CHECKSUM = static_cast<HRESULT>(0x8000D634u);
constexpr HRESULT TPX_E_FILE_LENGTH = static_cast<HRESULT>(0x8000D635u);
constexpr HRESULT TPX_S_DOWNLOAD_CANCELLED = 0x0000D636;
constexpr HRESULT TPX_S_END_OF_FILE = 0x0000D637;
constexpr HRESULT TPX_E_POINTER = static_cast<HRESULT>(0x8000D640u);
constexpr HRESULT TPX_E_HANDLE = static_cast<HRESULT>(0x8000D641u);
constexpr HRESULT TPX_E_VERSION = static_cast<HRESULT>(0x8000D642u);
constexpr HRESULT TPX_E_MISSING = static_cast<HRESULT>(0x8000D643u);

// The device interface class of the panel's driver:
// {4C5E4CEB-5AF1-42B8-B673-AE7B1F8E684D}.
constexpr GUID GUID_TPX_PANEL_INTERFACE = {0x4C5E4CEB, 0x5AF1, 0x42B8, {0xB6, 0x73, 0xAE, 0x7B, 0x1F, 0x8E, 0x68, 0x4D}};

constexpr int kPanelPathUnits = 260;

#pragma pack(push, 1)
// One detected panel (541 bytes, little-endian, packed).
struct PanelDeviceInfo
{
    BYTE seen;                          // 1 when found in the current detection pass
    char16_t path[kPanelPathUnits];     // device interface path, NUL-terminated
    int32_t panelId;                    // written by the panel interface library
    BYTE reserved[16];
};
#pragma pack(pop)
static_assert(sizeof(PanelDeviceInfo) == 541, "PanelDeviceInfo is a 541-byte record");

// Four 32-bit fields; version type 4 writes eight.
struct PanelVersionRecord
{
    uint32_t field[8];
};

// Endpoint record of the descriptor set (7 bytes, copied as they stand).
#pragma pack(push, 1)
struct PanelEndpointRecord
{
    uint32_t word;
    uint16_t half;
    BYTE byte;
};
#pragma pack(pop)
constexpr int kMaxEndpointRecords = 9;

class CTpxRediViroruzBulkCtrl;
class CTpxRediViroruzIntrCtrl;
class CTpxRediViroruzDeviceCtrl;

// The shared controllers of one panel, filled by the system manager's
// add-panel creation and read by the other add-panel creations.
struct TpxCtrlClasses
{
    CTpxRediViroruzBulkCtrl* bulk;
    CTpxRediViroruzIntrCtrl* intr;
    CTpxRediViroruzDeviceCtrl* device;
};

// Reports of a panel's interrupt pipe, called on its interrupt thread. The
// pointers are valid only during the call.
class CTpxRediViroruzCallback
{
public:
    virtual void OnDialDataChanged(const BYTE* dial16) = 0;
    virtual void OnKeyDataChanged(const BYTE* keys16, const BYTE* previous16) = 0;
    virtual void OnLedDataChanged(const BYTE* led8) = 0;
    virtual void OnRediViroruzDeviceError(int32_t code) = 0;

protected:
    ~CTpxRediViroruzCallback() = default;
};

class CTpxRediViroruzSystemMgr
{
public:
    virtual HRESULT Initialize() = 0;
    virtual HRESULT Release() = 0;
    virtual HRESULT PutInitializeDevice(BYTE value) = 0;
    virtual HRESULT PutIntrStartForUtly() = 0;
    virtual HRESULT PutIntrStopForUtly() = 0;
    virtual HRESULT PutTimerCountReset() = 0;
    virtual HRESULT PutIntrStart() = 0;
    virtual HRESULT PutIntrStop() = 0;
    virtual HRESULT IntrStopForInitialize() = 0;
    virtual HRESULT GetIntrStatusSense(int32_t* out) = 0;
    virtual HRESULT GetVersion(uint32_t type, PanelVersionRecord* record) = 0;
    virtual HRESULT GetFirmStatus(int32_t* value, BYTE* status) = 0;
    virtual void EntryIntrCallbackClass(CTpxRediViroruzCallback* callback) = 0;
    virtual void CancelIntrCallbackClass(CTpxRediViroruzCallback* callback) = 0;
    virtual void GetDescriptor(BYTE* device18, PanelEndpointRecord* endpoints, BYTE* configuration9,
                               BYTE* interface9) = 0;
    virtual ~CTpxRediViroruzSystemMgr() = default;
};

class CTpxRediViroruzLedMgr
{
public:
    virtual HRESULT Initialize() = 0;
    virtual HRESULT Release() = 0;
    virtual HRESULT PutLedData(uint64_t bits) = 0;
    virtual HRESULT PutLedFlashingMode(uint64_t value) = 0;
    virtual HRESULT GetLedFlashingMode(BYTE* out8) = 0;
    virtual HRESULT PutLedMode(BYTE mode) = 0;
    virtual HRESULT GetLedMode(BYTE* mode) = 0;
    virtual HRESULT PutLedColor(uint64_t value) = 0;
    virtual HRESULT PutLedBlue(uint64_t value) = 0;
    virtual HRESULT PutLedWhite(uint64_t value) = 0;
    virtual HRESULT GetLedColor(BYTE* first8, BYTE* second8, BYTE* third8) = 0;

protected:
    ~CTpxRediViroruzLedMgr() = default;
};

class CTpxRediViroruzDialMgr
{
public:
    virtual HRESULT Initialize() = 0;
    virtual HRESULT Release() = 0;
    virtual HRESULT PutDialMode(BYTE mode) = 0;
    virtual HRESULT GetDialMode(BYTE* mode) = 0;
    virtual HRESULT PutClickLimitData(const uint16_t* values6) = 0;
    virtual HRESULT GetClickLimitData(uint16_t* first) = 0;
    virtual HRESULT PutDialIntensityData(const uint32_t* values3) = 0;
    virtual HRESULT GetDialIntensityData(uint32_t* first) = 0;
    virtual HRESULT PutJogStep(uint32_t step) = 0;
    virtual HRESULT GetJogStep(uint32_t* step) = 0;
    virtual HRESULT PutClutchMode(BYTE mode) = 0;
    virtual HRESULT GetClutchMode(BYTE* mode) = 0;
    virtual HRESULT PutOverShootPulseCnt(BYTE a, BYTE b) = 0;
    virtual HRESULT GetOverShootPulseCnt(BYTE* a, BYTE* b) = 0;

protected:
    ~CTpxRediViroruzDialMgr() = default;
};

class CTpxRediViroruzEtcMgr
{
public:
    virtual HRESULT Initialize() = 0;
    virtual HRESULT Release() = 0;
    virtual HRESULT PutUsbInterruptInterval(BYTE ms) = 0;
    virtual HRESULT GetUsbInterruptInterval(BYTE* ms) = 0;
    virtual HRESULT PutBeepMode(const BYTE* pattern16, BYTE value) = 0;
    virtual HRESULT GetBeepMode(BYTE* a16, BYTE* b16, BYTE* c16, BYTE* d16) = 0;
    virtual HRESULT PutBeepSound(BYTE value) = 0;
    virtual HRESULT PutTestMode(BYTE a, BYTE b) = 0;
    virtual HRESULT GetTestMode(BYTE* a, BYTE* b) = 0;
    virtual HRESULT PutBulkTest(uint32_t value, BYTE* echo4) = 0;
    virtual HRESULT GetDIPSwitch(BYTE* value) = 0;

protected:
    ~CTpxRediViroruzEtcMgr() = default;
};

class CTpxRediViroruzDownloadMgr
{
public:
    virtual HRESULT Initialize() = 0;
    virtual HRESULT Release() = 0;
    // kind 0 or 1; path of an S-record file (UTF-16, NUL-terminated).
    virtual HRESULT ExecuteDownload(uint32_t kind, const char16_t* path, uint32_t block) = 0;
    virtual HRESULT GetDownloadTransDataSize(uint32_t* out) = 0;
    virtual HRESULT CancelDownload() = 0;
    virtual HRESULT GetFirmStatus(int32_t* value, BYTE* status) = 0;
    virtual HRESULT GetDIPSwitch(BYTE* value) = 0;
    virtual HRESULT DownloadInitialize() = 0;
    virtual ~CTpxRediViroruzDownloadMgr() = default;
};

extern "C" {
TPXREDIVIRORUZ_EXPORT HRESULT CreateTpxRediViroruzSystemMgr(CTpxRediViroruzSystemMgr** out);
TPXREDIVIRORUZ_EXPORT HRESULT CreateTpxRediViroruzSystemMgrForAddPanel(CTpxRediViroruzSystemMgr** out,
                                                                       PanelDeviceInfo* info,
                                                                       TpxCtrlClasses* classes);
TPXREDIVIRORUZ_EXPORT HRESULT CreateTpxRediViroruzLedMgr(CTpxRediViroruzLedMgr** out);
TPXREDIVIRORUZ_EXPORT HRESULT CreateTpxRediViroruzLedMgrForAddPanel(CTpxRediViroruzLedMgr** out,
                                                                    TpxCtrlClasses* classes);
TPXREDIVIRORUZ_EXPORT HRESULT CreateTpxRediViroruzDialMgr(CTpxRediViroruzDialMgr** out);
TPXREDIVIRORUZ_EXPORT HRESULT CreateTpxRediViroruzDialMgrForAddPanel(CTpxRediViroruzDialMgr** out,
                                                                     TpxCtrlClasses* classes);
TPXREDIVIRORUZ_EXPORT HRESULT CreateTpxRediViroruzEtcMgr(CTpxRediViroruzEtcMgr** out);
TPXREDIVIRORUZ_EXPORT HRESULT CreateTpxRediViroruzEtcMgrForAddPanel(CTpxRediViroruzEtcMgr** out,
                                                                    TpxCtrlClasses* classes);
TPXREDIVIRORUZ_EXPORT HRESULT CreateTpxRediViroruzDownloadMgr(CTpxRediViroruzDownloadMgr** out);
TPXREDIVIRORUZ_EXPORT HRESULT CreateTpxRediViroruzDownloadMgrForAddPanel(CTpxRediViroruzDownloadMgr** out,
                                                                         PanelDeviceInfo* info);
TPXREDIVIRORUZ_EXPORT HRESULT RemoveTpxRediViroruzSystemMgr(CTpxRediViroruzSystemMgr** mgr);
TPXREDIVIRORUZ_EXPORT HRESULT RemoveTpxRediViroruzLedMgr(CTpxRediViroruzLedMgr** mgr);
TPXREDIVIRORUZ_EXPORT HRESULT RemoveTpxRediViroruzDialMgr(CTpxRediViroruzDialMgr** mgr);
TPXREDIVIRORUZ_EXPORT HRESULT RemoveTpxRediViroruzEtcMgr(CTpxRediViroruzEtcMgr** mgr);
TPXREDIVIRORUZ_EXPORT HRESULT UninitializeTpxRediViroruzSystem();
}
