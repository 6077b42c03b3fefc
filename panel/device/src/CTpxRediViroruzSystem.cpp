#include "CTpxRediViroruzSystem.h"

#include "KhErrLogApi.h"
#include "PanelCommand.h"
#include "platform/FileVersion.h"
#include "platform/Win32Error.h"

#include <algorithm>
#include <cstring>
#include <new>

namespace {
constexpr const char* kCls = "CTpxRediViroruzSystem";
constexpr const char* kDriverFile = "\\Drivers\\TpxEditingConpane.sys";
}

HRESULT runPanelCommand(CTpxRediViroruzBulkCtrl* bulk, const char* cls, const char* op, BYTE code,
                        const BYTE* payload, BYTE length, BYTE replyLength, BulkCommandPacket& reply)
{
    if (!bulk) {
        idbg_api("01 ERROR <TPXREDIVIRORUZ> %s::%s() m_pCTpxRediViroruzBulkCtrl NULL", cls, op);
        return TPX_E_MISSING;
    }
    BulkCommandPacket request = BulkCommandPacket::request(code, payload, length);
    reply = BulkCommandPacket::reply(replyLength);
    HRESULT hr = bulk->PutCommand(request, reply);
    if (hr >= 0)
        hr = replyStatusResult(reply);
    if (hr < 0)
        idbg_api("01 ERROR <TPXREDIVIRORUZ> %s::%s() hr=[%08X]", cls, op, unsigned(hr));
    return hr;
}

CTpxRediViroruzSystem::~CTpxRediViroruzSystem()
{
    Release();
    delete m_pCTpxRediViroruzIntrCtrl;
    delete m_pCTpxRediViroruzBulkCtrl;
    delete m_pCTpxRediViroruzDeviceCtrl;
    delete m_info;
}

HRESULT CTpxRediViroruzSystem::Initialize()
{
    if (m_initCount.load() != 0)
        return 0;
    HRESULT hr = 0;
    if (!m_pCTpxRediViroruzDeviceCtrl)
        m_pCTpxRediViroruzDeviceCtrl = new (std::nothrow) CTpxRediViroruzDeviceCtrl;
    hr = m_pCTpxRediViroruzDeviceCtrl ? m_pCTpxRediViroruzDeviceCtrl->Initialize() : TPX_E_MISSING;
    if (hr >= 0) {
        if (!m_pCTpxRediViroruzBulkCtrl)
            m_pCTpxRediViroruzBulkCtrl = new (std::nothrow) CTpxRediViroruzBulkCtrl;
        hr = m_pCTpxRediViroruzBulkCtrl ? m_pCTpxRediViroruzBulkCtrl->Initialize() : TPX_E_MISSING;
    }
    if (hr >= 0) {
        if (!m_pCTpxRediViroruzIntrCtrl)
            m_pCTpxRediViroruzIntrCtrl = new (std::nothrow) CTpxRediViroruzIntrCtrl;
        hr = m_pCTpxRediViroruzIntrCtrl ? m_pCTpxRediViroruzIntrCtrl->Initialize() : TPX_E_MISSING;
    }
    if (hr < 0) {
        idbg_api("01 ERROR <TPXREDIVIRORUZ> CTpxRediViroruzSystem::Initialize() hr=[%08X]", unsigned(hr));
        return hr;
    }
    {
        std::lock_guard<std::mutex> g(m_callbackLock);
        if (!m_callbacks)
            m_callbacks = std::make_unique<std::vector<CTpxRediViroruzCallback*>>();
    }
    ++m_initCount;
    return 0;
}

