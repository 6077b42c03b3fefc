#include "CKhRediViroruzConnect.h"

#include "KhLog.h"

#include <cstring>
#include <new>

std::recursive_mutex& callbackLock()
{
    static std::recursive_mutex lock;
    return lock;
}

// ---- interrupt callback object -------------------------------------------

CKhRediViroruzCallback::CKhRediViroruzCallback(platform::AutoResetEvent* key, platform::AutoResetEvent* dial,
                                               platform::AutoResetEvent* led, platform::AutoResetEvent* error)
    : m_keyEvent(key), m_dialEvent(dial), m_ledEvent(led), m_errorEvent(error)
{
}

void CKhRediViroruzCallback::OnKeyDataChanged(const BYTE* keys16, const BYTE* previous16)
{
    KeyReport r;
    std::memcpy(r.keys, keys16, 16);
    std::memcpy(r.previous, previous16, 16);
    {
        std::lock_guard<std::mutex> g(m_keyLock);
        // A receipt thread that stopped taking them must not grow the queue
        // without end; the oldest go first.
        if (m_keys.size() >= kMaxQueuedKeys)
            m_keys.pop_front();
        m_keys.push_back(r);
    }
    m_keyEvent->set();
}

void CKhRediViroruzCallback::OnDialDataChanged(const BYTE* dial16)
{
    {
        std::lock_guard<std::mutex> g(m_dialLock);
        std::memcpy(m_dial, dial16, 16);
    }
    m_dialEvent->set();
}

void CKhRediViroruzCallback::OnLedDataChanged(const BYTE* led8)
{
    {
        std::lock_guard<std::mutex> g(m_ledLock);
        std::memcpy(m_led, led8, 8);
    }
    m_ledEvent->set();
}

void CKhRediViroruzCallback::OnRediViroruzDeviceError(int32_t code)
{
    {
        std::lock_guard<std::mutex> g(m_errorLock);
        m_error = code;
    }
    m_errorEvent->set();
}

std::deque<CKhRediViroruzCallback::KeyReport> CKhRediViroruzCallback::takeKeys()
{
    std::lock_guard<std::mutex> g(m_keyLock);
    std::deque<KeyReport> out;
    out.swap(m_keys);
    return out;
}

void CKhRediViroruzCallback::takeDial(BYTE* dial16)
{
    std::lock_guard<std::mutex> g(m_dialLock);
    std::memcpy(dial16, m_dial, 16);
}

void CKhRediViroruzCallback::takeLed(BYTE* led8)
{
    std::lock_guard<std::mutex> g(m_ledLock);
    std::memcpy(led8, m_led, 8);
}

int32_t CKhRediViroruzCallback::takeError()
{
    std::lock_guard<std::mutex> g(m_errorLock);
    return m_error;
}

// ---- connection ------------------------------------------------------------

CKhRediViroruzConnect::CKhRediViroruzConnect()
{
    static const char* const names[4][8] = {
        {"[F1]", "[MENU]", "[SHIFT]", "8", "16", "[CLEAR]", "[F10]", "[ENTER]"},
        {"[F2]", "[F3]", "[F4]", "[F5]", "[F6]", "[F7]", "[F8]", "[F9]"},
        {"[A]", "[B]", "[C]", "[D]", "b16", "[PLAY]", "[LAST CUE]", "[MARK]"},
        {"[PLST]", "[BROWSE]", "[IN]", "[OUT]", "[TAKE]", "c32", "[RECORD]", "[PRV CTL]"},
    };
    for (int byte = 0; byte < 4; ++byte)
        for (int bit = 0; bit < 8; ++bit)
            m_keyNames[byte][BYTE(1u << bit)] = names[byte][bit];
}

CKhRediViroruzConnect::~CKhRediViroruzConnect()
{
    StopReceiptThread();
    if (m_system || m_led || m_dial || m_etc)
        UninitializeConnection();
    if (m_download) {
        m_download->Release();
        delete m_download;
    }
    for (auto*& e : m_events) {
        delete e;
        e = nullptr;
    }
    delete m_intrCallback;
    delete m_callbacks;
}

