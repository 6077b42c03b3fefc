// The board's baseband video buffers: twelve ring regions in board memory
// into which the firmware writes captured frames or from which it plays
// frames out, four output regions, frame geometry from the system format,
// and the confirmations of output flushes and port events.
#pragma once

#include "CBaseMng.h"

#include <condition_variable>
#include <memory>
#include <mutex>

namespace qtx60 {

constexpr uint32_t kFrameTooSmall = 0x8C000006;

struct BufferRegion
{
    uint32_t base;
    uint32_t size;
    uint32_t alignment;
    uint32_t position;
    uint32_t reserved1;
    uint32_t reserved2;
};

class CVideoMng : public CBaseMng
{
public:
    CVideoMng(CCmdPkt* packets, CVmx214Base* board);
    ~CVideoMng() override;

    virtual uint32_t SetDefaults();
    virtual uint32_t AdoptMemoryMap(const uint8_t* record);
    // Copies the video regions of the caller's 192-byte map into the
    // 208-byte firmware record; 0x88000007 when a region fails its bounds
    // (the current region goes into the record instead).
    virtual uint32_t TakeMemoryMap(uint8_t* record, const uint8_t* map);
    virtual uint32_t ConfigResize(uint32_t mode, uint32_t portWord);
    virtual uint32_t EnableOutput(uint32_t control, uint32_t extra1, uint32_t extra2, uint32_t extra3, uint32_t flush);
    virtual uint32_t EnableInput(uint32_t control, uint32_t decoder, uint32_t value);
    virtual uint32_t OutputFrame(const void* source, uint32_t address, uint32_t size, uint32_t control,
                                 uint32_t* inoutFree, uint32_t options, uint32_t value);
    // info: the frame's 256-byte record; its word at 240 is the frame's
    // board address (0: no frame), byte 248 its flags.
    virtual uint32_t ReadInputFrame(void* dest, uint32_t* outWidth, uint32_t* inoutHeight, const void* info,
                                    uint32_t control);
    virtual uint32_t ReadPortFrame(void* dest, uint32_t* inoutWidth, uint32_t* inoutHeight, const void* info);
    virtual uint32_t ConfigBuffers(uint32_t mask, uint32_t width, uint32_t height, uint32_t sampling,
                                   uint32_t option, uint32_t layout, uint32_t extra1, uint32_t extra2, uint32_t send);

    uint32_t SetSystemFormat(uint32_t formatWord, uint8_t modeByte, int32_t refOption);
    void SetChipPortModes(uint32_t chipSecondWord);
    uint32_t SetPortFormat(uint32_t code, uint32_t port);
    void OnOutputDone(uint32_t mask);
    void OnPortEvent(uint32_t port, uint32_t value);
    uint32_t WaitPortEvent(uint32_t port);

    // State the system manager and tests read.
    uint32_t FrameBytes(int buffer) const { return m_frameBytes[buffer]; }
    uint32_t FrameSlots(int buffer) const { return m_frameSlots[buffer]; }
    const BufferRegion& Buffer(int buffer) const { return m_buffers[buffer]; }
    const BufferRegion& Output(int output) const { return m_outputs[output]; }
    uint32_t PortBytes(int port) const { return m_portBytes[port]; }
    uint32_t SystemFormatWord() const { return m_sysFormat; }
    uint32_t ChipPortMode(int port) const { return m_chipPortMode[port]; }

protected:
    static BufferRegion Region(uint32_t base, uint32_t size);
    void SetBuffer(int buffer, uint32_t base, uint32_t size);
    void RecomputeSlots(int buffer, uint32_t frameBytes);
    void PortGeometry(int port);
    uint32_t SystemWidth(int row) const;
    void FillBlack(uint8_t* dest, int buffer) const;
    // Bytes moved for a frame, and the driver's packing for 4096-wide
    // 10-bit frames.
    void TransferShape(int buffer, uint32_t frameBytes, uint32_t& bytes, uint32_t& flags) const;

    std::unique_ptr<uint8_t[]> m_stagingMemory;
    uint8_t* m_staging = nullptr;
    uint32_t m_portMode[4] = {};
    uint32_t m_portFormatBits[4] = {};
    uint32_t m_portWidth[4] = {};
    uint32_t m_portHeight[4] = {};
    uint32_t m_portBytes[4] = {};
    uint32_t m_sysFormat = 0;
    uint8_t m_sysMode = 0;
    int32_t m_sysRefOption = -1;
    int32_t m_inputOn = 0;
    int32_t m_keep1920 = 3;
    BufferRegion m_buffers[12] = {};
    uint32_t m_width[12] = {};
    uint32_t m_height[12] = {};
    uint32_t m_sampling[12] = {};
    uint32_t m_layout[12] = {};
    uint32_t m_option[12] = {};
    uint32_t m_frameBytes[12] = {};
    uint32_t m_frameSlots[12] = {};
    uint32_t m_fixed[12] = {};
    uint32_t m_chipPortMode[4] = {};
    BufferRegion m_outputs[4] = {};
    uint16_t m_portFormatIndex[4] = {};

    std::mutex m_outputLock;
    std::condition_variable m_outputCondition[4];
    uint8_t m_outputDone[4] = {};
    std::mutex m_eventLock;
    std::condition_variable m_eventCondition[4];
    int32_t m_portEvent[4] = {};
    std::mutex m_stagingLock;
};

class CVideoMngQtx60 : public CVideoMng
{
public:
    using CVideoMng::CVideoMng;
    uint32_t SetDefaults() override;
    uint32_t AdoptMemoryMap(const uint8_t* record) override;
    uint32_t TakeMemoryMap(uint8_t* record, const uint8_t* map) override;
};

} // namespace qtx60