HRESULT CTpxRediViroruzSystem::InitializeForAddPanel(const PanelDeviceInfo* info, TpxCtrlClasses* classes)
{
    if (m_initCount.load() != 0)
        return 0;
    delete m_info;
    m_info = new (std::nothrow) PanelDeviceInfo;
    if (!m_info)
        return TPX_E_MISSING;
    if (info)
        std::memcpy(m_info, info, sizeof *m_info);
    else
        std::memset(m_info, 0, sizeof *m_info);

    CTpxRediViroruzCentral* central = nullptr;
    HRESULT hr = 0;
    if (!m_pCTpxRediViroruzDeviceCtrl)
        m_pCTpxRediViroruzDeviceCtrl = new (std::nothrow) CTpxRediViroruzDeviceCtrl;
    hr = m_pCTpxRediViroruzDeviceCtrl ? m_pCTpxRediViroruzDeviceCtrl->InitializeForAddPanel(m_info, &central)
                                      : TPX_E_MISSING;
    if (hr >= 0) {
        if (!m_pCTpxRediViroruzBulkCtrl)
            m_pCTpxRediViroruzBulkCtrl = new (std::nothrow) CTpxRediViroruzBulkCtrl;
        hr = m_pCTpxRediViroruzBulkCtrl ? m_pCTpxRediViroruzBulkCtrl->Initialize(central) : TPX_E_MISSING;
    }
    if (hr >= 0) {
        if (!m_pCTpxRediViroruzIntrCtrl)
            m_pCTpxRediViroruzIntrCtrl = new (std::nothrow) CTpxRediViroruzIntrCtrl;
        hr = m_pCTpxRediViroruzIntrCtrl ? m_pCTpxRediViroruzIntrCtrl->Initialize(central) : TPX_E_MISSING;
    }
    if (hr < 0) {
        idbg_api("01 ERROR <TPXREDIVIRORUZ> CTpxRediViroruzSystem::Initialize() hr=[%08X]", unsigned(hr));
        return hr;
    }
    {
        std::lock_guard<std::mutex> g(m_callbackLock);
        if (!m_callbacks)
            m_callbacks = std::make_unique<std::vector<CTpxRediViroruzCallback*>>();
    }
    if (classes) {
        classes->bulk = m_pCTpxRediViroruzBulkCtrl;
        classes->intr = m_pCTpxRediViroruzIntrCtrl;
        classes->device = m_pCTpxRediViroruzDeviceCtrl;
    }
    m_pCTpxRediViroruzIntrCtrl->SetSystem(this);
    ++m_initCount;
    return 0;
}

HRESULT CTpxRediViroruzSystem::Release()
{
    const int32_t count = m_initCount.load();
    if (count == 0)
        return 0;
    HRESULT result = 0;
    if (count == 1) {
        if (m_pCTpxRediViroruzIntrCtrl)
            m_pCTpxRediViroruzIntrCtrl->StopIntrThread();
        // The bulk worker is joined before the connection it uses is closed.
        if (m_pCTpxRediViroruzBulkCtrl) {
            const HRESULT hr = m_pCTpxRediViroruzBulkCtrl->Uninitialize();
            if (hr < 0)
                idbg_api("01 ERROR <TPXREDIVIRORUZ> CTpxRediViroruzSystem::Uninitialize() hr=[%08X]", unsigned(hr));
        }
        if (m_pCTpxRediViroruzDeviceCtrl) {
            const HRESULT hr = m_pCTpxRediViroruzDeviceCtrl->Uninitialize();
            if (hr < 0)
                idbg_api("01 ERROR <TPXREDIVIRORUZ> CTpxRediViroruzSystem::Uninitialize() hr=[%08X]", unsigned(hr));
            result = hr;
            delete m_pCTpxRediViroruzDeviceCtrl;
            m_pCTpxRediViroruzDeviceCtrl = nullptr;
        } else {
            idbg_api("01 ERROR <TPXREDIVIRORUZ> CTpxRediViroruzSystem::Release() m_pCTpxRediViroruzDeviceCtrl NULL");
        }
        if (m_pCTpxRediViroruzBulkCtrl) {
            delete m_pCTpxRediViroruzBulkCtrl;
            m_pCTpxRediViroruzBulkCtrl = nullptr;
        } else {
            idbg_api("01 ERROR <TPXREDIVIRORUZ> CTpxRediViroruzSystem::Release() m_pCTpxRediViroruzBulkCtrl NULL");
        }
        if (m_pCTpxRediViroruzIntrCtrl) {
            result = m_pCTpxRediViroruzIntrCtrl->Uninitialize();
            delete m_pCTpxRediViroruzIntrCtrl;
            m_pCTpxRediViroruzIntrCtrl = nullptr;
        } else {
            idbg_api("01 ERROR <TPXREDIVIRORUZ> CTpxRediViroruzSystem::Release() m_pCTpxRediViroruzIntrCtrl NULL");
        }
        {
            std::lock_guard<std::mutex> g(m_callbackLock);
            m_callbacks.reset();
        }
        delete m_info;
        m_info = nullptr;
        m_intrStartCount = 0;
    }
    --m_initCount;
    return result;
}

