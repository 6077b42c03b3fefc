// One codec chip working as an encoder. This class holds what the chip
// manager hands an encoder when it assigns a chip (system parameters, the
// memory-map flag, the chip's memory area and its two chip numbers); the
// encoder's configuration, start and stop, picture accounting and result
// handling come with the encoder's own work.
#pragma once

#include "CBaseMng.h"

namespace qtx60 {

class CTeskEncMng : public CBaseMng
{
public:
    CTeskEncMng(CCmdPkt* packets, CVmx214Base* board, uint32_t memoryMapFlag)
        : CBaseMng(packets, board), m_memoryMapFlag(memoryMapFlag)
    {
    }

    void SetSystem(uint32_t formatWord, uint8_t modeByte, uint32_t chipParam, uint32_t chipOption,
                   uint32_t refOption)
    {
        m_formatWord = formatWord;
        m_modeByte = modeByte;
        m_chipParam = chipParam;
        m_chipOption = chipOption;
        m_refOption = refOption;
    }
    void SetArea(uint32_t start, uint32_t size)
    {
        m_areaStart = start;
        m_areaSize = size;
    }
    void SetChips(uint32_t commandChip, uint32_t sequenceChip)
    {
        m_commandChip = commandChip;
        m_sequenceChip = sequenceChip;
    }

    uint32_t FormatWord() const { return m_formatWord; }
    uint32_t AreaStart() const { return m_areaStart; }
    uint32_t AreaSize() const { return m_areaSize; }
    uint32_t CommandChip() const { return m_commandChip; }
    uint32_t SequenceChip() const { return m_sequenceChip; }
    uint32_t MemoryMapFlag() const { return m_memoryMapFlag; }

private:
    uint32_t m_memoryMapFlag;
    uint32_t m_formatWord = 0;
    uint8_t m_modeByte = 0;
    uint32_t m_chipParam = 0, m_chipOption = 0, m_refOption = 0;
    uint32_t m_areaStart = 0, m_areaSize = 0;
    uint32_t m_commandChip = 0, m_sequenceChip = 0;
};

} // namespace qtx60
