#include "CVideoMng.h"
#include "ManagerWaits.h"
#include "VideoFormats.h"

#include <chrono>
#include <cstring>
#include <thread>

namespace qtx60 {

namespace {

constexpr uint32_t kStagingBytes = 0x880000;
constexpr uint32_t kRegionAlignment = 0x10000;
constexpr uint32_t kPortEventWrong = 0x88000011;
constexpr uint32_t kPortEventMissing = 0x88000012;

uint32_t get32(const uint8_t* p, uint32_t offset)
{
    uint32_t v;
    std::memcpy(&v, p + offset, 4);
    return v;
}

void put32(uint8_t* p, uint32_t offset, uint32_t v) { std::memcpy(p + offset, &v, 4); }

uint32_t roundUp(uint32_t n, uint32_t unit) { return (n + unit - 1) / unit * unit; }

// A caller region {base, size} within the bounds of its kind.
bool regionFits(uint64_t base, uint64_t size, uint64_t minSize, uint64_t maxSize, uint64_t maxEnd)
{
    return size >= minSize && size <= maxSize && base >= 0x1000000 && base + size <= maxEnd;
}

} // namespace

CVideoMng::CVideoMng(CCmdPkt* packets, CVmx214Base* board)
    : CBaseMng(packets, board), m_stagingMemory(new uint8_t[kStagingBytes + 1024])
{
    auto address = reinterpret_cast<uintptr_t>(m_stagingMemory.get());
    m_staging = m_stagingMemory.get() + ((1024 - address % 1024) % 1024);
}

CVideoMng::~CVideoMng() = default;

BufferRegion CVideoMng::Region(uint32_t base, uint32_t size) { return {base, size, kRegionAlignment, base, 0, 0}; }

void CVideoMng::RecomputeSlots(int buffer, uint32_t frameBytes)
{
    if (frameBytes == 0) {
        m_frameSlots[buffer] = 0;
        return;
    }
    uint32_t fit = m_buffers[buffer].size / roundUp(frameBytes, kRegionAlignment);
    uint32_t slots = fit > 0 ? fit - 1 : 0;
    m_frameSlots[buffer] = slots > 16 ? 15 : slots;
}

void CVideoMng::SetBuffer(int buffer, uint32_t base, uint32_t size)
{
    m_buffers[buffer] = Region(base, size);
    m_width[buffer] = 1920;
    m_height[buffer] = 1080;
    m_sampling[buffer] = 0;
    m_layout[buffer] = 0;
    m_option[buffer] = 0;
    m_frameBytes[buffer] = 4147200;
    m_fixed[buffer] = 3;
    RecomputeSlots(buffer, m_frameBytes[buffer]);
}

uint32_t CVideoMng::SetDefaults()
{
    const int buffers[] = {0, 4, 5, 8, 9, 10};
    uint32_t base = 0x8000000;
    for (int b : buffers) {
        SetBuffer(b, base, 0x2000000);
        base += 0x2000000;
    }
    m_outputs[0] = Region(0x6000000, 0x1000000);
    m_outputs[1] = Region(0x7000000, 0x1000000);
    for (int p = 0; p < 2; ++p) {
        m_portMode[p] = 1;
        m_portFormatBits[p] = 1;
        m_portWidth[p] = m_portHeight[p] = m_portBytes[p] = 0;
    }
    std::lock_guard<std::mutex> lock(m_outputLock);
    std::memset(m_outputDone, 0, sizeof m_outputDone);
    return 0;
}

uint32_t CVideoMngQtx60::SetDefaults()
{
    for (int b = 0; b < 12; ++b)
        SetBuffer(b, 0xA000000 + uint32_t(b) * 0x4000000, 0x4000000);
    for (int o = 0; o < 4; ++o)
        m_outputs[o] = Region(0x6000000 + uint32_t(o) * 0x1000000, 0x1000000);
    for (int p = 0; p < 4; ++p) {
        m_portMode[p] = 1;
        m_portFormatBits[p] = 1;
        m_portWidth[p] = m_portHeight[p] = m_portBytes[p] = 0;
    }
    std::lock_guard<std::mutex> lock(m_outputLock);
    std::memset(m_outputDone, 0, sizeof m_outputDone);
    return 0;
}

uint32_t CVideoMng::TakeMemoryMap(uint8_t* record, const uint8_t* map)
{
    if (!record || !map)
        return kMngInvalidParameter;
    uint32_t result = 0;
    // Buffer rows: {record offset, caller base offset, caller size offset, buffer}.
    struct Row
    {
        uint32_t record, base, size;
        int buffer;
        uint32_t minSize, maxSize;
    };
    const Row rows[] = {
        {0x30, 0x48, 0x4C, 0, 0x1000000, 0x10000000},
        {0x38, 0x40, 0x44, 8, 0x1000000, 0x20000000},
        {0x40, 0x30, 0x38, 4, 0x1000000, 0x20000000},
        {0x48, 0x34, 0x3C, 5, 0x1000000, 0x20000000},
    };
    for (const auto& r : rows) {
        uint32_t base = get32(map, r.base), size = get32(map, r.size);
        if (!regionFits(base, size, r.minSize, r.maxSize, 0x1F000000)) {
            base = m_buffers[r.buffer].base;
            size = m_buffers[r.buffer].size;
            result = kMngInvalidParameter;
        }
        put32(record, r.record, base);
        put32(record, r.record + 4, size);
    }
    // The output rows carry the size first and the base second.
    struct OutputRow
    {
        uint32_t record, size, base;
        int output;
    };
    const OutputRow outputs[] = {{0x50, 0x28, 0x20, 0}, {0x58, 0x2C, 0x24, 1}};
    for (const auto& r : outputs) {
        uint32_t size = get32(map, r.size), base = get32(map, r.base);
        if (!(size >= 0x400000 && size <= 0x20000000 && base >= 0x1000000 &&
              uint64_t(base) + size <= 0x1F000000)) {
            size = m_outputs[r.output].size;
            base = m_outputs[r.output].base;
            result = kMngInvalidParameter;
        }
        put32(record, r.record, size);
        put32(record, r.record + 4, base);
    }
    return result;
}

uint32_t CVideoMngQtx60::TakeMemoryMap(uint8_t* record, const uint8_t* map)
{
    if (!record || !map)
        return kMngInvalidParameter;
    uint32_t result = 0;
    for (int b = 0; b < 12; ++b) {
        uint32_t base = get32(map, 8 * b), size = get32(map, 8 * b + 4);
        if (!regionFits(base, size, 0x1000000, 0x20000000, 0x3F000000)) {
            base = m_buffers[b].base;
            size = m_buffers[b].size;
            result = kMngInvalidParameter;
        }
        put32(record, 0x70 + 8 * b, base);
        put32(record, 0x74 + 8 * b, size);
    }
    for (int o = 0; o < 4; ++o) {
        uint32_t base = get32(map, 0x60 + 8 * o), size = get32(map, 0x64 + 8 * o);
        if (!regionFits(base, size, 0x400000, 0x10000000, 0x3F000000)) {
            base = m_outputs[o].base;
            size = m_outputs[o].size;
            result = kMngInvalidParameter;
        }
        put32(record, 0x50 + 8 * o, base);
        put32(record, 0x54 + 8 * o, size);
    }
    return result;
}

uint32_t CVideoMng::AdoptMemoryMap(const uint8_t* record)
{
    if (!record)
        return kMngInvalidParameter;
    m_buffers[4] = Region(get32(record, 0x40), get32(record, 0x44));
    m_buffers[5] = Region(get32(record, 0x48), get32(record, 0x4C));
    m_buffers[0] = Region(get32(record, 0x30), get32(record, 0x34));
    m_buffers[8] = Region(get32(record, 0x38), get32(record, 0x3C));
    m_outputs[0] = Region(get32(record, 0x54), get32(record, 0x50));
    m_outputs[1] = Region(get32(record, 0x5C), get32(record, 0x58));
    RecomputeSlots(4, m_frameBytes[4]);
    RecomputeSlots(5, m_frameBytes[5]);
    return 0;
}

uint32_t CVideoMngQtx60::AdoptMemoryMap(const uint8_t* record)
{
    if (!record)
        return kMngInvalidParameter;
    for (int b = 0; b < 12; ++b)
        m_buffers[b] = Region(get32(record, 0x70 + 8 * b), get32(record, 0x74 + 8 * b));
    for (int o = 0; o < 4; ++o)
        m_outputs[o] = Region(get32(record, 0x50 + 8 * o), get32(record, 0x54 + 8 * o));
    // Output rings hold frames of the input they mirror.
    for (int b = 8; b < 12; ++b)
        RecomputeSlots(b, m_frameBytes[b - 8]);
    return 0;
}

uint32_t CVideoMng::ConfigBuffers(uint32_t mask, uint32_t width, uint32_t height, uint32_t sampling,
                                  uint32_t option, uint32_t layout, uint32_t extra1, uint32_t extra2, uint32_t send)
{
    uint64_t w = (width == 4096 && sampling == 2) ? 4128 : width;
    uint64_t h = height;
    uint32_t lay = layout & 0x7F;
    uint64_t size = 0;
    switch (sampling) {
    case 0: size = lay == 0 ? 2 * w * h : lay == 1 ? 3 * w * h : lay == 3 ? 4 * w * h : 0; break;
    case 2: size = lay == 0 ? 4 * h * ((2 * w + 2) / 3) : lay == 1 ? 4 * w * h : lay == 3 ? 16 * w * h / 3 : 0; break;
    case 4: size = lay == 0 ? 4 * w * h : lay == 1 ? 6 * w * h : lay == 3 ? 8 * w * h : 0; break;
    default: break;
    }
    if (size > 0xFFFFFFFFull - 1023)
        return kFrameTooSmall;
    uint32_t frameBytes = roundUp(static_cast<uint32_t>(size), 1024);
    if (frameBytes < 4096)
        return kFrameTooSmall;
    for (int b = 0; b < 12; ++b) {
        if (!(mask & (1u << b)))
            continue;
        m_width[b] = width;
        m_height[b] = height;
        m_sampling[b] = sampling;
        m_layout[b] = layout;
        m_option[b] = option;
        m_frameBytes[b] = frameBytes;
        RecomputeSlots(b, frameBytes);
    }
    if (!send)
        return 0;
    uint32_t sent = m_packets->BbdSet(mask, width, height, sampling, option, layout, extra1, extra2);
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    return sent;
}

uint32_t CVideoMng::SystemWidth(int row) const
{
    uint32_t width = FormatRow(row).width;
    if (width == 1920 && ((m_sysFormat >> 16) & 0xFF) && m_keep1920 == 0)
        width = 1440;
    return width;
}

void CVideoMng::PortGeometry(int port)
{
    const VideoFormatRow& r = FormatRow(m_portFormatIndex[port]);
    uint32_t shift = (m_portMode[port] & 1) ? 2 : 1;
    if (r.width <= 720)
        --shift;
    m_portWidth[port] = SystemWidth(m_portFormatIndex[port]) >> shift;
    m_portHeight[port] = r.height >> shift;
    m_portBytes[port] = ((m_portFormatBits[port] & 0x100) ? 4 : 2) * m_portWidth[port] * m_portHeight[port];
}

uint32_t CVideoMng::SetSystemFormat(uint32_t formatWord, uint8_t modeByte, int32_t refOption)
{
    if ((formatWord & 0xFF) >= kVideoFormatRows)
        formatWord = (formatWord & ~0xFFu) | 2;
    if (formatWord == m_sysFormat && modeByte == m_sysMode && refOption == m_sysRefOption)
        return 0;
    m_sysFormat = formatWord;
    m_sysMode = modeByte;
    m_sysRefOption = refOption;
    int row = static_cast<int>(formatWord & 0xFF);
    const VideoFormatRow& r = FormatRow(row);
    uint32_t size8 = r.width >= 3840 ? m_buffers[0].size * 4 : m_buffers[0].size;
    if (m_buffers[8].size != size8) {
        m_buffers[8].size = size8;
        m_buffers[8].position = m_buffers[8].base;
    }
    ConfigBuffers(0xFFF, SystemWidth(row), r.height, m_sampling[0], m_option[0], m_layout[0],
                  static_cast<uint32_t>(refOption), 0, 0);
    for (int p = 0; p < 4; ++p) {
        m_portFormatIndex[p] = static_cast<uint16_t>(row);
        PortGeometry(p);
    }
    return 0;
}

void CVideoMng::SetChipPortModes(uint32_t chipSecondWord)
{
    for (int p = 0; p < 2; ++p) {
        uint32_t nibble = (chipSecondWord >> (4 * p)) & 0xF;
        if (nibble == 1 || nibble == 2)
            m_chipPortMode[p] = nibble;
    }
}

uint32_t CVideoMng::SetPortFormat(uint32_t code, uint32_t port)
{
    int row = FormatRowOfCode(code & 0xFF);
    if (row < 0)
        return kUnknownPortFormat;
    if (port > 3)
        return kMngInvalidParameter;
    m_portFormatIndex[port] = static_cast<uint16_t>(row);
    ConfigBuffers(1u << port, SystemWidth(row), FormatRow(row).height, m_sampling[port], m_option[port],
                  m_layout[port], static_cast<uint32_t>(m_sysRefOption), 0, 0);
    PortGeometry(static_cast<int>(port));
    return 0;
}

void CVideoMng::OnOutputDone(uint32_t mask)
{
    std::lock_guard<std::mutex> lock(m_outputLock);
    for (int i = 0; i < 4; ++i) {
        if (mask & (1u << i)) {
            m_outputDone[i] = 1;
            m_outputCondition[i].notify_all();
        }
    }
}

void CVideoMng::OnPortEvent(uint32_t port, uint32_t value)
{
    if (port > 3)
        return;
    std::lock_guard<std::mutex> lock(m_eventLock);
    m_portEvent[port] = static_cast<int32_t>(value) + 1;
    m_eventCondition[port].notify_all();
}

uint32_t CVideoMng::WaitPortEvent(uint32_t port)
{
    if (port > 3)
        return kPortEventWrong;
    std::unique_lock<std::mutex> lock(m_eventLock);
    m_eventCondition[port].wait_for(lock, std::chrono::milliseconds(Waits().outputMs),
                                    [&] { return m_portEvent[port] != 0; });
    if (m_portEvent[port] == 0)
        return kPortEventMissing;
    return m_portEvent[port] == 2 ? 0 : kPortEventWrong;
}

} // namespace qtx60

