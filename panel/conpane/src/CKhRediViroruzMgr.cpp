#include "CKhRediViroruzMgr.h"

#include "KhLog.h"
#include "PanelPath.h"
#include "platform/DeviceIo.h"
#include "platform/WaitScale.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <set>

namespace {

std::recursive_mutex& managerLock()
{
    static std::recursive_mutex lock;
    return lock;
}

CKhRediViroruzMgr* g_manager = nullptr;

// Not-found lines keep the names the log readers know.
const char* notFoundName(const char* name)
{
    if (std::strcmp(name, "GetJogStep") == 0)
        return "GEtJogStep";
    if (std::strcmp(name, "PutInitializeDevice") == 0)
        return "PutinitializeDevice";
    return name;
}

} // namespace

std::atomic<int32_t>& CKhRediViroruzMgr::referenceCount()
{
    static std::atomic<int32_t> count{0};
    return count;
}

CKhRediViroruzMgr::~CKhRediViroruzMgr()
{
    stopDetection();
    std::lock_guard<std::mutex> t(m_tableLock);
    m_panels.clear();
}

int32_t CKhRediViroruzMgr::AddRef()
{
    return ++referenceCount();
}

int32_t CKhRediViroruzMgr::Release()
{
    const int32_t left = --referenceCount();
    if (left == 0) {
        // Detection would otherwise run on in a deleted object.
        stopDetection();
        if (g_manager == this)
            g_manager = nullptr;
        delete this;
    }
    return left;
}

HRESULT CKhRediViroruzMgr::EntryCallbackClass(CCKhRediViroruzCallback* callback)
{
    if (!callback) {
        khLog("01 ERROR <KHREDIVIRORUZ> CKhRediViroruzMgr::EntryCallbackClass() hr=[%08X]", unsigned(KHREDI_E_POINTER));
        return KHREDI_E_POINTER;
    }
    std::lock_guard<std::recursive_mutex> g(managerLock());
    m_pCallback = callback;
    return 0;
}

HRESULT CKhRediViroruzMgr::CancelCallbackClass(CCKhRediViroruzCallback* callback)
{
    if (!callback) {
        khLog("01 ERROR <KHREDIVIRORUZ> CKhRediViroruzMgr::CancelCallbackClass() hr=[%08X]", unsigned(KHREDI_E_POINTER));
        return KHREDI_E_POINTER;
    }
    std::lock_guard<std::recursive_mutex> g(managerLock());
    if (m_pCallback == callback)
        m_pCallback = nullptr;
    return 0;
}

HRESULT CKhRediViroruzMgr::Initialize()
{
    std::lock_guard<std::recursive_mutex> g(managerLock());
    if (m_dwDeviceAccessCnt.load() == 0) {
        // A new first access detects again, also after an earlier last one.
        if (m_detectThread.joinable())
            m_detectThread.join();
        {
            std::lock_guard<std::mutex> s(m_stopLock);
            m_stopRequest = false;
        }
        m_detectThread = std::thread([this] { DetectThreadRoutine(); });
    }
    ++m_dwDeviceAccessCnt;
    return 0;
}

HRESULT CKhRediViroruzMgr::InitializeDownload()
{
    {
        std::lock_guard<std::recursive_mutex> g(managerLock());
        m_downloadMode = true;
    }
    return Initialize();
}

void CKhRediViroruzMgr::stopDetection()
{
    {
        std::lock_guard<std::mutex> s(m_stopLock);
        m_stopRequest = true;
        m_stopWake.notify_all();
    }
    if (m_detectThread.joinable() && m_detectThread.get_id() != std::this_thread::get_id())
        m_detectThread.join();
}

HRESULT CKhRediViroruzMgr::Uninitialize()
{
    idbg_api("01 INFO <KHREDIVIRORUZ> CKhRediViroruzMgr::Uninitialize m_dwDeviceAccessCnt [%08X]",
             unsigned(m_dwDeviceAccessCnt.load()));
    if (m_dwDeviceAccessCnt.load() == 0)
        return 0;
    HRESULT result = 0;
    if (m_dwDeviceAccessCnt.load() == 1) {
        stopDetection();   // without the manager lock: the thread may need it
        std::lock_guard<std::recursive_mutex> g(managerLock());
        std::map<int32_t, Connection> panels;
        {
            std::lock_guard<std::mutex> t(m_tableLock);
            panels.swap(m_panels);
        }
        for (auto& entry : panels)
            result = UninitializeConnection(entry.second);
    }
    --m_dwDeviceAccessCnt;
    return result;
}