HRESULT CKhRediViroruzConnect::InitializeConnection(const PanelDeviceInfo& info)
{
    m_info = info;
    TpxCtrlClasses classes{};
    HRESULT hr = CreateTpxRediViroruzSystemMgrForAddPanel(&m_system, &m_info, &classes);
    if (hr < 0) {
        khLog("01 ERROR <KHREDIVIRORUZ> CKhRediViroruzConnect::CreateTpxRediViroruzSystemMgr() hr=[%08X]", unsigned(hr));
        return hr;
    }
    hr = CreateTpxRediViroruzLedMgrForAddPanel(&m_led, &classes);
    if (hr < 0) {
        khLog("01 ERROR <KHREDIVIRORUZ> CKhRediViroruzConnect::CreateTpxRediViroruzLedMgr() hr=[%08X]", unsigned(hr));
        return hr;
    }
    hr = CreateTpxRediViroruzDialMgrForAddPanel(&m_dial, &classes);
    if (hr < 0) {
        khLog("01 ERROR <KHREDIVIRORUZ> CKhRediViroruzConnect::CreateTpxRediViroruzDialMgr() hr=[%08X]", unsigned(hr));
        return hr;
    }
    hr = CreateTpxRediViroruzEtcMgrForAddPanel(&m_etc, &classes);
    if (hr < 0) {
        khLog("01 ERROR <KHREDIVIRORUZ> CKhRediViroruzConnect::CreateTpxRediViroruzEtcMgr() hr=[%08X]", unsigned(hr));
        return hr;
    }
    for (auto*& e : m_events)
        if (!e)
            e = new platform::AutoResetEvent(false);
    {
        std::lock_guard<std::recursive_mutex> g(callbackLock());
        if (!m_callbacks)
            m_callbacks = new std::set<CCKhRediViroruzCallback*>;
    }
    if (!m_intrCallback)
        m_intrCallback = new CKhRediViroruzCallback(m_events[0], m_events[1], m_events[2], m_events[3]);
    m_system->EntryIntrCallbackClass(m_intrCallback);
    int value = 0;
    BYTE status = 0;
    hr = m_system->GetFirmStatus(&value, &status);
    if (hr < 0) {
        khLog("01 ERROR <KHREDIVIRORUZ> CKhRediViroruzConnect::GetFirmStatus() hr=[%08X]", unsigned(hr));
        return hr;
    }
    std::lock_guard<std::recursive_mutex> g(callbackLock());
    std::memset(m_led8, 0, sizeof m_led8);
    std::memset(m_keys, 0, sizeof m_keys);
    m_dial16[12] = m_dial16[13] = 0;
    return hr;
}

HRESULT CKhRediViroruzConnect::InitializeDownload(const PanelDeviceInfo& info)
{
    m_info = info;
    const HRESULT hr = CreateTpxRediViroruzDownloadMgrForAddPanel(&m_download, &m_info);
    if (hr < 0) {
        khLog("01 ERROR <KHREDIVIRORUZ> CKhRediViroruzConnect::InitializeDownload() hr=[%08X]", unsigned(hr));
        return hr;
    }
    std::lock_guard<std::recursive_mutex> g(callbackLock());
    if (!m_callbacks)
        m_callbacks = new std::set<CCKhRediViroruzCallback*>;
    return hr;
}

HRESULT CKhRediViroruzConnect::EntryCallbackClass(CCKhRediViroruzCallback* callback)
{
    std::lock_guard<std::recursive_mutex> g(callbackLock());
    if (!m_callbacks)
        return KHREDI_E_POINTER;
    m_callbacks->insert(callback);
    return 0;
}

HRESULT CKhRediViroruzConnect::CheckCmdCompletion(HRESULT result)
{
    for (int calls = 0; result == KHREDI_S_PENDING && calls < 256; ++calls) {
        result = m_system->GetFirmStatus(nullptr, nullptr);
        if (result < 0)
            khLog("01 ERROR <KHREDIVIRORUZ> CKhRediViroruzConnect::CheckCmdCompletion() hr=[%08X]", unsigned(result));
    }
    return result;
}

HRESULT CKhRediViroruzConnect::CreateReceiptThread()
{
    if (m_thread.joinable())
        return 0;
    try {
        m_thread = std::thread([this] { ThreadRoutine(); });
    } catch (const std::system_error&) {
        khLog("01 ERROR <KHREDIVIRORUZ> CKhRediViroruzConnect::CreateReceiptThread() hr=[%08X]",
              unsigned(KHREDI_E_RECEIPT_THREAD));
        return KHREDI_E_RECEIPT_THREAD;
    }
    return 0;
}