namespace qtx60 {

namespace {

constexpr uint32_t kNoSlot = 0x83000004;
constexpr uint32_t kNoBuffer = 0x83000005;
constexpr uint32_t kBeyondMemory = 0x88000004;
constexpr uint32_t kFlushNotConfirmed = 0x8800000D;
constexpr uint32_t kBlackSubstituted = 0x08000003;

uint32_t wordOf(const void* record, uint32_t offset)
{
    uint32_t v;
    std::memcpy(&v, static_cast<const uint8_t*>(record) + offset, 4);
    return v;
}

uint32_t swapWord(uint32_t v) { return (v >> 24) | ((v >> 8) & 0xFF00) | ((v << 8) & 0xFF0000) | (v << 24); }

void fillWords(uint8_t* dest, size_t bytes, uint32_t first, uint32_t second)
{
    for (size_t i = 0; i + 4 <= bytes; i += 4) {
        uint32_t w = (i / 4) % 2 == 0 ? first : second;
        std::memcpy(dest + i, &w, 4);
    }
}

} // namespace

uint32_t CVideoMng::ConfigResize(uint32_t mode, uint32_t portWord)
{
    uint32_t ports = (portWord >> 16) & 0xF;
    if (ports == 0)
        ports = 0xF;
    uint32_t index = portWord & 0xF;
    uint32_t c = ((mode >> 8) & 1) << 4 | ((mode >> 4) & 1);
    if (index == 0 || index == 1) {
        for (int p = 0; p < 4; ++p) {
            if (!(ports & (1u << p)))
                continue;
            m_portMode[p] = portWord & 0x10F;
            m_portFormatBits[p] = c << 4 | (mode & 3);
            const VideoFormatRow& r = FormatRow(m_portFormatIndex[p]);
            uint32_t shift = index + 1;
            if (r.width <= 720)
                --shift;
            m_portWidth[p] = SystemWidth(m_portFormatIndex[p]) >> shift;
            m_portHeight[p] = r.height >> shift;
            m_portBytes[p] = ((mode & 0x100) ? 4 : 2) * m_portWidth[p] * m_portHeight[p];
        }
    }
    uint8_t scan = FormatRow(static_cast<int>(m_sysFormat & 0xFF)).scan;
    return m_packets->Resize(ports, mode & 3, (portWord >> 8) & 1, c, (scan == 1 || scan == 3) ? 1 : 0, index);
}

uint32_t CVideoMng::EnableInput(uint32_t control, uint32_t decoder, uint32_t value)
{
    uint32_t mask = 0x10;
    for (int p = 0; p < 4; ++p)
        if (m_chipPortMode[p] == 2)
            mask |= 1u << p;
    if ((control >> 8) & 0xFF)
        mask &= (control >> 8) & 0xFF;
    if (mask == 0)
        return kNoBuffer;
    bool on = (control & 0xFF) != 0;
    m_inputOn = on ? 1 : 0;
    uint32_t packet[8] = {32, (uint32_t(static_cast<uint8_t>(m_board->GetIndex())) << 24) | 0x2013, 0xFFFFFFFF,
                          0xFFFFFFFF, mask, on ? 1u : 0u, on ? decoder : 0u, on ? value : 0u};
    m_board->Log(3, 2, "BbdIn  %02x On=%d Dec=%d", mask, on ? 1 : 0, on ? decoder : 0);
    return m_board->SetCommand(packet, packet + 4, 16);
}

uint32_t CVideoMng::EnableOutput(uint32_t control, uint32_t extra1, uint32_t extra2, uint32_t extra3, uint32_t flush)
{
    uint32_t outputs = (control >> 16) & 0xF;
    if (outputs == 0)
        return kNoBuffer;
    if (flush) {
        for (int o = 0; o < 4; ++o) {
            if (!(outputs & (1u << o)))
                continue;
            auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(Waits().outputMs);
            std::unique_lock<std::mutex> lock(m_outputLock);
            m_outputDone[o] = 0;
            uint32_t sent = m_packets->OutBbd(outputs << 8, 0, 0, 0, 0, 0, 1);
            if (sent != 0)
                return sent;
            if (!m_outputCondition[o].wait_until(lock, deadline, [&] { return m_outputDone[o] != 0; }))
                return kFlushNotConfirmed;
            lock.unlock();
            uint32_t reset = m_board->WriteChannelReg(1, static_cast<uint32_t>(o));
            if (reset != 0)
                return reset;
        }
    }
    switch (control & 0xFF) {
    case 1: return m_packets->BbdOut(outputs << 8, 1, extra1, extra2, extra3);
    case 0: return m_packets->BbdOut(outputs << 8, 0, 0, 0, 0);
    default: return 0;
    }
}

void CVideoMng::TransferShape(int buffer, uint32_t frameBytes, uint32_t& bytes, uint32_t& flags) const
{
    bytes = frameBytes;
    if (m_width[buffer] == 4096 && m_sampling[buffer] == 2) {
        bytes = frameBytes / 11008 * 10924;
        flags |= 0x40;
    }
}

uint32_t CVideoMng::OutputFrame(const void* source, uint32_t address, uint32_t size, uint32_t control,
                                uint32_t* inoutFree, uint32_t options, uint32_t value)
{
    uint32_t frameValue = 0;
    if (inoutFree) {
        if (options & 0xF00)
            frameValue = *inoutFree;
        *inoutFree = 0;
    }
    uint32_t outputs = (control >> 16) & 0xF;
    if (outputs == 0 || (control & 0xFFFFFF) < 256)
        return kNoBuffer;
    int output = 0;
    while (!(outputs & (1u << output)))
        ++output;
    int buffer = 8 + output;
    uint32_t kind = control & 0xFF;
    uint32_t dmaFlags = options & 3;
    uint32_t used = 0;
    if ((kind >= 1 && kind <= 63) || kind == 128) {
        uint32_t r = m_board->ReadChannelReg(&used, static_cast<uint32_t>(output));
        if (r != 0)
            return r;
        if (used >= m_frameSlots[buffer])
            return kNoSlot;
        if (inoutFree)
            *inoutFree = m_frameSlots[buffer] - used;
        if (kind == 128)
            return 0;
    }
    BufferRegion& region = m_buffers[buffer];
    uint32_t lastSize = 0, padding = 0;
    if (kind < 64) {
        lastSize = region.reserved1;
        padding = region.reserved2;
        uint32_t frame = m_frameBytes[buffer];
        uint32_t rounded = roundUp(frame, region.alignment ? region.alignment : kRegionAlignment);
        region.position += lastSize + padding;
        if (uint64_t(region.position) + rounded > uint64_t(region.base) + region.size)
            region.position = region.base;
        region.reserved1 = frame;
        region.reserved2 = rounded - frame;
        address = region.position;
        size = frame;
    }
    if (source) {
        uint32_t bytes = size, flags = dmaFlags;
        TransferShape(buffer, size, bytes, flags);
        uint32_t written = m_board->DmaWrite(source, static_cast<int32_t>(address), static_cast<int32_t>(bytes), flags);
        if (written != 0)
            return written;
    }
    if (kind == 0)
        return 0;
    uint32_t endFlag = 0;
    if (options & 0x10000) {
        std::lock_guard<std::mutex> lock(m_eventLock);
        m_portEvent[output] = 0;
        endFlag = 2;
    }
    uint32_t result = m_packets->OutBbd(1u << buffer, address, size, used << 8 | endFlag, 0, value, frameValue);
    if (result == 0 && endFlag == 2)
        result = WaitPortEvent(static_cast<uint32_t>(output));
    if (result != 0 && endFlag == 2 && kind < 64) {
        // The frame did not go out: its ring place is taken again next time.
        uint32_t back = region.reserved1 + region.reserved2;
        region.position = region.position >= region.base + back ? region.position - back
                                                                 : region.base + region.size - back;
    }
    if (kind >= 64)
        return result;
    if (result == 0) {
        m_board->WriteChannelReg(0, static_cast<uint32_t>(output));
        if (inoutFree && m_board->ReadChannelReg(&used, static_cast<uint32_t>(output)) == 0)
            *inoutFree = used < m_frameSlots[buffer] ? m_frameSlots[buffer] - used : 0;
    }
    return result;
}

void CVideoMng::FillBlack(uint8_t* dest, int buffer) const
{
    uint32_t option = m_option[buffer];
    uint32_t first, second;
    if (m_sampling[buffer] == 2) {
        first = 0x20010200;
        second = 0x04080040;
        if (!(option & 8)) {
            first *= 4;
            second *= 4;
        }
        if (!(option & 0x20)) {
            first = swapWord(first);
            second = swapWord(second);
        }
    } else if (option & 3) {
        first = second = 0x80808080;
    } else {
        first = second = (option & 0x20) ? 0x80108010 : 0x10801080;
    }
    uint32_t height = m_height[buffer] ? m_height[buffer] : 1;
    uint32_t line = m_frameBytes[buffer] / height;
    fillWords(dest, line, first, second);
    for (uint32_t l = 1; l < height; ++l)
        std::memcpy(dest + size_t(l) * line, dest, line);
}

uint32_t CVideoMng::ReadInputFrame(void* dest, uint32_t* outWidth, uint32_t* inoutHeight, const void* info,
                                   uint32_t control)
{
    uint32_t buffer = (control >> 8) & 0xFF;
    if (buffer > 11)
        return kNoBuffer;
    if (outWidth)
        *outWidth = m_width[buffer];
    if (inoutHeight)
        *inoutHeight = m_height[buffer];
    if (!dest || !info || m_frameBytes[buffer] == 0)
        return 0;
    uint32_t address = wordOf(info, 240);
    uint32_t frame = m_frameBytes[buffer];
    if (uint64_t(address) + frame > m_board->GetMemorySize())
        return kBeyondMemory;
    if (address == 0) {
        FillBlack(static_cast<uint8_t*>(dest), static_cast<int>(buffer));
        return kBlackSubstituted;
    }
    uint32_t bytes = frame, flags = control & 0xF;
    TransferShape(static_cast<int>(buffer), frame, bytes, flags);
    return m_board->DmaRead(dest, static_cast<int32_t>(address), static_cast<int32_t>(bytes), flags);
}

uint32_t CVideoMng::ReadPortFrame(void* dest, uint32_t* inoutWidth, uint32_t* inoutHeight, const void* info)
{
    if (!inoutWidth || !inoutHeight)
        return kMngInvalidParameter;
    uint32_t port = (*inoutWidth >> 16) & 0xFF;
    if (port >= 4)
        return kBeyondMemory;
    uint32_t fill = *inoutHeight;
    *inoutWidth = m_portWidth[port];
    *inoutHeight = m_portHeight[port];
    uint32_t len = m_portBytes[port];
    if (!dest || !info)
        return 0;
    uint32_t address = wordOf(info, 240);
    if (uint64_t(address) + len > m_board->GetMemorySize())
        return kBeyondMemory;
    auto* out = static_cast<uint8_t*>(dest);
    bool wide = (m_portFormatBits[port] & 0x100) != 0;
    uint8_t infoFlags = static_cast<const uint8_t*>(info)[248];
    if (address == 0) {
        bool grey = (fill & 1) && (fill & 0x10);
        if (wide)
            std::memset(out, grey ? 0x80 : 0, len);
        else if (grey)
            fillWords(out, len, 0x80808080, 0x80808080);
        else if (((infoFlags >> 4) & 3) == 1)
            fillWords(out, len, 0x80108010, 0x80108010);
        else
            fillWords(out, len, 0x10801080, 0x10801080);
        return kBlackSubstituted;
    }
    uint32_t H = m_portHeight[port];
    if (H == 0 || len == 0)
        return 0;
    uint32_t L = len / H;
    const VideoFormatRow& row = FormatRow(m_portFormatIndex[port]);
    uint32_t modeHigh = m_sysFormat >> 24;
    std::lock_guard<std::mutex> lock(m_stagingLock);
    // Transfers move whole KiB; the staging buffer takes the rounded size.
    auto read = [&](uint32_t from, uint32_t bytes) -> uint32_t {
        bytes = roundUp(bytes, 1024);
        if (bytes > kStagingBytes)
            return kBeyondMemory;
        return m_board->DmaRead(m_staging, static_cast<int32_t>(from), static_cast<int32_t>(bytes), 0);
    };
    if (row.width >= 3840 && modeHigh == 0) {
        // Four quarters of half the width, each laid out after the other.
        uint32_t half = (wide ? 4 : 2) * (m_portWidth[port] / 2);
        uint32_t lines = H / 2;
        uint32_t quarter = half * lines;
        uint32_t result = 0;
        for (uint32_t i = 0; i < 4; ++i) {
            result = read(address + i * roundUp(quarter, 0x10000), roundUp(quarter, 1024));
            if (result != 0)
                return result;
            for (uint32_t l = 0; l < lines; ++l)
                std::memcpy(out + size_t((i >= 2 ? lines : 0) + l) * L + (i % 2 ? half : 0), m_staging + size_t(l) * half,
                            half);
        }
        return result;
    }
    if (row.width >= 3840 && row.scan == 4 && modeHigh == 1 && !(infoFlags & 1) && !(m_portMode[port] & 1)) {
        uint32_t part = roundUp(len / 2, 0x10000);
        if (uint64_t(part) * 2 > kStagingBytes)
            return kBeyondMemory;
        uint32_t result = m_board->DmaRead(m_staging, static_cast<int32_t>(address), static_cast<int32_t>(part), 0);
        if (result == 0)
            result = m_board->DmaRead(m_staging + part, static_cast<int32_t>(address + part),
                                      static_cast<int32_t>(part), 0);
        if (result != 0)
            return result;
        for (uint32_t l = 0; l < H; ++l)
            std::memcpy(out + size_t(l) * L, m_staging + (l % 2 ? part : 0) + size_t(l / 2) * L, L);
        return result;
    }
    if (row.width > 720 || (infoFlags & 1) || (m_portMode[port] & 1)) {
        if (!(infoFlags & 2)) {
            if (len % 1024 == 0)
                return m_board->DmaRead(out, static_cast<int32_t>(address), static_cast<int32_t>(len), 0);
            uint32_t result = read(address, len);
            if (result == 0)
                std::memcpy(out, m_staging, len);
            return result;
        }
        uint32_t result = read(address, 2 * len);
        if (result != 0)
            return result;
        for (uint32_t i = 0; i < len; ++i)
            out[i] = static_cast<uint8_t>((m_staging[i] + m_staging[len + i]) / 2);
        return 0;
    }
    uint32_t result = read(address, len);
    if (result != 0)
        return result;
    // Two fields, one after the other: interleave their lines.
    for (uint32_t l = 0; l < H; ++l)
        std::memcpy(out + size_t(l) * L, m_staging + (l % 2 ? len / 2 : 0) + size_t(l / 2) * L, L);
    return 0;
}

} // namespace qtx60
