// One connected panel of the interface library: its device managers, the
// interrupt callback object that collects its reports, and the receipt
// thread that hands them to the client callbacks.
#pragma once

#include "KhRediViroruz.h"
#include "TpxRediViroruz.h"
#include "platform/AutoResetEvent.h"

#include <atomic>
#include <deque>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

// The one lock of the library over every connection's client callback set,
// cached key data and key-hold counters.
std::recursive_mutex& callbackLock();

// Collects the reports of the panel device library's interrupt thread.
class CKhRediViroruzCallback final : public CTpxRediViroruzCallback
{
public:
    struct KeyReport
    {
        BYTE keys[16];
        BYTE previous[16];
    };

    CKhRediViroruzCallback(platform::AutoResetEvent* key, platform::AutoResetEvent* dial,
                           platform::AutoResetEvent* led, platform::AutoResetEvent* error);
    virtual ~CKhRediViroruzCallback() = default;

    void OnDialDataChanged(const BYTE* dial16) override;
    void OnKeyDataChanged(const BYTE* keys16, const BYTE* previous16) override;
    void OnLedDataChanged(const BYTE* led8) override;
    void OnRediViroruzDeviceError(int32_t code) override;

    // Key reports are kept in order, every one of them, so a quick press
    // and release both reach the client; the other kinds keep the latest.
    std::deque<KeyReport> takeKeys();
    void takeDial(BYTE* dial16);
    void takeLed(BYTE* led8);
    int32_t takeError();

private:
    static constexpr size_t kMaxQueuedKeys = 1024;
    platform::AutoResetEvent* m_keyEvent;
    platform::AutoResetEvent* m_dialEvent;
    platform::AutoResetEvent* m_ledEvent;
    platform::AutoResetEvent* m_errorEvent;
    std::mutex m_keyLock, m_dialLock, m_ledLock, m_errorLock;
    std::deque<KeyReport> m_keys;
    BYTE m_dial[16] = {};
    BYTE m_led[8] = {};
    int32_t m_error = 0;
};

class CKhRediViroruzConnect
{
public:
    CKhRediViroruzConnect();
    virtual ~CKhRediViroruzConnect();

    HRESULT InitializeConnection(const PanelDeviceInfo& info);
    HRESULT InitializeDownload(const PanelDeviceInfo& info);
    HRESULT EntryCallbackClass(CCKhRediViroruzCallback* callback);
    HRESULT PutIntrStart();
    HRESULT PutIntrStop();
    HRESULT IntrStopForInitialize();
    HRESULT UninitializeConnection();
    HRESULT UninitializeDownload();
    void setPanelId(int32_t id) { m_panelId = id; }
    int32_t panelId() const { return m_panelId; }

    // Forwarded to the device managers.
    HRESULT PutInitializeDevice(BYTE value);
    HRESULT PutUsbInterruptInterval(BYTE ms);
    HRESULT GetUsbInterruptInterval(BYTE* ms);
    HRESULT PutDialMode(BYTE mode);
    HRESULT GetDialMode(BYTE* mode);
    HRESULT PutClickLimitData(const void* record12);
    HRESULT GetClickLimitData(void* record12);
    HRESULT PutDialIntensityData(const void* record12);
    HRESULT GetDialIntensityData(void* record12);
    HRESULT PutJogStep(uint32_t step);
    HRESULT GetJogStep(int* step);
    HRESULT PutClutchMode(BYTE mode);
    HRESULT GetClutchMode(BYTE* mode);
    HRESULT PutOverShootPulseCnt(BYTE a, BYTE b);
    HRESULT GetOverShootPulseCnt(BYTE* a, BYTE* b);
    HRESULT PutLedData(uint64_t bits);
    HRESULT PutLedFlashingMode(uint64_t value);
    HRESULT GetLedFlashingMode(BYTE* out8);
    HRESULT PutLedMode(BYTE mode);
    HRESULT GetLedMode(BYTE* mode);
    HRESULT PutLedColor(uint64_t value);
    HRESULT PutLedBlue(uint64_t value);
    HRESULT PutLedWhite(uint64_t value);
    HRESULT GetLedColor(BYTE* a, BYTE* b, BYTE* c);
    HRESULT PutBeepMode(const BYTE* pattern16, BYTE value);
    HRESULT GetBeepMode(BYTE* a, BYTE* b, BYTE* c, BYTE* d);
    HRESULT PutBeepSound(BYTE value);
    HRESULT PutTestMode(BYTE a, BYTE b);
    HRESULT GetTestMode(BYTE* a, BYTE* b);
    HRESULT PutBulkTest(uint32_t value, BYTE* echo4);
    HRESULT GetVersion(uint32_t kind, PanelVersionRecord* record);
    HRESULT GetIntrStatusSense(int* out);
    HRESULT PutTimerCountReset();
    HRESULT GetDeviceDesc(BYTE* device18, PanelEndpointRecord* endpoints, BYTE* configuration9, BYTE* interface9);
    HRESULT PutIntrStartForUtly();
    HRESULT PutIntrStopForUtly();
    HRESULT GetFirmStatus(int* value, BYTE* status);
    HRESULT GetDIPSwitch(BYTE* value);
    HRESULT GetFirmStatusForDownload(int* value, BYTE* status);
    HRESULT GetDIPSwitchForDownload(BYTE* value);
    HRESULT DownloadInitialize();
    HRESULT ExecuteDownload(uint32_t target, const char16_t* file, uint32_t number);
    HRESULT GetDownloadTransDataSize(int* out);
    HRESULT CancelDownload();

    // Answers from the connection's own state.
    HRESULT GetKeyData(BYTE* keys16);
    HRESULT GetKeyState(BYTE index, int* count);
    HRESULT GetLedData(BYTE* led8);
    HRESULT GetDialData(short* value);
    HRESULT GetDeviceError(int* code);

private:
    HRESULT CreateReceiptThread();
    void StopReceiptThread();
    HRESULT CheckCmdCompletion(HRESULT first);
    void ThreadRoutine();
    void handleKeys(const CKhRediViroruzCallback::KeyReport& report);
    std::vector<CCKhRediViroruzCallback*> clientCallbacks();

    std::map<BYTE, std::string> m_keyNames[4];
    CTpxRediViroruzSystemMgr* m_system = nullptr;
    CTpxRediViroruzLedMgr* m_led = nullptr;
    CTpxRediViroruzDialMgr* m_dial = nullptr;
    CTpxRediViroruzEtcMgr* m_etc = nullptr;
    CTpxRediViroruzDownloadMgr* m_download = nullptr;
    // Progress and cancel of a download reach the manager under this lock
    // alone, never under the interface's lock the download holds.
    std::mutex m_downloadLock;
    CKhRediViroruzCallback* m_intrCallback = nullptr;
    std::set<CCKhRediViroruzCallback*>* m_callbacks = nullptr;
    platform::AutoResetEvent* m_events[5] = {};   // key, dial, LED, error, stop
    std::thread m_thread;
    std::atomic<int32_t> m_lastError{0};
    BYTE m_led8[8] = {};
    BYTE m_keys[16] = {};
    BYTE m_dial16[16] = {};
    int32_t m_keyHold[128] = {};
    BYTE m_previousKeys[16] = {};
    PanelDeviceInfo m_info{};
    std::atomic<int32_t> m_panelId{0};
};