void CKhRediViroruzConnect::StopReceiptThread()
{
    if (!m_thread.joinable())
        return;
    // The receipt thread waits on events only: asked, it ends at once.
    m_events[4]->set();
    m_thread.join();
}

HRESULT CKhRediViroruzConnect::PutIntrStart()
{
    if (!m_system) {
        khLog("01 ERROR <KHREDIVIRORUZ> CKhRediViroruzConnect::PutIntrStart() hr=[%08X]", unsigned(KHREDI_E_NO_MANAGER));
        return KHREDI_E_NO_MANAGER;
    }
    HRESULT hr = CreateReceiptThread();
    if (hr < 0) {
        khLog("01 ERROR <KHREDIVIRORUZ> CKhRediViroruzConnect::CreateReceiptThread() hr=[%08X]", unsigned(hr));
        return hr;
    }
    hr = CheckCmdCompletion(m_system->PutIntrStart());
    if (hr < 0)
        khLog("01 ERROR <KHREDIVIRORUZ> CKhRediViroruzConnect::PutIntrStart() hr=[%08X]", unsigned(hr));
    return hr;
}

HRESULT CKhRediViroruzConnect::PutIntrStop()
{
    if (!m_system) {
        khLog("01 ERROR <KHREDIVIRORUZ> CKhRediViroruzConnect::PutIntrStop() hr=[%08X]", unsigned(KHREDI_E_NO_MANAGER));
        return KHREDI_E_NO_MANAGER;
    }
    const HRESULT hr = CheckCmdCompletion(m_system->PutIntrStop());
    if (hr < 0)
        khLog("01 ERROR <KHREDIVIRORUZ> CKhRediViroruzConnect::PutIntrStop() hr=[%08X]", unsigned(hr));
    StopReceiptThread();
    return hr;
}

HRESULT CKhRediViroruzConnect::IntrStopForInitialize()
{
    if (!m_system) {
        khLog("01 ERROR <KHREDIVIRORUZ> CKhRediViroruzConnect::IntrStopForInitialize() hr=[%08X]",
              unsigned(KHREDI_E_NO_MANAGER));
        return KHREDI_E_NO_MANAGER;
    }
    const HRESULT hr = m_system->IntrStopForInitialize();
    if (hr < 0)
        khLog("01 ERROR <KHREDIVIRORUZ> CKhRediViroruzConnect::IntrStopForInitialize() hr=[%08X]", unsigned(hr));
    return hr;
}

HRESULT CKhRediViroruzConnect::UninitializeConnection()
{
    // No report may arrive on objects that are about to go.
    StopReceiptThread();
    RemoveTpxRediViroruzSystemMgr(&m_system);
    RemoveTpxRediViroruzEtcMgr(&m_etc);
    RemoveTpxRediViroruzDialMgr(&m_dial);
    RemoveTpxRediViroruzLedMgr(&m_led);
    const HRESULT hr = UninitializeTpxRediViroruzSystem();
    if (hr < 0)
        return hr;
    for (auto*& e : m_events) {
        delete e;
        e = nullptr;
    }
    {
        std::lock_guard<std::recursive_mutex> g(callbackLock());
        delete m_callbacks;
        m_callbacks = nullptr;
    }
    delete m_intrCallback;
    m_intrCallback = nullptr;
    return hr;
}

HRESULT CKhRediViroruzConnect::UninitializeDownload()
{
    std::lock_guard<std::mutex> g(m_downloadLock);
    if (!m_download) {
        khLog("01 ERROR <KHREDIVIRORUZ> CKhRediViroruzConnect::UninitializeDownload() hr=[%08X]",
              unsigned(KHREDI_E_NO_MANAGER));
        return KHREDI_E_NO_MANAGER;
    }
    m_download->Release();
    delete m_download;
    m_download = nullptr;
    return UninitializeTpxRediViroruzSystem();
}

std::vector<CCKhRediViroruzCallback*> CKhRediViroruzConnect::clientCallbacks()
{
    std::lock_guard<std::recursive_mutex> g(callbackLock());
    if (!m_callbacks)
        return {};
    return std::vector<CCKhRediViroruzCallback*>(m_callbacks->begin(), m_callbacks->end());
}

