#include "CTpxRediViroruzConnect.h"

#include "KhErrLogApi.h"
#include "PathText.h"
#include "platform/DeviceIo.h"
#include "platform/WaitScale.h"

#include <algorithm>
#include <cstring>
#include <new>

using namespace platform;

namespace {

const char* const kSuffixes[4] = {"", "\\0", "\\1", "\\2"};

bool notOpen(HANDLE h)
{
    return h == nullptr || h == INVALID_HANDLE_VALUE;
}

struct RequestCodes
{
    HRESULT notStarted, timeOut, failed;
    const char* name;
};

} // namespace

CTpxRediViroruzConnect::CTpxRediViroruzConnect()
    : m_control(INVALID_HANDLE_VALUE), m_bulkOut(INVALID_HANDLE_VALUE), m_bulkIn(INVALID_HANDLE_VALUE),
      m_interrupt(INVALID_HANDLE_VALUE)
{
}

CTpxRediViroruzConnect::~CTpxRediViroruzConnect()
{
    CloseDevice();
}

bool CTpxRediViroruzConnect::isOpen() const
{
    return !notOpen(m_control) && !notOpen(m_bulkOut) && !notOpen(m_bulkIn) && !notOpen(m_interrupt);
}

HANDLE CTpxRediViroruzConnect::OpenUsbDevice(const GUID& interfaceClass, std::string& path)
{
    const std::vector<std::string> present = PresentDeviceInterfaces(interfaceClass);
    if (present.empty()) {
        idbg_api("01 ERROR <TPXREDIVIRORUZ> CTpxRediViroruzConnect::OpenUsbDevice() hr=[%08X]",
                 unsigned(ERROR_NO_MORE_ITEMS));
        return INVALID_HANDLE_VALUE;
    }
    path = present[0];
    HANDLE h = OneOpenDevice(path);
    if (h == INVALID_HANDLE_VALUE)
        idbg_api("01 ERROR <TPXREDIVIRORUZ> CTpxRediViroruzConnect::OpenUsbDevice() Handle=[%08X]", unsigned(-1));
    return h;
}

HANDLE CTpxRediViroruzConnect::OneOpenDevice(const std::string& path)
{
    HANDLE h = CreateFile(path, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, 0);
    if (h == INVALID_HANDLE_VALUE)
        idbg_api("01 ERROR <TPXREDIVIRORUZ> CTpxRediViroruzConnect::OneOpenDevice() ErrorCode=[%d]",
                 int(GetLastError()));
    return h;
}

HRESULT CTpxRediViroruzConnect::OpenDevice()
{
    return openHandles(nullptr);
}

HRESULT CTpxRediViroruzConnect::OpenDevice(const PanelDeviceInfo* info)
{
    if (!info)
        return TPX_E_POINTER;
    char16_t units[kPanelPathUnits];
    std::memcpy(units, reinterpret_cast<const BYTE*>(info) + 1, sizeof units);
    const std::string path = utf16ToUtf8(units, kPanelPathUnits);
    return openHandles(&path);
}

