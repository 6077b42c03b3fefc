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
    virtual uint32_t ConfigInput(uint32_t mode, uint32_t group);
    virtual uint32_t ConfigOutput(uint32_t mode, uint32_t flags);
    // info: the audio block's 256-byte record (address at 240, size at 244,
    // flag at 248, port at 252).
    virtual uint32_t ReadAudio(const void* info, void* ancillary, void* pcm);
    virtual uint32_t WriteAudio(const void* ancillary, const void* pcm, uint32_t address, uint32_t options,
                                uint32_t value, uint32_t control, uint32_t* inoutSync);
    virtual uint32_t ConfigChannel(uint32_t flags, uint32_t channel, uint32_t a, uint32_t b, uint32_t c, uint32_t d,
                                   uint32_t enable, void* status);
    virtual uint32_t MeasureAudio(const void* ancillary, const void* pcm, void* scratch, uint32_t* timecode,
                                  uint32_t* flag, void* descriptors, uint32_t* layout, uint32_t* size);

    uint32_t SetSystemFormat(uint32_t formatWord, uint8_t modeByte);
    uint32_t SetPortFormat(uint32_t port, uint32_t codeWord);
    void OnOutputDone(uint32_t bits);
    void OnAudioStatus(const uint8_t* record);

    // Samples-per-frame mode of a format row with its 1/1.001 flag.
    static int32_t SequenceMode(int row, bool fractional);
    // Samples of frame i (0-4) of a mode's five-frame sequence.
    static uint32_t SequenceValue(int32_t mode, int index);
    void MakeDummyAudio(void* ancillary, void* pcm);
    int32_t DummyCount() const { return m_dummyCount; }

    const AudioRing& OutputRing(int ring) const { return m_outputRings[ring]; }
    const AudioRing& InputRing() const { return m_inputRing; }
    uint32_t RingBlocks(int ring) const { return m_ringBlocks[ring]; }
    int32_t SeqMode(int port) const { return m_seqMode[port]; }

protected:
    // What packing left for the output command.
    struct Packed
    {
        uint32_t pass1 = 0, pass2 = 0, pcmBytes = 0, channelMask = 0, sampleSize = 4, samples = 0;
        uint32_t errors = 0;
        // Block layout of the four-output boards.
        uint32_t blockBytes = 0, timecode = 0xFFFFFFFF, flag = 0, quads = 0, pcmPacked = 0, result = 0;
        uint32_t descriptors[24] = {};
    };
    static AudioRing Ring(uint32_t base, uint32_t size, uint32_t alignment = 0x20000);
    void RecomputeModes();
    // Parses the block in the capture buffer into the caller's buffers;
    // the number of errors.
    virtual uint32_t ParsePackets(uint32_t size, uint32_t port, uint8_t* ancillary, uint8_t* pcm,
                                  uint32_t& samples0, uint32_t& samples4);
    virtual void PackPackets(const uint8_t* ancillary, const uint8_t* pcm, uint8_t* block, uint32_t port,
                             uint8_t& counter, Packed& out);
    virtual void OutputPayload(const Packed& packed, bool haveData, const uint8_t* pcm, uint32_t address,
                               uint32_t options, uint32_t port, const uint32_t* sync, uint32_t* payload);
    virtual bool GoodRead(uint32_t samples0, uint32_t samples4, uint32_t port, const uint8_t* info) const;
    uint32_t SplitLine(int row) const;
    uint32_t WaitOutputDone(uint32_t ports);

    int32_t m_seqMode[4] = {};
    int32_t m_inputConfig = 0;
    int32_t m_samplesPerFrame = 0;
    int32_t m_seqFirst = 0;
    uint32_t m_sysFormat = 0;
    uint8_t m_sysMode = 0;
    bool m_formatSet = false;
    std::unique_ptr<uint8_t[]> m_captureMemory;
    std::unique_ptr<uint8_t[]> m_lastAncMemory;
    uint8_t* m_capture = nullptr;
    uint8_t* m_lastAnc = nullptr;
    uint8_t m_counter = 0;
    struct ChannelState
    {
        uint8_t a, b, enabled;
        uint16_t c, d;
    };
    ChannelState m_channelState[4][12] = {};
    std::mutex m_readLock, m_writeLock;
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
    uint32_t MeasureAudio(const void* ancillary, const void* pcm, void* scratch, uint32_t* timecode, uint32_t* flag,
                          void* descriptors, uint32_t* layout, uint32_t* size) override;

protected:
    uint32_t ParsePackets(uint32_t size, uint32_t port, uint8_t* ancillary, uint8_t* pcm, uint32_t& samples0,
                          uint32_t& samples4) override;
    void PackPackets(const uint8_t* ancillary, const uint8_t* pcm, uint8_t* block, uint32_t port, uint8_t& counter,
                     Packed& out) override;
    void OutputPayload(const Packed& packed, bool haveData, const uint8_t* pcm, uint32_t address, uint32_t options,
                       uint32_t port, const uint32_t* sync, uint32_t* payload) override;
    bool GoodRead(uint32_t samples0, uint32_t samples4, uint32_t port, const uint8_t* info) const override;
};

} // namespace qtx60