void CKhRediViroruzConnect::handleKeys(const CKhRediViroruzCallback::KeyReport& report)
{
    std::vector<CCKhRediViroruzCallback*> callbacks;
    {
        std::lock_guard<std::recursive_mutex> g(callbackLock());
        std::memcpy(m_previousKeys, report.previous, 16);
        for (int byte = 0; byte < 4; ++byte) {
            for (int bit = 0; bit < 8; ++bit) {
                const BYTE mask = BYTE(1u << bit);
                int32_t& counter = m_keyHold[8 * byte + bit];
                if (report.keys[byte] & mask)
                    ++counter;
                else if (report.previous[byte] & mask)
                    counter = 0;
            }
        }
        std::memcpy(m_keys, report.keys, 16);
        if (m_callbacks)
            callbacks.assign(m_callbacks->begin(), m_callbacks->end());
    }
    // Called on a copy of the set, outside the library's lock: a client that
    // calls the interface from here cannot deadlock against a panel being
    // added.
    const int32_t pid = m_panelId;
    for (CCKhRediViroruzCallback* c : callbacks)
        c->OnKeyDataChanged(pid, report.keys, report.previous);

    std::string pressed, released;
    for (int byte = 0; byte < 4; ++byte) {
        for (int bit = 0; bit < 8; ++bit) {
            const BYTE mask = BYTE(1u << bit);
            const bool now = report.keys[byte] & mask;
            const bool before = report.previous[byte] & mask;
            if (now && !before)
                pressed += m_keyNames[byte][mask];
            else if (!now && before)
                released += m_keyNames[byte][mask];
        }
    }
    const std::string id = "[ID " + std::to_string(pid) + "] ";
    if (!pressed.empty())
        idbg_api5("01 INFO <KHREDIVIRORUZ> CKhRediViroruzConnect::ThreadRoutine %s",
                  (id + "KEY PRESSED: " + pressed).c_str());
    if (!released.empty())
        idbg_api5("01 INFO <KHREDIVIRORUZ> CKhRediViroruzConnect::ThreadRoutine %s",
                  (id + "KEY RELEASED: " + released).c_str());
}

void CKhRediViroruzConnect::ThreadRoutine()
{
    {
        std::lock_guard<std::recursive_mutex> g(callbackLock());
        std::memset(m_previousKeys, 0, sizeof m_previousKeys);
        std::memset(m_led8, 0, sizeof m_led8);
        std::memset(m_keyHold, 0, sizeof m_keyHold);
    }
    for (;;) {
        const int which = platform::waitAny({m_events[0], m_events[1], m_events[2], m_events[3], m_events[4]},
                                            platform::kInfinite);
        {
            std::lock_guard<std::recursive_mutex> g(callbackLock());
            if (!m_callbacks)
                return;
        }
        const int32_t pid = m_panelId;
        switch (which) {
        case 0:
            for (const auto& report : m_intrCallback->takeKeys())
                handleKeys(report);
            break;
        case 1: {
            BYTE dial[16];
            m_intrCallback->takeDial(dial);
            {
                std::lock_guard<std::recursive_mutex> g(callbackLock());
                std::memcpy(m_dial16, dial, 16);
            }
            for (CCKhRediViroruzCallback* c : clientCallbacks())
                c->OnDialDataChanged(pid, dial);
            break;
        }
        case 2: {
            BYTE led[8];
            m_intrCallback->takeLed(led);
            {
                std::lock_guard<std::recursive_mutex> g(callbackLock());
                std::memcpy(m_led8, led, 8);
            }
            for (CCKhRediViroruzCallback* c : clientCallbacks())
                c->OnLedDataChanged(pid, led);
            break;
        }
        case 3: {
            const int32_t code = m_intrCallback->takeError();
            const auto callbacks = clientCallbacks();
            for (CCKhRediViroruzCallback* c : callbacks)
                c->OnRediViroruzDeviceError(pid, code);
            if (!callbacks.empty())
                m_lastError = code;
            break;
        }
        default:
            return;
        }
    }
}

// ---- forwarding ------------------------------------------------------------

