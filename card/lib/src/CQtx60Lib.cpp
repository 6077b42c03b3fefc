#include "CQtx60Lib.h"
#include "CKvbIfDevice.h"
#include "IVmx214Base.h"

#include <platform/FileVersion.h>

#include <memory>
#include <new>

namespace KvbIf {

namespace {

// What the library file's version resource says; the system's version
// service answers it for "qtx60.dll".
constexpr DWORD kLibraryVersionMost = 0x00010000;   // 1.0
constexpr DWORD kLibraryVersionLeast = 0x00160000;  // 22.0

struct LibraryVersion
{
    LibraryVersion() { platform::RegisterFileVersion("qtx60.dll", kLibraryVersionMost, kLibraryVersionLeast); }
};
const LibraryVersion g_libraryVersion;

} // namespace

CQtx60Lib::~CQtx60Lib() { ReleaseUtil(); }

void CQtx60Lib::ReleaseUtil()
{
    if (m_util)
        m_util->Release();
    m_util = nullptr;
}

uint32_t CQtx60Lib::BoardId() const
{
    qtx60::IVmx214Base* board = m_util ? m_util->GetBoard() : nullptr;
    return board ? board->ReadBoardId(nullptr, nullptr, nullptr) : 0;
}

uint32_t CQtx60Lib::Initialise(int slot, ResourceRecord* list, int* count)
{
    ReleaseUtil();
    if (!count)
        return kLibBadArgument;
    m_util = CreateVmx214UtilInstance();
    if (!m_util)
        return kLibNotReady;
    uint32_t result = m_util->Initialise(slot, m_logCallback, m_logContext, m_logLevel,
                                         static_cast<uint32_t>(m_logMask));
    if (result != 0) {
        ReleaseUtil();
        return result;
    }
    std::unique_ptr<CKvbIfDeviceVmx214> device;
    switch (BoardId()) {
    case kBoardKvb810: device.reset(new (std::nothrow) CKvbIfDeviceVmx214(slot, m_util)); break;
    case kBoardQtx60: device.reset(new (std::nothrow) CKvbIfDeviceQtx60(slot, m_util)); break;
    default: break;
    }
    if (!device) {
        ReleaseUtil();
        return kLibUnknownBoard;
    }
    // A list too small only reports the size: the caller asks again.
    device->GetResourceList(list, count);
    return 0;
}

boost::shared_ptr<CKvbIfDeviceVmx214> CQtx60Lib::Create(const ResourceRecord* record, uint8_t type,
                                                        uint32_t* result)
{
    boost::shared_ptr<CKvbIfDeviceVmx214> device;
    if (!m_util) {
        *result = kLibNotReady;
        return device;
    }
    if (!record || record->resourceType != type) {
        *result = kLibBadArgument;
        return device;
    }
    const int slot = record->slotNumber;
    const uint32_t id = BoardId();
    if (id == kBoardKvb810) {
        switch (type) {
        case kResourceSystem: device.reset(new CKvb810System(slot, m_util)); break;
        case kResourceSdi: device.reset(new CKvb810RscSdi(slot, m_util)); break;
        case kResourceCodec: device.reset(new CKvb810RscCodec(slot, m_util)); break;
        case kResourceData: device.reset(new CKvb810RscData(slot, m_util)); break;
        case kResourceRs422: device.reset(new CKvb810RscRs422(slot, m_util)); break;
        default: break;
        }
    } else if (id == kBoardQtx60) {
        switch (type) {
        case kResourceSystem: device.reset(new CQtx60System(slot, m_util)); break;
        case kResourceSdi: device.reset(new CQtx60RscSdi(slot, m_util)); break;
        case kResourceCodec: device.reset(new CQtx60RscCodec(slot, m_util)); break;
        case kResourceData: device.reset(new CQtx60RscData(slot, m_util)); break;
        case kResourceRs422: device.reset(new CQtx60RscRs422(slot, m_util)); break;
        default: break;
        }
    }
    if (!device) {
        *result = kLibUnknownBoard;
        return device;
    }
    if (!device->InitialiseBoard(record)) {
        device.reset();
        *result = kLibReservationRefused;
        return device;
    }
    *result = 0;
    return device;
}

uint32_t CQtx60Lib::GetSystem(boost::shared_ptr<IQtx60System>& out, const ResourceRecord* record)
{
    uint32_t result = 0;
    out = Create(record, kResourceSystem, &result);
    return result;
}

uint32_t CQtx60Lib::GetRscCodec(boost::shared_ptr<IQtx60RscCodec>& out, const ResourceRecord* record)
{
    uint32_t result = 0;
    out = Create(record, kResourceCodec, &result);
    return result;
}

uint32_t CQtx60Lib::GetRscSdi(boost::shared_ptr<IQtx60RscSdi>& out, const ResourceRecord* record)
{
    uint32_t result = 0;
    out = Create(record, kResourceSdi, &result);
    return result;
}

uint32_t CQtx60Lib::GetRscData(boost::shared_ptr<IQtx60RscData>& out, const ResourceRecord* record)
{
    uint32_t result = 0;
    out = Create(record, kResourceData, &result);
    return result;
}

uint32_t CQtx60Lib::GetRscRs422(boost::shared_ptr<IQtx60RscRs422>& out, const ResourceRecord* record)
{
    uint32_t result = 0;
    out = Create(record, kResourceRs422, &result);
    return result;
}

uint32_t CQtx60Lib::ResetBoard(int mode)
{
    return m_util ? m_util->ResetBoard(static_cast<uint32_t>(mode)) : kLibNotReady;
}

uint32_t CQtx60Lib::ConfigSystemFormat(int format, int value)
{
    if (!m_util)
        return kLibNotReady;
    return m_util->ConfigSystemFormat(0, static_cast<uint32_t>(format) | (static_cast<uint32_t>(value) & 0xFFF) << 8,
                                      1);
}

uint32_t CQtx60Lib::SetLogHandler(LogHandler callback, void* context, int maximumLevel, int categoryMask)
{
    qtx60::IVmx214Base* board = m_util ? m_util->GetBoard() : nullptr;
    if (board)
        return board->SetLogSink(callback, context, maximumLevel, static_cast<uint32_t>(categoryMask));
    m_logCallback = callback;
    m_logContext = context;
    m_logLevel = maximumLevel;
    m_logMask = categoryMask;
    return kLibNotReady;
}

uint32_t CQtx60Lib::SetResultRing(qtx60::UtilRingCallback callback, uint32_t context, void* buffer, uint32_t size)
{
    return m_util ? m_util->SetResultRing(callback, context, buffer, size) : kLibNotReady;
}

uint32_t CQtx60Lib::GetResultRingIndex(uint32_t* index)
{
    return m_util ? m_util->GetResultRingIndex(index) : kLibNotReady;
}

} // namespace KvbIf

boost::shared_ptr<KvbIf::IQtx60Lib> CreateKvbIfLib(int value)
{
    return boost::shared_ptr<KvbIf::IQtx60Lib>(new KvbIf::CQtx60Lib(value));
}
