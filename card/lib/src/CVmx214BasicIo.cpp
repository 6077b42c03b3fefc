#include "CVmx214BasicIo.h"

#include <platform/Win32Error.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace qtx60 {

using namespace platform;

namespace {

const GUID kCardClass = {0xF7DFE6E7, 0xB0C5, 0x4EE7, {0x82, 0x44, 0x77, 0xCE, 0x13, 0x95, 0x0A, 0x96}};
constexpr DWORD kDiskChange = 1110;

constexpr DWORD code(DWORD function) { return CtlCode(0x22, function, METHOD_BUFFERED, FILE_ANY_ACCESS); }

enum : uint32_t {
    kReadIoPort = 0xA00, kWriteIoPort = 0xA03, kSetConfigData2 = 0xA07, kGetConfigData2 = 0xA08,
    kSendCommand2 = 0xA09, kInitCommand = 0xA0C, kNoOperation = 0xA0D, kRetrieveResult = 0xA0E,
    kDumpPciConfig = 0xA11, kGetDrvInfo = 0xA12, kResetBoard = 0xA14, kSecureRsc = 0xA15, kFreeRsc = 0xA16,
    kIntEnable = 0xA50, kIntDisable = 0xA51,
};

// 256-byte command block: 16-byte header, payload, zero fill.
bool buildBlock(uint8_t (&block)[256], const void* header, const void* payload, uint32_t payloadLength)
{
    if (payloadLength > 240)
        return false;
    std::memset(block, 0, sizeof block);
    if (header)
        std::memcpy(block, header, 16);
    if (payload && payloadLength)
        std::memcpy(block + 16, payload, payloadLength);
    return true;
}

} // namespace

HANDLE CVmx214BasicIo::MakeEvent(bool manualReset)
{
    for (int attempt = 0; attempt < 5; ++attempt) {
        HANDLE h = CreateEvent(manualReset, false);
        if (h)
            return h;
    }
    return nullptr;
}

CVmx214BasicIo::CVmx214BasicIo()
    : m_dmaReadEvent(MakeEvent(false)),
      m_dmaWriteEvent(MakeEvent(false)),
      m_resultRetrieveEvent(MakeEvent(false)),
      m_commandSendEvent(MakeEvent(false)),
      m_resultInterruptEvent(MakeEvent(false)),
      m_miscEvent1(MakeEvent(true)),
      m_miscEvent2(MakeEvent(true)),
      m_syncEvent(MakeEvent(false)),
      m_resultStopEvent(MakeEvent(false)),
      m_syncStopEvent(MakeEvent(false)),
      m_miscStopEvent(MakeEvent(false))
{
}

CVmx214BasicIo::~CVmx214BasicIo()
{
    if (m_device)
        CloseHandle(m_device);
    for (HANDLE h : {m_dmaReadEvent, m_dmaWriteEvent, m_resultRetrieveEvent, m_commandSendEvent,
                     m_resultInterruptEvent, m_miscEvent1, m_miscEvent2, m_syncEvent, m_resultStopEvent,
                     m_syncStopEvent, m_miscStopEvent})
        if (h)
            CloseHandle(h);
    std::lock_guard<std::mutex> lock(m_poolLock);
    for (HANDLE h : m_pool)
        CloseHandle(h);
    m_pool.clear();
}

std::vector<std::string> CVmx214BasicIo::EnumerateDevices()
{
    std::vector<std::string> present = PresentDeviceInterfaces(kCardClass);
    std::vector<std::string> out;
    for (int i = 0; i < kMaxDevices && i < static_cast<int>(present.size()); ++i) {
        // A path that does not fit its slot ends the enumeration.
        if (present[i].size() > 255)
            break;
        std::memset(m_paths[i], 0, sizeof m_paths[i]);
        std::memcpy(m_paths[i], present[i].data(), present[i].size());
        out.push_back(present[i]);
    }
    return out;
}

uint32_t CVmx214BasicIo::Open(int32_t deviceIndex)
{
    std::vector<std::string> devices = EnumerateDevices();
    if (deviceIndex < 0 || deviceIndex >= static_cast<int32_t>(devices.size()))
        return kDeviceOpenFailed;
    if (m_device) {
        CloseHandle(m_device);
        m_device = nullptr;
    }
    HANDLE h = CreateFile(m_paths[deviceIndex], GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                          FILE_FLAG_OVERLAPPED);
    if (h == INVALID_HANDLE_VALUE || !h)
        return kDeviceOpenFailed;
    m_device = h;
    m_index = deviceIndex;
    const char* dev = std::strstr(m_paths[deviceIndex], "dev_");
    if (dev)
        m_boardId = static_cast<uint32_t>(std::strtoul(dev + 4, nullptr, 16));
    uint32_t info[2] = {};
    uint32_t result = Control(kGetDrvInfo, nullptr, 0, info, sizeof info);
    if (result == 0)
        m_client = static_cast<int32_t>(info[1]);
    return result;
}