HRESULT CTpxRediViroruzConnect::openHandles(const std::string* knownPath)
{
    HANDLE* handles[4] = {&m_control, &m_bulkOut, &m_bulkIn, &m_interrupt};
    for (int i = 0; i < 4; ++i) {
        if (!notOpen(*handles[i]))
            continue;
        std::string path;
        if (knownPath) {
            path = *knownPath;
        } else {
            HANDLE probe = OpenUsbDevice(GUID_TPX_PANEL_INTERFACE, path);
            if (probe == INVALID_HANDLE_VALUE) {
                idbg_api("01 ERROR <TPXREDIVIRORUZ> CTpxRediViroruzConnect::OpenDevice() hr=[%X], Handle=[%X]",
                         unsigned(TPX_E_OPEN), unsigned(-1));
                return TPX_E_OPEN;
            }
            CloseHandle(probe);
        }
        path += kSuffixes[i];
        if (path.size() >= size_t(kPanelPathUnits)) {
            idbg_api("01 ERROR <TPXREDIVIRORUZ> CTpxRediViroruzConnect::OpenDevice() hr=[%X], Handle=[%X]",
                     unsigned(TPX_E_OPEN), unsigned(-1));
            return TPX_E_OPEN;
        }
        HANDLE h = CreateFile(path, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                              FILE_FLAG_OVERLAPPED);
        if (h == INVALID_HANDLE_VALUE) {
            idbg_api("01 ERROR <TPXREDIVIRORUZ> CTpxRediViroruzConnect::OpenDevice() hr=[%X], ErrorCode=[%d]",
                     unsigned(TPX_E_OPEN), int(GetLastError()));
            return TPX_E_OPEN;
        }
        *handles[i] = h;
    }
    return 0;
}

HRESULT CTpxRediViroruzConnect::CloseDevice()
{
    for (HANDLE* h : {&m_control, &m_bulkOut, &m_bulkIn, &m_interrupt}) {
        if (!notOpen(*h))
            CloseHandle(*h);
        *h = INVALID_HANDLE_VALUE;
    }
    return 0;
}

HRESULT CTpxRediViroruzConnect::request(Kind kind, HANDLE handle, DWORD code, const void* input,
                                        DWORD inputLength, void* output, DWORD outputLength)
{
    static const RequestCodes kCodes[4] = {
        {TPX_E_CONTROL_NOT_STARTED, TPX_E_CONTROL_TIMEOUT, TPX_E_CONTROL_FAILED, "SendControlCode"},
        {TPX_E_INTR_NOT_STARTED, TPX_E_INTR_TIMEOUT, TPX_E_INTR_FAILED, "GetInterruptData"},
        {TPX_E_WRITE_NOT_STARTED, TPX_E_WRITE_TIMEOUT, TPX_E_WRITE_FAILED, "WriteData"},
        {TPX_E_READ_NOT_STARTED, TPX_E_READ_TIMEOUT, TPX_E_READ_FAILED, "ReadData"},
    };
    const RequestCodes& c = kCodes[int(kind)];
    // A handle that was never opened (or was closed) holds the invalid value.
    if (notOpen(handle)) {
        idbg_api("01 ERROR <TPXREDIVIRORUZ> CTpxRediViroruzConnect::%s() hr=[%08X]", c.name, unsigned(TPX_E_HANDLE));
        return TPX_E_HANDLE;
    }
    const bool bulk = kind == Kind::Write || kind == Kind::Read;
    Overlapped ov;
    ov.hEvent = CreateEvent(true, false);
    bool ok;
    switch (kind) {
    case Kind::Write: ok = WriteFile(handle, input, inputLength, nullptr, &ov); break;
    case Kind::Read: ok = ReadFile(handle, output, outputLength, nullptr, &ov); break;
    default: ok = DeviceIoControl(handle, code, input, inputLength, output, outputLength, nullptr, &ov); break;
    }
    HRESULT hr = 0;
    if (!ok) {
        const DWORD error = GetLastError();
        if (error != ERROR_IO_PENDING) {
            idbg_api(kind == Kind::Read
                         ? "01 ERROR <TPXREDIVIRORUZ> CTpxRediViroruzConnect::%s() hr=[%X} ErrorCode=[Except I/O Pending Error(%d)]"
                         : "01 ERROR <TPXREDIVIRORUZ> CTpxRediViroruzConnect::%s() hr=[%X], ErrorCode=[Except I/O Pending Error(%d)]",
                     c.name, unsigned(c.notStarted), int(error));
            hr = c.notStarted;
        } else if (WaitForSingleObject(ov.hEvent, ScaledWait(bulk ? kBulkWaitMs : kControlWaitMs)) != WAIT_OBJECT_0) {
            // The request must end before its record and event go: cancel it
            // and wait for the cancellation. One that ended in the meantime
            // counts as done.
            CancelIoEx(handle, &ov);
            if (GetOverlappedResult(handle, &ov, nullptr, true)) {
                hr = 0;
            } else {
                idbg_api(kind == Kind::Control
                             ? "01 ERROR <TPXREDIVIRORUZ> CTpxRediViroruzConnect::%s() hr=[%X}, ErrorCode=[Time Out Error(%d)]"
                             : "01 ERROR <TPXREDIVIRORUZ> CTpxRediViroruzConnect::%s() hr=[%X], ErrorCode=[Time Out Error(%d)]",
                         c.name, unsigned(c.timeOut), int(WAIT_TIMEOUT));
                hr = c.timeOut;
                if (kind == Kind::Read)
                    AbortPipe();
            }
        } else if (!GetOverlappedResult(handle, &ov, nullptr, !bulk)) {
            idbg_api("01 ERROR <TPXREDIVIRORUZ> CTpxRediViroruzConnect::%s() hr=[%X], ErrorCode=[Except Time Out Error(%d)]",
                     c.name, unsigned(c.failed), int(GetLastError()));
            hr = c.failed;
        }
    }
    CloseHandle(ov.hEvent);
    return hr;
}

