// The codec chips of a board: which chip works as an encoder or a decoder,
// each chip's share of the board memory, the chip mode words that go into
// the initialisation record, and the lookup of encoder and decoder channels.
// One class per board family: two chips, four chips (QTX-60) or one chip.
#pragma once

#include "CBaseMng.h"
#include "CTeskDecMng.h"
#include "CTeskEncMng.h"

#include <memory>
#include <vector>

namespace qtx60 {

constexpr uint32_t kNoEncoder = 0x8A000005;
constexpr uint32_t kNoDecoder = 0x8B000003;

class CModuleMng : public CBaseMng
{
public:
    using CBaseMng::CBaseMng;
};

class CTeskMng : public CModuleMng
{
public:
    CTeskMng(CCmdPkt* packets, CVmx214Base* board, uint32_t memoryMapFlag);
    ~CTeskMng() override;

    virtual void ConfigureSystem(uint32_t formatWord, uint8_t modeByte, uint32_t chipParam, uint32_t chipOption,
                                 uint32_t refOption);
    virtual uint32_t SetMemoryAreas(const uint8_t* record);
    virtual uint32_t ValidateMemoryAreas(uint8_t* out, const uint8_t* in);
    virtual uint32_t AssignChips(uint32_t modeWord);
    virtual uint32_t GetChipModes() { return m_modeWord; }
    virtual uint32_t GetActiveChipModes() { return m_activeWord; }
    // A result of class 1 (encoder) or 2 (decoder); the chip is the low
    // nibble of byte 6.
    virtual uint32_t OnChipResult(uint32_t resultClass, uint32_t resultId, const uint8_t* record);
    virtual int32_t GetChipMode(uint32_t chip);
    virtual int32_t GetChannelChip(uint32_t type, uint32_t ordinal);
    virtual uint32_t GetChannelCount(uint32_t type);

    uint32_t ChipCount() const { return static_cast<uint32_t>(m_chips.size()); }
    CTeskEncMng* Encoder(uint32_t chip) const { return chip < ChipCount() ? m_chips[chip].encoder.get() : nullptr; }
    CTeskDecMng* Decoder(uint32_t chip) const { return chip < ChipCount() ? m_chips[chip].decoder.get() : nullptr; }
    // What a decoder operation receives as its handle: the control number
    // (bits 4..7 of the handle byte) here, the whole handle on the other boards.
    virtual uint32_t DecoderHandleArg(uint32_t handle) const { return (handle >> 4) & 0xF; }
    uint32_t AreaStart(uint32_t chip) const { return m_chips[chip].areaStart; }
    uint32_t AreaSize(uint32_t chip) const { return m_chips[chip].areaSize; }

protected:
    struct Chip
    {
        bool encoderPresent = false;
        uint32_t channels = 0;
        uint32_t areaStart = 0;
        uint32_t areaSize = 0;
        std::unique_ptr<CTeskEncMng> encoder;
        std::unique_ptr<CTeskDecMng> decoder;
    };
    // Where the chips' areas sit in the caller's map and in the firmware's
    // memory-map record.
    virtual uint32_t MapOffset() const { return 0; }
    virtual uint32_t RecordOffset() const { return 16; }
    virtual uint32_t DecoderAreaFactor() const { return 1; }
    virtual void NumberEncoder(CTeskEncMng& encoder, uint32_t chip, bool afterSetup);
    uint32_t CreateEncoder(uint32_t chip);
    uint32_t CreateDecoder(uint32_t chip);
    void ReleaseChip(uint32_t chip);
    void SetNibble(uint32_t& word, uint32_t chip, uint32_t value);

    uint32_t m_memoryMapFlag;
    uint32_t m_formatWord = 0;
    uint8_t m_modeByte = 0;
    uint32_t m_chipParam = 0, m_chipOption = 0, m_refOption = 0;
    uint32_t m_modeWord = 0;
    uint32_t m_activeWord = 0;
    std::vector<Chip> m_chips;
};

class CTeskMngQtx60 : public CTeskMng
{
public:
    CTeskMngQtx60(CCmdPkt* packets, CVmx214Base* board, uint32_t memoryMapFlag);
    uint32_t DecoderHandleArg(uint32_t handle) const override { return handle; }

protected:
    uint32_t MapOffset() const override { return 128; }
    uint32_t DecoderAreaFactor() const override;
    void NumberEncoder(CTeskEncMng& encoder, uint32_t chip, bool afterSetup) override;
};

// One chip that holds one encoder or one decoder, chosen by a board type.
class CTeskMngJrt : public CTeskMng
{
public:
    CTeskMngJrt(CCmdPkt* packets, CVmx214Base* board, uint32_t memoryMapFlag);
    uint32_t SetMemoryAreas(const uint8_t* record) override;
    uint32_t ValidateMemoryAreas(uint8_t* out, const uint8_t* in) override;
    uint32_t AssignChips(uint32_t type) override;
    uint32_t OnChipResult(uint32_t resultClass, uint32_t resultId, const uint8_t* record) override;
    uint32_t DecoderHandleArg(uint32_t handle) const override { return handle; }

protected:
    uint32_t MapOffset() const override { return 40; }
    uint32_t RecordOffset() const override { return 56; }
};

} // namespace qtx60
