#include "CCmdPkt.h"

#include <cstring>
#include <initializer_list>

namespace qtx60 {

namespace {

constexpr uint32_t kAllOnes = 0xFFFFFFFFu;

// A packet of len bytes: header words and payload words, the rest zero.
struct Packet
{
    uint32_t words[64] = {};
    Packet(uint32_t length, uint32_t command, uint32_t word2, uint32_t word3,
           std::initializer_list<uint32_t> payload = {})
    {
        words[0] = length;
        words[1] = command;
        words[2] = word2;
        words[3] = word3;
        uint32_t i = 4;
        for (uint32_t w : payload)
            words[i++] = w;
    }
};

uint32_t swapBytes(uint32_t v)
{
    return (v >> 24) | ((v >> 8) & 0xFF00) | ((v << 8) & 0xFF0000) | (v << 24);
}

uint32_t bigEndianTimecode(const uint8_t* timecode)
{
    if (!timecode)
        return kAllOnes;
    return (uint32_t(timecode[0]) << 24) | (uint32_t(timecode[1]) << 16) | (uint32_t(timecode[2]) << 8) | timecode[3];
}

uint32_t wordAt(const void* record, uint32_t index)
{
    uint32_t v;
    std::memcpy(&v, static_cast<const uint8_t*>(record) + 4 * index, 4);
    return v;
}

} // namespace

CCmdPkt::CCmdPkt(IVmx214Base* base) : m_base(base), m_deviceIndex(base ? base->GetIndex() : -1) {}

CCmdPkt::~CCmdPkt() = default;

uint32_t CCmdPkt::SystemWord(uint32_t code) const
{
    return (code & 0xFFFF) | (uint32_t(static_cast<uint8_t>(m_deviceIndex)) << 24);
}

uint32_t CCmdPkt::ChipWord(uint32_t code, uint32_t chip) const
{
    return SystemWord(code) | ((chip & 0xFF) << 16);
}

uint32_t CCmdPkt::Send(uint32_t* packet)
{
    return m_base->SetCommand(packet, packet + 4, packet[0] - 16);
}

// ------------------------------------------------------------------ result ring

uint32_t CCmdPkt::SetResultRing(RingCallback callback, uint32_t userValue, void* base, uint32_t sizeBytes)
{
    std::lock_guard<std::mutex> lock(m_ringLock);
    if (!callback) {
        m_ringCallback = nullptr;
        m_ringUserValue = 0;
        m_ringBase = nullptr;
        m_ringSlots = 0;
        return 0;
    }
    uint32_t slots = sizeBytes / 256;
    if (!base || sizeBytes == 0 || sizeBytes % 256 != 0 || (slots & (slots - 1)) != 0)
        return 0x88000007;
    m_ringCallback = callback;
    m_ringUserValue = userValue;
    m_ringBase = static_cast<uint8_t*>(base);
    m_ringSlots = slots;
    m_ringWriteIndex = 0;
    return 0;
}

uint32_t CCmdPkt::GetResultRingIndex(uint32_t* index)
{
    std::lock_guard<std::mutex> lock(m_ringLock);
    if (index)
        *index = m_ringWriteIndex;
    return 0;
}

void CCmdPkt::PutResultRing(const void* record)
{
    std::lock_guard<std::mutex> lock(m_ringLock);
    if (!m_ringCallback || !record)
        return;
    std::memcpy(m_ringBase + 256 * ((m_ringSlots - 1) & m_ringWriteIndex), record, 256);
    m_ringWriteIndex = (m_ringWriteIndex + 1) & 0x7FFFFFFF;
    m_ringCallback(m_ringUserValue);
}

// ------------------------------------------------------------------ caller-prepared packets

uint32_t CCmdPkt::Init(void* packet)
{
    auto* p = static_cast<uint32_t*>(packet);
    p[0] = 64;
    p[1] = SystemWord(0x2002);
    p[2] = kAllOnes;
    p[3] = kAllOnes;
    const uint32_t* payload = p + 4;
    m_base->Log(3, 2, "Init   %04x(%d) Sys=%02x Ref=%d Opt=%x", payload[7], payload[0], payload[1], payload[5],
                payload[11]);
    // The driver keeps a copy of the first initialisation (or of one asked
    // to replace it) and hands it back later.
    if (payload[11] & 1) {
        m_base->SetConfigData2(p, payload, 48, 0);
    } else {
        uint32_t header[4] = {64, 0, 0, 0};
        uint8_t stored[48];
        m_base->GetConfigData2(header, stored, sizeof stored, 0);
        if (header[0] == 0)
            m_base->SetConfigData2(p, payload, 48, 0);
    }
    return Send(p);
}

uint32_t CCmdPkt::AumInf(void* packet)
{
    auto* p = static_cast<uint32_t*>(packet);
    p[0] = 48;
    p[1] = SystemWord(0x2022);
    p[2] = kAllOnes;
    p[3] = kAllOnes;
    return Send(p);
}

uint32_t CCmdPkt::AumOut(void* packet, uint32_t headerValue1, uint32_t headerValue2)
{
    auto* p = static_cast<uint32_t*>(packet);
    p[0] = 192;
    p[1] = SystemWord(0x2024);
    p[2] = headerValue1;
    p[3] = headerValue2;
    const uint32_t* w = p + 4;
    if (w[1] != 0)
        m_base->Log(3, 2, "AumOut[%d] Cmd=%d Ch=%d Opt=%d", w[18], w[1], w[2], w[0]);
    else
        m_base->Log(4, 0x800, "OutAum[%d] %d %08x/%06x Opt=%d Sync=%d.%d", w[18], w[15], w[6], w[7], w[0],
                    w[17] & 0x7FFFFFFF, w[17] >> 31);
    return Send(p);
}

uint32_t CCmdPkt::EncInit(uint32_t chip, void* packet)
{
    auto* p = static_cast<uint32_t*>(packet);
    p[0] = 68;
    p[1] = ChipWord(0x103, chip);
    p[2] = kAllOnes;
    p[3] = kAllOnes;
    p[4] = chip;
    m_base->Log(3, 0x10000, "EncInit %d", chip);
    return Send(p);
}

uint32_t CCmdPkt::EncSeq(uint32_t chip, uint32_t flag, void* packet)
{
    auto* p = static_cast<uint32_t*>(packet);
    p[0] = 112;
    p[1] = ChipWord(0x104, chip);
    p[2] = kAllOnes;
    p[3] = kAllOnes;
    p[4] = chip;
    p[5] = flag;
    m_base->Log(3, 0x10000, "EncSeq %d %d", chip, flag);
    return Send(p);
}

// ------------------------------------------------------------------ system commands

uint32_t CCmdPkt::BbdSet(uint32_t portMask, uint32_t width, uint32_t height, uint32_t packing, uint32_t option,
                         uint32_t pixelType, uint32_t headerValue1, uint32_t headerValue2)
{
    Packet p(40, SystemWord(0x2010), headerValue1, headerValue2, {portMask, width, height, packing, option, pixelType});
    m_base->Log(3, 2, "BbdSet %02x %dx%d,%d,%d,%02x", portMask, width, height, packing, 2 * pixelType + 8, option);
    return Send(p.words);
}

uint32_t CCmdPkt::BbdOut(uint32_t port, uint32_t on, uint32_t option1, uint32_t encode, uint32_t option2)
{
    Packet p(44, SystemWord(0x2011), kAllOnes, kAllOnes, {port, on, option1, encode, option2, 0xFF, 0});
    m_base->Log(3, 2, "BbdOut %02x On=%d Enc=%d Clr=%d", port, on, encode, 0);
    return Send(p.words);
}

uint32_t CCmdPkt::OutBbd(uint32_t port, uint32_t address, uint32_t size, uint32_t countWord, uint32_t clearMode,
                         uint32_t syncWord, uint32_t frameValue)
{
    Packet p(44, SystemWord(0x2012), frameValue, kAllOnes,
             {port, address, size, countWord & 0xFF, 0, clearMode, syncWord});
    m_base->Log(4, 0x400, "OutBbd %02x %08x/%06x %2d End=%d Clr=%d Sync=%d.%d", port, address, size,
                (countWord >> 8) & 0xFF, 0, clearMode, syncWord & 0x7FFFFFFF, syncWord >> 31);
    return Send(p.words);
}

uint32_t CCmdPkt::Filter(uint32_t chipMask, uint32_t filterType)
{
    uint32_t mapped = filterType == 1 ? 2 : filterType == 2 ? 1 : filterType;
    Packet p(28, SystemWord(0x2014), kAllOnes, kAllOnes, {chipMask, mapped, 0});
    m_base->Log(3, 2, "Filter %x %d", chipMask, filterType);
    return Send(p.words);
}

uint32_t CCmdPkt::RefSft(uint32_t pixelShift, uint32_t lineShift, uint32_t value3, uint32_t value4, uint32_t value5,
                         uint32_t value6)
{
    Packet p(40, SystemWord(0x2020), kAllOnes, kAllOnes, {pixelShift, lineShift, value3, value4, value5, value6});
    m_base->Log(3, 2, "RefSft %d %d", pixelShift, lineShift);
    return Send(p.words);
}

uint32_t CCmdPkt::SelTc(uint32_t selector)
{
    uint32_t b0 = selector & 0xFF, b1 = (selector >> 8) & 0xFF, b2 = (selector >> 16) & 0xFF;
    Packet p(28, SystemWord(0x2021), kAllOnes, 0, {b0, b1, b2});
    m_base->Log(3, 2, "SelTc[%d]  %02x %02x", b1, b0, b2);
    return Send(p.words);
}

uint32_t CCmdPkt::AumIn(uint32_t index, uint32_t channelWord, uint32_t group)
{
    Packet p(36, SystemWord(0x2023), kAllOnes, kAllOnes, {index, channelWord, 0, 0, group});
    m_base->Log(3, 2, "AumIn[%d]  CH=%d Mode=%d Gp=%d", index, channelWord, 0, group);
    return Send(p.words);
}

uint32_t CCmdPkt::Resize(uint32_t channelMask, uint32_t sizeCode, uint32_t flagB8, uint32_t mode, uint32_t interlace,
                         uint32_t index)
{
    Packet p(40, SystemWord(0x2025), kAllOnes, 0, {channelMask, sizeCode, flagB8, mode, interlace, index});
    m_base->Log(3, 2, "Resize %04x %d %d %d %x", channelMask, sizeCode, flagB8, mode, index);
    return Send(p.words);
}

uint32_t CCmdPkt::VPath(uint32_t value1, bool valid1, uint32_t value2, bool valid2, uint32_t value3, bool valid3,
                        uint32_t headerValue2, uint32_t headerValue1)
{
    if (!valid1 && !valid2 && !valid3)
        return kNoValidPathValue;
    uint32_t mask = (valid1 ? 0x1u : 0) | (valid2 ? 0x10u : 0) | (valid3 ? 0x100u : 0);
    uint32_t v1 = valid1 ? value1 : 0, v2 = valid2 ? value2 : 0, v3 = valid3 ? value3 : 0;
    Packet p(44, SystemWord(0x2026), headerValue1, headerValue2, {mask, v1, 0, v3, 0, v2, 0});
    m_base->Log(3, 2, "VPath  %04x %d %d %d %d %d", mask, v1, 0, 0, v2, v3);
    return Send(p.words);
}

uint32_t CCmdPkt::BbdIn(uint32_t port, uint32_t videoFormat, uint32_t subFlag, uint32_t portMode)
{
    Packet p(32, SystemWord(0x2027), kAllOnes, kAllOnes, {videoFormat, subFlag, portMode, port});
    m_base->Log(3, 2, "BbdIn  %02x Vid=%d Sle=%d", port, videoFormat, portMode);
    return Send(p.words);
}

uint32_t CCmdPkt::RdReg(uint32_t startAddress, uint32_t count)
{
    // The register read carries the bare code, without the device byte.
    Packet p(256, 0x2061, kAllOnes, kAllOnes, {0xFF, startAddress, count});
    return Send(p.words);
}

uint32_t CCmdPkt::Rs422Tx(uint32_t port, const void* record, uint32_t size, uint32_t id)
{
    Packet p(52, SystemWord(0x2070), kAllOnes, kAllOnes);
    for (uint32_t i = 0; i < 6; ++i)
        p.words[4 + i] = swapBytes(wordAt(record, i));
    p.words[10] = size;
    p.words[11] = port;
    p.words[12] = id;
    m_base->Log(3, 2, "Rs422[%d]Tx data=%08x size=%d id=%d", port, wordAt(record, 0), size, id);
    return Send(p.words);
}

uint32_t CCmdPkt::Rs422Rx(uint32_t port, uint32_t value)
{
    Packet p(24, SystemWord(0x2071), kAllOnes, kAllOnes, {port, value});
    return Send(p.words);
}

uint32_t CCmdPkt::Rs422TxLong(uint32_t port, const void* record, uint32_t size, uint32_t value1, uint32_t value2,
                              uint32_t value3, uint32_t value4)
{
    Packet p(52, SystemWord(0x2072), kAllOnes, kAllOnes);
    for (uint32_t i = 0; i < 3; ++i)
        p.words[4 + i] = swapBytes(wordAt(record, i));
    p.words[7] = size;
    p.words[8] = port;
    p.words[9] = value1;
    p.words[10] = value2;
    p.words[11] = value3;
    p.words[12] = value4;
    m_base->Log(3, 2, "Rs422[%d]Tx data=%08x size=%d", port, wordAt(record, 0), size);
    return Send(p.words);
}

uint32_t CCmdPkt::Rs422Cfg(uint32_t port, uint32_t select)
{
    Packet p(24, SystemWord(0x2073), kAllOnes, kAllOnes, {port, select});
    // The size shown is the packet's payload.
    m_base->Log(3, 2, "Rs422[%d]Cfg select=%08x size=%d", port, select, 8);
    return Send(p.words);
}

// ------------------------------------------------------------------ chip commands

uint32_t CCmdPkt::EncBgn(uint32_t chip, uint32_t startFrame, const uint8_t* timecode, uint32_t option1,
                         uint32_t option2)
{
    uint32_t tc = bigEndianTimecode(timecode);
    Packet p(40, ChipWord(0x106, chip), startFrame, tc, {chip, 0, option1, option2, kAllOnes, 0});
    m_base->Log(3, 0x10000, "EncBgn   %d (%d,%08x) %d", chip, startFrame, tc, option1);
    return Send(p.words);
}

uint32_t CCmdPkt::EncTerm(uint32_t chip, uint32_t endFrame, const uint8_t* timecode, uint32_t option1,
                          uint32_t option2, uint32_t option3)
{
    uint32_t tc = bigEndianTimecode(timecode);
    Packet p(32, ChipWord(0x107, chip), endFrame, tc, {chip, option1, option2, option3});
    m_base->Log(3, 0x10000, "EncTerm  %d (%d,%08x) %d %x", chip, endFrame, tc, option1, option3);
    return Send(p.words);
}

uint32_t CCmdPkt::DecLcal(uint32_t chip, uint32_t target, uint32_t value)
{
    Packet p(28, ChipWord(0x113, chip), kAllOnes, kAllOnes, {chip, target, value});
    m_base->Log(3, 0x10000, "DecLcal   %d->%d %d", chip, target, value);
    return Send(p.words);
}

uint32_t CCmdPkt::DecBgn(uint32_t chip, uint32_t startValue)
{
    Packet p(20, ChipWord(0x203, chip), startValue, kAllOnes, {chip});
    m_base->Log(3, 0x100000, "DecBgn  %d", chip);
    return Send(p.words);
}

uint32_t CCmdPkt::DecTerm(uint32_t chip, uint32_t value)
{
    Packet p(24, ChipWord(0x204, chip), kAllOnes, kAllOnes, {chip, value});
    m_base->Log(3, 0x100000, "DecTerm  %d %d", chip, value);
    return Send(p.words);
}

uint32_t CCmdPkt::DecStep(uint32_t chip, uint32_t step, uint32_t value)
{
    Packet p(28, ChipWord(0x208, chip), kAllOnes, kAllOnes, {chip, step, value});
    m_base->Log(3, 0x100000, "DecStep  %d %d %d", chip, step, value);
    return Send(p.words);
}

uint32_t CCmdPkt::DecSped(uint32_t chip, uint32_t speed, uint32_t value)
{
    Packet p(28, ChipWord(0x209, chip), kAllOnes, kAllOnes, {chip, speed, value});
    m_base->Log(3, 0x100000, "DecSped  %d %d %d", chip, speed, value);
    return Send(p.words);
}

uint32_t CCmdPkt::ClrBuff(uint32_t chip, uint32_t value)
{
    Packet p(24, ChipWord(0x20D, chip), kAllOnes, kAllOnes, {chip, value});
    m_base->Log(3, 0x100000, "ClrBuff  %d %d", chip, value);
    return Send(p.words);
}

uint32_t CCmdPkt::DecScrb(uint32_t chip, int32_t position, uint32_t value, uint32_t value3, uint32_t value4)
{
    uint32_t offsetBinary = static_cast<uint32_t>(position) + 0x80000000u;
    Packet p(36, ChipWord(0x211, chip), kAllOnes, kAllOnes, {chip, offsetBinary, value, value3, value4});
    m_base->Log(4, 0x100000, "DecScrb  %d %d %d", chip, position, value);
    return Send(p.words);
}

uint32_t CCmdPkt::DecInfo(uint32_t chip)
{
    Packet p(20, ChipWord(0x213, chip), kAllOnes, kAllOnes, {chip});
    m_base->Log(4, 0x100000, "DecInfo %d", chip);
    return Send(p.words);
}

uint32_t CCmdPkt::StrmInf(uint32_t chip)
{
    Packet p(20, ChipWord(0x214, chip), kAllOnes, kAllOnes, {chip});
    m_base->Log(4, 0x100000, "StrmInf %d", chip);
    return Send(p.words);
}

} // namespace qtx60