HRESULT CTpxRediViroruzConnect::SendControlCode(DWORD code, const void* input, DWORD inputLength, void* output,
                                                DWORD outputLength)
{
    return request(Kind::Control, m_control, code, input, inputLength, output, outputLength);
}

HRESULT CTpxRediViroruzConnect::ReadData(BYTE* buffer, DWORD length)
{
    return request(Kind::Read, m_bulkIn, 0, nullptr, 0, buffer, length);
}

HRESULT CTpxRediViroruzConnect::WriteData(const BYTE* buffer, DWORD length)
{
    return request(Kind::Write, m_bulkOut, 0, buffer, length, nullptr, 0);
}

HRESULT CTpxRediViroruzConnect::GetInterruptData(BYTE* buffer, DWORD length)
{
    return request(Kind::Interrupt, m_interrupt, IOCTL_TPX_GET_INTERRUPT_DATA, nullptr, 0, buffer, length);
}

void CTpxRediViroruzConnect::CancelInterruptRead()
{
    if (!notOpen(m_interrupt))
        CancelIoEx(m_interrupt, nullptr);
}

HRESULT CTpxRediViroruzConnect::GetDeviceDesc(BYTE* device18)
{
    if (!device18)
        return TPX_E_POINTER;
    const HRESULT hr = SendControlCode(IOCTL_TPX_GET_DEVICE_DESC, nullptr, 0, device18, 18);
    if (hr < 0)
        idbg_api("01 ERROR <TPXREDIVIRORUZ> CTpxRediViroruzConnect::SendControlCode() hr=[%08X]", unsigned(hr));
    return hr;
}

HRESULT CTpxRediViroruzConnect::GetMiscDesc(BYTE* configuration, BYTE* interface, BYTE* endpoints)
{
    if (!configuration || !interface || !endpoints)
        return TPX_E_POINTER;
    // The configuration descriptor is read but not kept: the records stay
    // zero-filled, as callers expect.
    BYTE buffer[256] = {};
    const HRESULT hr = SendControlCode(IOCTL_TPX_GET_MISC_DESC, nullptr, 0, buffer, sizeof buffer);
    if (hr < 0)
        idbg_api("01 ERROR <TPXREDIVIRORUZ> CTpxRediViroruzConnect::GetMiscDesc() hr=[%08X]", unsigned(hr));
    return hr;
}

HRESULT CTpxRediViroruzConnect::AbortPipe()
{
    const HRESULT hr = SendControlCode(IOCTL_TPX_ABORT_PIPE, nullptr, 0, nullptr, 0);
    idbg_api("01 ERROR <TPXREDIVIRORUZ> CTpxRediViroruzConnect::AbortPipe() hr=[%08X]", unsigned(hr));
    return hr;
}

