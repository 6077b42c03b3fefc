#include "CTeskEncMng.h"
#include "StreamTransfer.h"
#include "VideoFormats.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>

namespace qtx60 {

namespace {

constexpr uint32_t kStagingSize = 0x200000;
constexpr uint32_t kAllOnes = 0xFFFFFFFFu;

uint32_t get32(const uint8_t* p, uint32_t offset)
{
    uint32_t v;
    std::memcpy(&v, p + offset, 4);
    return v;
}

uint8_t* align1024(uint8_t* p)
{
    return reinterpret_cast<uint8_t*>((reinterpret_cast<uintptr_t>(p) + 1023) & ~uintptr_t(1023));
}

// The GOP structure codes of the extended record and the chip's values.
struct GopCode
{
    uint8_t code;
    uint8_t value;
    bool field;
};
const GopCode kGopCodes[] = {{10, 1, false}, {6, 1, false}, {9, 2, false}, {5, 2, false}, {4, 3, false},
                             {3, 4, false},  {8, 6, false}, {7, 7, false}, {2, 3, true},  {1, 4, true}};

} // namespace

CTeskEncMng::CTeskEncMng(CCmdPkt* packets, CVmx214Base* board, uint32_t memoryMapFlag)
    : CBaseMng(packets, board), m_memoryMapFlag(memoryMapFlag), m_infoAligned(align1024(m_info))
{
    m_stagingRaw = new (std::nothrow) uint8_t[kStagingSize + 1024];
    m_staging = m_stagingRaw ? align1024(m_stagingRaw) : nullptr;
    std::memset(m_info, 0, sizeof m_info);
}

CTeskEncMng::~CTeskEncMng() { delete[] m_stagingRaw; }

void CTeskEncMng::SetSystem(uint32_t formatWord, uint8_t modeByte, uint32_t chipParam, uint32_t chipOption,
                            uint32_t refOption)
{
    m_formatWord = formatWord;
    m_modeByte = modeByte;
    m_chipParam = chipParam;
    m_chipOption = chipOption;
    m_refOption = refOption;
}

uint32_t CTeskEncMng::Setup()
{
    std::fill(std::begin(m_init), std::end(m_init), 0u);
    std::fill(std::begin(m_seq), std::end(m_seq), 0u);
    m_seq[kSeq20] = 1;
    m_init[kProgressive] = FormatRow(static_cast<int>(m_formatWord & 0xFF)).progressive;
    uint32_t mask = 0;
    return ApplyPreset(48, &mask);
}

uint32_t CTeskEncMng::FramesPerSecond() const
{
    const VideoFormatRow& row = FormatRow(static_cast<int>(m_formatWord & 0xFF));
    return row.progressive ? row.rate : row.rate / 2u;
}

bool CTeskEncMng::HighRateScan() const
{
    uint8_t scan = FormatRow(static_cast<int>(m_formatWord & 0xFF)).scan;
    return scan >= 3 && scan <= 5;
}

uint32_t CTeskEncMng::SendInit(uint32_t chip)
{
    uint32_t packet[64] = {};
    std::memcpy(packet + 5, m_init, sizeof m_init);
    return m_packets->EncInit(chip, packet);
}

uint32_t CTeskEncMng::SendSeq(uint32_t chip, uint32_t firstFlag)
{
    uint32_t packet[64] = {};
    std::memcpy(packet + 6, m_seq, sizeof m_seq);
    return m_packets->EncSeq(chip, firstFlag, packet);
}

// ------------------------------------------------------------------ timecodes

bool CTeskEncMng::TimecodeValid(const uint8_t* tc, uint32_t f)
{
    uint32_t hh = tc[0] & 0x3F, mm = tc[1], ss = tc[2], ff = tc[3] & 0x3F;
    if (hh >= 24 || mm >= 60 || ss >= 60)
        return false;
    uint32_t frames = f < 31 ? ff : 2 * ff + (tc[3] >> 7);
    if (frames >= f)
        return false;
    if ((tc[0] & 0x80) && ss == 0 && mm % 10 != 0 && (frames == 0 || frames == 1))
        return false;
    return true;
}

bool CTeskEncMng::ParseTimecodeText(const char* text, uint8_t* tc)
{
    if (!text || std::strlen(text) != 11)
        return false;
    for (int i = 0; i < 11; ++i) {
        bool colon = i == 2 || i == 5 || i == 8;
        if (colon ? text[i] != ':' : (text[i] < '0' || text[i] > '9'))
            return false;
    }
    for (int i = 0; i < 4; ++i)
        tc[i] = static_cast<uint8_t>((text[3 * i] - '0') * 10 + (text[3 * i + 1] - '0'));
    return true;
}

// ------------------------------------------------------------------ life of an encode

void CTeskEncMng::SetDoneCallback(EncDoneCallback callback, uint32_t* record)
{
    m_doneCallback = callback;
    m_doneRecord = record;
}

uint32_t CTeskEncMng::Open(uint32_t* outAreaSize)
{
    std::lock_guard<std::mutex> lock(m_counterLock);
    if (m_open)
        return kEncAlreadyOpen;
    m_open = true;
    m_pictureLimit = 0;
    m_infoCount = 0;
    m_counters[0] = Counters();
    if (outAreaSize)
        *outAreaSize = m_areaSize;
    return 0;
}

uint32_t CTeskEncMng::SetSink(CEncData* sink, uint32_t flags, uint32_t value)
{
    if (!m_open)
        return kEncNotOpen;
    m_sink = sink;
    m_sinkFlags = flags;
    m_sinkValue = value;
    return 0;
}

uint32_t CTeskEncMng::Begin(uint32_t, uint32_t frames, const char* startTc, const char* endTc, uint32_t countFlag,
                            uint32_t value, uint32_t)
{
    if (!m_open)
        return kEncNotOpen;
    m_pictureLimit = std::max(m_pictureLimit.load(), frames);
    {
        std::lock_guard<std::mutex> lock(m_lastLock);
        m_lastPicture = 0;
    }
    uint8_t start[4], end[4];
    bool haveStart = ParseTimecodeText(startTc, start) && TimecodeValid(start, FramesPerSecond());
    bool haveEnd = haveStart && ParseTimecodeText(endTc, end) && TimecodeValid(end, FramesPerSecond());
    if (haveStart && !haveEnd)
        m_pictureLimit = 0;
    uint32_t result = m_packets->DecLcal(m_commandChip, 0, 0);
    uint32_t valueA = (countFlag && frames) ? frames : 0;
    result |= m_packets->EncBgn(m_commandChip, kAllOnes, haveStart ? start : nullptr, valueA, value);
    if (valueA != 0)
        return result;
    if (m_pictureLimit != 0)
        result |= m_packets->EncTerm(m_commandChip, kAllOnes, nullptr, frames, countFlag, 0);
    else if (haveEnd)
        result |= m_packets->EncTerm(m_commandChip, kAllOnes, end, frames, countFlag, 0);
    return result;
}

uint32_t CTeskEncMng::Terminate(uint32_t a, uint32_t b)
{
    return m_packets->EncTerm(m_commandChip, kAllOnes, nullptr, 0, a, b);
}

uint32_t CTeskEncMng::Close()
{
    uint32_t result = 0;
    std::lock_guard<std::mutex> lock(m_counterLock);
    if (!m_open)
        return 0;
    result |= m_packets->EncTerm(m_commandChip, kAllOnes, nullptr, 0, 0, 0);
    if (m_sink)
        result |= static_cast<uint32_t>(m_sink->OnEncoded(nullptr, kAllOnes, 0, nullptr, 0, 0, 0, 0, 0, 1));
    m_sinkValue = 0;
    m_open = false;
    m_sink = nullptr;
    {
        std::lock_guard<std::mutex> last(m_lastLock);
        m_lastPicture = -1;
    }
    if (m_doneCallback && m_doneRecord) {
        m_doneRecord[0] = static_cast<uint32_t>((m_counters[0].fields + 1) / 2);
        m_doneRecord[1] = static_cast<uint32_t>(m_counters[0].bytes);
    }
    if (m_doneCallback)
        m_doneCallback(m_doneRecord);
    return result;
}

uint32_t CTeskEncMng::BeginAtTimecode(uint32_t, void*, uint32_t timecode, uint32_t startFrame)
{
    if (!m_open)
        return kEncNotOpen;
    uint32_t result = m_packets->DecLcal(m_commandChip, 0, 0);
    if (result != 0)
        return result;
    uint8_t tc[4] = {uint8_t(timecode >> 24), uint8_t(timecode >> 16), uint8_t(timecode >> 8), uint8_t(timecode)};
    if (!TimecodeValid(tc, FramesPerSecond()))
        std::memset(tc, 0xFF, 4);
    result = m_packets->EncBgn(m_commandChip, startFrame, tc, 0, 0);
    if (result != 0)
        return result;
    m_pictureLimit = 0;
    std::lock_guard<std::mutex> lock(m_lastLock);
    m_lastPicture = 0;
    return 0;
}

uint32_t CTeskEncMng::TerminateAtTimecode(uint32_t limit, uint32_t a, uint32_t b, uint32_t timecode,
                                          uint32_t endFrame)
{
    uint8_t tc[4] = {uint8_t(timecode >> 24), uint8_t(timecode >> 16), uint8_t(timecode >> 8), uint8_t(timecode)};
    if (TimecodeValid(tc, FramesPerSecond())) {
        m_pictureLimit = 0;
    } else {
        std::memset(tc, 0xFF, 4);
        m_pictureLimit = limit;
    }
    return m_packets->EncTerm(m_commandChip, endFrame, tc, m_pictureLimit, a, b);
}

int32_t CTeskEncMng::GetLastPicture()
{
    std::lock_guard<std::mutex> lock(m_lastLock);
    return m_lastPicture;
}

// ------------------------------------------------------------------ single settings

uint32_t CTeskEncMng::SetSequenceMode(uint32_t a, uint32_t b, uint32_t type)
{
    m_seqModeA = a;
    m_seqModeB = b;
    switch (type) {
    case 16: m_seq[kSeqMode] = 0; break;
    case 0: m_seq[kSeqMode] = 1; break;
    case 1: m_seq[kSeqMode] = 2; break;
    case 2: m_seq[kSeqMode] = 3; break;
    default: break;
    }
    m_seq[kBuffer] = 0;
    ApplyMpeg2BufferRule();
    return 0;
}

uint32_t CTeskEncMng::SetBitRate(uint32_t bitRate, uint32_t fixed, bool send)
{
    m_seq[kBitRate] = bitRate;
    m_seq[kFixed] = fixed & 1;
    m_seq[kBuffer] = 0;
    ApplyMpeg2BufferRule();
    return send ? SendSeq(m_commandChip, 0) : 0;
}

uint32_t CTeskEncMng::SetGop(uint32_t n, uint32_t m, uint32_t word13, uint32_t word14)
{
    m_seq[kN] = n & 0xFF;
    m_seq[kM] = m & 0xFF;
    m_seq[kSeq13] = word13 & 0xFF;
    m_seq[kSeq14] = word14 & 0xFF;
    return 0;
}

uint32_t CTeskEncMng::SetCodingOptions(uint32_t profile, uint32_t word20, uint32_t word21, uint32_t word7)
{
    if (profile & 0xFF)
        m_seq[kProfile] = profile & 0xFF;
    m_seq[kSeq20] = word20;
    m_seq[kSeq21] = word21;
    m_seq[kSeq7] = (word7 >= 1 && word7 <= 4) ? word7 : 1;
    return 0;
}

uint32_t CTeskEncMng::GetBitRate(uint32_t* outFixed)
{
    if (outFixed)
        *outFixed = m_seq[kFixed];
    return m_seq[kBitRate];
}

uint32_t CTeskEncMng::GetGop(uint32_t* outM, uint32_t* outWord13, uint32_t* outWord14)
{
    if (outM)
        *outM = m_seq[kM];
    if (outWord13)
        *outWord13 = m_seq[kSeq13];
    if (outWord14)
        *outWord14 = m_seq[kSeq14];
    return m_seq[kN];
}

uint32_t CTeskEncMng::SetPictureList(uint32_t count, const uint32_t* values)
{
    if (count < 1 || count > 15 || !values)
        return kEncBadPictureList;
    for (uint32_t i = 0; i < count; ++i)
        if (values[i] < 1 || values[i] > 3)
            return kEncBadPictureList;
    uint32_t packet[22] = {};
    packet[0] = 88;
    packet[1] = (0x112u & 0xFFFF) | ((m_commandChip & 0xFF) << 16) |
                (uint32_t(static_cast<uint8_t>(m_board ? m_board->GetIndex() : 0)) << 24);
    packet[2] = kAllOnes;
    packet[3] = kAllOnes;
    packet[4] = m_commandChip;
    packet[5] = count;
    for (uint32_t i = 0; i < count; ++i)
        packet[6 + i] = values[i];
    return m_board->SetCommand(packet, packet + 4, 88 - 16);
}

// ------------------------------------------------------------------ records

uint32_t CTeskEncMng::Configure(uint32_t, uint32_t streamSelect, EncoderConfig* record, uint32_t* outMask)
{
    if (!record)
        return kMngInvalidParameter;
    if (!(m_memoryMapFlag & 1))
        record->flags &= 0x40;
    bool changed = false;
    if ((streamSelect == 0 || streamSelect == 1) && streamSelect != m_streamSelect) {
        m_streamSelect = streamSelect;
        changed = true;
    }
    uint32_t& flags = record->flags;
    if (flags & 0x80) {
        m_filterType = record->filterType;
        m_packets->Filter(1u << m_sequenceChip, record->filterType & 7);
    }
    if (flags & 0x40)
        return ApplyPreset(record->preset, outMask);
    const VideoFormatRow& row = FormatRow(static_cast<int>(m_formatWord & 0xFF));
    if (flags & 0x01)
        m_init[kKind] = (record->codingKind == 9 || record->codingKind == 10) ? 48 : record->codingKind;
    if (flags & 0x04)
        m_init[kInit9] = record->initWord9;
    if (flags & 0x20) {
        if (record->initWord7 == 0)
            m_init[kInit7] = 0;
        else if (record->initWord7 == 2)
            m_init[kInit7] = 3;
        else
            flags &= ~0x20u;
    }
    if (flags & 0x02)
        m_init[kCodec] = record->codec;
    if (flags & 0x10) {
        if (!row.progressive && (record->scanMode == 1 || record->scanMode == 2)) {
            m_init[kField] = 1;
            m_init[kProgressive] = 0;
        } else if (row.progressive && record->scanMode == 0) {
            m_init[kProgressive] = 1;
            m_init[kField] = 0;
        } else {
            flags &= ~0x10u;
        }
    }
    if (flags & 0x08) {
        m_init[kWidth] = record->width;
        m_seq[kCodedWidth] = (record->width == 1920 && ((m_formatWord >> 16) & 0xFF)) ? 1440 : record->width;
        m_seq[kCodedHeight] = record->height;
        m_init[kHeight] = m_init[kProgressive] ? record->height : (record->height + 1u) / 2;
    }
    if (!Avc()) {
        m_init[kKind] = m_init[kKind] < 2 ? 6 : 0;
        m_init[kInit9] = 0;
        m_init[kInit7] = 0;
        m_init[kField] = 0;
        m_init[kProgressive] = row.progressive;
    } else if (m_init[kKind] == 2 || m_init[kKind] == 3) {
        m_init[kField] = 0;
        m_seq[kSeq21] = 32;
    }
    if (!(flags & 0xFFF) && !changed)
        return 0;
    m_preset = 0;
    if (outMask)
        *outMask = 1u << (4 * m_commandChip);
    uint32_t result = SendInit(m_commandChip);
    for (SeqWord w : {kGop, kProfile, kLevel, kM, kN, kBitRate, kBuffer, kSeq6, kSeq18})
        m_seq[w] = 0;
    uint32_t derived = Derive();
    if (derived != 0)
        return derived;
    return result | SendSeq(m_sequenceChip, 1);
}

uint32_t CTeskEncMng::ConfigureEx(EncoderConfigEx* record)
{
    if (!(m_memoryMapFlag & 1))
        return 0;
    if (!record)
        return kMngInvalidParameter;
    uint32_t& flags = record->flags;
    if (flags & 0x1)
        m_seq[kBitRate] = record->bitRate;
    if (flags & 0x2)
        m_seq[kBuffer] = record->bufferSize;
    if (flags & 0x4)
        m_seq[kFixed] = record->fixedBuffer & 1;
    if (flags & 0x8) {
        uint8_t code = record->modeCode;
        if (code == 16 && Avc())
            m_seq[kSeqMode] = 0;
        else if (code == 2 && Avc())
            m_seq[kSeqMode] = 3;
        else if (code == 0)
            m_seq[kSeqMode] = 1;
        else if (code == 1)
            m_seq[kSeqMode] = 2;
        else
            flags &= ~0x8u;
    }
    if (flags & 0x10) {
        bool found = false;
        for (const GopCode& g : kGopCodes) {
            bool fits = g.field ? m_init[kField] != 0 : m_init[kProgressive] != 0;
            if (fits && g.code == record->gopCode) {
                m_seq[kGop] = g.value;
                found = true;
                break;
            }
        }
        if (!found)
            flags &= ~0x10u;
    }
    struct Ranged
    {
        uint32_t bit;
        SeqWord word;
        uint32_t value, low, high;
    };
    const Ranged ranged[] = {
        {0x400, kM, record->m, 1, 4},           {0x800, kN, record->n, 1, 18},
        {0x1000, kSeq13, record->seqWord13, 0, 1}, {0x2000, kSeq14, record->seqWord14, 0, 1},
        {0x4000, kProfile, record->profile, 0, 200}, {0x8000, kLevel, record->level, 0, 52},
        {0x10000, kSeq20, record->seqWord20, 0, 1},
    };
    for (const Ranged& r : ranged) {
        if (!(flags & r.bit))
            continue;
        if (r.value >= r.low && r.value <= r.high)
            m_seq[r.word] = r.value;
        else
            flags &= ~r.bit;
    }
    if (flags & 0x20000) {
        if (record->seqWord21 & 0xCE)
            flags &= ~0x20000u;
        else
            m_seq[kSeq21] = record->seqWord21;
    }
    if (flags & 0x40000) {
        uint32_t v = record->secondBitRate;
        m_seq[kSecondBitRate] = (v >= 500000 && v <= 2000000) ? v : 0;
    }
    if (!(flags & 0xFFFF))
        return 0;
    uint32_t derived = Derive();
    if (derived != 0)
        return derived;
    return SendSeq(m_commandChip, 0);
}

uint32_t CTeskEncMng::GetConfig(EncoderConfig* record)
{
    if (!record)
        return kMngInvalidParameter;
    record->codingKind = static_cast<uint8_t>(m_init[kKind]);
    record->codec = static_cast<uint8_t>(m_init[kCodec]);
    record->initWord9 = static_cast<uint8_t>(m_init[kInit9]);
    record->width = static_cast<uint16_t>(m_seq[kCodedWidth]);
    record->height = static_cast<uint16_t>(m_seq[kCodedHeight]);
    record->scanMode = m_init[kProgressive] ? 0 : (m_init[kField] ? 2 : 1);
    record->initWord7 = m_init[kInit7] ? 2 : 0;
    record->preset = static_cast<uint8_t>(m_preset);
    return 0;
}

uint32_t CTeskEncMng::GetConfigEx(EncoderConfigEx* record)
{
    if (!record)
        return kMngInvalidParameter;
    static const uint8_t kModeCodes[4] = {16, 0, 1, 2};
    record->bitRate = m_seq[kBitRate];
    record->bufferSize = m_seq[kBuffer];
    record->fixedBuffer = static_cast<uint8_t>(m_seq[kFixed]);
    record->modeCode = m_seq[kSeqMode] < 4 ? kModeCodes[m_seq[kSeqMode]] : 0;
    record->gopCode = 0;
    for (const GopCode& g : kGopCodes) {
        bool fits = g.field ? m_init[kField] != 0 : m_init[kProgressive] != 0;
        if (fits && g.value == m_seq[kGop]) {
            record->gopCode = g.code;
            break;
        }
    }
    record->seqWord7 = static_cast<uint8_t>(m_seq[kSeq7]);
    record->seqWord18 = static_cast<uint8_t>(m_seq[kSeq18]);
    record->seqWord16 = static_cast<uint8_t>(m_seq[kSeq16]);
    record->seqWord17 = static_cast<uint8_t>(m_seq[kSeq17]);
    record->seqWord19 = static_cast<uint8_t>(m_seq[kSeq19]);
    record->m = static_cast<uint8_t>(m_seq[kM]);
    record->n = static_cast<uint8_t>(m_seq[kN]);
    record->seqWord13 = static_cast<uint8_t>(m_seq[kSeq13]);
    record->seqWord14 = static_cast<uint8_t>(m_seq[kSeq14]);
    record->profile = static_cast<uint8_t>(m_seq[kProfile]);
    record->level = static_cast<uint8_t>(m_seq[kLevel]);
    record->seqWord20 = static_cast<uint8_t>(m_seq[kSeq20]);
    record->seqWord21 = static_cast<uint8_t>(m_seq[kSeq21]);
    return 0;
}

// ------------------------------------------------------------------ presets and derivation

uint32_t CTeskEncMng::ApplyPreset(uint32_t code, uint32_t* outMask)
{
    // An unknown code (or one that needs the extended settings without them)
    // is refused before any setting changes.
    const bool extended = (m_memoryMapFlag & 1) != 0;
    const bool known = (code >= 1 && code <= 3) || code == 16 || code == 17 || code == 18 || code == 32 ||
                       code == 33 || (code >= 48 && code <= 52) || code == 64 || code == 65 ||
                       (code >= 80 && code <= 87);
    const bool needsExtended = (code >= 1 && code <= 3) || (code >= 16 && code <= 18) || code == 32 || code == 33;
    if (!known || (needsExtended && !extended)) {
        if (outMask)
            *outMask = 0;
        return kMngInvalidParameter;
    }
    for (SeqWord w : {kGop, kProfile, kLevel, kM, kN, kBuffer, kSeq6, kSeq18, kFixed, kSeq14, kSeq21, kSeq16,
                      kSecondBitRate})
        m_seq[w] = 0;
    const VideoFormatRow& row = FormatRow(static_cast<int>(m_formatWord & 0xFF));
    const uint32_t W = row.width, H = row.height;
    const bool high = HighRateScan();
    auto mpeg2 = [&](uint32_t kind) {
        m_init[kCodec] = 1;
        m_init[kKind] = kind;
    };
    auto avc = [&](uint32_t kind) {
        m_init[kCodec] = 0;
        m_init[kKind] = kind;
    };
    auto proxy = [&](uint32_t w, uint32_t h, uint32_t init11, uint32_t bitRate, uint32_t second) {
        avc(0);
        m_seq[kCodedWidth] = w;
        m_seq[kCodedHeight] = h;
        m_init[kInit9] = 1;
        m_init[kInit11] = init11;
        m_seq[kSeqMode] = 1;
        m_seq[kBitRate] = bitRate;
        m_seq[kFixed] = 1;
        m_seq[kM] = 2;
        m_seq[kSeq14] = 3;
        m_seq[kSeq6] = 242;
        m_seq[kSeq18] = 65;
        m_seq[kSeq21] = 144;
        m_seq[kSeq16] = 2;
        m_seq[kSecondBitRate] = second;
    };
    m_init[kWidth] = W;
    m_init[kHeight] = H;
    m_seq[kCodedWidth] = W;
    m_seq[kCodedHeight] = H;
    switch (code) {
    case 1: case 2: case 3:
        if (!extended)
            break;
        mpeg2(6);
        m_init[kInit11] = 1;
        m_seq[kSeqMode] = 2;
        m_seq[kN] = m_seq[kM] = 1;
        m_seq[kCodedWidth] = 720;
        m_seq[kCodedHeight] = row.rate == 50 ? 608 : 512;
        m_seq[kProfile] = 133;
        m_seq[kBitRate] = code == 1 ? 50000000 : code == 2 ? 40000000 : 30000000;
        m_seq[kSeq6] = 129;
        m_seq[kBuffer] = row.rate == 50 ? 2015232 : 1671168;
        break;
    case 16:
        if (!extended)
            break;
        mpeg2(6);
        m_seq[kSeqMode] = 2;
        m_seq[kBitRate] = 50000000;
        m_seq[kSeq21] = 32;
        break;
    case 17: case 18: case 33:
        if (!extended)
            break;
        mpeg2(6);
        if (code != 33 && W == 1920)
            m_seq[kCodedWidth] = 1440;
        m_seq[kSeqMode] = 1;
        m_seq[kProfile] = 68;
        m_seq[kFixed] = 1;
        m_seq[kSeq21] = 32;
        m_seq[kBitRate] = code == 18 ? 17500000 : 35000000;
        break;
    case 32:
        if (!extended)
            break;
        mpeg2(6);
        m_seq[kCodedWidth] = 3 * W / 4;
        m_seq[kSeqMode] = 1;
        m_seq[kProfile] = 70;
        m_seq[kBitRate] = 25000000;
        m_seq[kSeq21] = 32;
        break;
    case 48:
        avc(high ? 5 : 3);
        m_init[kInit7] = 3;
        m_seq[kSeqMode] = 2;
        m_seq[kBitRate] = 100000000;
        m_seq[kSeq21] = 32;
        break;
    case 49:
        avc(high ? 4 : 3);
        m_seq[kCodedWidth] = 3 * W / 4;
        m_init[kInit9] = 1;
        m_init[kInit7] = 3;
        m_seq[kSeqMode] = 1;
        m_seq[kBitRate] = 50000000;
        m_seq[kSeq21] = 32;
        break;
    case 50: case 51: case 52: {
        static const uint32_t rates[3] = {49999872, 34996224, 24999936};
        avc(high ? 1 : 0);
        m_init[kInit9] = 1;
        m_init[kInit7] = 3;
        m_seq[kSeqMode] = 2;
        m_seq[kBitRate] = m_seq[kBuffer] = rates[code - 50];
        m_init[kField] = row.progressive ? 0 : 1;
        m_seq[kFixed] = 1;
        m_seq[kSeq21] = 16;
        if (code == 52 || (code == 51 && high))
            m_seq[kSeq16] = 1;
        break;
    }
    case 64: case 65:
        avc(48);
        if (W == 3840)
            m_init[kWidth] = 4096;
        m_init[kInit7] = 3;
        m_seq[kSeqMode] = 2;
        m_seq[kBitRate] = code == 64 ? 600000000 : 960000000;
        m_seq[kSeq21] = 32;
        break;
    case 80: case 81:
        proxy(W, H, 256, 16000000, 12000000);
        m_init[kKind] = high ? 1 : 0;
        if (code == 80)
            m_seq[kProfile] = 2;
        m_seq[kSeq18] = high ? 4 : 65;
        m_seq[kSeq16] = high ? 1 : 2;
        break;
    case 82: proxy(1280, 720, 512, 16000000, 9000000); break;
    case 83: proxy(640, 360, 1024, 5999872, 3000000); break;
    case 84: case 85: case 86: {
        static const uint32_t seconds[3] = {2000000, 1000000, 500000};
        proxy(480, 270, 2048, 2000000, seconds[code - 84]);
        break;
    }
    case 87:
        avc(high ? 1 : 0);
        m_init[kInit9] = 1;
        m_seq[kSeqMode] = 1;
        m_seq[kBitRate] = 59998208;
        m_seq[kBuffer] = 64000000;
        m_seq[kProfile] = 2;
        m_seq[kLevel] = high ? 42 : 41;
        m_seq[kFixed] = 1;
        m_seq[kSeq14] = 2;
        m_seq[kSeq6] = 242;
        m_seq[kSeq21] = 16;
        m_seq[kSeq16] = high ? 1 : 2;
        m_seq[kSecondBitRate] = 50000000;
        break;
    default:
        break;
    }
    m_preset = code;
    if (!m_init[kProgressive] && !(code >= 80 && code <= 87))
        m_init[kHeight] = (m_init[kHeight] + 1) / 2;
    if (outMask)
        *outMask = 1u << (4 * m_commandChip);
    uint32_t result = SendInit(m_commandChip);
    uint32_t derived = Derive();
    if (derived != 0)
        return derived;
    return result | SendSeq(m_sequenceChip, 1);
}

void CTeskEncMng::ApplyMpeg2BufferRule()
{
    if (Avc())
        return;
    uint32_t limit;
    switch (m_seq[kProfile]) {
    case 72: limit = 1835008; break;
    case 70: limit = 7340032; break;
    case 68: limit = 9781248; break;
    case 133: limit = 9437184; break;
    default: limit = 17825792; break;
    }
    if (!m_seq[kFixed])
        limit = std::min(limit, static_cast<uint32_t>(double(m_seq[kBitRate]) * 0.7253333333333334));
    if (m_seq[kBuffer] == 0 || m_seq[kBuffer] > limit)
        m_seq[kBuffer] = limit;
}

uint32_t CTeskEncMng::Derive()
{
    const VideoFormatRow& row = FormatRow(static_cast<int>(m_formatWord & 0xFF));
    const uint32_t W = row.width;
    const bool high = HighRateScan();
    const bool avc = Avc();
    auto fill = [&](SeqWord w, uint32_t v) {
        if (m_seq[w] == 0)
            m_seq[w] = v;
    };
    const bool nOpen = m_seq[kN] == 0, mOpen = m_seq[kM] == 0;
    uint32_t n = 12;
    if (m_seq[kGop] == 0) {
        bool fastScan = row.scan == 1 || high;
        if (row.rate == 60 && fastScan)
            m_seq[kGop] = 7;
        else if (row.rate == 50 && fastScan)
            m_seq[kGop] = 6;
        else if (row.rate == 50 || row.rate == 25)
            m_seq[kGop] = 3;
        else if (row.rate == 24)
            m_seq[kGop] = ((m_formatWord >> 8) & 0xFF) == 0 ? 2 : 1;
        else {
            m_seq[kGop] = 4;
            n = 15;
        }
    }
    uint32_t m = 3;
    uint32_t kind = m_init[kKind];
    if ((kind >= 2 && kind <= 5) || kind == 48) {
        n = m = 1;
    } else if (kind <= 1 && avc) {
        if (m_seq[kGop] == 7)
            n = 30;
        else if (m_seq[kGop] == 6)
            n = 24;
    }
    if (m_seq[kCodedWidth] <= 640)
        n *= 2;
    if (nOpen)
        m_seq[kN] = n;
    if (mOpen)
        m_seq[kM] = m;
    const bool intra = m_seq[kN] == 1 && m_seq[kM] == 1;
    const uint32_t codedWidth = m_seq[kCodedWidth];
    auto set4 = [&](uint32_t profile, uint32_t level, uint32_t buffer, uint32_t bitRate) {
        fill(kProfile, profile);
        fill(kLevel, level);
        fill(kBuffer, buffer);
        fill(kBitRate, bitRate);
    };
    if (W > 720 && W <= 2048) {
        m_seq[kSeq7] = 3;
        if (m_seq[kSeqMode] != 2) {
            bool lowRate = high || (row.scan == 1 && (row.rate == 50 || row.rate == 60));
            if (avc && intra && m_init[kInit7] == 3)
                set4(6, high ? 42 : 40, 10000000, 50000000);
            else if (avc && m_init[kInit7] == 0 && codedWidth == 640)
                set4(1, lowRate ? 31 : 30, 5999872, 5999872);
            else if (avc && m_init[kInit7] == 0 && codedWidth == 480)
                set4(1, lowRate ? 30 : 21, 2000000, 2000000);
            else if (avc && m_init[kInit7] == 0)
                set4(1, (high && W != 1280) ? 42 : 40, 18000000, 16000000);
            else if (avc && m_init[kInit7] == 3)
                set4(2, 40, 10000000, 50000000);
            else if (!avc && codedWidth == 1440) {
                fill(kProfile, 70);
                fill(kBitRate, 25000000);
            } else if (!avc) {
                fill(kProfile, 68);
                fill(kBitRate, 35000000);
            }
        } else if (avc && intra) {
            set4(7, high ? 42 : 41, 10000000, 100000000);
        } else if (avc) {
            set4(4, high ? 42 : 41, 10000000, 50000000);
        } else {
            fill(kProfile, 130);
            fill(kBitRate, 50000000);
        }
    } else if (W <= 720 || W < 3840) {
        m_seq[kSeq7] = 2;
        // The 720x512 and 720x608 formats (codes 16 and 17; rows 15 and 16).
        const bool tallSd = row.code == 16 || row.code == 17;
        if (m_seq[kSeqMode] == 2) {
            if (avc)
                set4(4, 30, 10000000, 15000000);
            else {
                fill(kProfile, 133);
                fill(kBitRate, (tallSd && intra) ? 50000000 : 15000000);
            }
        } else if (avc) {
            set4(1, high ? 30 : 21, 2000000, 2000000);
        } else {
            fill(kProfile, 72);
            fill(kBitRate, 8000000);
        }
    } else {
        m_seq[kSeq7] = 3;
        if (m_seq[kSeqMode] != 2 || !avc || !intra)
            return kMngInvalidParameter;
        fill(kProfile, 7);
        uint32_t level = high ? 52 : (W == 3840 ? 51 : (row.rate == 30 ? 52 : 51));
        fill(kLevel, level);
        fill(kBitRate, row.rate * 10000000u);
        fill(kBuffer, 30000000);
    }
    fill(kSeq6, (kind >= 2 && kind <= 5) ? 133 : kind == 48 ? 135 : (!avc || m_seq[kSeq16] == 1) ? 241 : 225);
    fill(kSeq18, !avc ? 1 : kind > 1 ? 8 : (row.progressive ? 4 : 66));
    if (avc && intra)
        fill(kSeq14, 1);
    ApplyMpeg2BufferRule();
    return 0;
}

// ------------------------------------------------------------------ pictures

CTeskEncMng::Counters CTeskEncMng::StreamCounters(uint32_t stream) const
{
    std::lock_guard<std::mutex> lock(m_counterLock);
    return stream < 4 ? m_counters[stream] : Counters();
}

void CTeskEncMng::Deliver(const uint8_t* record, uint32_t stream, uint32_t size, uint32_t type)
{
    (void)stream;
    if (!m_sink)
        return;
    const uint32_t address = get32(record, 24), word40 = get32(record, 40), picture = get32(record, 12),
                   word8 = get32(record, 8), kind = get32(record, 16) >> 28;
    if (m_sinkFlags & 0x10) {
        uint8_t* info = m_infoAligned;
        std::memcpy(info, record + 32, 4);
        std::memcpy(info + 4, record + 36, 4);
        std::memcpy(info + 8, record + 48, 4);
        std::memcpy(info + 12, record + 52, 4);
        std::memcpy(info + 16, record + 56, 72);
        m_sink->OnEncoded(nullptr, address, size, info, 88, type, word40, picture, word8, kind << 8);
        return;
    }
    if (size <= kStagingSize && m_staging) {
        uint32_t rounded = (size + 1023) & ~1023u;
        m_board->DmaRead(m_staging, static_cast<int32_t>(address), static_cast<int32_t>(rounded), 0);
        if (m_sinkFlags & 0x1) {
            std::memcpy(m_infoAligned, record + 56, 72);
            std::memset(m_infoAligned + 72, 0, 184);
            m_infoCount += 256;
        }
        m_sink->OnEncoded(m_staging, kAllOnes, size, m_infoAligned, 72, type, word40, picture, word8, 0);
    } else {
        m_sink->OnEncoded(m_staging, kAllOnes, kAllOnes, nullptr, 0, type, word40, picture, word8, 0);
    }
}

void CTeskEncMng::OnChipResult(const uint8_t* record)
{
    if (!record)
        return;
    const uint32_t stream = record[16];
    const uint32_t size = get32(record, 28);
    const uint8_t typeByte = record[44];
    const uint8_t lastFlag = record[45];
    m_board->Log(4, 0x10000, "Enc%d RCV %6d %08x %06x %02x %08x %x", stream + m_commandChip, get32(record, 20),
                 get32(record, 24), size, typeByte, ToBcdTimecode(get32(record, 52)), lastFlag);
    if (stream >= 4)
        return;
    bool stop = false;
    if (size != 0) {
        std::lock_guard<std::mutex> lock(m_counterLock);
        if (!m_open)
            return;
        Counters& c = m_counters[stream];
        const uint32_t type = typeByte & 0x0F;
        const uint32_t fields = ((typeByte >> 4) & 3) == 3 ? 2 : 1;
        if (type == 1 && c.bytesSinceI != 0 && c.fieldsSinceI != 0)
            c.bytesSinceI = c.fieldsSinceI = 0;
        c.bytesSinceI += size;
        c.fieldsSinceI += fields;
        Deliver(record, stream, size, type);
        c.bytes += size;
        c.fields += fields;
        stop = lastFlag != 0 || (m_pictureLimit != 0 && c.fields / 2 >= m_pictureLimit);
    }
    {
        std::lock_guard<std::mutex> lock(m_lastLock);
        int32_t picture = static_cast<int32_t>(get32(record, 12));
        if (m_lastPicture >= 0 && picture > m_lastPicture)
            m_lastPicture = picture;
    }
    if (stop)
        Close();
}

} // namespace qtx60