#define KH_FORWARD(manager, name, call)                                                                  \
    do {                                                                                                 \
        if (!(manager)) {                                                                                \
            khLog("01 ERROR <KHREDIVIRORUZ> CKhRediViroruzConnect::" name "() hr=[%08X]",                \
                  unsigned(KHREDI_E_NO_MANAGER));                                                        \
            return KHREDI_E_NO_MANAGER;                                                                  \
        }                                                                                                \
        const HRESULT hr_ = (call);                                                                      \
        if (hr_ < 0)                                                                                     \
            khLog("01 ERROR <KHREDIVIRORUZ> CKhRediViroruzConnect::" name "() hr=[%08X]", unsigned(hr_)); \
        return hr_;                                                                                      \
    } while (0)

HRESULT CKhRediViroruzConnect::PutInitializeDevice(BYTE v) { KH_FORWARD(m_system, "PutInitializeDevice", m_system->PutInitializeDevice(v)); }
HRESULT CKhRediViroruzConnect::PutUsbInterruptInterval(BYTE ms) { KH_FORWARD(m_etc, "PutUsbInterruptInterval", m_etc->PutUsbInterruptInterval(ms)); }
HRESULT CKhRediViroruzConnect::GetUsbInterruptInterval(BYTE* ms) { KH_FORWARD(m_etc, "GetUsbInterruptInterval", m_etc->GetUsbInterruptInterval(ms)); }
HRESULT CKhRediViroruzConnect::PutDialMode(BYTE m) { KH_FORWARD(m_dial, "PutDialMode", m_dial->PutDialMode(m)); }
HRESULT CKhRediViroruzConnect::GetDialMode(BYTE* m) { KH_FORWARD(m_dial, "GetDialMode", m_dial->GetDialMode(m)); }

HRESULT CKhRediViroruzConnect::PutClickLimitData(const void* record12)
{
    uint16_t copy[6] = {};
    if (record12)
        std::memcpy(copy, record12, sizeof copy);
    KH_FORWARD(m_dial, "PutClickLimitData", m_dial->PutClickLimitData(copy));
}

HRESULT CKhRediViroruzConnect::GetClickLimitData(void* record12)
{
    uint16_t first = 0;
    KH_FORWARD(m_dial, "GetClickLimitData", ([&] {
                   const HRESULT hr = m_dial->GetClickLimitData(&first);
                   if (hr >= 0 && record12)
                       std::memcpy(record12, &first, sizeof first);
                   return hr;
               }()));
}

HRESULT CKhRediViroruzConnect::PutDialIntensityData(const void* record12)
{
    uint32_t copy[3] = {};
    if (record12)
        std::memcpy(copy, record12, sizeof copy);
    KH_FORWARD(m_dial, "PutDialIntensityData", m_dial->PutDialIntensityData(copy));
}

HRESULT CKhRediViroruzConnect::GetDialIntensityData(void* record12)
{
    uint32_t first = 0;
    KH_FORWARD(m_dial, "GetDialIntensityData", ([&] {
                   const HRESULT hr = m_dial->GetDialIntensityData(&first);
                   if (hr >= 0 && record12)
                       std::memcpy(record12, &first, sizeof first);
                   return hr;
               }()));
}