HRESULT CKhRediViroruzMgr::UninitializeDownload()
{
    if (m_dwDeviceAccessCnt.load() == 0)
        return 0;
    HRESULT result = 0;
    if (m_dwDeviceAccessCnt.load() == 1) {
        stopDetection();
        std::lock_guard<std::recursive_mutex> g(managerLock());
        for (auto& entry : m_panels) {
            result = entry.second->UninitializeDownload();
            if (result < 0)
                khLog("01 ERROR <KHREDIVIRORUZ> CKhRediViroruzMgr::UninitializeDownload() id=[%08X] hr=[%08X]",
                      unsigned(entry.first), unsigned(result));
        }
    }
    --m_dwDeviceAccessCnt;
    return result;
}

HRESULT CKhRediViroruzMgr::UninitializeConnection(const Connection& connection)
{
    if (!connection)
        return KHREDI_E_PANEL;
    std::lock_guard<std::recursive_mutex> g(managerLock());
    HRESULT hr = connection->PutIntrStop();
    if (hr < 0)
        khLog("01 ERROR <<KHREDIVIRORUZ> CKhRediViroruzMgr::UninitializeConnection PutIntrStop hr=[%08X]", unsigned(hr));
    hr = connection->UninitializeConnection();
    if (hr < 0) {
        khLog("01 ERROR <<KHREDIVIRORUZ> CKhRediViroruzMgr::UninitializeConnection Uninitialize hr=[%08X]", unsigned(hr));
        return hr;
    }
    return 0;
}

HRESULT CKhRediViroruzMgr::RemovePanel(int32_t pid, Connection connection)
{
    if (!connection) {
        khLog("01 ERROR  <KHREDIVIRORUZ> CKhRediViroruzMgr::RemovePanel() UninitializedConnection PanelId [%08X] "
              "Pointer is NULL",
              unsigned(pid));
        return KHREDI_E_PANEL;
    }
    const HRESULT hr = UninitializeConnection(connection);
    if (hr < 0)
        khLog("01 ERROR  <KHREDIVIRORUZ> CKhRediViroruzMgr::RemovePanel() UninitializedConnection PanelId [%08X] "
              "Failed hr = [%08X]",
              unsigned(pid), unsigned(hr));
    connection.reset();
    CCKhRediViroruzCallback* callback;
    {
        std::lock_guard<std::recursive_mutex> g(managerLock());
        callback = m_pCallback;
    }
    if (callback)
        callback->OnPanelRemoved(pid);
    return hr;
}