HRESULT CTpxRediViroruzSystem::PutInitializeDevice(BYTE value)
{
    BulkCommandPacket reply;
    return runPanelCommand(m_pCTpxRediViroruzBulkCtrl, kCls, "PutInitializeDevice", 0x08, &value, 1, 3, reply);
}

HRESULT CTpxRediViroruzSystem::PutIntrStartForUtly()
{
    BulkCommandPacket reply;
    return runPanelCommand(m_pCTpxRediViroruzBulkCtrl, kCls, "PutIntrStartForUtly", 0x00, nullptr, 0, 3, reply);
}

HRESULT CTpxRediViroruzSystem::PutIntrStopForUtly()
{
    BulkCommandPacket reply;
    return runPanelCommand(m_pCTpxRediViroruzBulkCtrl, kCls, "PutIntrStopForUtly", 0x01, nullptr, 0, 3, reply);
}

HRESULT CTpxRediViroruzSystem::PutTimerCountReset()
{
    BulkCommandPacket reply;
    return runPanelCommand(m_pCTpxRediViroruzBulkCtrl, kCls, "PutTimerCountReset", 0x02, nullptr, 0, 3, reply);
}

HRESULT CTpxRediViroruzSystem::PutIntrStart()
{
    if (m_intrStartCount.load() > 0) {
        ++m_intrStartCount;
        return 0;
    }
    if (!m_pCTpxRediViroruzBulkCtrl) {
        idbg_api("01 ERROR <TPXREDIVIRORUZ> CTpxRediViroruzSystem::PutIntrStart m_pCTpxRediViroruzBulkCtrl NULL");
        return TPX_E_MISSING;
    }
    BulkCommandPacket request = BulkCommandPacket::request(0x00);
    BulkCommandPacket reply = BulkCommandPacket::reply(3);
    HRESULT hr = m_pCTpxRediViroruzBulkCtrl->PutCommand(request, reply);
    if (hr < 0) {
        idbg_api("01 ERROR <TPXREDIVIRORUZ> CTpxRediViroruzSystem::PutIntrStart() hr=[%08X]", unsigned(hr));
        return hr;
    }
    ++m_intrStartCount;
    hr = replyStatusResult(reply);
    if (hr < 0) {
        idbg_api("01 ERROR <TPXREDIVIRORUZ> CTpxRediViroruzSystem::PutIntrStart() hr=[%08X]", unsigned(hr));
        return hr;
    }
    hr = m_pCTpxRediViroruzIntrCtrl ? m_pCTpxRediViroruzIntrCtrl->CreateIntrThread() : TPX_E_MISSING;
    if (hr < 0)
        idbg_api("01 ERROR <TPXREDIVIRORUZ> CTpxRediViroruzSystem::PutIntrStart() hr=[%08X]", unsigned(hr));
    return hr;
}

HRESULT CTpxRediViroruzSystem::PutIntrStop()
{
    if (!m_pCTpxRediViroruzIntrCtrl) {
        idbg_api("01 ERROR <TPXREDIVIRORUZ> CTpxRediViroruzSystem::PutIntrStop m_pCTpxRediViroruzIntrCtrl NULL");
        return TPX_E_MISSING;
    }
    m_pCTpxRediViroruzIntrCtrl->StopIntrThread();
    const int32_t count = m_intrStartCount.load();
    if (count == 0)
        return 0;
    HRESULT hr = 0;
    if (count == 1) {
        if (!m_pCTpxRediViroruzBulkCtrl) {
            idbg_api("01 ERROR <TPXREDIVIRORUZ> CTpxRediViroruzSystem::PutIntrStop m_pCTpxRediViroruzBulkCtrl NULL");
            return TPX_E_MISSING;
        }
        BulkCommandPacket request = BulkCommandPacket::request(0x01);
        BulkCommandPacket reply = BulkCommandPacket::reply(3);
        hr = m_pCTpxRediViroruzBulkCtrl->PutCommand(request, reply);
        if (hr < 0) {
            idbg_api("01 ERROR <TPXREDIVIRORUZ> CTpxRediViroruzSystem::PutIntrStop() hr=[%08X]", unsigned(hr));
            return hr;
        }
        hr = replyStatusResult(reply);
        if (hr < 0)
            idbg_api("01 ERROR <TPXREDIVIRORUZ> CTpxRediViroruzSystem::PutIntrStop() hr=[%08X]", unsigned(hr));
    }
    --m_intrStartCount;
    return hr;
}

