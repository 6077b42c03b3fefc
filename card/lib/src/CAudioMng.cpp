#include "CAudioMng.h"
#include "VideoFormats.h"

#include <cstring>

namespace qtx60 {

namespace {

uint32_t get32(const uint8_t* p, uint32_t offset)
{
    uint32_t v;
    std::memcpy(&v, p + offset, 4);
    return v;
}

void put32(uint8_t* p, uint32_t offset, uint32_t v) { std::memcpy(p + offset, &v, 4); }

bool ringFits(uint64_t base, uint64_t size, uint64_t maxSize)
{
    return size >= 0x100000 && size <= maxSize && base >= 0x100000 && base + size <= 0x1F000000;
}

} // namespace

CAudioMng::CAudioMng(CCmdPkt* packets, CVmx214Base* board)
    : CBaseMng(packets, board), m_captureMemory(new uint8_t[0x40000 + 1024]), m_lastAncMemory(new uint8_t[0x4000 + 1024])
{
    auto align = [](uint8_t* p) { return p + ((1024 - reinterpret_cast<uintptr_t>(p) % 1024) % 1024); };
    m_capture = align(m_captureMemory.get());
    m_lastAnc = align(m_lastAncMemory.get());
    std::memset(m_capture, 0, 0x40000);
}

CAudioMng::~CAudioMng() = default;

AudioRing CAudioMng::Ring(uint32_t base, uint32_t size, uint32_t alignment)
{
    return {base, size, alignment, base, 0, 0};
}

uint32_t CAudioMng::SetDefaults()
{
    m_outputRings[0] = Ring(0x5E00000, 0x200000);
    m_inputRing = Ring(0x5E00000, 0x200000);
    m_ringBlocks[0] = 15;
    return 0;
}

uint32_t CAudioMngQtx60::SetDefaults()
{
    for (int k = 0; k < 4; ++k) {
        m_outputRings[k] = Ring(0x5000000 + uint32_t(k) * 0x400000, 0x400000);
        m_ringBlocks[k] = 31;
    }
    m_sysFormat = 0;
    m_sysMode = 0;
    m_formatSet = false;
    return 0;
}

uint32_t CAudioMng::TakeMemoryMap(uint8_t* record, const uint8_t* map)
{
    if (!record || !map)
        return kMngInvalidParameter;
    uint32_t result = 0;
    struct Row
    {
        uint32_t caller, record;
        AudioRing* ring;
    };
    const Row rows[] = {{16, 32, &m_inputRing}, {24, 40, &m_outputRings[0]}};
    for (const auto& r : rows) {
        uint32_t base = get32(map, r.caller), size = get32(map, r.caller + 4);
        if (!ringFits(base, size, 0x400000)) {
            base = r.ring->base;
            size = r.ring->size;
            result = kMngInvalidParameter;
        }
        put32(record, r.record, base);
        put32(record, r.record + 4, size);
    }
    return result;
}

uint32_t CAudioMngQtx60::TakeMemoryMap(uint8_t* record, const uint8_t* map)
{
    if (!record || !map)
        return kMngInvalidParameter;
    uint32_t result = 0;
    for (int k = 0; k < 4; ++k) {
        uint32_t base = get32(map, 160 + 8 * k), size = get32(map, 164 + 8 * k);
        if (!ringFits(base, size, 0x1000000)) {
            base = m_outputRings[k].base;
            size = m_outputRings[k].size;
            result = kMngInvalidParameter;
        }
        put32(record, 48 + 8 * k, base);
        put32(record, 52 + 8 * k, size);
    }
    return result;
}

uint32_t CAudioMng::AdoptMemoryMap(const uint8_t* record)
{
    if (!record)
        return kMngInvalidParameter;
    m_inputRing = Ring(get32(record, 32), get32(record, 36));
    m_outputRings[0] = Ring(get32(record, 40), get32(record, 44));
    m_ringBlocks[0] = (m_outputRings[0].size >> 17) - 1;
    return 0;
}

uint32_t CAudioMngQtx60::AdoptMemoryMap(const uint8_t* record)
{
    if (!record)
        return kMngInvalidParameter;
    for (int k = 0; k < 4; ++k) {
        m_outputRings[k] = Ring(get32(record, 48 + 8 * k), get32(record, 52 + 8 * k));
        m_ringBlocks[k] = (m_outputRings[k].size >> 17) - 1;
    }
    return 0;
}

int32_t CAudioMng::SequenceMode(int row, bool fractional)
{
    const VideoFormatRow& r = FormatRow(row);
    uint8_t rate = r.rate;
    if (rate == 60 && !r.progressive)
        rate = 30;
    switch (rate) {
    case 24: return fractional ? 5 : 4;
    case 50: return r.progressive ? 1 : 3;
    case 25: return 3;
    case 60: return fractional ? 6 : 0;
    case 30: return fractional ? 7 : 2;
    default: return 7;
    }
}

void CAudioMng::RecomputeModes()
{
    bool fractional = (m_sysFormat >> 8) & 0xFF;
    for (int p = 0; p < 4; ++p) {
        m_portFormatIndex[p] = m_sysFormat & 0xFF;
        m_seqMode[p] = SequenceMode(static_cast<int>(m_portFormatIndex[p]), fractional);
    }
}

uint32_t CAudioMng::SetSystemFormat(uint32_t formatWord, uint8_t modeByte)
{
    if (m_formatSet && formatWord == m_sysFormat && modeByte == m_sysMode)
        return 0;
    bool wasWide = m_formatSet && FormatRow(m_sysFormat & 0xFF).width >= 3840;
    m_sysFormat = formatWord;
    m_sysMode = modeByte;
    m_formatSet = true;
    RecomputeModes();
    bool wide = FormatRow(m_sysFormat & 0xFF).width >= 3840;
    if (wide != wasWide) {
        // 4K frames carry twice the audio blocks' room in the first ring.
        AudioRing& ring = m_outputRings[0];
        ring = wide ? Ring(ring.base, ring.size * 2, 0x40000) : Ring(ring.base, ring.size / 2, 0x20000);
    }
    return 0;
}

uint32_t CAudioMng::SetPortFormat(uint32_t port, uint32_t codeWord)
{
    if (port > 3)
        return kMngInvalidParameter;
    int row = FormatRowOfCode(codeWord & 0xFF);
    if (row < 0)
        return kUnknownPortFormat;
    m_portFormatIndex[port] = static_cast<uint32_t>(row);
    m_seqMode[port] = SequenceMode(row, (codeWord & 0xF00) != 0);
    return 0;
}

void CAudioMng::OnOutputDone(uint32_t bits)
{
    std::lock_guard<std::mutex> lock(m_audioLock);
    for (int i = 0; i < 4; ++i) {
        if (bits & (1u << i)) {
            m_outputDone[i] = 1;
            m_outputCondition[i].notify_all();
        }
    }
}

void CAudioMng::OnAudioStatus(const uint8_t* record)
{
    uint8_t port = record[17];
    if (port > 3)
        return;
    std::lock_guard<std::mutex> lock(m_audioLock);
    std::memcpy(m_status[port], record, 120);
    uint32_t word = get32(m_status[port], 16) | 0x80000000u;
    put32(m_status[port], 16, word);
    m_statusCondition[port].notify_all();
}

} // namespace qtx60