HRESULT CKhRediViroruzMgr::addConnection(PanelDeviceInfo& info, int32_t& pid)
{
    std::lock_guard<std::recursive_mutex> g(managerLock());
    auto connection = std::make_shared<CKhRediViroruzConnect>();
    auto fail = [&](HRESULT hr) {
        UninitializeConnection(connection);
        return hr;
    };
    int value = 0;
    BYTE status = 0;
    BYTE dip = 0;
    HRESULT hr;
    if (!m_downloadMode) {
        hr = connection->InitializeConnection(info);
        if (hr >= 0)
            hr = connection->GetFirmStatus(&value, &status);
        if (hr < 0) {
            khLog("01 ERROR <KHREDIVIRORUZ> CKhRediViroruzMgr::Initialize() hr=[%08X]", unsigned(hr));
            return fail(hr);
        }
        connection->GetDIPSwitch(&dip);
    } else {
        hr = connection->InitializeDownload(info);
        if (hr >= 0)
            hr = connection->GetFirmStatusForDownload(&value, &status);
        if (hr < 0) {
            khLog("01 ERROR <KHREDIVIRORUZ> CKhRediViroruzMgr::Initialize() hr=[%08X]", unsigned(hr));
            connection->UninitializeDownload();
            return hr;
        }
        connection->GetDIPSwitchForDownload(&dip);
    }
    auto refuse = [&](HRESULT code) {
        if (m_downloadMode) {
            connection->UninitializeDownload();
            return code;
        }
        return fail(code);
    };
    if (dip > 1) {
        khLog("01 ERROR <KHREDIVIRORUZ> CKhRediViroruzMgr::Initialize() DIP Switch should be 0 or 1 [%08X]", unsigned(dip));
        return refuse(KHREDI_E_PANEL);
    }
    const int32_t id = dip + 1;
    if (m_panels.count(id)) {
        khLog("01 ERROR <KHREDIVIRORUZ> CKhRediViroruzMgr::Initialize() DIP Switch duplicate id [%08X]", unsigned(dip));
        return refuse(KHREDI_E_PANEL);
    }
    connection->setPanelId(id);
    if (m_pCallback) {
        hr = connection->EntryCallbackClass(m_pCallback);
        if (hr < 0) {
            khLog("01 ERROR <KHREDIVIRORUZ> CKhRediViroruzMgr::EntryCallbackClass() hr=[%08X]", unsigned(hr));
            return refuse(hr);
        }
    } else {
        khLog("01 ERROR <KHREDIVIRORUZ> CKhRediViroruzMgr::EntryCallbackClass() m_pCallback == NULL");
    }
    HRESULT result = 0;
    if (status == 1) {
        if (!m_downloadMode) {
            hr = connection->IntrStopForInitialize();
            if (hr < 0) {
                khLog("01 ERROR <KHREDIVIRORUZ> CKhRediViroruzMgr::IntrStopForInitialize() hr=[%08X]", unsigned(hr));
                return refuse(hr);
            }
            result = connection->PutIntrStart();
            if (result < 0) {
                khLog("01 ERROR <KHREDIVIRORUZ> CKhRediViroruzMgr::PutIntrStart() hr=[%08X]", unsigned(result));
                return refuse(result);
            }
        } else {
            hr = connection->DownloadInitialize();
            if (hr < 0) {
                khLog("01 ERROR <KHREDIVIRORUZ> CKhRediViroruzMgr::IntrStopForDownLoadInitialize() hr=[%08X]",
                      unsigned(hr));
                return refuse(hr);
            }
        }
    }
    khLog("01 INFO <KHREDIVIRORUZ> CKhRediViroruzMgr::Initialize() PanelId [%08X] ", unsigned(id));
    {
        std::lock_guard<std::mutex> t(m_tableLock);
        m_panels[id] = connection;
    }
    pid = id;
    return result;
}

HRESULT CKhRediViroruzMgr::AddPanel(PanelDeviceInfo& info)
{
    int32_t pid = 0;
    const HRESULT hr = addConnection(info, pid);
    if (hr < 0) {
        khLog("01 ERROR <KHREDIVIRORUZ> CKhRediViroruzMgr::Addpanel() hr = [%08X]", unsigned(hr));
        return hr;
    }
    PutUsbInterruptInterval(pid, 10);
    BYTE interval = 10;
    const HRESULT read = GetUsbInterruptInterval(pid, &interval);
    khLog("04 INFO <KHREDIVIRORUZ> CKhRediViroruzMgr::Addpanel() Panel [%d], Usb interval : [%d ms], result : [%d].",
          int(pid), int(interval), int(read));
    std::lock_guard<std::recursive_mutex> g(managerLock());
    info.panelId = pid;
    khLog("01 SUCCESS <KHREDIVIRORUZ> CKhRediViroruzMgr::Addpanel() panel [%08X]", unsigned(pid));
    if (m_pCallback)
        m_pCallback->OnPanelConnected(pid);
    return 0;
}