HRESULT CTpxRediViroruzSystem::IntrStopForInitialize()
{
    if (!m_pCTpxRediViroruzBulkCtrl) {
        idbg_api("01 ERROR <TPXREDIVIRORUZ> CTpxRediViroruzSystem::IntrStopForInitialize m_pCTpxRediViroruzBulkCtrl NULL");
        return TPX_E_MISSING;
    }
    BulkCommandPacket request = BulkCommandPacket::request(0x01);
    BulkCommandPacket reply = BulkCommandPacket::reply(3);
    HRESULT hr = m_pCTpxRediViroruzBulkCtrl->PutCommand(request, reply);
    if (hr >= 0) {
        m_intrStartCount = 0;
        hr = replyStatusResult(reply);
    }
    if (hr < 0)
        idbg_api("01 ERROR <TPXREDIVIRORUZ> CTpxRediViroruzSystem::IntrStopForInitialize() hr=[%08X]", unsigned(hr));
    return hr;
}

HRESULT CTpxRediViroruzSystem::GetIntrStatusSense(int32_t* out)
{
    BulkCommandPacket reply;
    const HRESULT hr =
        runPanelCommand(m_pCTpxRediViroruzBulkCtrl, kCls, "GetIntrStatusSense", 0x04, nullptr, 0, 4, reply);
    if (hr >= 0 && out)
        *out = reply.data()[0];
    return hr;
}

HRESULT CTpxRediViroruzSystem::GetVersionDriver(PanelVersionRecord* record)
{
    DWORD ms = 0, ls = 0;
    if (!platform::GetFileVersion(platform::GetSystemDirectory() + kDriverFile, ms, ls)) {
        idbg_api("01 ERROR <TPXREDIVIRORUZ> CTpxRediViroruzSystem::GetVersionDriver() hr=[%X} ErrorCode=[%X]",
                 unsigned(TPX_E_VERSION), unsigned(platform::GetLastError()));
        return TPX_E_VERSION;
    }
    record->field[3] = ms >> 16;
    record->field[2] = (ms & 0xFFFF) * 65536u + (ls >> 16);
    record->field[1] = ls & 0xFF00;
    record->field[0] = ls & 0xFF;
    return 0;
}

HRESULT CTpxRediViroruzSystem::GetVersion(uint32_t type, PanelVersionRecord* record)
{
    if (!record)
        return TPX_E_POINTER;
    HRESULT hr = 0;
    BulkCommandPacket reply;
    switch (type) {
    case 2:
        record->field[0] = 4;
        record->field[1] = 0;
        record->field[2] = 1;
        record->field[3] = 2;
        return 0;
    case 3:
        hr = GetVersionDriver(record);
        break;
    case 4:
        hr = runPanelCommand(m_pCTpxRediViroruzBulkCtrl, kCls, "GetVersionFirm", 0x05, nullptr, 0, 11, reply);
        if (hr >= 0)
            for (int i = 0; i < 8; ++i)
                record->field[i] = reply.data()[i];
        break;
    case 5:
        hr = runPanelCommand(m_pCTpxRediViroruzBulkCtrl, kCls, "GetVersionPLD", 0x09, nullptr, 0, 4, reply);
        if (hr >= 0) {
            record->field[0] = record->field[1] = record->field[2] = 0;
            record->field[3] = reply.data()[0];
        }
        break;
    default:
        return 0;
    }
    if (hr < 0)
        idbg_api("01 ERROR <TPXREDIVIRORUZ> CTpxRediViroruzSystem::GetVersion() hr=[%08X]", unsigned(hr));
    return hr;
}

