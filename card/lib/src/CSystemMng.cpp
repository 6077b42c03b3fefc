#include "CSystemMng.h"
#include "ManagerWaits.h"
#include "VideoFormats.h"

#include <chrono>
#include <algorithm>
#include <cstring>
#include <new>
#include <vector>

namespace qtx60 {

namespace {

uint32_t get32(const uint8_t* p, uint32_t offset)
{
    uint32_t v;
    std::memcpy(&v, p + offset, 4);
    return v;
}

std::chrono::steady_clock::time_point deadlineAfter(uint32_t ms)
{
    return std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
}

uint8_t* aligned1024(std::unique_ptr<uint8_t[]>& memory, size_t size)
{
    memory.reset(new (std::nothrow) uint8_t[size + 1024]);
    if (!memory)
        return nullptr;
    auto address = reinterpret_cast<uintptr_t>(memory.get());
    uint8_t* p = memory.get() + ((1024 - address % 1024) % 1024);
    std::memset(p, 0, size);
    return p;
}

bool isJrt(uint32_t id) { return id >= 0x7501 && id <= 0x7503; }

// The board's default memory map in the caller's layout: 24 regions of
// {address, size}.
void defaultMemoryMap(uint32_t boardId, uint32_t (&map)[48])
{
    std::memset(map, 0, sizeof map);
    std::vector<std::pair<uint32_t, uint32_t>> regions;
    if (isJrt(boardId)) {
        regions = {{0x2000000, 0x2000000}, {0x4000000, 0x2000000}, {0x6000000, 0x2000000}, {0x8000000, 0x2000000},
                   {0xA000000, 0x2000000}, {0x400000, 0x1C00000},  {0xC000000, 0x80000},   {0xC080000, 0x80000},
                   {0xC100000, 0x400000},  {0xC600000, 0x300000},  {0xC900000, 0x300000}};
    } else if (boardId == 0x7500) {
        regions = {{0x400000, 0xC000000},   {0xC400000, 0x4000000},  {0x10400000, 0x4000000},
                   {0x14400000, 0x2000000}, {0x16400000, 0x2000000}, {0x18400000, 0x2000000},
                   {0x1A400000, 0x2000000}, {0x1C400000, 0x200000},  {0x1C600000, 0x200000},
                   {0x1C800000, 0x200000},  {0x1EA00000, 0x6000000}, {0x1CA00000, 0x2000000}};
    } else if (boardId == 0x90C0) {
        for (uint32_t k = 0; k < 12; ++k)
            regions.emplace_back(0xA000000 + k * 0x4000000, 0x4000000);
        for (uint32_t k = 0; k < 4; ++k)
            regions.emplace_back(0x6000000 + k * 0x1000000, 0x1000000);
        for (uint32_t a : {0x200000u, 0x1580000u, 0x2900000u, 0x3C80000u})
            regions.emplace_back(a, 0x1380000);
        for (uint32_t k = 0; k < 4; ++k)
            regions.emplace_back(0x5000000 + k * 0x400000, 0x400000);
    } else {
        regions = {{0x400000, 0x2C00000}, {0x3000000, 0x2C00000}, {0x5C00000, 0x200000}, {0x5E00000, 0x200000},
                   {0x6000000, 0x7000000}, {0x1000000, 0x1000000}, {0xC000000, 0xE000000}, {0x2000000, 0x2000000},
                   {0xA000000, 0x2000000}, {0x8000000, 0x2000000}};
    }
    for (size_t i = 0; i < regions.size(); ++i) {
        map[2 * i] = regions[i].first;
        map[2 * i + 1] = regions[i].second;
    }
}

} // namespace

CSystemMng::CSystemMng(CCmdPkt* packets, CVmx214Base* board) : CBaseMng(packets, board), m_signal(packets, board) {}

CSystemMng::~CSystemMng()
{
    m_chips.reset();
    m_rs422.reset();
    m_video.reset();
    m_audio.reset();
}

uint32_t CSystemMng::BoardId()
{
    uint32_t status[2] = {};
    uint32_t id = m_board->ReadBoardId(nullptr, nullptr, status);
    if (id == kBoardIdReadFailed) {
        m_board->Log(2, 0x100, "use default device ID");
        return 0x9091;
    }
    return id;
}

uint32_t CSystemMng::Send(uint32_t code, const void* payload, uint32_t payloadLength)
{
    uint32_t header[4] = {16 + payloadLength, (uint32_t(static_cast<uint8_t>(m_board->GetIndex())) << 24) | code,
                          0xFFFFFFFF, 0xFFFFFFFF};
    return m_board->SetCommand(header, payload, payloadLength);
}

uint32_t CSystemMng::OpenBoard(int32_t slot) { return m_board->Open(slot); }

uint32_t CSystemMng::ResetBoard(uint32_t mode)
{
    m_board->Log(3, 0x100, "Reset  %d", mode);
    return m_board->ResetBoard(mode);
}

uint32_t CSystemMng::SetupBoard()
{
    uint32_t id = BoardId();
    if (!m_video && !isJrt(id)) {
        if (id == 0x90C0)
            m_video.reset(new (std::nothrow) CVideoMngQtx60(m_packets, m_board));
        else
            m_video.reset(new (std::nothrow) CVideoMng(m_packets, m_board));
    }
    if (!m_video)
        return kNoMemory;
    m_video->SetDefaults();
    if (!m_audio && !isJrt(id)) {
        if (id == 0x90C0)
            m_audio.reset(new (std::nothrow) CAudioMngQtx60(m_packets, m_board));
        else
            m_audio.reset(new (std::nothrow) CAudioMng(m_packets, m_board));
    }
    if (!m_audio)
        return kNoMemory;
    m_audio->SetDefaults();
    if (id == 0x90C0) {
        try {
            if (!m_rs422)
                m_rs422 = std::make_unique<CRs422Mng>(m_packets, m_board);
            m_rs422->CreatePorts();
        } catch (const std::bad_alloc&) {
            return kNoMemory;
        }
    }
    m_statusBuffer = aligned1024(m_statusMemory, 0x3000);
    m_resultBuffer = aligned1024(m_resultMemory, 0x800);
    if (!m_statusBuffer || !m_resultBuffer)
        return kNoMemory;
    m_video->SetSystemFormat(m_signal.FormatWord(), m_signal.modeLow, static_cast<int32_t>(m_refOption));
    m_audio->SetSystemFormat(m_signal.FormatWord(), m_signal.modeLow);
    uint32_t map[48];
    defaultMemoryMap(id, map);
    uint32_t result = SetMemoryMap(map);
    m_memoryMapSet = 1;
    if (result != 0)
        return result;
    try {
        return QueryVersion("ERR NO RESPONSE");
    } catch (...) {
        return kMngTimeout;
    }
}

uint32_t CSystemMng::QueryVersion(const char* timeoutText)
{
    std::unique_lock<std::mutex> lock(m_versionLock);
    m_versionDone = false;
    m_board->Log(3, 2, "Version");
    uint32_t sent = Send(0x2004, nullptr, 0);
    if (sent != 0)
        return sent;
    if (!m_versionCondition.wait_until(lock, deadlineAfter(Waits().initMs), [this] { return m_versionDone; })) {
        m_board->Log(1, 2, "%s", timeoutText);
        return kMngTimeout;
    }
    return 0;
}

bool CSystemMng::Overlapping(const uint8_t* record, uint32_t boardId) const
{
    // Every payload region is checked. The two-output boards keep their
    // output regions size first.
    bool sizeFirstOutputs = boardId != 0x90C0 && !isJrt(boardId);
    struct Range
    {
        uint64_t address, size;
    };
    std::vector<Range> ranges;
    for (uint32_t i = 0; i < 24; ++i) {
        uint32_t a = get32(record, 16 + 8 * i), s = get32(record, 20 + 8 * i);
        if (sizeFirstOutputs && (i == 8 || i == 9))
            std::swap(a, s);
        if (a == 0xFFFFFFFF || s == 0xFFFFFFFF)
            continue;
        ranges.push_back({a, s});
    }
    for (size_t i = 0; i < ranges.size(); ++i) {
        for (size_t j = i + 1; j < ranges.size(); ++j) {
            const Range& x = ranges[i];
            const Range& y = ranges[j];
            // One region handed to two uses (the audio rings' shared
            // default) is not an overlap.
            if (x.address == y.address && x.size == y.size)
                continue;
            if (y.address + y.size > x.address && x.address + x.size > y.address)
                return true;
        }
    }
    return false;
}

uint32_t CSystemMng::SetMemoryMap(const void* map)
{
    if (!map)
        return kMngInvalidParameter;
    const auto* caller = static_cast<const uint8_t*>(map);
    uint8_t record[208];
    std::memset(record, 0xFF, sizeof record);
    if (m_video)
        m_video->TakeMemoryMap(record, caller);
    if (m_audio)
        m_audio->TakeMemoryMap(record, caller);
    if (m_chips)
        m_chips->ValidateMemoryAreas(record, caller);
    if (Overlapping(record, m_board->GetBoardId()))
        return kMngInvalidParameter;
    if (m_video)
        m_video->AdoptMemoryMap(record);
    if (m_audio)
        m_audio->AdoptMemoryMap(record);
    if (m_chips)
        m_chips->SetMemoryAreas(record);
    return Send(0x2005, record + 16, 192);
}

uint32_t CSystemMng::SendInitAndWait(uint32_t* record, const char* timeoutText)
{
    try {
        std::unique_lock<std::mutex> lock(m_initLock);
        m_initDone = false;
        uint32_t sent = m_packets->Init(record);
        if (sent != 0)
            return sent;
        if (!m_initCondition.wait_until(lock, deadlineAfter(Waits().initMs), [this] { return m_initDone; })) {
            m_board->Log(1, 2, "%s", timeoutText);
            return kMngInitTimeout;
        }
        return 0;
    } catch (...) {
        return kMngInitTimeout;
    }
}

uint32_t CSystemMng::InitSystem(uint32_t modeNibbles, int32_t chipRequest, uint32_t flags)
{
    uint32_t formatWord = m_signal.FormatWord();
    if (m_chips) {
        m_chips->ConfigureSystem(formatWord, m_signal.modeLow, m_chipParam, m_chipOption, m_refOption);
        // A negative request asks for no chip change.
        if (chipRequest >= 0) {
            uint32_t assigned = m_chips->AssignChips(static_cast<uint32_t>(chipRequest));
            if (assigned != 0)
                return assigned;
        }
    }
    if (flags & 2)
        return BootModules(chipRequest);

    int i = m_signal.formatIndex >= kVideoFormatRows ? 2 : m_signal.formatIndex;
    const VideoFormatRow& row = FormatRow(i);
    uint32_t m = modeNibbles & 0xF, n = (modeNibbles >> 4) & 0xF;
    if (row.width >= 3840)
        m = 0;
    uint32_t sys;
    if (m == 1) {
        if (row.scan >= 3 && row.scan <= 5)
            sys = row.width == 2048 ? 38 : 32;
        else
            sys = row.width == 1280 ? 10 : row.progressive ? 4 : row.width == 2048 ? 18 : 2;
    } else if (m == 2) {
        sys = 32;
    } else if (row.scan == 2) {
        sys = FormatRow(i - 3).code;
    } else if (row.scan == 4) {
        sys = FormatRow(i - 1).code;
    } else if (row.scan == 5) {
        sys = FormatRow(i - 2).code;
    } else if (row.code == 16 || row.code == 17) {
        sys = FormatRow(i - 13).code;
    } else if (row.width <= 720) {
        sys = FormatRow(i + 2).code;
    } else {
        sys = row.code;
    }
    bool useChips = m_chips && chipRequest >= 0;
    uint32_t record[16] = {};
    record[4] = 0;
    record[5] = sys;
    record[6] = record[7] = row.code;
    record[8] = static_cast<uint32_t>(m_signal.refFormat);
    record[9] = static_cast<uint32_t>(m_signal.refMode);
    record[10] = m_signal.fractional ? 0xF : 0;
    record[11] = flags == 1 ? 0xFFFF : useChips ? m_chips->GetChipModes() : 0;
    record[12] = flags == 1 ? 0 : useChips ? m_chips->GetActiveChipModes() : 0;
    record[14] = m_refOption;
    record[15] = flags | ((n << 4) | m) << 8;

    uint32_t result = SendInitAndWait(record, "ERR INIT TIMEOUT");
    if (result != 0 && result != kMngInitTimeout)
        return result;

    uint32_t second = record[12];
    if (m_video) {
        m_video->SetChipPortModes(second);
        m_video->SetSystemFormat(formatWord, m_signal.modeLow, static_cast<int32_t>(m_refOption));
    }
    if (m_audio)
        m_audio->SetSystemFormat(formatWord, m_signal.modeLow);
    m_signal.refFormat = 0xFF;
    for (int p = 0; p < 2; ++p) {
        uint32_t nibble = (second >> (4 * p)) & 0xF;
        if (nibble == 1 || nibble == 2)
            m_signal.portMode[p] = static_cast<int32_t>(nibble);
    }
    if (result != 0)
        return result;
    if ((record[9] & 1) && !(m_configDone & 0x2000000))
        return kReferenceLockNotReported;
    return 0;
}

uint32_t CSystemMng::StoredInitRecord(uint32_t* payload, uint32_t* length)
{
    uint32_t header[4] = {64, 0, 0, 0};
    uint32_t result = m_board->GetConfigData2(header, payload, 48, 0);
    *length = header[0];
    return result;
}

uint32_t CSystemMng::BootModules(int32_t request)
{
    uint32_t w = m_chips ? m_chips->GetChipModes() : 0;
    uint32_t req = static_cast<uint32_t>(request);
    bool following = false;
    for (int i = 0; i < 8; ++i) {
        uint32_t shift = 4 * i;
        uint32_t nibble = (w >> shift) & 0xF;
        if (following) {
            if (nibble != 4) {
                w &= ~(0xFu << shift);
                following = false;
            }
        } else if (((req >> shift) & 0xF) == 0) {
            w &= ~(0xFu << shift);
        } else {
            following = nibble != 4;
        }
    }
    if (w == 0) {
        m_board->Log(1, 2, "Err: Unknown MDL(%d) BOOT. Type=%08x Cfg=%08x\n", m_chips ? 1 : 0, req,
                     m_chips ? m_chips->GetChipModes() : 0xFFFFFFFFu);
        return kMngNoModule;
    }
    uint32_t record[16] = {};
    uint32_t length = 0;
    if (StoredInitRecord(record + 4, &length) != 0 || length == 0) {
        std::memset(record, 0, sizeof record);
        int i = m_signal.formatIndex >= kVideoFormatRows ? 2 : m_signal.formatIndex;
        const VideoFormatRow& row = FormatRow(i);
        record[5] = row.scan == 2 ? FormatRow(i - 3).code : row.code;
        record[6] = record[7] = record[8] = row.code;
        record[9] = 0x21;
        record[10] = m_signal.fractional ? 0xF : 0;
        record[12] = (m_chips && request >= 0) ? m_chips->GetActiveChipModes() : 0;
        record[14] = m_refOption;
    }
    uint32_t formatWord = m_signal.FormatWord();
    record[11] = w;
    record[4] = 1;
    record[15] = 1 | (((formatWord >> 24) << 4) | m_signal.modeLow) << 8;
    return SendInitAndWait(record, "ERR RE-INIT TIMEOUT");
}

uint32_t CSystemMng::GetInitialFormat(uint32_t* out)
{
    if (!out) {
        m_board->Log(2, 0x100, "Failed to get init");
        return kMngInvalidParameter;
    }
    uint32_t payload[12] = {};
    uint32_t length = 0;
    uint32_t result = StoredInitRecord(payload, &length);
    // The device reports an empty store as a failed read of length 0.
    if (length == 0) {
        *out = 0x73;
        return 0;
    }
    if (result != 0)
        return result;
    *out = payload[2] | (payload[6] & 1) << 8 | (payload[11] & 0xFF00) << 4;
    return 0;
}

uint32_t CSystemMng::SetSystemFormat(uint32_t format, uint32_t modeBits, uint32_t wide, uint32_t options,
                                     uint32_t reference)
{
    m_chipOption = options & 3;
    m_refOption = (options & 0x200) ? 2 : 0;
    return m_signal.SetSystemFormat(format, modeBits, wide, reference);
}

uint32_t CSystemMng::SetLinkFormat(uint32_t type, uint32_t link, uint32_t value, uint32_t options)
{
    m_chipOption = options & 3;
    m_refOption = (options & 0x200) ? 2 : 0;
    m_chipParam = value;
    return m_signal.SetLinkFormat(type, link);
}

uint32_t CSystemMng::DetectInputFormat(uint32_t* out) { return m_signal.CheckInput(out); }

uint32_t CSystemMng::SetBoardCallback(SyncCallback callback, void* context)
{
    if (!m_board)
        return 0x80000001;
    return m_board->SetSyncCallback(callback, context);
}

uint32_t CSystemMng::GetVersion(uint32_t* outBoardId, uint32_t* inoutCount, void* out)
{
    if (!outBoardId || !inoutCount || !out)
        return kMngInvalidParameter;
    uint32_t result = QueryVersion("ERR VERSION TIMEOUT");
    if (result != 0)
        return result;
    uint32_t id = BoardId();
    std::lock_guard<std::mutex> lock(m_versionLock);
    if (id == 0x90C0 || (id >= 0x7500 && id <= 0x7503)) {
        *outBoardId = id;
        *inoutCount = 52;
        std::memcpy(out, m_version, sizeof m_version);
        return 0;
    }
    *outBoardId = get32(m_version, 0);
    // The caller's count is the room of its buffer: nothing is written past it.
    uint32_t capacity = *inoutCount;
    uint32_t count = std::min<uint32_t>(static_cast<uint32_t>(m_versionCount), capacity);
    *inoutCount = count;
    auto* words = static_cast<uint32_t*>(out);
    std::memcpy(words, m_version + 36, 4 * count);
    auto mark = [&](uint32_t word, uint32_t byte) {
        if (word < capacity && m_version[byte] == 1)
            words[word] |= 0x10000000;
    };
    for (uint32_t k = 0; k < 5; ++k)
        mark(2 + k, 96 + k);
    for (uint32_t k = 7; k <= 11; ++k)
        mark(k, 101);
    if (capacity > 12)
        words[12] = get32(m_version, 20);
    if (capacity > 13)
        words[13] = get32(m_version, 28);
    return 0;
}

uint32_t CSystemMng::ConfigIoPort(IoPortRecord record)
{
    if (!m_video)
        return kMngMissing;
    uint32_t result = m_signal.ConfigIoPort(&record.formatWord, record.direction, record.port, record.out);
    if (result != 0)
        return result;
    m_video->SetPortFormat(record.formatWord & 0xFF, record.port);
    if (m_audio)
        m_audio->SetPortFormat(record.port, record.formatWord);
    return 0;
}

uint32_t CSystemMng::GetIoPortMode(uint32_t port) { return m_signal.GetPortDirection(port); }

int32_t CSystemMng::GetChipMode(uint32_t chip)
{
    return m_chips ? m_chips->GetChipMode(chip) : static_cast<int32_t>(kMngMissing);
}

int32_t CSystemMng::GetChannelChip(uint32_t kind, uint32_t n)
{
    return m_chips ? m_chips->GetChannelChip(kind, n) : static_cast<int32_t>(kMngMissing);
}

int32_t CSystemMng::GetChannelCount(uint32_t kind)
{
    return m_chips ? static_cast<int32_t>(m_chips->GetChannelCount(kind)) : static_cast<int32_t>(kMngMissing);
}

uint32_t CSystemMng::SendRawCommand(const void* packet, const void* payload, uint32_t size)
{
    if (!m_packets)
        return kMngMissing;
    if (!m_board)
        return kNotReady;
    return m_board->SetCommand(packet, payload, size);
}

uint32_t CSystemMng::PendingRead(bool eeprom, const void* packet, uint32_t address, uint32_t count, void* buffer,
                                 uint32_t size)
{
    try {
        std::unique_lock<std::mutex> lock(m_pendingLock);
        if (m_pendingDest)
            return kReadPending;
        if (!m_packets)
            return kMngMissing;
        if (eeprom && !m_board)
            return kNotReady;
        uint32_t sent = eeprom ? m_board->SetCommand(packet, buffer, size) : m_packets->RdReg(address, count);
        if (sent != 0) {
            m_pendingDest = nullptr;
            return sent;
        }
        m_pendingDest = buffer;
        m_pendingSize = static_cast<int32_t>(eeprom ? size : count);
        if (!m_pendingCondition.wait_until(lock, deadlineAfter(Waits().readMs), [this] { return !m_pendingDest; })) {
            m_pendingDest = nullptr;
            m_board->Log(1, 2, eeprom ? "ERR RD EEPROM" : "ERR RD REG TIMEOUT");
            return kMngNoAnswer;
        }
        return 0;
    } catch (...) {
        std::lock_guard<std::mutex> lock(m_pendingLock);
        m_pendingDest = nullptr;
        return kReadException;
    }
}

uint32_t CSystemMng::ReadEeprom(const void* packet, void* buffer, uint32_t size)
{
    if (!packet || !buffer || size > 232)
        return kMngInvalidParameter;
    return PendingRead(true, packet, 0, 0, buffer, size);
}

uint32_t CSystemMng::ReadData(uint32_t address, uint32_t count, void* buffer)
{
    if (count == 0 || count > 128 || !buffer)
        return kMngInvalidParameter;
    return PendingRead(false, nullptr, address, count, buffer, count);
}

uint32_t CSystemMng::CheckCodecDram(uint32_t mode)
{
    if (!m_packets)
        return kMngMissing;
    std::unique_lock<std::mutex> lock(m_dramLock);
    bool answered = mode == 0 || (mode & 0xF0) != 0;
    m_dramResult = 0;
    uint32_t sent = Send(0x200B, &mode, 4);
    if (sent != 0)
        return sent;
    if (!answered)
        return 0;
    if (!m_dramCondition.wait_until(lock, deadlineAfter(Waits().checkMs), [this] { return m_dramResult != 0; })) {
        m_board->Log(1, 2, "ERR CHECK CODEC DRAM TIMEOUT");
        return kMngNoAnswer;
    }
    uint32_t value = m_dramResult & 0x7FFFFFFF;
    if (value == 0)
        return 0;
    return (mode & 0xF0) == 0 ? kMngDramFault : value;
}

} // namespace qtx60