void CKhRediViroruzMgr::DetectThreadRoutine()
{
    std::list<PanelDeviceInfo> known;
    // Devices that could not be added, with the reason: retried every pass,
    // logged again only when the reason changes.
    std::map<std::string, HRESULT> refused;
    for (;;) {
        {
            std::unique_lock<std::mutex> s(m_stopLock);
            if (m_stopWake.wait_for(s, std::chrono::milliseconds(platform::ScaledWait(kDetectPeriodMs)),
                                    [this] { return m_stopRequest; }))
                break;
        }
        const std::vector<std::string> present = platform::PresentDeviceInterfaces(kPanelInterfaceClass);
        for (const std::string& path : present) {
            PanelDeviceInfo info;
            std::memset(&info, 0, sizeof info);
            // A path that does not fit the record cannot be opened by it.
            if (!panelPathToRecord(path, info))
                continue;
            bool seen = false;
            for (PanelDeviceInfo& k : known) {
                if (std::memcmp(k.path, info.path, sizeof info.path) == 0) {
                    k.seen = 1;
                    seen = true;
                }
            }
            if (seen)
                continue;
            info.seen = 1;
            const auto before = refused.find(path);
            const bool retry = before != refused.end();
            setQuietLogging(retry);
            const HRESULT hr = AddPanel(info);
            setQuietLogging(false);
            if (hr < 0) {
                if (!retry || before->second != hr)
                    khLog("01 ERROR <KHREDIVIRORUZ> CKhRediViroruzMgr::DetectThreadRoutine AddPanel failed");
                refused[path] = hr;
            } else {
                refused.erase(path);
                known.push_back(info);
            }
        }
        for (auto it = refused.begin(); it != refused.end();)
            it = std::find(present.begin(), present.end(), it->first) == present.end() ? refused.erase(it) : ++it;

        std::map<int32_t, Connection> removal;
        {
            std::lock_guard<std::recursive_mutex> g(managerLock());
            for (const PanelDeviceInfo& k : known) {
                if (k.seen)
                    continue;
                const auto it = m_panels.find(k.panelId);
                if (it == m_panels.end()) {
                    khLog("01 ERROR <KHREDIVIRORUZ> CKhRediViroruzMgr::DetectThreadRoutine to be deleted Panel id %d not found",
                          int(k.panelId));
                    continue;
                }
                removal[it->first] = it->second;
                std::lock_guard<std::mutex> t(m_tableLock);
                m_panels.erase(it);
            }
        }
        for (auto& entry : removal)
            RemovePanel(entry.first, std::move(entry.second));
        known.remove_if([](const PanelDeviceInfo& k) { return k.seen == 0; });
        for (PanelDeviceInfo& k : known)
            k.seen = 0;
    }
    std::lock_guard<std::recursive_mutex> g(managerLock());
    known.clear();
}

// ---- routing ----------------------------------------------------------------

CKhRediViroruzMgr::Connection CKhRediViroruzMgr::find(int32_t pid, const char* name)
{
    const auto it = m_panels.find(pid);
    if (it == m_panels.end()) {
        khLog("01 ERROR <KHREDIVIRORUZ> CkhRediViroruzMgr::%s() pid [%08X] not found", notFoundName(name), unsigned(pid));
        return nullptr;
    }
    return it->second;
}

template <typename Op>
HRESULT CKhRediViroruzMgr::route(int32_t pid, const char* name, Op op)
{
    std::lock_guard<std::recursive_mutex> g(managerLock());
    const Connection c = find(pid, name);
    if (!c)
        return KHREDI_E_PANEL;
    const HRESULT hr = op(*c);
    if (hr < 0)
        khLog("01 ERROR <KHREDIVIRORUZ> CKhRediViroruzMgr::%s() hr=[%08X]", name, unsigned(hr));
    return hr;
}

#define KH_ROUTE(name, expr) return route(pid, name, [&](CKhRediViroruzConnect& c) { return (expr); })

