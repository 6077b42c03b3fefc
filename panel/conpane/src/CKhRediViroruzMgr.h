// The one panel interface object of a process: panel detection, the panel
// table by panel id, routing of every per-panel operation.
#pragma once

#include "CKhRediViroruzConnect.h"
#include "KhRediViroruz.h"

#include <condition_variable>
#include <list>
#include <map>
#include <memory>
#include <mutex>
#include <thread>

// The device interface class the panels are found by.
constexpr GUID kPanelInterfaceClass = GUID_TPX_PANEL_INTERFACE;
// Detection period, before the wait scale.
constexpr uint32_t kDetectPeriodMs = 20;

class CKhRediViroruzMgr final : public IKhRediViroruz
{
public:
    CKhRediViroruzMgr() = default;
    virtual ~CKhRediViroruzMgr();

    int32_t AddRef() override;
    int32_t Release() override;
    HRESULT EntryCallbackClass(CCKhRediViroruzCallback* callback) override;
    HRESULT CancelCallbackClass(CCKhRediViroruzCallback* callback) override;
    HRESULT Initialize() override;
    HRESULT PutInitializeDevice(int32_t pid, BYTE value) override;
    HRESULT GetKeyData(int32_t pid, BYTE* keys16) override;
    HRESULT PutUsbInterruptInterval(int32_t pid, BYTE ms) override;
    HRESULT GetUsbInterruptInterval(int32_t pid, BYTE* ms) override;
    HRESULT GetKeyState(int32_t pid, BYTE index, int* count) override;
    HRESULT GetDialData(int32_t pid, int32_t ignored, short* value, int32_t ignored2) override;
    HRESULT PutDialMode(int32_t pid, BYTE mode) override;
    HRESULT GetDialMode(int32_t pid, BYTE* mode) override;
    HRESULT PutClickLimitData(int32_t pid, const void* record12) override;
    HRESULT GetClickLimitData(int32_t pid, void* record12) override;
    HRESULT PutDialIntensityData(int32_t pid, const void* record12) override;
    HRESULT GetDialIntensityData(int32_t pid, void* record12) override;
    HRESULT PutJogStep(int32_t pid, uint32_t step) override;
    HRESULT GetJogStep(int32_t pid, int* step) override;
    HRESULT PutClutchMode(int32_t pid, BYTE mode) override;
    HRESULT GetClutchMode(int32_t pid, BYTE* mode) override;
    HRESULT PutOverShootPulseCnt(int32_t pid, BYTE a, BYTE b) override;
    HRESULT GetOverShootPulseCnt(int32_t pid, BYTE* a, BYTE* b) override;
    HRESULT PutLedData(int32_t pid, uint64_t bits) override;
    HRESULT GetLedData(int32_t pid, BYTE* led8) override;
    HRESULT PutLedFlashingMode(int32_t pid, uint64_t value) override;
    HRESULT GetLedFlashingMode(int32_t pid, BYTE* out8) override;
    HRESULT PutLedMode(int32_t pid, BYTE mode) override;
    HRESULT GetLedMode(int32_t pid, BYTE* mode) override;
    HRESULT PutLedColor(int32_t pid, uint64_t value) override;
    HRESULT PutLedBlue(int32_t pid, uint64_t value) override;
    HRESULT PutLedWhite(int32_t pid, uint64_t value) override;
    HRESULT GetLedColor(int32_t pid, BYTE* first8, BYTE* second8, BYTE* third8) override;
    HRESULT PutBeepMode(int32_t pid, const BYTE* pattern16, BYTE value) override;
    HRESULT GetBeepMode(int32_t pid, BYTE* a16, BYTE* b16, BYTE* c16, BYTE* d16) override;
    HRESULT PutBeepSound(int32_t pid, BYTE value) override;
    HRESULT GetDeviceError(int32_t pid, int* code) override;
    HRESULT GetVersion(int32_t pid, uint32_t kind, void* record) override;
    HRESULT GetDeviceDesc(int32_t pid, BYTE* device18, void* endpoints, BYTE* configuration9,
                          BYTE* interface9) override;
    HRESULT GetIntrStatusSense(int32_t pid, int* out) override;
    HRESULT PutIntrStart(int32_t pid) override;
    HRESULT PutIntrStop(int32_t pid) override;
    HRESULT PutTimerCountReset(int32_t pid) override;
    HRESULT PutTestMode(int32_t pid, BYTE a, BYTE b) override;
    HRESULT GetTestMode(int32_t pid, BYTE* a, BYTE* b) override;
    HRESULT PutBulkTest(int32_t pid, uint32_t value, BYTE* echo4) override;
    HRESULT GetFirmStatus(int32_t pid, int* value, BYTE* status) override;
    HRESULT InitializeDownload() override;
    HRESULT Uninitialize() override;
    HRESULT UninitializeDownload() override;
    HRESULT ExecuteDownload(int32_t pid, uint32_t target, const char16_t* file, uint32_t number) override;
    HRESULT GetDownloadTransDataSize(int32_t pid, int* out) override;
    HRESULT CancelDownload(int32_t pid) override;

    HRESULT AddPanel(PanelDeviceInfo& info);
    HRESULT RemovePanel(int32_t pid, std::shared_ptr<CKhRediViroruzConnect> connection);

    static std::atomic<int32_t>& referenceCount();

private:
    using Connection = std::shared_ptr<CKhRediViroruzConnect>;
    // Looks the panel up under the manager lock (held by the caller); logs
    // the operation's not-found line.
    Connection find(int32_t pid, const char* name);
    template <typename Op>
    HRESULT route(int32_t pid, const char* name, Op op);
    HRESULT addConnection(PanelDeviceInfo& info, int32_t& pid);
    HRESULT UninitializeConnection(const Connection& connection);
    void DetectThreadRoutine();
    void stopDetection();

    std::thread m_detectThread;
    std::map<int32_t, Connection> m_panels;
    // Guards the table for look-ups that must not wait for the manager lock
    // (download progress and cancel); changed under both.
    std::mutex m_tableLock;
    bool m_downloadMode = false;
    CCKhRediViroruzCallback* m_pCallback = nullptr;
    std::atomic<int32_t> m_dwDeviceAccessCnt{0};
    std::mutex m_stopLock;
    std::condition_variable m_stopWake;
    bool m_stopRequest = false;
};
