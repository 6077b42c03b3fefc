#include "CTeskMng.h"
#include "VideoFormats.h"

#include <cstring>
#include <new>

namespace qtx60 {

namespace {

uint32_t get32(const uint8_t* p, uint32_t offset)
{
    uint32_t v;
    std::memcpy(&v, p + offset, 4);
    return v;
}

void put32(uint8_t* p, uint32_t offset, uint32_t v) { std::memcpy(p + offset, &v, 4); }

} // namespace

CTeskMng::CTeskMng(CCmdPkt* packets, CVmx214Base* board, uint32_t memoryMapFlag)
    : CModuleMng(packets, board), m_memoryMapFlag(memoryMapFlag), m_chips(2)
{
    m_chips[0].areaStart = 0x400000;
    m_chips[0].areaSize = 0x2C00000;
    m_chips[1].areaStart = 0x3000000;
    m_chips[1].areaSize = 0x2C00000;
}

CTeskMng::~CTeskMng() = default;

CTeskMngQtx60::CTeskMngQtx60(CCmdPkt* packets, CVmx214Base* board, uint32_t memoryMapFlag)
    : CTeskMng(packets, board, memoryMapFlag)
{
    m_chips.resize(4);
    const uint32_t starts[4] = {0x200000, 0x1580000, 0x2900000, 0x3C80000};
    for (int i = 0; i < 4; ++i) {
        m_chips[i].areaStart = starts[i];
        m_chips[i].areaSize = 0x1380000;
    }
}

CTeskMngJrt::CTeskMngJrt(CCmdPkt* packets, CVmx214Base* board, uint32_t memoryMapFlag)
    : CTeskMng(packets, board, memoryMapFlag)
{
    m_chips.resize(1);
    m_chips[0].areaStart = 0x400000;
    m_chips[0].areaSize = 0x5800000;
}

void CTeskMng::ConfigureSystem(uint32_t formatWord, uint8_t modeByte, uint32_t chipParam, uint32_t chipOption,
                               uint32_t refOption)
{
    m_formatWord = formatWord;
    m_modeByte = modeByte;
    m_chipParam = chipParam;
    m_chipOption = chipOption;
    m_refOption = refOption;
}

uint32_t CTeskMng::ValidateMemoryAreas(uint8_t* out, const uint8_t* in)
{
    if (!out || !in)
        return kMngInvalidParameter;
    uint32_t result = 0;
    for (uint32_t chip = 0; chip < ChipCount(); ++chip) {
        uint32_t start = get32(in, MapOffset() + 8 * chip), size = get32(in, MapOffset() + 8 * chip + 4);
        bool ok = size >= 0x1000000 && size <= 0x8000000 && start >= 0x100000 && uint64_t(start) + size <= 0x1F000000;
        if (!ok) {
            start = m_chips[chip].areaStart;
            size = m_chips[chip].areaSize;
            result = kMngInvalidParameter;
        }
        put32(out, RecordOffset() + 8 * chip, start);
        put32(out, RecordOffset() + 8 * chip + 4, size);
    }
    return result;
}

uint32_t CTeskMngJrt::ValidateMemoryAreas(uint8_t* out, const uint8_t* in)
{
    if (!out || !in)
        return kMngInvalidParameter;
    uint32_t start = get32(in, MapOffset()), size = get32(in, MapOffset() + 4);
    uint32_t result = 0;
    if (!(size > 0xFFFFFF && size <= 0x8000000 && start > 0xFFFFF && uint64_t(start) + size <= 0x1F000000)) {
        start = m_chips[0].areaStart;
        size = m_chips[0].areaSize;
        result = kMngInvalidParameter;
    }
    put32(out, RecordOffset(), start);
    put32(out, RecordOffset() + 4, size);
    return result;
}

uint32_t CTeskMng::SetMemoryAreas(const uint8_t* record)
{
    if (!record)
        return kMngInvalidParameter;
    for (uint32_t chip = 0; chip < ChipCount(); ++chip) {
        m_chips[chip].areaStart = get32(record, RecordOffset() + 8 * chip);
        m_chips[chip].areaSize = get32(record, RecordOffset() + 8 * chip + 4);
    }
    return 0;
}

uint32_t CTeskMngJrt::SetMemoryAreas(const uint8_t* record)
{
    uint32_t result = CTeskMng::SetMemoryAreas(record);
    if (result == 0) {
        if (auto* e = m_chips[0].encoder.get())
            e->SetArea(m_chips[0].areaStart, m_chips[0].areaSize);
        if (auto* d = m_chips[0].decoder.get())
            d->SetArea(m_chips[0].areaStart, m_chips[0].areaSize);
    }
    return result;
}

void CTeskMng::SetNibble(uint32_t& word, uint32_t chip, uint32_t value)
{
    word = (word & ~(0xFu << (4 * chip))) | (value & 0xF) << (4 * chip);
}

void CTeskMng::NumberEncoder(CTeskEncMng& encoder, uint32_t chip, bool afterSetup)
{
    if (afterSetup)
        encoder.SetChips(0, chip);
}

void CTeskMngQtx60::NumberEncoder(CTeskEncMng& encoder, uint32_t chip, bool afterSetup)
{
    if (!afterSetup)
        encoder.SetChips(chip, chip);
}

uint32_t CTeskMngQtx60::DecoderAreaFactor() const
{
    return FormatRow(static_cast<int>(m_formatWord & 0xFF)).width >= 3840 ? 4 : 1;
}

uint32_t CTeskMng::CreateEncoder(uint32_t chip)
{
    Chip& c = m_chips[chip];
    c.encoder.reset();
    c.encoder.reset(new (std::nothrow) CTeskEncMng(m_packets, m_board, m_memoryMapFlag));
    if (!c.encoder)
        return kNoMemory;
    uint32_t format = m_formatWord;
    if ((format & 0xFF) >= kVideoFormatRows)
        format = (format & ~0xFFu) | 2;
    c.encoder->SetSystem(format, m_modeByte, m_chipParam, m_chipOption, m_refOption);
    c.encoder->SetArea(c.areaStart, c.areaSize);
    NumberEncoder(*c.encoder, chip, false);
    // The chip starts with preset 48, sent to the numbers it had before
    // the board's own numbering applies.
    uint32_t setup = c.encoder->Setup();
    if (setup != 0)
        m_board->Log(2, 0x10000, "Enc%d setup %08x", chip, setup);
    NumberEncoder(*c.encoder, chip, true);
    c.encoderPresent = true;
    SetNibble(m_modeWord, chip, 1);
    SetNibble(m_activeWord, chip, 1);
    return 0;
}

uint32_t CTeskMng::CreateDecoder(uint32_t chip)
{
    Chip& c = m_chips[chip];
    c.decoder.reset();
    c.decoder.reset(new (std::nothrow) CTeskDecMng(m_packets, m_board, m_memoryMapFlag));
    if (!c.decoder)
        return kNoMemory;
    c.decoder->SetSystem(m_formatWord, m_modeByte, m_chipParam, m_chipOption);
    c.decoder->SetArea(c.areaStart, c.areaSize * DecoderAreaFactor());
    c.decoder->SetChip(chip);
    c.channels = c.decoder->ChannelCount();
    SetNibble(m_modeWord, chip, 2);
    SetNibble(m_activeWord, chip, 2);
    return 0;
}

void CTeskMng::ReleaseChip(uint32_t chip)
{
    Chip& c = m_chips[chip];
    c.encoder.reset();
    c.decoder.reset();
    c.encoderPresent = false;
    c.channels = 0;
    SetNibble(m_modeWord, chip, 4);
    // A released chip shows the function of the chip it serves.
    for (int lower = static_cast<int>(chip) - 1; lower >= 0; --lower) {
        uint32_t mode = (m_modeWord >> (4 * lower)) & 0xF;
        if (mode == 1 || mode == 2) {
            SetNibble(m_activeWord, chip, mode);
            break;
        }
    }
}

uint32_t CTeskMng::AssignChips(uint32_t modeWord)
{
    for (uint32_t chip = 0; chip < ChipCount(); ++chip) {
        uint32_t mode = (modeWord >> (4 * chip)) & 0xF;
        uint32_t result = 0;
        switch (mode) {
        case 0: break;
        case 1: result = CreateEncoder(chip); break;
        case 2: result = CreateDecoder(chip); break;
        case 3: ReleaseChip(chip); break;
        default: result = kMngNoModule; break;
        }
        if (result != 0)
            return result;
    }
    return 0;
}

uint32_t CTeskMngJrt::AssignChips(uint32_t type)
{
    Chip& c = m_chips[0];
    c.encoder.reset();
    c.decoder.reset();
    c.encoderPresent = false;
    c.channels = 0;
    switch (type) {
    case 0: case 1: case 16: case 17: return CreateEncoder(0);
    case 2: case 18: case 19: return CreateDecoder(0);
    default: return kMngNoModule;
    }
}

uint32_t CTeskMng::OnChipResult(uint32_t resultClass, uint32_t resultId, const uint8_t* record)
{
    if (!record || (resultClass != 1 && resultClass != 2))
        return 0;
    const uint32_t chip = record[6] & 0xF;
    if (chip >= ChipCount())
        return kNoEncoder;
    if (resultClass == 1) {
        CTeskEncMng* encoder = m_chips[chip].encoder.get();
        if (!encoder)
            return kNoEncoder;
        encoder->OnChipResult(record);
        return 0;
    }
    CTeskDecMng* decoder = m_chips[chip].decoder.get();
    if (!decoder)
        return kNoEncoder;
    decoder->OnDecoderResult(resultId, record);
    return 0;
}

uint32_t CTeskMngJrt::OnChipResult(uint32_t resultClass, uint32_t resultId, const uint8_t* record)
{
    if (!record || (resultClass != 1 && resultClass != 2))
        return 0;
    const uint32_t ordinal = record[6] & 0xF;
    if (resultClass == 1) {
        CTeskEncMng* encoder = ordinal == 0 ? m_chips[0].encoder.get() : nullptr;
        if (!encoder)
            return kNoEncoder;
        encoder->OnChipResult(record);
        return 0;
    }
    CTeskDecMng* decoder = ordinal == 0 ? m_chips[0].decoder.get() : nullptr;
    if (!decoder)
        return kNoDecoder;
    decoder->OnDecoderResult(resultId, record);
    return 0;
}

int32_t CTeskMng::GetChipMode(uint32_t chip)
{
    if (chip >= ChipCount())
        return -1;
    uint32_t mode = (m_modeWord >> (4 * chip)) & 0xF;
    return (mode == 1 || mode == 2) ? static_cast<int32_t>(mode) : 0;
}

int32_t CTeskMng::GetChannelChip(uint32_t type, uint32_t ordinal)
{
    if (type == 1) {
        uint32_t n = 0;
        for (uint32_t chip = 0; chip < ChipCount(); ++chip) {
            if (((m_modeWord >> (4 * chip)) & 0xF) == 1 && m_chips[chip].encoder) {
                if (n == ordinal)
                    return static_cast<int32_t>(chip);
                ++n;
            }
        }
    } else if (type == 2) {
        uint32_t first = 0;
        for (uint32_t chip = 0; chip < ChipCount(); ++chip) {
            if (((m_modeWord >> (4 * chip)) & 0xF) == 2 && m_chips[chip].decoder) {
                if (ordinal < first + m_chips[chip].channels)
                    return static_cast<int32_t>(chip);
                first += m_chips[chip].channels;
            }
        }
    }
    return -1;
}

uint32_t CTeskMng::GetChannelCount(uint32_t type)
{
    uint32_t n = 0;
    for (const auto& c : m_chips) {
        if (type == 1 && c.encoder)
            ++n;
        else if (type == 2 && c.decoder)
            n += c.channels;
    }
    return n;
}

} // namespace qtx60
