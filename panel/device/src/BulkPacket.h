// Request and reply packets of the bulk pipes: sequence number (32-bit LE),
// command or reply code, payload length, payload; built in zeroed 128-byte
// buffers.
#pragma once

#include "platform/WinTypes.h"

#include <cstdint>
#include <cstring>

constexpr int kBulkPacketSize = 128;
constexpr int kBulkHeaderSize = 6;
constexpr int kBulkMaxPayload = kBulkPacketSize - kBulkHeaderSize;

struct BulkCommandPacket
{
    BYTE bytes[kBulkPacketSize] = {};

    uint32_t sequence() const
    {
        return uint32_t(bytes[0]) | uint32_t(bytes[1]) << 8 | uint32_t(bytes[2]) << 16 | uint32_t(bytes[3]) << 24;
    }
    void setSequence(uint32_t s)
    {
        for (int i = 0; i < 4; ++i)
            bytes[i] = BYTE(s >> (8 * i));
    }
    BYTE code() const { return bytes[4]; }
    BYTE length() const { return bytes[5]; }
    BYTE* payload() { return bytes + kBulkHeaderSize; }
    const BYTE* payload() const { return bytes + kBulkHeaderSize; }

    // A request: code, payload length and payload.
    static BulkCommandPacket request(BYTE code, const BYTE* payload = nullptr, BYTE length = 0)
    {
        BulkCommandPacket p;
        p.setSequence(0xFFFFFFFFu);
        p.bytes[4] = code;
        p.bytes[5] = length;
        if (length)
            std::memcpy(p.payload(), payload, length);
        return p;
    }
    // A reply buffer expecting the given payload length.
    static BulkCommandPacket reply(BYTE expected)
    {
        BulkCommandPacket p;
        p.bytes[5] = expected;
        return p;
    }

    // Reply payload: status, error code, then data from byte 3.
    BYTE status() const { return bytes[6]; }
    BYTE errorCode() const { return bytes[7]; }
    const BYTE* data() const { return bytes + 9; }
};

// The status rule of replies: 0 or 1 success, else 0x8000D400 | error code.
inline HRESULT replyStatusResult(const BulkCommandPacket& reply)
{
    if (reply.status() < 2)
        return 0;
    return static_cast<HRESULT>(0x8000D400u | reply.errorCode());
}
