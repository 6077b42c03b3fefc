// One codec chip working as a decoder: the chip manager's values for it
// (system format, memory-map flag, memory area, chip number), its decode
// controls and the staging memory they share, and the chip's decoder
// results dispatched to them. Every operation drives control 0.
#pragma once

#include "CTeskDecCtrl.h"

#include <memory>

namespace qtx60 {

using DecStatusCallback = void (*)(int flag, void* context);

class CTeskDecMng : public CBaseMng
{
public:
    CTeskDecMng(CCmdPkt* packets, CVmx214Base* board, uint32_t memoryMapFlag);
    ~CTeskDecMng() override;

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
    bool Initialised() const { return m_initialised; }
    CTeskDecCtrl* Control(uint32_t index) const { return index < 3 ? m_controls[index].get() : nullptr; }

    uint32_t Reset(uint32_t control, uint32_t clearFlag);
    void SetStatusCallback(DecStatusCallback callback, uint8_t* context);
    uint32_t OpenChannel(int32_t* outHandle, uint32_t hint);
    uint32_t Start(CDecData* source, uint32_t handleWord, int32_t speed, uint32_t startPosition);
    uint32_t Begin(uint32_t limit, uint32_t startValue);
    uint32_t Stop();
    uint32_t Step(uint32_t step, uint32_t value);
    uint32_t Scrub(int32_t frame, uint32_t value, uint32_t prefetch, uint32_t modeWord);
    uint32_t Terminate(uint32_t flags);
    uint32_t Hold();
    uint32_t Resume(uint32_t handle);
    uint32_t SetEs(EsRecord* record, const uint8_t* data);
    uint32_t SetSpeed(int32_t speed, uint32_t value, uint32_t extra);
    int32_t GetSpeed(uint32_t handle);
    uint32_t ClearBuffers(const void* record);
    uint32_t Restart();
    uint32_t GetStatus(uint32_t handle, uint32_t* outPosition, uint32_t* outCount, uint32_t* outWord);
    uint32_t RequestInfo(uint32_t handle);
    uint32_t RequestStreamInfo(uint32_t handle);

    // A decoder result of this chip: 2 Move, 3 and 4 information, 5 status.
    void OnDecoderResult(uint32_t resultId, const uint8_t* record);

private:
    uint32_t m_memoryMapFlag;
    uint32_t m_formatWord = 0;
    uint8_t m_modeByte = 0;
    uint32_t m_chipParam = 0, m_chipOption = 0;
    uint32_t m_areaStart = 0x400000, m_areaSize = 0x1000000;
    uint32_t m_chip = 0;
    bool m_initialised = false;
    int32_t m_active = -1;
    DecStatusCallback m_statusCallback = nullptr;
    uint8_t* m_statusContext = nullptr;
    uint8_t* m_stagingRaw = nullptr;
    std::unique_ptr<CTeskDecCtrl> m_controls[3];
};

} // namespace qtx60
