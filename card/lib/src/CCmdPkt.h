// Firmware command packets of one board: one builder per firmware command,
// each filling a 16-byte header and its payload, writing one log line and
// sending the packet through the board base; and the caller-registered ring
// into which the managers copy firmware results.
#pragma once

#include "IVmx214Base.h"

#include <cstdint>
#include <mutex>

namespace qtx60 {

constexpr uint32_t kNoValidPathValue = 0x8200000A;

class CCmdPkt
{
public:
    explicit CCmdPkt(IVmx214Base* base);
    virtual ~CCmdPkt();
    CCmdPkt(const CCmdPkt&) = delete;
    CCmdPkt& operator=(const CCmdPkt&) = delete;

    // Result ring: caller-owned memory of a power-of-two number of 256-byte
    // slots.
    uint32_t SetResultRing(RingCallback callback, uint32_t userValue, void* base, uint32_t sizeBytes);
    uint32_t GetResultRingIndex(uint32_t* index);
    void PutResultRing(const void* record);

    // Packets the caller prepares in its own record (header space included).
    uint32_t Init(void* packet);                                   // 64 bytes
    uint32_t AumInf(void* packet);                                 // 48 bytes
    uint32_t AumOut(void* packet, uint32_t headerValue1, uint32_t headerValue2);   // 192 bytes
    uint32_t EncInit(uint32_t chip, void* packet);                 // 68 bytes
    uint32_t EncSeq(uint32_t chip, uint32_t flag, void* packet);   // 112 bytes

    uint32_t BbdSet(uint32_t portMask, uint32_t width, uint32_t height, uint32_t packing, uint32_t option,
                    uint32_t pixelType, uint32_t headerValue1, uint32_t headerValue2);
    uint32_t BbdOut(uint32_t port, uint32_t on, uint32_t option1, uint32_t encode, uint32_t option2);
    uint32_t OutBbd(uint32_t port, uint32_t address, uint32_t size, uint32_t countWord, uint32_t clearMode,
                    uint32_t syncWord, uint32_t frameValue);
    uint32_t Filter(uint32_t chipMask, uint32_t filterType);
    uint32_t RefSft(uint32_t pixelShift, uint32_t lineShift, uint32_t value3, uint32_t value4, uint32_t value5,
                    uint32_t value6);
    uint32_t SelTc(uint32_t selector);
    uint32_t AumIn(uint32_t index, uint32_t channelWord, uint32_t group);
    uint32_t Resize(uint32_t channelMask, uint32_t sizeCode, uint32_t flagB8, uint32_t mode, uint32_t interlace,
                    uint32_t index);
    uint32_t VPath(uint32_t value1, bool valid1, uint32_t value2, bool valid2, uint32_t value3, bool valid3,
                   uint32_t headerValue2, uint32_t headerValue1);
    uint32_t BbdIn(uint32_t port, uint32_t videoFormat, uint32_t subFlag, uint32_t portMode);
    uint32_t RdReg(uint32_t startAddress, uint32_t count);
    uint32_t Rs422Tx(uint32_t port, const void* record, uint32_t size, uint32_t id);
    uint32_t Rs422Rx(uint32_t port, uint32_t value);
    uint32_t Rs422TxLong(uint32_t port, const void* record, uint32_t size, uint32_t value1, uint32_t value2,
                         uint32_t value3, uint32_t value4);
    uint32_t Rs422Cfg(uint32_t port, uint32_t select);
    uint32_t EncBgn(uint32_t chip, uint32_t startFrame, const uint8_t* timecode, uint32_t option1, uint32_t option2);
    uint32_t EncTerm(uint32_t chip, uint32_t endFrame, const uint8_t* timecode, uint32_t option1, uint32_t option2,
                     uint32_t option3);
    uint32_t DecLcal(uint32_t chip, uint32_t target, uint32_t value);
    uint32_t DecBgn(uint32_t chip, uint32_t startValue);
    uint32_t DecTerm(uint32_t chip, uint32_t value);
    uint32_t DecStep(uint32_t chip, uint32_t step, uint32_t value);
    uint32_t DecSped(uint32_t chip, uint32_t speed, uint32_t value);
    uint32_t ClrBuff(uint32_t chip, uint32_t value);
    uint32_t DecScrb(uint32_t chip, int32_t position, uint32_t value, uint32_t value3, uint32_t value4);
    uint32_t DecInfo(uint32_t chip);
    uint32_t StrmInf(uint32_t chip);

private:
    uint32_t SystemWord(uint32_t code) const;
    uint32_t ChipWord(uint32_t code, uint32_t chip) const;
    uint32_t Send(uint32_t* packet);

    IVmx214Base* m_base;
    int32_t m_deviceIndex;
    std::mutex m_ringLock;
    RingCallback m_ringCallback = nullptr;
    uint32_t m_ringUserValue = 0;
    uint8_t* m_ringBase = nullptr;
    uint32_t m_ringSlots = 0;
    uint32_t m_ringWriteIndex = 0;
};

} // namespace qtx60
