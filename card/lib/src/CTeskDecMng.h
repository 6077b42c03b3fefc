// One codec chip working as a decoder. This class holds what the chip
// manager hands a decoder when it assigns a chip (system format, the
// memory-map flag, the chip's memory area, the chip number) and its channel
// count; stream feeding, play control and result handling come with the
// decoder's own work.
#pragma once

#include "CBaseMng.h"

namespace qtx60 {

class CTeskDecMng : public CBaseMng
{
public:
    CTeskDecMng(CCmdPkt* packets, CVmx214Base* board, uint32_t memoryMapFlag)
        : CBaseMng(packets, board), m_memoryMapFlag(memoryMapFlag)
    {
    }

    void SetSystem(uint32_t formatWord, uint8_t modeByte, uint32_t chipParam, uint32_t chipOption)
    {
        m_formatWord = formatWord;
        m_modeByte = modeByte;
        m_chipParam = chipParam;
        m_chipOption = chipOption;
    }
    void SetArea(uint32_t start, uint32_t size)
    {
        m_areaStart = start;
        m_areaSize = size;
    }
    void SetChip(uint32_t chip) { m_chip = chip; }
    // One channel per decoder chip.
    uint32_t ChannelCount() const { return 1; }

    uint32_t AreaStart() const { return m_areaStart; }
    uint32_t AreaSize() const { return m_areaSize; }
    uint32_t Chip() const { return m_chip; }

private:
    uint32_t m_memoryMapFlag;
    uint32_t m_formatWord = 0;
    uint8_t m_modeByte = 0;
    uint32_t m_chipParam = 0, m_chipOption = 0;
    uint32_t m_areaStart = 0, m_areaSize = 0;
    uint32_t m_chip = 0;
};

} // namespace qtx60