HRESULT CTpxRediViroruzConnect::ResetPipe()
{
    const HRESULT hr = SendControlCode(IOCTL_TPX_RESET_PIPE, nullptr, 0, nullptr, 0);
    idbg_api("01 ERROR <TPXREDIVIRORUZ> CTpxRediViroruzConnect::ResetPipe() hr=[%08X]", unsigned(hr));
    return hr;
}

// ---- Central -------------------------------------------------------------

CTpxRediViroruzCentral::~CTpxRediViroruzCentral()
{
    delete m_pCTpxRediViroruzConnect;
}

#define TPX_CENTRAL_NEEDS_CONNECT(name)                                                                          \
    if (!m_pCTpxRediViroruzConnect) {                                                                            \
        idbg_api("01 ERROR <TPXREDIVIRORUZ> CTpxRediViroruzCentral::" name "() m_pCTpxRediViroruzConnect == NULL"); \
        return TPX_E_MISSING;                                                                                    \
    }

HRESULT CTpxRediViroruzCentral::Initialize()
{
    if (!m_pCTpxRediViroruzConnect) {
        idbg_api("01 NOTICE <TPXREDIVIRORUZ> CTpxRediViroruzCentral::Initialize() m_pCTpxRediViroruzConnect == NULL");
        m_pCTpxRediViroruzConnect = new (std::nothrow) CTpxRediViroruzConnect;
        TPX_CENTRAL_NEEDS_CONNECT("Initialize")
    }
    const HRESULT hr = m_pCTpxRediViroruzConnect->OpenDevice();
    if (hr < 0)
        idbg_api("01 ERROR <TPXREDIVIRORUZ> CTpxRediViroruzCentral::Initialize() hr=[%08X]", unsigned(hr));
    return hr;
}

HRESULT CTpxRediViroruzCentral::InitializeForAddPanel(const PanelDeviceInfo* info)
{
    if (!m_pCTpxRediViroruzConnect) {
        idbg_api("01 ERROR <TPXREDIVIRORUZ> CTpxRediViroruzCentral::InitializeForAddPanel() "
                 "m_pCTpxRediViroruzConnect == NULL CTpxRediViroruzConnect Created");
        m_pCTpxRediViroruzConnect = new (std::nothrow) CTpxRediViroruzConnect;
        TPX_CENTRAL_NEEDS_CONNECT("InitializeForAddPanel")
    }
    const HRESULT hr = m_pCTpxRediViroruzConnect->OpenDevice(info);
    if (hr < 0)
        idbg_api("01 ERROR <TPXREDIVIRORUZ> CTpxRediViroruzCentral::Initialize() hr=[%08X]", unsigned(hr));
    return hr;
}

HRESULT CTpxRediViroruzCentral::Uninitialize()
{
    if (!m_pCTpxRediViroruzConnect) {
        idbg_api("01 ERROR <TPXREDIVIRORUZ> CTpxRediViroruzCentral::CloseDevice() m_pCTpxRediViroruzConnect == NULL");
        return TPX_E_MISSING;
    }
    const HRESULT hr = m_pCTpxRediViroruzConnect->CloseDevice();
    if (hr < 0) {
        idbg_api("01 ERROR <TPXREDIVIRORUZ> CTpxRediViroruzCentral::Uninitialize() hr=[%08X]", unsigned(hr));
        return hr;
    }
    delete m_pCTpxRediViroruzConnect;
    m_pCTpxRediViroruzConnect = nullptr;
    return 0;
}

HRESULT CTpxRediViroruzCentral::ReadData(BYTE* buffer, DWORD length)
{
    TPX_CENTRAL_NEEDS_CONNECT("ReadData")
    if (!buffer)
        return TPX_E_POINTER;
    const HRESULT hr = m_pCTpxRediViroruzConnect->ReadData(buffer, length);
    if (hr < 0)
        idbg_api("01 ERROR <TPXREDIVIRORUZ> CTpxRediViroruzCentral::ReadData() hr=[%08X]", unsigned(hr));
    return hr;
}

