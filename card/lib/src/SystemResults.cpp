// Result decoding and the status area of the system manager.
#include "CSystemMng.h"

#include <cstring>
#include <string>

namespace qtx60 {

namespace {

constexpr uint32_t kTagError = 0x4552524F;   // "ERRO"
constexpr uint32_t kTagResult = 0x52534C54;  // "RSLT"
constexpr uint32_t kTagWarning = 0x5741524E; // "WARN"
constexpr uint32_t kStatusAreaBytes = 0x3000;
constexpr uint32_t kBatchBytes = 0x800;

uint32_t get32(const uint8_t* p, uint32_t offset)
{
    uint32_t v;
    std::memcpy(&v, p + offset, 4);
    return v;
}

void put32(uint8_t* p, uint32_t offset, uint32_t v) { std::memcpy(p + offset, &v, 4); }

uint32_t swap32(uint32_t v) { return (v >> 24) | ((v >> 8) & 0xFF00) | ((v << 8) & 0xFF0000) | (v << 24); }

void swapAt(uint8_t* p, uint32_t offset) { put32(p, offset, swap32(get32(p, offset))); }

} // namespace

uint32_t CSystemMng::DecodeResult(uint8_t* record)
{
    if (!record)
        return 0;
    uint8_t cls = record[5];
    uint8_t id = record[4];
    uint32_t w0 = get32(record, 0), w1 = get32(record, 4);
    if (cls == 0x01) {
        m_board->Log(4, 0x10000, "RSLT ENC %02x %08x", w0, w1);
        if (id == 2 && m_resultBuffer) {
            uint32_t size = (get32(record, 20) + 0x3FF) & ~0x3FFu;
            if (size > kBatchBytes || get32(record, 20) > 0xFFFFFFFFu - 0x3FF)
                size = kBatchBytes;
            uint32_t address = get32(record, 16) & ~0x3FFu;
            if (size == 0 || m_board->DmaRead(m_resultBuffer, static_cast<int32_t>(address),
                                              static_cast<int32_t>(size), 0) != 0)
                return 0;
            // Records of a batch are decoded once: a batch named inside a
            // batch is not followed again.
            for (uint32_t at = 0; at + 128 <= size; at += 128) {
                uint8_t inner[256] = {};
                std::memcpy(inner, m_resultBuffer + at, 128);
                if (inner[5] != 1)
                    continue;
                if (inner[4] == 2)
                    m_board->Log(4, 0x10000, "RSLT ENC %02x %08x", get32(inner, 0), get32(inner, 4));
                else if (m_chips)
                    m_chips->OnChipResult(1, inner[4], inner);
            }
            return 0;
        }
        return m_chips ? m_chips->OnChipResult(1, id, record) : 0;
    }
    if (cls == 0x02)
        return m_chips ? m_chips->OnChipResult(2, id, record) : 0;
    if (cls != 0x20)
        return 0;
    switch (id) {
    case 4:
        DecodeReport(record);
        break;
    case 13:
    case 14: {
        m_board->Log(4, 4, id == 13 ? "RSLT RS422 RX %02x %08x" : "RSLT RS422 CYCLIC %02x %08x", w0, w1);
        CRs422Lib* port = m_rs422 ? m_rs422->Port(get32(record, 44)) : nullptr;
        if (port && id == 13)
            port->OnReceive(record);
        else if (port)
            port->OnCyclic(record);
        break;
    }
    case 16: {
        m_board->Log(4, 4, "RSLT EEPROM %02x %08x", w0, w1);
        std::lock_guard<std::mutex> lock(m_pendingLock);
        uint32_t value = get32(record, 20);
        if (w0 > 16 && m_pendingDest && static_cast<uint32_t>(m_pendingSize) <= value && value <= 232) {
            std::memcpy(m_pendingDest, record + 24, static_cast<size_t>(m_pendingSize));
            m_pendingDest = nullptr;
            m_pendingSize = static_cast<int32_t>(w0 - 16);
            m_pendingCondition.notify_all();
        }
        break;
    }
    case 17:
        if (m_audio)
            m_audio->OnAudioStatus(record);
        break;
    case 2:
        m_board->Log(3, 4, "RSLT SYS %02x %08x", w0, w1);
        SystemInformation(record);
        break;
    case 3: {
        m_board->Log(3, 4, "RSLT SYS %02x %08x", w0, w1);
        m_board->Log(3, 0x100, "CnfgDone=%d %08x Ver=%06x,%08x %08x", get32(record, 16), get32(record, 20),
                     get32(m_version, 4), get32(m_version, 20), get32(m_version, 28));
        std::lock_guard<std::mutex> lock(m_initLock);
        m_configDone = get32(record, 20);
        m_initDone = true;
        m_initCondition.notify_all();
        break;
    }
    default:
        m_board->Log(3, 4, "RSLT SYS %02x %08x", w0, w1);
        break;
    }
    return 0;
}

void CSystemMng::DecodeReport(uint8_t* record)
{
    uint32_t tag = get32(record, 124);
    uint32_t reportId = record[6];
    uint32_t code = get32(record, 16);
    uint32_t sub = get32(record, 20);
    if (tag == kTagError) {
        m_board->Log(1, 4, "RsltErr ID=%02x CODE=%02x SUB=%08x", reportId, code, sub);
        ForwardReport(record);
        return;
    }
    if (tag == kTagWarning) {
        m_board->Log(2, 4, "RsltWar ID=%02x CODE=%02x SUB=%08x", reportId, code, sub);
        ForwardReport(record);
        return;
    }
    if (tag != kTagResult) {
        m_board->Log(4, 4, "RSLT unknown %02x %08x", get32(record, 0), get32(record, 4));
        return;
    }
    m_board->Log(3, 4, "RsltRpt ID=%02x CODE=%02x SUB=%08x", reportId, code, sub);
    if (reportId == 8 && code == 0x84000001) {
        m_signal.OnCheckAnswer(sub);
        return;
    }
    if (reportId == 0x20) {
        if (code == 0x81000002 && (sub & 0xFFF00)) {
            if ((sub & 0xFF00) && m_video)
                m_video->OnOutputDone((sub >> 8) & 0xFF);
            if ((sub & 0xF0000) && m_audio)
                m_audio->OnOutputDone((sub >> 16) & 0xF);
            return;
        }
        if (code == 0x3000001 && (sub & 0xF0000) == 0x20000) {
            if (m_video)
                m_video->OnPortEvent((sub >> 8) & 0xFF, sub & 1);
            return;
        }
        if (code == 0x81000001) {
            std::lock_guard<std::mutex> lock(m_dramLock);
            m_dramResult = sub | 0x80000000u;
            m_dramCondition.notify_all();
            return;
        }
        if (code == 0x44000001) {
            m_signal.OnPortAnswer(sub);
            return;
        }
    }
    ForwardReport(record);
}

void CSystemMng::ForwardReport(uint8_t* record)
{
    uint32_t tag = get32(record, 124);
    record[0] = record[6];
    record[1] = 1;
    put32(record, 4, swap32(tag));
    swapAt(record, 16);
    swapAt(record, 20);
    if (m_packets)
        m_packets->PutResultRing(record);
}

void CSystemMng::SystemInformation(const uint8_t* record)
{
    uint32_t id = BoardId();
    if (!m_chips && id != 0x7500) {
        uint32_t flag = static_cast<uint32_t>(m_memoryMapSet);
        if (id >= 0x7501 && id <= 0x7503)
            m_chips.reset(new (std::nothrow) CTeskMngJrt(m_packets, m_board, flag));
        else if (id == 0x90C0)
            m_chips.reset(new (std::nothrow) CTeskMngQtx60(m_packets, m_board, flag));
        else
            m_chips.reset(new (std::nothrow) CTeskMng(m_packets, m_board, flag));
    }
    std::lock_guard<std::mutex> lock(m_versionLock);
    auto word = [&](uint32_t from, uint32_t to) { std::memcpy(m_version + to, record + from, 4); };
    word(16, 0);
    word(24, 20);
    word(48, 4);
    word(52, 8);
    word(28, 28);
    if (id == 0x90C0) {
        const uint32_t words[][2] = {
            {0x94, 24}, {0x90, 36}, {0x8C, 32}, {0x38, 40}, {0x3C, 108}, {0x40, 112}, {0x50, 44}, {0x54, 116},
            {0x58, 120}, {0x44, 48}, {0x48, 124}, {0x4C, 128}, {0x74, 76}, {0x78, 180}, {0x7C, 184}, {0x80, 80},
            {0x84, 188}, {0x88, 192}, {0x5C, 52}, {0x60, 56}, {0x64, 60}, {0x68, 64}, {0x6C, 68}, {0x70, 72},
            {0x98, 84}, {0x9C, 88}, {0xA0, 92}, {0xA4, 96}, {0xA8, 100}, {0xAC, 104}};
        for (const auto& w : words)
            word(w[0], w[1]);
        m_version[244] = record[0x20];
        m_version[245] = record[0x22];
        m_version[246] = record[0x21];
        m_version[253] = record[0x25];
        m_version[254] = record[0x26];
        m_version[247] = record[0x23];
        std::memset(m_version + 248, record[0x24], 5);
        m_version[255] = record[0x27];
        std::memset(m_version + 256, record[0x28], 5);
    } else {
        word(16, 32);
        word(48, 36);
        word(52, 40);
        uint32_t kind = get32(record, 16);
        uint32_t further = (kind == 1 || kind == 9) ? 7 : kind == 2 ? 12 : kind == 32 ? 10 : 0;
        std::memcpy(m_version + 44, record + 56, 4 * further);
        m_versionCount = static_cast<int32_t>(further + 2);
        for (uint32_t g = 0; g < 4; ++g)
            for (uint32_t b = 0; b < 4; ++b)
                m_version[96 + 4 * g + b] = record[32 + 4 * g + (3 - b)];
        m_signal.refLock = m_version[31] & 0xF;
    }
    m_versionDone = true;
    m_versionCondition.notify_all();
}

uint32_t CSystemMng::ReadStatusArea(void* dest, int32_t* outLast, uint32_t flags)
{
    if (!m_statusBuffer)
        return kMngMissing;
    uint32_t result = m_board->DmaRead(m_statusBuffer, static_cast<int32_t>(m_board->GetMemorySize() - kStatusAreaBytes),
                                       static_cast<int32_t>(kStatusAreaBytes), 0x30);
    if (result != 0)
        return result;
    uint8_t* logs = m_statusBuffer;
    uint8_t* frames = m_statusBuffer + 0x1000;
    uint8_t* sdi = m_statusBuffer + 0x2000;
    int newestSdi = 0, newestLog = 0;
    uint32_t highestSdi = 0, highestLog = 0;
    for (int i = 0; i < 16; ++i) {
        for (uint32_t w = 0; w < 16; w += 4)
            swapAt(sdi + 256 * i, w);
        uint32_t seq = get32(sdi + 256 * i, 4);
        if (i == 0 || seq > highestSdi) {
            highestSdi = seq;
            newestSdi = i;
        }
        swapAt(logs + 256 * i, 4);
        uint32_t logSeq = get32(logs + 256 * i, 4);
        if (i == 0 || logSeq > highestLog) {
            highestLog = logSeq;
            newestLog = i;
        }
    }
    auto* out = static_cast<uint8_t*>(dest);
    int32_t k = 0;
    bool havePrevious = false;
    uint32_t previous = 0;
    for (int j = 1; j <= 16; ++j) {
        int idx = (newestSdi + j) % 16;
        const uint8_t* rec = sdi + 256 * idx;
        uint32_t seq = get32(rec, 4);
        if (seq <= m_lastSdiSeq)
            continue;
        if (havePrevious && seq != previous + 1) {
            k = 0;
            break;
        }
        uint8_t* frame = frames + 256 * idx;
        if (out) {
            std::memcpy(out + 256 * k, rec, 256);
            if (flags & 1) {
                swapAt(frame, 0);
                swapAt(frame, 4);
                swapAt(frame, 8);
                if (get32(frame, 4) == seq)
                    std::memcpy(out + 0x1000 + 256 * k, frame, 256);
                else
                    std::memset(out + 0x1000 + 256 * k, 0, 256);
            }
        }
        uint32_t state = (frame[0x40] & 1) | (frame[0x42] & 1) << 1 | (frame[0x43] & 1) << 2 |
                         (frame[0x41] & 1) << 4 | (frame[0x49] & 1) << 5;
        if (state != m_sdiState) {
            m_board->Log(3, 8, "SdiState %08x -> %08x", m_sdiState, state);
            m_sdiState = state;
        }
        previous = seq;
        havePrevious = true;
        ++k;
    }
    m_lastSdiSeq = highestSdi;
    if (outLast)
        *outLast = k - 1;
    for (int j = 1; j <= 16; ++j)
        PrintFirmwareLog(logs + 256 * ((newestLog + j) % 16));
    m_lastLogSeq = highestLog;
    return 0;
}

void CSystemMng::PrintFirmwareLog(const uint8_t* rec)
{
    uint32_t seq = get32(rec, 4);
    uint32_t declared = swap32(get32(rec, 12));
    if (seq <= m_lastLogSeq || declared == 0)
        return;
    const char* text = reinterpret_cast<const char*>(rec + 16);
    uint32_t measured = static_cast<uint32_t>(strnlen(text, 239));
    if (declared < measured) {
        m_board->Log(1, 0x1000000, "Err: Invalid Log len=%d size=%d", measured, declared);
        return;
    }
    std::string line;
    for (uint32_t i = 0; i < measured; ++i) {
        char c = text[i];
        if (c == '\r' || c == '\n') {
            m_board->Log(3, 0x1000000, "(FW): %s", line.c_str());
            line.clear();
            if (c == '\r' && i + 1 < measured && text[i + 1] == '\n')
                ++i;
        } else {
            line += c;
        }
    }
    if (!line.empty())
        m_board->Log(3, 0x1000000, "(FW): %s", line.c_str());
}

} // namespace qtx60
