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