HRESULT CTpxRediViroruzCentral::WriteData(const BYTE* buffer, DWORD length)
{
    TPX_CENTRAL_NEEDS_CONNECT("WriteData")
    if (!buffer)
        return TPX_E_POINTER;
    const HRESULT hr = m_pCTpxRediViroruzConnect->WriteData(buffer, length);
    if (hr < 0)
        idbg_api("01 ERROR <TPXREDIVIRORUZ> CTpxRediViroruzCentral::WriteData() hr=[%08X]", unsigned(hr));
    return hr;
}

HRESULT CTpxRediViroruzCentral::GetInterruptData(BYTE* buffer, DWORD length)
{
    TPX_CENTRAL_NEEDS_CONNECT("GetInterruptData")
    if (!buffer)
        return TPX_E_POINTER;
    const HRESULT hr = m_pCTpxRediViroruzConnect->GetInterruptData(buffer, length);
    if (hr < 0)
        idbg_api("01 ERROR <TPXREDIVIRORUZ> CTpxRediViroruzCentral::GetInterruptData() hr=[%08X]", unsigned(hr));
    return hr;
}

HRESULT CTpxRediViroruzCentral::AbortPipe()
{
    TPX_CENTRAL_NEEDS_CONNECT("AbortPipe")
    const HRESULT hr = m_pCTpxRediViroruzConnect->AbortPipe();
    if (hr < 0)
        idbg_api("01 ERROR <TPXREDIVIRORUZ> CTpxRediViroruzCentral::AbortPipe() hr=[%08X]", unsigned(hr));
    return hr;
}

void CTpxRediViroruzCentral::CancelInterruptRead()
{
    if (m_pCTpxRediViroruzConnect)
        m_pCTpxRediViroruzConnect->CancelInterruptRead();
}

HRESULT CTpxRediViroruzCentral::GetDescriptor(BYTE* device18, PanelEndpointRecord* endpoints, BYTE* configuration9,
                                              BYTE* interface9)
{
    TPX_CENTRAL_NEEDS_CONNECT("GetDescriptor")
    HRESULT hr = m_pCTpxRediViroruzConnect->GetDeviceDesc(device18);
    if (hr >= 0)
        hr = m_pCTpxRediViroruzConnect->GetMiscDesc(configuration9, interface9, reinterpret_cast<BYTE*>(endpoints));
    if (hr < 0)
        idbg_api("01 ERROR <TPXREDIVIRORUZ> CTpxRediViroruzCentral::GetDescriptor() hr=[%08X]", unsigned(hr));
    return hr;
}

// ---- device controller ---------------------------------------------------

CTpxRediViroruzDeviceCtrl::~CTpxRediViroruzDeviceCtrl()
{
    delete m_info;
    delete m_pCTpxRediViroruzCentral;
}

HRESULT CTpxRediViroruzDeviceCtrl::Initialize()
{
    if (m_initCount.load() != 0)
        return 0;
    m_descriptors = DescriptorSet{};
    if (!m_pCTpxRediViroruzCentral)
        m_pCTpxRediViroruzCentral = new (std::nothrow) CTpxRediViroruzCentral;
    if (!m_pCTpxRediViroruzCentral)
        return TPX_E_MISSING;
    HRESULT hr = m_pCTpxRediViroruzCentral->Initialize();
    if (hr < 0) {
        idbg_api("01 ERROR <TPXREDIVIRORUZ> CTpxRediViroruzDeviceCtrl::Initialize() hr=[%08X]", unsigned(hr));
        return hr;
    }
    hr = m_pCTpxRediViroruzCentral->GetDescriptor(m_descriptors.device, m_descriptors.endpoints,
                                                  m_descriptors.configurationRecord, m_descriptors.interfaceRecord);
    if (hr < 0) {
        idbg_api("01 ERROR <TPXREDIVIRORUZ> CTpxRediViroruzDeviceCtrl::GetDescriptor() hr=[%08X]", unsigned(hr));
        return hr;
    }
    ++m_initCount;
    return 0;
}

