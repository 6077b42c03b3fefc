// Bases of every manager of a board: the open flag, and the board's packet
// builder and board object through which a manager reaches the card.
#pragma once

#include "CCmdPkt.h"
#include "CVmx214Base.h"

#include <cstdint>

namespace qtx60 {

constexpr uint32_t kMngNoMemory = 0x88000001;
constexpr uint32_t kMngInitTimeout = 0x88000002;
constexpr uint32_t kMngQueueFull = 0x88000003;
constexpr uint32_t kMngNoModule = 0x88000005;
constexpr uint32_t kMngTimeout = 0x88000006;
constexpr uint32_t kMngInvalidParameter = 0x88000007;
constexpr uint32_t kMngNoSignal = 0x88000008;
constexpr uint32_t kMngNoAnswer = 0x88000009;
constexpr uint32_t kMngNotLocked = 0x8800000A;
constexpr uint32_t kMngMissing = 0x8800000B;
constexpr uint32_t kMngNotSupported = 0x8800000C;
constexpr uint32_t kMngException = 0x8800000F;
constexpr uint32_t kMngDramFault = 0x88000010;
constexpr uint32_t kUnknownFormat = 0x42000002;
constexpr uint32_t kReferenceIncompatible = 0x42000003;
constexpr uint32_t kReferenceLockNotReported = 0x08000004;
constexpr uint32_t kUnknownPortFormat = 0x8C000002;
constexpr uint32_t kNotReady = 0xC0000002;
constexpr uint32_t kReadException = 0xC0000006;
constexpr uint32_t kReadPending = 0xC0000009;

class CBaseObject
{
public:
    virtual ~CBaseObject() { m_open = false; }
    virtual uint32_t Open()
    {
        if (m_open)
            return kMngMissing;
        m_open = true;
        return 0;
    }
    virtual uint32_t Close()
    {
        m_open = false;
        return 0;
    }

protected:
    bool m_open = false;
};

class CBaseMng : public CBaseObject
{
public:
    CBaseMng(CCmdPkt* packets, CVmx214Base* board) : m_packets(packets), m_board(board) {}
    CBaseMng(const CBaseMng&) = delete;
    CBaseMng& operator=(const CBaseMng&) = delete;

protected:
    CCmdPkt* m_packets;
    CVmx214Base* m_board;
};

} // namespace qtx60
