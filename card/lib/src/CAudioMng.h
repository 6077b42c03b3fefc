// Embedded audio between the host and the board: the output and input rings
// in board memory, the samples-per-frame sequence of each port from the
// system format, output confirmations and per-port audio status.
#pragma once

#include "CBaseMng.h"

#include <condition_variable>
#include <memory>
#include <mutex>

namespace qtx60 {

struct AudioRing
{
    uint32_t base;
    uint32_t size;
    uint32_t alignment;
    uint32_t position;
    uint32_t lastBlock;
    uint32_t padding;
};

class CAudioMng : public CBaseMng
{
public:
    CAudioMng(CCmdPkt* packets, CVmx214Base* board);
    ~CAudioMng() override;

    virtual uint32_t SetDefaults();
    virtual uint32_t AdoptMemoryMap(const uint8_t* record);
    virtual uint32_t TakeMemoryMap(uint8_t* record, const uint8_t* map);

    uint32_t SetSystemFormat(uint32_t formatWord, uint8_t modeByte);
    uint32_t SetPortFormat(uint32_t port, uint32_t codeWord);
    void OnOutputDone(uint32_t bits);
    void OnAudioStatus(const uint8_t* record);

    // Samples-per-frame mode of a format row with its 1/1.001 flag.
    static int32_t SequenceMode(int row, bool fractional);

    const AudioRing& OutputRing(int ring) const { return m_outputRings[ring]; }
    const AudioRing& InputRing() const { return m_inputRing; }
    uint32_t RingBlocks(int ring) const { return m_ringBlocks[ring]; }
    int32_t SeqMode(int port) const { return m_seqMode[port]; }

protected:
    static AudioRing Ring(uint32_t base, uint32_t size, uint32_t alignment = 0x20000);
    void RecomputeModes();

    int32_t m_seqMode[4] = {};
    int32_t m_inputConfig = 0;
    int32_t m_samplesPerFrame = 0;
    int32_t m_seqFirst = 0;
    uint32_t m_sysFormat = 0;
    uint8_t m_sysMode = 0;
    bool m_formatSet = false;
    std::unique_ptr<uint8_t[]> m_captureMemory;
    std::unique_ptr<uint8_t[]> m_lastAncMemory;
    int32_t m_lastAncBytes = 0;
    int32_t m_dummyCount = 0;
    int32_t m_seqIndex = 0;
    AudioRing m_outputRings[4] = {};
    AudioRing m_inputRing = {};
    uint32_t m_ringBlocks[4] = {};
    uint32_t m_portFormatIndex[4] = {2, 2, 2, 2};

    std::mutex m_audioLock;
    uint8_t m_outputDone[4] = {};
    std::condition_variable m_outputCondition[4];
    uint8_t m_status[4][120] = {};
    std::condition_variable m_statusCondition[4];
};

class CAudioMngQtx60 : public CAudioMng
{
public:
    using CAudioMng::CAudioMng;
    uint32_t SetDefaults() override;
    uint32_t AdoptMemoryMap(const uint8_t* record) override;
    uint32_t TakeMemoryMap(uint8_t* record, const uint8_t* map) override;
};

} // namespace qtx60