HRESULT CKhRediViroruzConnect::PutJogStep(uint32_t s) { KH_FORWARD(m_dial, "PutJogStep", m_dial->PutJogStep(s)); }
HRESULT CKhRediViroruzConnect::GetJogStep(int* s) { KH_FORWARD(m_dial, "GetJogStep", m_dial->GetJogStep(reinterpret_cast<uint32_t*>(s))); }
HRESULT CKhRediViroruzConnect::PutClutchMode(BYTE m) { KH_FORWARD(m_dial, "PutClutchMode", m_dial->PutClutchMode(m)); }
HRESULT CKhRediViroruzConnect::GetClutchMode(BYTE* m) { KH_FORWARD(m_dial, "GetClutchMode", m_dial->GetClutchMode(m)); }
HRESULT CKhRediViroruzConnect::PutOverShootPulseCnt(BYTE a, BYTE b) { KH_FORWARD(m_dial, "PutOverShootPulseCnt", m_dial->PutOverShootPulseCnt(a, b)); }
HRESULT CKhRediViroruzConnect::GetOverShootPulseCnt(BYTE* a, BYTE* b) { KH_FORWARD(m_dial, "GetOverShootPulseCnt", m_dial->GetOverShootPulseCnt(a, b)); }
HRESULT CKhRediViroruzConnect::PutLedData(uint64_t v) { KH_FORWARD(m_led, "PutLedData", m_led->PutLedData(v)); }
HRESULT CKhRediViroruzConnect::PutLedFlashingMode(uint64_t v) { KH_FORWARD(m_led, "PutLedFlashingMode", m_led->PutLedFlashingMode(v)); }
HRESULT CKhRediViroruzConnect::GetLedFlashingMode(BYTE* o) { KH_FORWARD(m_led, "GetLedFlashingMode", m_led->GetLedFlashingMode(o)); }
HRESULT CKhRediViroruzConnect::PutLedMode(BYTE m) { KH_FORWARD(m_led, "PutLedMode", m_led->PutLedMode(m)); }
HRESULT CKhRediViroruzConnect::GetLedMode(BYTE* m) { KH_FORWARD(m_led, "GetLedMode", m_led->GetLedMode(m)); }
HRESULT CKhRediViroruzConnect::PutLedColor(uint64_t v) { KH_FORWARD(m_led, "PutLedColor", m_led->PutLedColor(v)); }
HRESULT CKhRediViroruzConnect::PutLedBlue(uint64_t v) { KH_FORWARD(m_led, "PutLedBlue", m_led->PutLedBlue(v)); }
HRESULT CKhRediViroruzConnect::PutLedWhite(uint64_t v) { KH_FORWARD(m_led, "PutLedWhite", m_led->PutLedWhite(v)); }
HRESULT CKhRediViroruzConnect::GetLedColor(BYTE* a, BYTE* b, BYTE* c) { KH_FORWARD(m_led, "GetLedColor", m_led->GetLedColor(a, b, c)); }

HRESULT CKhRediViroruzConnect::PutBeepMode(const BYTE* pattern16, BYTE value)
{
    BYTE copy[16] = {};
    if (pattern16)
        std::memcpy(copy, pattern16, 16);
    KH_FORWARD(m_etc, "PutBeepMode", m_etc->PutBeepMode(copy, value));
}

HRESULT CKhRediViroruzConnect::GetBeepMode(BYTE* a, BYTE* b, BYTE* c, BYTE* d) { KH_FORWARD(m_etc, "GetBeepMode", m_etc->GetBeepMode(a, b, c, d)); }
HRESULT CKhRediViroruzConnect::PutBeepSound(BYTE v) { KH_FORWARD(m_etc, "PutBeepSound", m_etc->PutBeepSound(v)); }
HRESULT CKhRediViroruzConnect::PutTestMode(BYTE a, BYTE b) { KH_FORWARD(m_etc, "PutTestMode", m_etc->PutTestMode(a, b)); }
HRESULT CKhRediViroruzConnect::GetTestMode(BYTE* a, BYTE* b) { KH_FORWARD(m_etc, "GetTestMode", m_etc->GetTestMode(a, b)); }
HRESULT CKhRediViroruzConnect::PutBulkTest(uint32_t v, BYTE* e) { KH_FORWARD(m_etc, "PutBulkTest", m_etc->PutBulkTest(v, e)); }
HRESULT CKhRediViroruzConnect::GetVersion(uint32_t k, PanelVersionRecord* r) { KH_FORWARD(m_system, "GetVersion", m_system->GetVersion(k, r)); }
HRESULT CKhRediViroruzConnect::GetIntrStatusSense(int* o) { KH_FORWARD(m_system, "GetIntrStatusSense", m_system->GetIntrStatusSense(o)); }
HRESULT CKhRediViroruzConnect::PutTimerCountReset() { KH_FORWARD(m_system, "PutTimerCountReset", m_system->PutTimerCountReset()); }
HRESULT CKhRediViroruzConnect::PutIntrStartForUtly() { KH_FORWARD(m_system, "PutIntrStartForUtly", m_system->PutIntrStartForUtly()); }
HRESULT CKhRediViroruzConnect::PutIntrStopForUtly() { KH_FORWARD(m_system, "PutIntrStopForUtly", m_system->PutIntrStopForUtly()); }
HRESULT CKhRediViroruzConnect::GetFirmStatus(int* v, BYTE* s) { KH_FORWARD(m_system, "GetFirmStatus", m_system->GetFirmStatus(v, s)); }
HRESULT CKhRediViroruzConnect::GetDIPSwitch(BYTE* v) { KH_FORWARD(m_etc, "GetDIPSwitch", m_etc->GetDIPSwitch(v)); }