HRESULT CTpxRediViroruzDeviceCtrl::InitializeForAddPanel(const PanelDeviceInfo* info, CTpxRediViroruzCentral** central)
{
    if (m_initCount.load() != 0) {
        if (central)
            *central = m_pCTpxRediViroruzCentral;
        return 0;
    }
    m_descriptors = DescriptorSet{};
    delete m_info;
    m_info = new (std::nothrow) PanelDeviceInfo;
    if (!m_info)
        return TPX_E_MISSING;
    if (info)
        std::memcpy(m_info, info, sizeof *m_info);
    else
        std::memset(m_info, 0, sizeof *m_info);
    if (!m_pCTpxRediViroruzCentral)
        m_pCTpxRediViroruzCentral = new (std::nothrow) CTpxRediViroruzCentral;
    if (!m_pCTpxRediViroruzCentral)
        return TPX_E_MISSING;
    HRESULT hr = m_pCTpxRediViroruzCentral->InitializeForAddPanel(m_info);
    if (hr < 0) {
        idbg_api("01 ERROR <TPXREDIVIRORUZ> CTpxRediViroruzDeviceCtrl::Initialize() hr=[%08X]", unsigned(hr));
        delete m_info;
        m_info = nullptr;
        return hr;
    }
    hr = m_pCTpxRediViroruzCentral->GetDescriptor(m_descriptors.device, m_descriptors.endpoints,
                                                  m_descriptors.configurationRecord, m_descriptors.interfaceRecord);
    if (hr < 0) {
        idbg_api("01 ERROR <TPXREDIVIRORUZ> CTpxRediViroruzDeviceCtrl::GetDescriptor() hr=[%08X]", unsigned(hr));
        return hr;
    }
    if (central)
        *central = m_pCTpxRediViroruzCentral;
    ++m_initCount;
    return 0;
}

HRESULT CTpxRediViroruzDeviceCtrl::Uninitialize()
{
    const int32_t count = m_initCount.load();
    if (count == 0)
        return 0;
    if (count == 1) {
        if (!m_pCTpxRediViroruzCentral) {
            idbg_api("01 ERROR <TPXREDIVIRORUZ> CTpxRediViroruzDeviceCtrl::Uninitialize() m_pCTpxRediViroruzCentral NULL");
            return 0;
        }
        const HRESULT hr = m_pCTpxRediViroruzCentral->Uninitialize();
        if (hr < 0) {
            idbg_api("01 ERROR <TPXREDIVIRORUZ> CTpxRediViroruzDeviceCtrl::Uninitialize() hr=[%08X]", unsigned(hr));
            return hr;
        }
        delete m_pCTpxRediViroruzCentral;
        m_pCTpxRediViroruzCentral = nullptr;
    }
    delete m_info;
    m_info = nullptr;
    --m_initCount;
    return 0;
}

void CTpxRediViroruzDeviceCtrl::GetDescriptor(BYTE* device18, PanelEndpointRecord* endpoints, BYTE* configuration9,
                                              BYTE* interface9)
{
    if (device18)
        std::memcpy(device18, m_descriptors.device, 18);
    if (configuration9)
        std::memcpy(configuration9, m_descriptors.configurationRecord, 9);
    if (interface9)
        std::memcpy(interface9, m_descriptors.interfaceRecord, 9);
    const int count = std::min<int>(m_descriptors.interfaceRecord[4], kMaxEndpointRecords);
    if (endpoints)
        std::memcpy(endpoints, m_descriptors.endpoints, sizeof(PanelEndpointRecord) * size_t(count));
}