HRESULT CKhRediViroruzMgr::PutInitializeDevice(int32_t pid, BYTE v) { KH_ROUTE("PutInitializeDevice", c.PutInitializeDevice(v)); }
HRESULT CKhRediViroruzMgr::GetKeyData(int32_t pid, BYTE* k) { KH_ROUTE("GetKeyData", c.GetKeyData(k)); }
HRESULT CKhRediViroruzMgr::PutUsbInterruptInterval(int32_t pid, BYTE ms) { KH_ROUTE("PutUsbInterruptInterval", c.PutUsbInterruptInterval(ms)); }
HRESULT CKhRediViroruzMgr::GetUsbInterruptInterval(int32_t pid, BYTE* ms) { KH_ROUTE("GetUsbInterruptInterval", c.GetUsbInterruptInterval(ms)); }
HRESULT CKhRediViroruzMgr::GetKeyState(int32_t pid, BYTE i, int* n) { KH_ROUTE("GetKeyState", c.GetKeyState(i, n)); }
HRESULT CKhRediViroruzMgr::GetDialData(int32_t pid, int32_t, short* v, int32_t) { KH_ROUTE("GetDialData", c.GetDialData(v)); }
HRESULT CKhRediViroruzMgr::PutDialMode(int32_t pid, BYTE m) { KH_ROUTE("PutDialMode", c.PutDialMode(m)); }
HRESULT CKhRediViroruzMgr::GetDialMode(int32_t pid, BYTE* m) { KH_ROUTE("GetDialMode", c.GetDialMode(m)); }
HRESULT CKhRediViroruzMgr::PutClickLimitData(int32_t pid, const void* r) { KH_ROUTE("PutClickLimitData", c.PutClickLimitData(r)); }
HRESULT CKhRediViroruzMgr::GetClickLimitData(int32_t pid, void* r) { KH_ROUTE("GetClickLimitData", c.GetClickLimitData(r)); }
HRESULT CKhRediViroruzMgr::PutDialIntensityData(int32_t pid, const void* r) { KH_ROUTE("PutDialIntensityData", c.PutDialIntensityData(r)); }
HRESULT CKhRediViroruzMgr::GetDialIntensityData(int32_t pid, void* r) { KH_ROUTE("GetDialIntensityData", c.GetDialIntensityData(r)); }
HRESULT CKhRediViroruzMgr::PutJogStep(int32_t pid, uint32_t s) { KH_ROUTE("PutJogStep", c.PutJogStep(s)); }
HRESULT CKhRediViroruzMgr::GetJogStep(int32_t pid, int* s) { KH_ROUTE("GetJogStep", c.GetJogStep(s)); }
HRESULT CKhRediViroruzMgr::PutClutchMode(int32_t pid, BYTE m) { KH_ROUTE("PutClutchMode", c.PutClutchMode(m)); }
HRESULT CKhRediViroruzMgr::GetClutchMode(int32_t pid, BYTE* m) { KH_ROUTE("GetClutchMode", c.GetClutchMode(m)); }
HRESULT CKhRediViroruzMgr::PutOverShootPulseCnt(int32_t pid, BYTE a, BYTE b) { KH_ROUTE("PutOverShootPulseCnt", c.PutOverShootPulseCnt(a, b)); }
HRESULT CKhRediViroruzMgr::GetOverShootPulseCnt(int32_t pid, BYTE* a, BYTE* b) { KH_ROUTE("GetOverShootPulseCnt", c.GetOverShootPulseCnt(a, b)); }
HRESULT CKhRediViroruzMgr::PutLedData(int32_t pid, uint64_t v) { KH_ROUTE("PutLedData", c.PutLedData(v)); }
HRESULT CKhRediViroruzMgr::GetLedData(int32_t pid, BYTE* l) { KH_ROUTE("GetLedData", c.GetLedData(l)); }
HRESULT CKhRediViroruzMgr::PutLedFlashingMode(int32_t pid, uint64_t v) { KH_ROUTE("PutLedFlashingMode", c.PutLedFlashingMode(v)); }
HRESULT CKhRediViroruzMgr::GetLedFlashingMode(int32_t pid, BYTE* o) { KH_ROUTE("GetLedFlashingMode", c.GetLedFlashingMode(o)); }
HRESULT CKhRediViroruzMgr::PutLedMode(int32_t pid, BYTE m) { KH_ROUTE("PutLedMode", c.PutLedMode(m)); }
HRESULT CKhRediViroruzMgr::GetLedMode(int32_t pid, BYTE* m) { KH_ROUTE("GetLedMode", c.GetLedMode(m)); }
HRESULT CKhRediViroruzMgr::PutLedColor(int32_t pid, uint64_t v) { KH_ROUTE("PutLedColor", c.PutLedColor(v)); }
HRESULT CKhRediViroruzMgr::PutLedBlue(int32_t pid, uint64_t v) { KH_ROUTE("PutLedBlue", c.PutLedBlue(v)); }
HRESULT CKhRediViroruzMgr::PutLedWhite(int32_t pid, uint64_t v) { KH_ROUTE("PutLedWhite", c.PutLedWhite(v)); }
HRESULT CKhRediViroruzMgr::GetLedColor(int32_t pid, BYTE* a, BYTE* b, BYTE* d) { KH_ROUTE("GetLedColor", c.GetLedColor(a, b, d)); }
HRESULT CKhRediViroruzMgr::PutBeepMode(int32_t pid, const BYTE* p, BYTE v) { KH_ROUTE("PutBeepMode", c.PutBeepMode(p, v)); }
HRESULT CKhRediViroruzMgr::GetBeepMode(int32_t pid, BYTE* a, BYTE* b, BYTE* d, BYTE* e) { KH_ROUTE("GetBeepMode", c.GetBeepMode(a, b, d, e)); }
HRESULT CKhRediViroruzMgr::PutBeepSound(int32_t pid, BYTE v) { KH_ROUTE("PutBeepSound", c.PutBeepSound(v)); }
HRESULT CKhRediViroruzMgr::GetDeviceError(int32_t pid, int* e) { KH_ROUTE("GetDeviceError", c.GetDeviceError(e)); }
HRESULT CKhRediViroruzMgr::PutTimerCountReset(int32_t pid) { KH_ROUTE("PutTimerCountReset", c.PutTimerCountReset()); }
HRESULT CKhRediViroruzMgr::PutTestMode(int32_t pid, BYTE a, BYTE b) { KH_ROUTE("PutTestMode", c.PutTestMode(a, b)); }
HRESULT CKhRediViroruzMgr::GetTestMode(int32_t pid, BYTE* a, BYTE* b) { KH_ROUTE("GetTestMode", c.GetTestMode(a, b)); }
HRESULT CKhRediViroruzMgr::PutBulkTest(int32_t pid, uint32_t v, BYTE* e) { KH_ROUTE("PutBulkTest", c.PutBulkTest(v, e)); }
HRESULT CKhRediViroruzMgr::GetFirmStatus(int32_t pid, int* v, BYTE* s) { KH_ROUTE("GetFirmStatus", c.GetFirmStatus(v, s)); }

