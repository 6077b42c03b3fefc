// What the transport-stream demultiplexer tells its handlers: the record of
// one processed packet, the per-stream handler contract, the decoding sink
// that video reads go through, and the base of handlers that want whole
// PES packets.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "fileio/_KuString.h"
#include "params/ParamTypes.h"

class IImage;
class IDecodeVideo;
class PesReader;
struct DecodedFrameInfo;

// Time stamps are 90 kHz PES values times 100 (units of 1/9,000,000 s).
struct TsPacketInfo
{
    int32_t kind;
    uint16_t pid;
    uint32_t packetIndex;
    uint8_t headerFlag; // a PES header was completed in this packet
    uint8_t unitStart;
    uint8_t ptsFlag;
    uint8_t dtsFlag;
    uint64_t pts;
    uint64_t dts;
    uint16_t pesPacketLength;
    // Payload bytes the PES packet announces (0: unbounded).
    uint32_t pesPayloadLength;

    // 0 when the packet starts a PES packet of the kind with a PTS.
    int IsUnitStartWithPts(int32_t wantedKind) const
    {
        return kind == wantedKind && unitStart && ptsFlag ? 0 : 1;
    }
};

// Negative results stop the packet and reach the caller of ProcessPacket.
class IStreamEventHandler
{
public:
    virtual ~IStreamEventHandler() = default;
    virtual HRESULT Attach(const _KuString& path, PesReader* reader, int32_t kind, uint16_t pid) = 0;
    // After the PES header of a starting packet; size is the payload that
    // follows it in this packet.
    virtual HRESULT OnPesStart(const TsPacketInfo& info, uint32_t payloadSize) = 0;
    // Every payload byte of the stream in file order, one packet at a time.
    virtual HRESULT OnPayload(uint32_t packetIndex, bool unitStart, const uint8_t* data, uint32_t size) = 0;
    virtual HRESULT OnEndOfStream() = 0;
    virtual HRESULT Close() = 0;
};

class NullStreamEventHandler : public IStreamEventHandler
{
public:
    HRESULT Attach(const _KuString&, PesReader*, int32_t, uint16_t) override { return 0; }
    HRESULT OnPesStart(const TsPacketInfo&, uint32_t) override { return 0; }
    HRESULT OnPayload(uint32_t, bool, const uint8_t*, uint32_t) override { return 0; }
    HRESULT OnEndOfStream() override { return 0; }
    HRESULT Close() override { return 0; }
};

// Results: 0 one picture done, 1 more packets needed (or, at the end, no
// picture left), negative an error.
class IVideoEventHandler
{
public:
    virtual ~IVideoEventHandler() = default;
    virtual HRESULT Reset() = 0;
    virtual HRESULT SkipPicture() = 0;
    virtual HRESULT SkipPictureAtEnd() = 0;
    virtual HRESULT GetPicture(std::shared_ptr<IImage>* buffer, DecodedFrameInfo* info) = 0;
    virtual HRESULT GetPictureAtEnd(std::shared_ptr<IImage>* buffer, DecodedFrameInfo* info) = 0;
    virtual HRESULT SetDecoder(IDecodeVideo* decoder) = 0;
    virtual HRESULT ClearDecoder() = 0;
};

// Gathers the payload of one PES packet (one access unit). A subclass's
// OnPesStart takes the gathered unit (buffer and time stamps) while
// HasGatheredUnit answers true, then announces the next one.
class MuxStreamEventHandler : public IStreamEventHandler
{
public:
    // A unit larger than this is refused before the buffer grows.
    static constexpr uint32_t kMaxUnitSize = 16u << 20;

    HRESULT Attach(const _KuString& path, PesReader* reader, int32_t kind, uint16_t pid) override;
    HRESULT OnPayload(uint32_t packetIndex, bool unitStart, const uint8_t* data, uint32_t size) override;
    HRESULT OnEndOfStream() override { return 0; }
    HRESULT Close() override { return 0; }
    void ResetUnit();

protected:
    bool HasGatheredUnit() const { return m_state == 2; }
    // Stores the new unit's time stamps; its payload replaces the buffer.
    void AnnounceUnit(const TsPacketInfo& info);

    _KuString m_path;
    PesReader* m_reader = nullptr;
    int32_t m_kind = 0;
    uint16_t m_pid = 0;
    uint8_t m_ptsFlag = 0;
    uint64_t m_pts = 0;
    uint8_t m_dtsFlag = 0;
    uint64_t m_dts = 0;
    std::vector<uint8_t> m_buffer;
    int m_state = 0; // 0 nothing seen, 1 a start announced, 2 gathering
};