uint32_t CVmx214BasicIo::Close()
{
    if (m_device) {
        CloseHandle(m_device);
        m_device = nullptr;
    }
    return 0;
}

HANDLE CVmx214BasicIo::TakeEvent()
{
    {
        std::lock_guard<std::mutex> lock(m_poolLock);
        if (!m_pool.empty()) {
            HANDLE h = m_pool.front();
            m_pool.pop_front();
            return h;
        }
    }
    return CreateEvent(false, false);
}

void CVmx214BasicIo::GiveEvent(HANDLE event)
{
    if (!event || event == INVALID_HANDLE_VALUE)
        return;
    std::lock_guard<std::mutex> lock(m_poolLock);
    if (m_pool.size() > 15)
        CloseHandle(event);
    else
        m_pool.push_back(event);
}

size_t CVmx214BasicIo::PooledEvents()
{
    std::lock_guard<std::mutex> lock(m_poolLock);
    return m_pool.size();
}

uint32_t CVmx214BasicIo::Control(uint32_t function, const void* in, uint32_t inLength, void* out, uint32_t outLength,
                                 HANDLE dedicatedEvent, uint32_t* bytes)
{
    HANDLE event = dedicatedEvent ? dedicatedEvent : TakeEvent();
    Overlapped ov;
    ov.hEvent = event;
    DWORD done = 0;
    uint32_t result = 0;
    if (!DeviceIoControl(m_device, code(function), in, inLength, out, outLength, &done, &ov)) {
        result = GetLastError();
        if (result == ERROR_IO_PENDING)
            result = GetOverlappedResult(m_device, &ov, &done, true) ? 0 : GetLastError();
    }
    if (!dedicatedEvent)
        GiveEvent(event);
    if (bytes)
        *bytes = done;
    return result;
}

uint32_t CVmx214BasicIo::SecureRsc(uint32_t group, uint32_t index)
{
    uint32_t in[2] = {group, index};
    return Control(kSecureRsc, in, sizeof in, nullptr, 0);
}

uint32_t CVmx214BasicIo::FreeRsc(uint32_t group, uint32_t index)
{
    uint32_t in[2] = {group, index};
    return Control(kFreeRsc, in, sizeof in, nullptr, 0);
}

uint32_t CVmx214BasicIo::RequestReset(uint32_t value)
{
    uint32_t out = 0;
    return Control(kResetBoard, &value, sizeof value, &out, sizeof out);
}

uint32_t CVmx214BasicIo::DumpPciConfig(DumpRecord* record)
{
    if (!record || !record->buffer)
        return kInvalidParameter;
    return Control(kDumpPciConfig, &record->offset, sizeof record->offset, record->buffer,
                   record->count * record->elementSize);
}

uint32_t CVmx214BasicIo::ReadIoPorts(uint32_t address, void* out, uint32_t count, uint32_t size)
{
    uint32_t result = 0;
    auto* buffer = static_cast<uint8_t*>(out);
    for (uint32_t i = 0; i < count; ++i) {
        HANDLE event = TakeEvent();
        Overlapped ov;
        ov.hEvent = event;
        DWORD done = 0;
        if (DeviceIoControl(m_device, code(kReadIoPort), &address, sizeof address, buffer, size, &done, &ov)) {
            result = 0;
        } else {
            result = GetLastError();
            if (result == ERROR_IO_PENDING) {
                result = GetOverlappedResult(m_device, &ov, &done, true) ? 0 : GetLastError();
                if (result != 0) {
                    GiveEvent(event);
                    return result;
                }
            }
        }
        GiveEvent(event);
        address += size;
        buffer += size;
    }
    return result;
}

uint32_t CVmx214BasicIo::WriteIoPorts(uint32_t address, const void* data, uint32_t count, uint32_t size)
{
    uint32_t result = 0;
    auto* values = static_cast<const uint8_t*>(data);
    for (uint32_t i = 0; i < count; ++i) {
        uint8_t record[32] = {};
        std::memcpy(record, &address, 4);
        std::memcpy(record + 4, &size, 4);
        std::memcpy(record + 8, values, std::min<uint32_t>(size, 24));
        HANDLE event = TakeEvent();
        Overlapped ov;
        ov.hEvent = event;
        DWORD done = 0;
        if (DeviceIoControl(m_device, code(kWriteIoPort), record, sizeof record, nullptr, 0, &done, &ov)) {
            result = 0;
        } else {
            result = GetLastError();
            if (result == ERROR_IO_PENDING) {
                result = GetOverlappedResult(m_device, &ov, &done, true) ? 0 : GetLastError();
                if (result != 0) {
                    GiveEvent(event);
                    return result;
                }
            }
        }
        GiveEvent(event);
        address += size;
        values += size;
    }
    return result;
}