HRESULT CKhRediViroruzMgr::GetVersion(int32_t pid, uint32_t kind, void* record)
{
    KH_ROUTE("GetVersion", ([&] {
                 if (!record)
                     return KHREDI_E_POINTER;
                 auto* r = static_cast<PanelVersionRecord*>(record);
                 if (kind == 1) {
                     r->field[0] = 6;
                     r->field[1] = 0;
                     r->field[2] = 1;
                     r->field[3] = 2;
                 }
                 return c.GetVersion(kind, r);
             }()));
}

HRESULT CKhRediViroruzMgr::GetDeviceDesc(int32_t pid, BYTE* device18, void* endpoints, BYTE* configuration9,
                                         BYTE* interface9)
{
    KH_ROUTE("GetDeviceDesc", ([&] {
                 if (!device18 || !endpoints || !configuration9 || !interface9)
                     return KHREDI_E_POINTER;
                 return c.GetDeviceDesc(device18, static_cast<PanelEndpointRecord*>(endpoints), configuration9,
                                        interface9);
             }()));
}

HRESULT CKhRediViroruzMgr::GetIntrStatusSense(int32_t pid, int* out)
{
    KH_ROUTE("GetIntrStatusSense", out ? c.GetIntrStatusSense(out) : KHREDI_E_POINTER);
}

HRESULT CKhRediViroruzMgr::PutIntrStart(int32_t pid)
{
    std::lock_guard<std::recursive_mutex> g(managerLock());
    const Connection c = find(pid, "PutIntrStart");
    if (!c)
        return KHREDI_E_PANEL;
    const HRESULT hr = c->PutIntrStartForUtly();
    if (hr < 0)
        khLog("01 ERROR <KHREDIVIRORUZ> CKhRediViroruzMgr::PutIntrStartForUtly() hr=[%08X]", unsigned(hr));
    return hr;
}