HRESULT CKhRediViroruzConnect::GetDeviceDesc(BYTE* device18, PanelEndpointRecord* endpoints, BYTE* configuration9,
                                             BYTE* interface9)
{
    KH_FORWARD(m_system, "GetDeviceDesc", ([&] {
                   m_system->GetDescriptor(device18, endpoints, configuration9, interface9);
                   return HRESULT(0);
               }()));
}

HRESULT CKhRediViroruzConnect::GetFirmStatusForDownload(int* v, BYTE* s)
{
    if (!m_download) {
        khLog("01 ERROR <KHREDIVIRORUZ> CKhRediViroruzConnect::GetFirmStatusForDownload() hr=[%08X]",
              unsigned(KHREDI_E_NO_MANAGER));
        return KHREDI_E_NO_MANAGER;
    }
    KH_FORWARD(m_download, "GetFirmStatus", m_download->GetFirmStatus(v, s));
}

HRESULT CKhRediViroruzConnect::GetDIPSwitchForDownload(BYTE* v) { KH_FORWARD(m_download, "GetDIPSwitch", m_download->GetDIPSwitch(v)); }

HRESULT CKhRediViroruzConnect::DownloadInitialize()
{
    if (!m_download) {
        khLog("01 ERROR <KHREDIVIRORUZ> CKhRediViroruzConnect::IntrStopForDownLoadInitialize() hr=[%08X]",
              unsigned(KHREDI_E_NO_MANAGER));
        return KHREDI_E_NO_MANAGER;
    }
    KH_FORWARD(m_download, "DownloadInitialize", m_download->DownloadInitialize());
}

HRESULT CKhRediViroruzConnect::ExecuteDownload(uint32_t target, const char16_t* file, uint32_t number)
{
    KH_FORWARD(m_download, "ExecuteDownload", m_download->ExecuteDownload(target, file, number));
}

HRESULT CKhRediViroruzConnect::GetDownloadTransDataSize(int* out)
{
    std::lock_guard<std::mutex> g(m_downloadLock);
    KH_FORWARD(m_download, "GetDownloadTransDataSize",
               m_download->GetDownloadTransDataSize(reinterpret_cast<uint32_t*>(out)));
}

HRESULT CKhRediViroruzConnect::CancelDownload()
{
    std::lock_guard<std::mutex> g(m_downloadLock);
    KH_FORWARD(m_download, "CancelDownload", m_download->CancelDownload());
}

// ---- answers from the connection's state ------------------------------------

HRESULT CKhRediViroruzConnect::GetKeyData(BYTE* keys16)
{
    if (!m_led)
        return KHREDI_E_NO_MANAGER;
    if (!keys16)
        return KHREDI_E_POINTER;
    std::lock_guard<std::recursive_mutex> g(callbackLock());
    std::memcpy(keys16, m_keys, 16);
    return 0;
}

HRESULT CKhRediViroruzConnect::GetKeyState(BYTE index, int* count)
{
    if (!m_led)
        return KHREDI_E_NO_MANAGER;
    // Only 128 counters exist.
    if (!count || index >= 128)
        return KHREDI_E_POINTER;
    std::lock_guard<std::recursive_mutex> g(callbackLock());
    *count = m_keyHold[index];
    return 0;
}

HRESULT CKhRediViroruzConnect::GetLedData(BYTE* led8)
{
    if (!m_led)
        return KHREDI_E_NO_MANAGER;
    if (!led8)
        return KHREDI_E_POINTER;
    std::lock_guard<std::recursive_mutex> g(callbackLock());
    std::memcpy(led8, m_led8, 8);
    return 0;
}

HRESULT CKhRediViroruzConnect::GetDialData(short* value)
{
    if (!m_dial)
        return KHREDI_E_NO_MANAGER;
    if (value) {
        std::lock_guard<std::recursive_mutex> g(callbackLock());
        *value = short(m_dial16[12] | m_dial16[13] << 8);
    }
    return 0;
}

HRESULT CKhRediViroruzConnect::GetDeviceError(int* code)
{
    if (code)
        *code = m_lastError;
    return 0;
}