uint32_t CVmx214BasicIo::Transfer(bool read, const DmaRecord* record)
{
    if (!record)
        return kInvalidParameter;
    Overlapped ov;
    ov.hEvent = read ? m_dmaReadEvent : m_dmaWriteEvent;
    ov.Offset = record->boardAddress;
    ov.OffsetHigh = record->flags << 24;
    DWORD done = 0;
    bool ok = read ? ReadFile(m_device, record->buffer, record->size, &done, &ov)
                   : WriteFile(m_device, record->buffer, record->size, &done, &ov);
    DWORD error = ok ? 0 : GetLastError();
    if (error == ERROR_IO_PENDING) {
        ok = GetOverlappedResult(m_device, &ov, &done, true);
        error = ok ? 0 : GetLastError();
    }
    if (ok && done == record->size)
        return 0;
    if (error == kDiskChange)
        return kDmaDeviceChanged;
    return read ? kDmaReadFailed : kDmaWriteFailed;
}

uint32_t CVmx214BasicIo::ReadDmaIo(const DmaRecord* record) { return Transfer(true, record); }
uint32_t CVmx214BasicIo::WriteDmaIo(const DmaRecord* record) { return Transfer(false, record); }

uint32_t CVmx214BasicIo::SendCommand2(const void* header, const void* payload, uint32_t payloadLength)
{
    uint8_t block[256];
    if (!buildBlock(block, header, payload, payloadLength))
        return ERROR_INVALID_FUNCTION;
    return Control(kSendCommand2, block, sizeof block, nullptr, 0, m_commandSendEvent);
}

uint32_t CVmx214BasicIo::SetConfigData2(const void* header, const void* payload, uint32_t payloadLength, uint32_t)
{
    uint8_t block[256];
    if (!buildBlock(block, header, payload, payloadLength))
        return ERROR_INVALID_FUNCTION;
    return Control(kSetConfigData2, block, sizeof block, nullptr, 0);
}

uint32_t CVmx214BasicIo::GetConfigData2(void* header, void* payload, uint32_t capacity, uint32_t)
{
    if (!header)
        return kInvalidParameter;
    uint8_t block[256] = {};
    uint32_t result = Control(kGetConfigData2, nullptr, 0, block, sizeof block);
    if (result != 0)
        return result;
    std::memcpy(header, block, 16);
    uint32_t length;
    std::memcpy(&length, block, 4);
    if (length < 16 || length - 16 > capacity || length - 16 > 240) {
        uint32_t zero = 0;
        std::memcpy(header, &zero, 4);
        return ERROR_INVALID_FUNCTION;
    }
    if (payload)
        std::memcpy(payload, block + 16, length - 16);
    return 0;
}

uint32_t CVmx214BasicIo::RetrieveResult(void* buffer, uint32_t size)
{
    uint32_t client = static_cast<uint32_t>(m_client);
    return Control(kRetrieveResult, &client, sizeof client, buffer, size, m_resultRetrieveEvent);
}

uint32_t CVmx214BasicIo::ReadIoPort(uint32_t reg, uint32_t* value)
{
    return Control(kReadIoPort, &reg, sizeof reg, value, sizeof *value);
}

uint32_t CVmx214BasicIo::WriteIoPort(uint32_t reg, uint32_t value)
{
    uint32_t record[8] = {reg, 4, value};
    return Control(kWriteIoPort, record, sizeof record, nullptr, 0);
}

uint32_t CVmx214BasicIo::QueryDriverIo(void* buffer, uint32_t size)
{
    return Control(kNoOperation, nullptr, 0, buffer, size);
}

uint32_t CVmx214BasicIo::QueryDriver128(void* buffer) { return QueryDriverIo(buffer, 128); }

uint32_t CVmx214BasicIo::InterruptBitsOff(uint32_t bits, uint32_t* previouslyEnabled)
{
    uint32_t previous = 0;
    uint32_t result = Control(kIntDisable, &bits, sizeof bits, &previous, sizeof previous);
    if (previouslyEnabled)
        *previouslyEnabled = previous;
    return result;
}

uint32_t CVmx214BasicIo::InterruptBitsOn(uint32_t bits, uint32_t* previouslyEnabled)
{
    uint32_t previous = 0;
    uint32_t result = Control(kIntEnable, &bits, sizeof bits, &previous, sizeof previous);
    if (previouslyEnabled)
        *previouslyEnabled = previous;
    return result;
}

uint32_t CVmx214BasicIo::StartCommandChannel()
{
    uint32_t value = 6;
    return Control(kInitCommand, &value, sizeof value, nullptr, 0);
}

uint32_t CVmx214BasicIo::RegisterEvent(uint32_t function, HANDLE event)
{
    struct
    {
        uint32_t client;
        uint32_t unused;
        uint64_t handle;
    } record{static_cast<uint32_t>(m_client), 0, reinterpret_cast<uint64_t>(event)};
    return Control(function, &record, sizeof record, nullptr, 0);
}

} // namespace qtx60