HRESULT CTpxRediViroruzSystem::GetFirmStatus(int32_t* value, BYTE* status)
{
    if (!m_pCTpxRediViroruzBulkCtrl) {
        idbg_api("01 ERROR <TPXREDIVIRORUZ> CTpxRediViroruzSystem::GetFirmStatus m_pCTpxRediViroruzBulkCtrl NULL");
        return TPX_E_MISSING;
    }
    BulkCommandPacket request = BulkCommandPacket::request(0x06);
    BulkCommandPacket reply = BulkCommandPacket::reply(3);
    HRESULT hr = m_pCTpxRediViroruzBulkCtrl->PutCommand(request, reply);
    if (hr < 0) {
        idbg_api("01 ERROR <TPXREDIVIRORUZ> CTpxRediViroruzSystem::PutCommand() hr=[%08X]", unsigned(hr));
        return hr;
    }
    hr = replyStatusResult(reply);
    if (hr < 0) {
        idbg_api("01 ERROR <TPXREDIVIRORUZ> CTpxRediViroruzSystem::GetFirmStatus() hr=[%08X]", unsigned(hr));
        return hr;
    }
    if (value)
        *value = 0;
    if (status)
        *status = reply.status();
    return 0;
}

void CTpxRediViroruzSystem::EntryIntrCallbackClass(CTpxRediViroruzCallback* callback)
{
    std::lock_guard<std::mutex> g(m_callbackLock);
    if (!m_callbacks) {
        idbg_api("01 ERROR <TPXREDIVIRORUZ> CTpxRediViroruzSystem::EntryIntrCallbackClass()");
        return;
    }
    if (callback && std::find(m_callbacks->begin(), m_callbacks->end(), callback) == m_callbacks->end())
        m_callbacks->push_back(callback);
}

void CTpxRediViroruzSystem::CancelIntrCallbackClass(CTpxRediViroruzCallback* callback)
{
    std::lock_guard<std::mutex> g(m_callbackLock);
    if (!m_callbacks) {
        idbg_api("01 ERROR <TPXREDIVIRORUZ> CTpxRediViroruzSystem::CancelIntrCallbackClass()");
        return;
    }
    m_callbacks->erase(std::remove(m_callbacks->begin(), m_callbacks->end(), callback), m_callbacks->end());
}

void CTpxRediViroruzSystem::GetDescriptor(BYTE* device18, PanelEndpointRecord* endpoints, BYTE* configuration9,
                                          BYTE* interface9)
{
    if (m_pCTpxRediViroruzDeviceCtrl)
        m_pCTpxRediViroruzDeviceCtrl->GetDescriptor(device18, endpoints, configuration9, interface9);
}

std::vector<CTpxRediViroruzCallback*> CTpxRediViroruzSystem::callbacks(const char* operation)
{
    std::lock_guard<std::mutex> g(m_callbackLock);
    if (!m_callbacks) {
        idbg_api("01 ERROR <TPXREDIVIRORUZ> CTpxRediViroruzSystem::%s()", operation);
        return {};
    }
    return *m_callbacks;
}

void CTpxRediViroruzSystem::OnDialDataChanged(const BYTE* dial16)
{
    for (CTpxRediViroruzCallback* c : callbacks("OnDialDataChanged"))
        c->OnDialDataChanged(dial16);
}

void CTpxRediViroruzSystem::OnKeyDataChanged(const BYTE* keys16, const BYTE*)
{
    const std::vector<CTpxRediViroruzCallback*> set = callbacks("OnKeyDataChanged");
    BYTE previous[16];
    std::memcpy(previous, m_firstKey ? m_zeroKeys : m_lastKeys, 16);
    m_firstKey = false;
    std::memcpy(m_lastKeys, keys16, 16);
    for (CTpxRediViroruzCallback* c : set)
        c->OnKeyDataChanged(keys16, previous);
}

void CTpxRediViroruzSystem::OnLedDataChanged(const BYTE* led8)
{
    for (CTpxRediViroruzCallback* c : callbacks("OnLedDataChanged"))
        c->OnLedDataChanged(led8);
}

void CTpxRediViroruzSystem::OnRediViroruzDeviceError(int32_t code)
{
    for (CTpxRediViroruzCallback* c : callbacks("OnRediViroruzDeviceError"))
        c->OnRediViroruzDeviceError(code);
}
