#include "CKvbIfDevice.h"
#include "CVmx214Base.h"
#include "IVmx214Ctrl.h"
#include "VideoFormats.h"

#include <Timecode.h>
#include <platform/FileVersion.h>

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>

namespace KvbIf {

namespace {

constexpr uint32_t kAllOnes = 0xFFFFFFFF;
constexpr uint32_t kMaxCommandData = 228;

uint8_t ModeByte(const void* record) { return static_cast<const uint8_t*>(record)[8]; }

uint32_t Swap32(uint32_t v) { return (v >> 24) | ((v >> 8) & 0xFF00) | ((v << 8) & 0xFF0000) | (v << 24); }

} // namespace

CKvbIfDeviceVmx214::CKvbIfDeviceVmx214(int slot, qtx60::IVmx214Util* util) : m_slot(slot), m_util(util) {}

CKvbIfDeviceVmx214::~CKvbIfDeviceVmx214()
{
    uint32_t kind = 0;
    if (m_reserved && ReservationKindOf(m_record.resourceType, &kind))
        if (qtx60::IVmx214Base* board = Board())
            board->FreeRsc(kind, static_cast<uint32_t>(m_index));
}

qtx60::IVmx214Base* CKvbIfDeviceVmx214::Board() const { return m_util ? m_util->GetBoard() : nullptr; }

qtx60::IVmx214Ctrl* CKvbIfDeviceVmx214::BoardApi() const { return m_util ? m_util->GetBoardApi() : nullptr; }

void CKvbIfDeviceVmx214::Log(int level, uint32_t category, const char* format, ...)
{
    qtx60::IVmx214Base* board = Board();
    if (!board)
        return;
    char text[256];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    board->Log(level, category, "%s", text);
}

bool CKvbIfDeviceVmx214::ReadRecord(const boost::shared_ptr<IQtx60RscBase>& resource, ResourceRecord* out)
{
    return resource && resource->GetResourceInfo(out) == 0;
}

bool CKvbIfDeviceVmx214::ReservationKindOf(uint8_t type, uint32_t* kind)
{
    switch (type) {
    case kResourceCodec: *kind = kReserveCodec; return true;
    case kResourceSdi: *kind = kReserveSdi; return true;
    case kResourceData: *kind = kReserveData; return true;
    case kResourceRs422: *kind = kReserveRs422; return true;
    default: return false;
    }
}

// ------------------------------------------------------------------ device

uint32_t CKvbIfDeviceVmx214::GetResourceList(ResourceRecord* list, int* count)
{
    return CopyResourceList(BoardId(), m_slot, list, count);
}

uint32_t CKvbIfDeviceVmx214::ConfigSystemFormat(int codecModes, int formatWord, int flags)
{
    if (!m_util)
        return kLibNotReady;
    return m_util->ConfigSystemFormat(static_cast<uint32_t>(codecModes), static_cast<uint32_t>(formatWord),
                                      static_cast<uint32_t>(flags));
}

uint32_t CKvbIfDeviceVmx214::SelectPath(const void* pathRecord, int a, int b)
{
    return m_util ? m_util->SelectPath(pathRecord, a, b) : kLibNotReady;
}

uint32_t CKvbIfDeviceVmx214::SetTxAumData(const void* ancillary, const void* pcm, uint32_t ignored, uint32_t a,
                                          uint32_t* buffer, uint32_t channel)
{
    return m_util ? m_util->SetTxAumData(ancillary, pcm, ignored, a, buffer, channel) : kLibNotReady;
}

bool CKvbIfDeviceVmx214::InitialiseBoard(const ResourceRecord* record)
{
    if (!record || record->slotNumber != m_slot)
        return false;
    const uint8_t type = record->resourceType;
    auto initialiseSystem = [&]() {
        uint32_t result = ConfigSystemFormat(0, 0x202, 0);
        if (result != 0 && InitialiseFailureText()) {
            if (type == kResourceSystem)
                Log(InitialiseFailureLevel(), 256, InitialiseFailureText(), result);
            else
                Log(InitialiseFailureLevel(), 256, InitialiseFailureText(), m_index, result);
        }
        return result;
    };
    if (type == kResourceSystem)
        initialiseSystem();  // a failure is only logged

    uint32_t kind = 0;
    if (ReservationKindOf(type, &kind)) {
        // A port byte that names no single port could reserve nothing: such a
        // record is refused rather than handed out unreserved.
        if (!ResourceIndex(record->portNumber, &m_index))
            return false;
        if (type == kResourceSdi && record->direction == 0x80) {
            m_mode = 0x80;
        } else {
            qtx60::IVmx214Base* board = Board();
            if (!board || board->SecureRsc(kind, static_cast<uint32_t>(m_index)) != 0)
                return false;
            m_reserved = true;
        }
    }
    m_record = *record;
    if (type == kResourceSystem || type == kResourceVsync)
        return true;
    if (initialiseSystem() != 0)
        return false;
    if (type == kResourceData)
        m_mode = 2;
    return true;
}

// ------------------------------------------------------------------ resource base

uint32_t CKvbIfDeviceVmx214::Config(const void*) { return 0; }

uint32_t CKvbIfDeviceVmx214::GetResourceInfo(ResourceRecord* out)
{
    if (!out)
        return kLibBadArgument;
    *out = m_record;
    return 0;
}

uint32_t CKvbIfDeviceVmx214::CanConnect(boost::shared_ptr<IQtx60RscBase>) { return 0; }

uint32_t CKvbIfDeviceVmx214::ConfigBasebandFormat(int width, int height, int sampling, int option, int layout)
{
    uint32_t bit = 0;
    if (m_record.resourceType == kResourceSdi && m_mode == 1)
        bit = 1;
    else if (m_record.resourceType == kResourceCodec && m_mode == 0x20)
        bit = 0x10;
    else if (m_record.resourceType == kResourceData)
        bit = 0x100;
    else
        return kLibBadArgument;
    if (!m_util)
        return kLibNotReady;
    return m_util->ConfigBasebandFormat(bit << m_index, static_cast<uint32_t>(width), static_cast<uint32_t>(height),
                                        static_cast<uint32_t>(sampling), static_cast<uint32_t>(option),
                                        static_cast<uint32_t>(layout));
}

uint32_t CKvbIfDeviceVmx214::GetRxData(int handle, qtx60::RxDataRecord* record, uint32_t* done, uint32_t* count)
{
    return m_util ? m_util->GetRxData(handle, record, done, count) : kLibNotReady;
}

// ------------------------------------------------------------------ SDI

uint32_t CKvbIfDeviceVmx214::ConfigVideoFormat(int format, int subFormat, int kind, uint32_t* value)
{
    if (m_mode == 0x80)
        return kLibNotOffered;
    uint32_t converted = kind == 1 ? 1 : kind == 2 ? 2 : kind == 4 ? 3 : 0;
    if (converted == 0)
        return kLibBadArgument;
    if (!m_util)
        return kLibNotReady;
    uint32_t result = m_util->ConfigVideoFormat(((subFormat & 0xFF) << 8) | (format & 0xFF), converted,
                                                static_cast<uint32_t>(m_index), value);
    if (result == 0)
        m_mode = kind;
    return result;
}

uint32_t CKvbIfDeviceVmx214::ConfigResize(int b, int c, int d, int)
{
    if (!m_util)
        return kLibNotReady;
    const uint32_t result = m_util->ConfigResize(m_record.portNumber, static_cast<uint32_t>(b),
                                                 static_cast<uint32_t>(c), static_cast<uint32_t>(d));
    if (result == 0)
        m_resizeWide = ((d >> 4) & 1) != 0;
    return result;
}

uint32_t CKvbIfDeviceVmx214::GetResizeSize(uint32_t* sizeWord, uint32_t* width, uint32_t* height)
{
    qtx60::IVmx214Ctrl* ctrl = BoardApi();
    if (!ctrl)
        return kLibNotReady;
    // The port's read-back geometry; the board's own result is not passed on.
    uint32_t w = uint32_t(m_index) << 16, h = 0;
    if (ctrl->ReadPortFrame(nullptr, &w, &h, nullptr) != 0)
        w = h = 0;
    if (sizeWord)
        *sizeWord = m_resizeWide ? 0x1000u : 0u;
    if (width)
        *width = w;
    if (height)
        *height = h;
    return 0;
}

uint32_t CKvbIfDeviceVmx214::ConfigMeta(int mode, int number, int did, int sdid, int line1, int line2,
                                        int horizontal, MetaConfigRecord* out)
{
    qtx60::IVmx214Ctrl* ctrl = BoardApi();
    if (!ctrl)
        return kLibNotReady;
    const uint32_t words[7] = {(static_cast<uint32_t>(mode) & 0xFFFF) | uint32_t(m_index) << 16,
                               static_cast<uint32_t>(number), static_cast<uint32_t>(did) & 0xFF,
                               static_cast<uint32_t>(sdid) & 0xFF, static_cast<uint32_t>(line1) & 0xFFFF,
                               static_cast<uint32_t>(line2) & 0xFFFF, horizontal ? 1u : 0u};
    const uint32_t readBack = static_cast<uint32_t>(mode) & 0xFF;
    if (readBack != 0x11 && readBack != 0x12)
        return SendRaw(0x2028, 16 + sizeof words, words, sizeof words);
    if (!out)
        return kLibBadArgument;
    // A read-back is one pending read: the request words go out in the
    // buffer the answer fills.
    uint8_t buffer[232] = {};
    std::memcpy(buffer, words, sizeof words);
    const uint32_t packet[4] = {0x100, 0x2028, kAllOnes, kAllOnes};
    const uint32_t result = ctrl->ReadEeprom(packet, buffer, sizeof buffer);
    if (result == 0)
        std::memcpy(out, buffer, sizeof *out);
    return result;
}

uint32_t CKvbIfDeviceVmx214::ConfigRxAudio(int a, int b)
{
    if (!m_util)
        return kLibNotReady;
    return m_util->ConfigRxAudio(static_cast<uint32_t>(a) | uint32_t(m_index) << 16, static_cast<uint32_t>(b));
}

uint32_t CKvbIfDeviceVmx214::ConfigTxMetaAudioMode(int a, int b, int c)
{
    if (!m_util)
        return kLibNotReady;
    return m_util->ConfigTxMetaAudioMode(static_cast<uint32_t>(a) | uint32_t(m_index) << 16,
                                         static_cast<uint32_t>(b), static_cast<uint32_t>(c));
}

uint32_t CKvbIfDeviceVmx214::ConfigTxAudio(int flags, int channel, int a, int b, int c, int d, int enable,
                                           void* status)
{
    if (!m_util)
        return kLibNotReady;
    return m_util->ConfigTxAudio(static_cast<uint32_t>(flags) | uint32_t(m_index) << 16, uint32_t(channel),
                                 uint32_t(a), uint32_t(b), uint32_t(c), uint32_t(d), uint32_t(enable), status);
}

uint32_t CKvbIfDeviceVmx214::StartRx(qtx60::UtilStreamCallback callback, uint32_t userValue, int32_t* handle,
                                     int flags, int streamFlags, int e, int f)
{
    int channel;
    if (m_record.resourceType == kResourceSdi)
        channel = m_index;
    else if (m_record.resourceType == kResourceCodec)
        channel = 4 + m_index;
    else
        return kLibBadArgument;
    if (!m_util)
        return kLibNotReady;
    return m_util->StartRx(callback, userValue, handle, streamFlags, (flags & 1) ? channel : -1,
                           (flags & 2) ? m_index : -1, (flags & 4) ? m_index : -1, uint32_t(e), uint32_t(f));
}

uint32_t CKvbIfDeviceVmx214::StopRx(int handle, int, int)
{
    return m_util ? m_util->StopRx(handle) : kLibNotReady;
}

uint32_t CKvbIfDeviceVmx214::GetInputStatus(uint32_t* fixed, uint32_t* status, uint32_t* status2)
{
    if (!m_util)
        return kLibNotReady;
    m_util->GetInputStatus(static_cast<uint32_t>(m_index), fixed, status, status2);
    return 0;
}

uint32_t CKvbIfDeviceVmx214::SelectTimecode(int value)
{
    if ((value & 0xFF) > 2)
        return kLibBadArgument;
    uint8_t path[32] = {};
    const uint32_t mask = 0x10000u << m_index;
    std::memcpy(path + 4, &mask, 4);
    path[25] = static_cast<uint8_t>(value);
    return SelectPath(path, -1, -1);
}

uint32_t CKvbIfDeviceVmx214::GetTimecode(cmn::timecode* out)
{
    if (!out)
        return kLibBadArgument;
    if (!m_util)
        return kLibNotReady;
    uint32_t value = 0;
    uint32_t result = m_util->GetInputTimecode(&value, nullptr, 0);
    if (result != 0)
        return result;
    out->frames = out->format.mode ? out->format.mode->bcd_to_frames(static_cast<int32_t>(value)) : 0;
    return 0;
}

uint32_t CKvbIfDeviceQtx60::SelectTimecode(int value)
{
    if ((value & 0xF) > 2 || ((value >> 4) & 0xF) > 5)
        return kLibBadArgument;
    uint8_t path[32] = {};
    const uint32_t mask = 0x10000u << m_index;
    std::memcpy(path + 4, &mask, 4);
    path[24] = static_cast<uint8_t>(value & 0xF);
    path[25] = static_cast<uint8_t>((value >> 4) & 0xF);
    path[26] = static_cast<uint8_t>(value >> 8);
    return SelectPath(path, -1, -1);
}

uint32_t CKvbIfDeviceQtx60::GetTimecode(cmn::timecode* out)
{
    if (!out)
        return kLibBadArgument;
    if (!m_util)
        return kLibNotReady;
    uint32_t value = 0, formatIndex = 0;
    uint32_t result = m_util->GetInputTimecode(&value, &formatIndex, static_cast<uint32_t>(m_index));
    if (result != 0)
        return result;
    const int rate = qtx60::FormatRow(static_cast<int>(formatIndex)).rate;
    const bool fractional = (value & 0x40000000u) != 0;
    const bool drop = fractional && (value & 0x80000000u);
    out->format.mode = cmn::get_timecode_mode(rate, drop ? 1 : 0);
    out->format.divisor = fractional ? 1001 : 1000;
    out->frames = out->format.mode ? out->format.mode->bcd_to_frames(static_cast<int32_t>(value & 0x3FFFFFFF)) : 0;
    return 0;
}

// ------------------------------------------------------------------ codec

uint32_t CKvbIfDeviceVmx214::AddSubCodec(boost::shared_ptr<IQtx60RscBase>) { return kLibNotOffered; }

uint32_t CKvbIfDeviceVmx214::InitialiseEncoder(qtx60::UtilTransferCallback callback, void* context, void* options,
                                               void* parameters)
{
    if (!m_util)
        return kLibNotReady;
    return m_util->InitialiseEncoder(callback, context, options, parameters, static_cast<uint32_t>(m_index));
}

uint32_t CKvbIfDeviceVmx214::SetFrame(uint32_t a, uint32_t b, uint32_t c, void* d, uint32_t e, uint32_t f)
{
    return m_util ? m_util->SetFrame(a, b, c, d, static_cast<uint32_t>(m_index), e, f) : kLibNotReady;
}

uint32_t CKvbIfDeviceVmx214::StopEncode(uint32_t a, uint32_t b, uint32_t c, int32_t d)
{
    return m_util ? m_util->StopEncode(a, b, static_cast<uint32_t>(m_index), c, d) : kLibNotReady;
}

uint32_t CKvbIfDeviceVmx214::GetEs(void* buffer, uint32_t* size, uint32_t* end, uint32_t* count,
                                   qtx60::EsUnitRecord* record)
{
    return m_util ? m_util->GetEs(buffer, size, end, count, record, static_cast<uint32_t>(m_index)) : kLibNotReady;
}

uint32_t CKvbIfDeviceVmx214::InitialiseDecoder(qtx60::UtilTransferCallback callback, uint32_t* context,
                                               uint32_t value)
{
    return m_util ? m_util->InitialiseDecoder(callback, context, value, static_cast<uint32_t>(m_index), 0)
                  : kLibNotReady;
}

uint32_t CKvbIfDeviceVmx214::StartDecode(qtx60::UtilStreamCallback callback, uint32_t userValue, int32_t* handle,
                                         uint32_t d, uint32_t e)
{
    if (m_record.resourceType != kResourceCodec)
        return kLibBadArgument;
    return m_util ? m_util->StartDecode(callback, userValue, handle, static_cast<uint32_t>(m_index), d, e)
                  : kLibNotReady;
}

uint32_t CKvbIfDeviceVmx214::StopDecode(uint32_t a, int32_t mode)
{
    return m_util ? m_util->StopDecode(static_cast<uint32_t>(m_index), a, mode) : kLibNotReady;
}

uint32_t CKvbIfDeviceVmx214::SetEs(const uint8_t* data, uint32_t size, uint32_t a, uint32_t flag, uint32_t b,
                                   const void* audio, const void* metadata)
{
    return m_util ? m_util->SetEs(data, size, a, flag, b, static_cast<uint32_t>(m_index), audio, metadata)
                  : kLibNotReady;
}

// ------------------------------------------------------------------ data channels

uint32_t CKvbIfDeviceVmx214::GetVideoFormat(uint32_t* out)
{
    qtx60::IVmx214Ctrl* ctrl = BoardApi();
    if (!ctrl)
        return kLibNotReady;
    if (!out)
        return kLibBadArgument;
    uint32_t word = 0x73;
    if (ctrl->GetInitialFormat(&word) != 0)
        return kLibNotReady;
    const int row = qtx60::FormatRowOfCode(word & 0xFF);
    if (row < 0)
        return kLibNotReady;
    const qtx60::VideoFormatRow& r = qtx60::FormatRow(row);
    uint32_t numerator = 0, denominator = 1000;
    switch (r.rate) {
    case 24: numerator = 24000; denominator = 1001; break;
    case 25: numerator = 25000; break;
    case 30: numerator = 30000; denominator = 1001; break;
    case 50: numerator = r.progressive ? 50000 : 25000; break;
    case 60: numerator = r.progressive ? 60000 : 30000; denominator = 1001; break;
    default: break;
    }
    const uint32_t values[7] = {r.width, r.height, 0, 8, numerator, denominator, r.progressive};
    std::memcpy(out, values, sizeof values);
    return 0;
}

uint32_t CKvbIfDeviceVmx214::StartDataTx(qtx60::UtilStreamCallback callback, uint32_t userValue, int flags,
                                         uint32_t c, uint32_t d)
{
    if (m_record.resourceType != kResourceData)
        return kLibBadArgument;
    if (!m_util)
        return kLibNotReady;
    const int channel = m_index + 8;
    return m_util->StartTx(callback, userValue, (flags & 1) ? channel : -1,
                           (flags & 2) ? (channel | (flags & 0x100)) : -1, c, d);
}

uint32_t CKvbIfDeviceVmx214::StopDataTx(uint32_t flags, uint32_t b, uint32_t c)
{
    if (m_record.resourceType != kResourceData)
        return kLibBadArgument;
    return m_util ? m_util->StopTx(flags, m_index + 8, b, c) : kLibNotReady;
}

uint32_t CKvbIfDeviceVmx214::SetDataTx(const void* data, uint32_t kind, const void* audio, const void* metadata,
                                       uint32_t ignored, uint32_t* sequence)
{
    if (m_record.resourceType != kResourceData)
        return kLibBadArgument;
    return m_util ? m_util->SetTxData(data, kind, ignored, sequence, static_cast<uint32_t>(m_index + 8), audio,
                                      metadata)
                  : kLibNotReady;
}

// ------------------------------------------------------------------ system

uint32_t CKvbIfDeviceVmx214::GetVersionInfo(VersionRecord* out)
{
    if (!out)
        return kLibBadArgument;
    qtx60::IVmx214Ctrl* ctrl = BoardApi();
    if (!ctrl || !Board())
        return kLibNotReady;
    uint32_t boardId = 0, count = sizeof(VersionRecord) / 4;
    return ctrl->GetVersion(&boardId, &count, out);
}

uint32_t CKvbIfDeviceQtx60::GetVersionInfo(VersionRecord* out)
{
    uint32_t result = CKvbIfDeviceVmx214::GetVersionInfo(out);
    if (result != 0)
        return result;
    out->apiVersion = qtx60::CVmx214Base::PackedFileVersion("qtx60.dll");
    const std::string driver = platform::GetSystemDirectory() + "\\drivers\\kvbcard.sys";
    out->driverVersion = qtx60::CVmx214Base::PackedFileVersion(driver.c_str());
    ConvertVersionRecord(*out);
    return out->apiVersion && out->driverVersion ? 0 : kLibFileVersionMissing;
}

uint32_t CKvbIfDeviceVmx214::FlashRead(void* buffer, uint32_t kind, int32_t address, int32_t length)
{
    qtx60::IVmx214Base* board = Board();
    return board ? board->FlashRead(buffer, kind, address, length) : kLibNotReady;
}

uint32_t CKvbIfDeviceVmx214::FlashUpdate(const void* buffer, uint32_t kind, int32_t address, uint32_t sizeAndFlags)
{
    qtx60::IVmx214Base* board = Board();
    return board ? board->FlashUpdate(buffer, kind, address, sizeAndFlags) : kLibNotReady;
}

uint32_t CKvbIfDeviceVmx214::ReadCommandData(void* out, uint32_t a, uint32_t b, uint32_t c)
{
    qtx60::IVmx214Ctrl* ctrl = BoardApi();
    if (!ctrl)
        return kLibNotReady;
    if (!out)
        return kLibBadArgument;
    const uint32_t words[3] = {a, b, c};
    std::memcpy(out, words, sizeof words);
    const uint32_t packet[4] = {0x100, 0x2061, kAllOnes, kAllOnes};
    // The reply fills what a result record holds after its header.
    return ctrl->ReadEeprom(packet, out, 232);
}

uint32_t CKvbIfDeviceVmx214::SendRaw(uint32_t command, uint32_t length, const void* payload, uint32_t payloadBytes)
{
    qtx60::IVmx214Ctrl* ctrl = BoardApi();
    if (!ctrl)
        return kLibNotReady;
    const uint32_t packet[4] = {length, command, kAllOnes, kAllOnes};
    return ctrl->SendRawCommand(packet, payload, payloadBytes);
}

uint32_t CKvbIfDeviceVmx214::SendCommandData(const void* data, uint32_t a, uint32_t b, uint32_t size)
{
    if (!BoardApi())
        return kLibNotReady;
    // Three words and the data share the 240-byte payload.
    if (size > kMaxCommandData || (size && !data))
        return kLibBadArgument;
    uint8_t payload[240] = {};
    const uint32_t words[3] = {a, b, size};
    std::memcpy(payload, words, sizeof words);
    if (size)
        std::memcpy(payload + 12, data, size);
    return SendRaw(0x2060, 0x100, payload, sizeof payload);
}

uint32_t CKvbIfDeviceVmx214::SetSystemValue(uint32_t a, uint32_t value)
{
    const uint32_t payload[2] = {a, value};
    return SendRaw(0x2008, 24, payload, sizeof payload);
}

uint32_t CKvbIfDeviceVmx214::ConfigReferenceFormat(int kind, int a, int b)
{
    return m_util ? m_util->ConfigReferenceFormat(static_cast<uint32_t>(kind), a, b) : kLibNotReady;
}

uint32_t CKvbIfDeviceVmx214::SetTimecode(const cmn::timecode& value)
{
    uint32_t word = kAllOnes;
    if (value.frames != -1)
        word = value.format.mode ? static_cast<uint32_t>(value.format.mode->frames_to_bcd(value.frames)) : 0;
    const uint32_t payload[2] = {word, 0};
    return SendRaw(0x200A, 24, payload, sizeof payload);
}

uint32_t CKvbIfDeviceVmx214::GetFrameInfo(void* record)
{
    return m_util ? m_util->GetFrameInfo(record) : kLibNotReady;
}

uint32_t CKvbIfDeviceVmx214::SetFsync(qtx60::UtilFrameCallback callback, void* context, uint32_t flag)
{
    return m_util ? m_util->SetFsync(callback, context, flag) : kLibNotReady;
}

// ------------------------------------------------------------------ links of the two boards

namespace {

bool FeedsLikeQtx60(const ResourceRecord& source, int sourceMode, bool decoderTarget)
{
    if (decoderTarget)
        return source.resourceType == kResourceData && sourceMode == 2;
    return (source.resourceType == kResourceSdi && sourceMode == 1) ||
           (source.resourceType == kResourceCodec && sourceMode == 0x20) ||
           (source.resourceType == kResourceData && sourceMode == 2);
}

// The KVB-810 reads the source but links nothing: no flow there grows past
// one resource.
uint32_t Kvb810Link(const boost::shared_ptr<IQtx60RscBase>& source, int mode, int first, int second)
{
    ResourceRecord record{};
    if (!source)
        return kLibBadArgument;
    uint32_t read = source->GetResourceInfo(&record);
    if (read != 0)
        return read;
    return mode == first || mode == second ? kLibBadArgument : kLibNotReady;
}

} // namespace

uint32_t CKvb810RscSdi::Config(const void* record)
{
    if (!record)
        return kLibBadArgument;
    const uint8_t mode = ModeByte(record);
    if (mode != 1 && mode != 2)
        return kLibBadArgument;
    m_mode = mode;
    return 0;
}

uint32_t CKvb810RscSdi::CanConnect(boost::shared_ptr<IQtx60RscBase> source)
{
    return Kvb810Link(source, m_mode, 1, 2);
}

uint32_t CKvb810RscCodec::Config(const void* record)
{
    if (!record)
        return kLibBadArgument;
    const uint8_t mode = ModeByte(record);
    if (mode != 0x10 && mode != 0x20)
        return kLibBadArgument;
    m_mode = mode;
    return ConfigSystemFormat((mode == 0x10 ? 1 : 2) << (4 * m_index), 0x202, 2);
}

uint32_t CKvb810RscCodec::CanConnect(boost::shared_ptr<IQtx60RscBase> source)
{
    return Kvb810Link(source, m_mode, 0x10, 0x20);
}

uint32_t CQtx60RscSdi::Config(const void* record)
{
    if (!record)
        return kLibBadArgument;
    const uint8_t mode = ModeByte(record);
    if (mode != 1 && mode != 2 && mode != 4)
        return kLibBadArgument;
    m_mode = mode;
    return 0;
}

uint32_t CQtx60RscSdi::CanConnect(boost::shared_ptr<IQtx60RscBase> source)
{
    if (!source)
        return kLibBadArgument;
    if (m_mode == 1)
        return kLibBadArgument;
    if (m_mode != 2 && m_mode != 4)
        return kLibNotReady;
    ResourceRecord record{};
    uint32_t read = source->GetResourceInfo(&record);
    if (read != 0)
        return read;
    if (record.slotNumber == m_slot && FeedsLikeQtx60(record, source->GetMode(), false))
        return 0;
    return kLibBadArgument;
}

CQtx60RscCodec::~CQtx60RscCodec() { m_subCodecs.clear(); }

uint32_t CQtx60RscCodec::Config(const void* record)
{
    if (!record)
        return kLibBadArgument;
    const uint8_t mode = ModeByte(record);
    if (mode != 0x10 && mode != 0x20)
        return kLibBadArgument;
    m_mode = mode;
    uint32_t modes = uint32_t(mode == 0x10 ? 1 : 2) << (4 * m_index);
    for (size_t i = 0; i < m_subCodecs.size(); ++i)
        modes |= 3u << (4 * (m_index + 1 + static_cast<int>(i)));
    return ConfigSystemFormat(static_cast<int>(modes), 0x202, 2);
}

uint32_t CQtx60RscCodec::CanConnect(boost::shared_ptr<IQtx60RscBase> source)
{
    if (!source)
        return kLibBadArgument;
    ResourceRecord record{};
    uint32_t read = source->GetResourceInfo(&record);
    if (read != 0)
        return read;
    if (m_mode != 0x10 && m_mode != 0x20)
        return 0;
    if (record.slotNumber == m_slot && FeedsLikeQtx60(record, source->GetMode(), m_mode == 0x20))
        return 0;
    return kLibBadArgument;
}

uint32_t CQtx60RscCodec::AddSubCodec(boost::shared_ptr<IQtx60RscBase> codec)
{
    if (!codec)
        return kLibBadArgument;
    ResourceRecord mine{}, theirs{};
    uint32_t read = GetResourceInfo(&mine);
    if (read == 0)
        read = codec->GetResourceInfo(&theirs);
    if (read != 0)
        return read;
    if (theirs.slotNumber != m_slot || std::memcmp(&theirs.byte12, &mine.byte12, 4) != 0)
        return kLibBadArgument;
    // Linked chips follow one another: each the next port bit.
    const uint32_t previous = m_subPorts.empty() ? mine.portNumber : m_subPorts.back();
    if (std::find(m_subPorts.begin(), m_subPorts.end(), theirs.portNumber) != m_subPorts.end())
        return kLibBadArgument;
    if (theirs.portNumber != previous * 2)
        return kLibBadArgument;
    m_subCodecs.push_back(codec);
    m_subPorts.push_back(theirs.portNumber);
    return 0;
}

// ------------------------------------------------------------------ RS-422 of the QTX-60

uint32_t CQtx60RscRs422::Config(const void* record)
{
    if (!record)
        return kLibBadArgument;
    const uint8_t mode = ModeByte(record);
    if (mode != 1 && mode != 2 && mode != 8)
        return kLibBadArgument;
    m_mode = mode;
    qtx60::IVmx214Ctrl* ctrl = BoardApi();
    return ctrl ? ctrl->Rs422Config(mode, static_cast<uint32_t>(m_index)) : 0;
}

uint32_t CQtx60RscRs422::SendTxCmd(const void* bytes, uint32_t length, const Rs422ReplyRecord* reply)
{
    if (length < 1 || length > 24 || !bytes)
        return kLibBadArgument;
    qtx60::IVmx214Ctrl* ctrl = BoardApi();
    if (!ctrl)
        return kLibNotReady;
    uint8_t buffer[25] = {};
    std::memcpy(buffer, bytes, length);
    if (!reply)
        return ctrl->Rs422Send(buffer, length, static_cast<uint32_t>(m_index), 0);
    // The reply read belongs to the command sent just before it.
    std::lock_guard<std::mutex> lock(m_commandLock);
    uint32_t result = ctrl->Rs422Send(buffer, length, static_cast<uint32_t>(m_index), 1);
    if (result != 0)
        return result;
    return ReadReply(1, reply->buffer, reply->size, reply->length, reply->status);
}

uint32_t CQtx60RscRs422::ReadReply(uint32_t mode, void* buffer, uint32_t size, uint32_t* length, uint32_t* status)
{
    if (size < 1)
        return kLibBadArgument;
    qtx60::IVmx214Ctrl* ctrl = BoardApi();
    if (!ctrl)
        return kLibNotReady;
    uint8_t block[56] = {};
    uint32_t result = ctrl->Rs422ReadReply(block, static_cast<uint32_t>(m_index), mode);
    if (result != 0)
        return result;
    // Block: received bytes from 16 as six big-endian words (at most 24
    // bytes), their count at 40, the port's status word at 48.
    for (int i = 0; i < 6; ++i) {
        uint32_t w = 0;
        std::memcpy(&w, block + 16 + 4 * i, 4);
        w = Swap32(w);
        std::memcpy(block + 16 + 4 * i, &w, 4);
    }
    uint32_t received = 0, state = 0;
    std::memcpy(&received, block + 40, 4);
    std::memcpy(&state, block + 48, 4);
    if (length)
        *length = received;
    if (status)
        *status = state;
    const uint32_t copy = std::min<uint32_t>({received, 24, size});
    if (buffer)
        std::memcpy(buffer, block + 16, copy);
    return received > size ? kLibBadArgument : 0;
}

uint32_t CQtx60RscRs422::ReadRxReply(void* buffer, uint32_t size, uint32_t* length, uint32_t* status)
{
    return ReadReply(1, buffer, size, length, status);
}

uint32_t CQtx60RscRs422::ReadCyclicReply(void* buffer, uint32_t size, uint32_t* length, uint32_t* status)
{
    return ReadReply(2, buffer, size, length, status);
}

uint32_t CQtx60RscRs422::SetCyclicCommand(void (*callback)(void*), void* context, void* ring, uint32_t ringSize,
                                          const Rs422CyclicRecord* command)
{
    if (command && (command->count < 1 || command->count > 24))
        return kLibBadArgument;
    qtx60::IVmx214Ctrl* ctrl = BoardApi();
    if (!ctrl)
        return kLibNotReady;
    const uint32_t port = static_cast<uint32_t>(m_index);
    uint32_t result = ctrl->Rs422SetCyclicRing(callback, context, ring, ringSize, port);
    if (result != 0)
        return result;
    uint8_t bytes[25] = {};
    uint32_t count = 0;
    uint32_t words[4] = {};
    if (command) {
        count = command->count;
        std::memcpy(bytes, command->bytes, count);
        std::memcpy(words, command->words, sizeof words);
    }
    return ctrl->Rs422SendLong(bytes, count, port, words[0], words[1], words[2], words[3]);
}

uint32_t CQtx60RscRs422::FetchCyclic(void* entry, uint32_t size, uint32_t* outSize, uint32_t* outCount)
{
    if (size < 16 || !entry)
        return kLibBadArgument;
    qtx60::IVmx214Ctrl* ctrl = BoardApi();
    if (!ctrl)
        return kLibNotReady;
    uint32_t result = ctrl->Rs422FetchCyclic(entry, outCount, static_cast<uint32_t>(m_index));
    if (result != 0)
        return result;
    auto* words = static_cast<uint32_t*>(entry);
    words[1] = Swap32(words[1]);
    words[2] = Swap32(words[2]);
    if (outSize)
        *outSize = 16;
    return 0;
}

} // namespace KvbIf