HRESULT CKhRediViroruzMgr::PutIntrStop(int32_t pid)
{
    std::lock_guard<std::recursive_mutex> g(managerLock());
    const Connection c = find(pid, "PutIntrStop");
    if (!c)
        return KHREDI_E_PANEL;
    const HRESULT hr = c->PutIntrStopForUtly();
    if (hr < 0)
        khLog("01 ERROR <KHREDIVIRORUZ> CKhRediViroruzMgr::PutIntrStopForUtly() hr=[%08X]", unsigned(hr));
    return hr;
}

HRESULT CKhRediViroruzMgr::ExecuteDownload(int32_t pid, uint32_t target, const char16_t* file, uint32_t number)
{
    HRESULT early = 0;
    if (target > 1 || number > 14)
        early = KHREDI_E_DOWNLOAD_ARGS;
    else if (!file)
        early = KHREDI_E_POINTER;
    if (early) {
        khLog("01 ERROR <KHREDIVIRORUZ> CKhRediViroruzMgr::ExecuteDownload() hr=[%08X]", unsigned(early));
        return early;
    }
    KH_ROUTE("ExecuteDownload", c.ExecuteDownload(target, file, number));
}

// Progress and cancel come from other threads while a download holds the
// manager lock: they look the panel up in the table alone.
HRESULT CKhRediViroruzMgr::GetDownloadTransDataSize(int32_t pid, int* out)
{
    if (!out) {
        khLog("01 ERROR <KHREDIVIRORUZ> CKhRediViroruzMgr::GetDownloadTransDataSize() hr=[%08X]",
              unsigned(KHREDI_E_POINTER));
        return KHREDI_E_POINTER;
    }
    Connection c;
    {
        std::lock_guard<std::mutex> t(m_tableLock);
        const auto it = m_panels.find(pid);
        if (it != m_panels.end())
            c = it->second;
    }
    if (!c) {
        khLog("01 ERROR <KHREDIVIRORUZ> CkhRediViroruzMgr::GetDownloadTransDataSize() pid [%08X] not found", unsigned(pid));
        return KHREDI_E_PANEL;
    }
    return c->GetDownloadTransDataSize(out);
}

HRESULT CKhRediViroruzMgr::CancelDownload(int32_t pid)
{
    Connection c;
    {
        std::lock_guard<std::mutex> t(m_tableLock);
        const auto it = m_panels.find(pid);
        if (it != m_panels.end())
            c = it->second;
    }
    if (!c) {
        khLog("01 ERROR <KHREDIVIRORUZ> CkhRediViroruzMgr::CancelDownload() pid [%08X] not found", unsigned(pid));
        return KHREDI_E_PANEL;
    }
    return c->CancelDownload();
}

// ---- exports ------------------------------------------------------------------

CKhRediViroruz::CKhRediViroruz() = default;

extern "C" KHREDIVIRORUZ_EXPORT HRESULT CreateIKhRediViroruz(IKhRediViroruz** out, BYTE)
{
    if (!out || g_manager) {
        if (out)
            *out = nullptr;
        khLog("01 ERROR <KHREDIVIRORUZ> KHREDIVIRORUZ_API::CreateIKhRediViroruz() hr=[%08X]", unsigned(KHREDI_E_PANEL));
        return KHREDI_E_PANEL;
    }
    g_manager = new CKhRediViroruzMgr;
    g_manager->AddRef();
    *out = g_manager;
    return 0;
}

extern "C" KHREDIVIRORUZ_EXPORT int32_t ReleaseIKhRediViroruz()
{
    if (!g_manager) {
        khLog("01 ERROR <KHREDIVIRORUZ> KHREDIVIRORUZ_API::ReleaseIKhRediViroruz() hr=[%08X]", unsigned(KHREDI_E_PANEL));
        return KHREDI_E_PANEL;
    }
    return g_manager->Release();
}
