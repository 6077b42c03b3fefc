// Stream handlers that describe a transport stream while it is analysed:
// audio format from the first audio units, video format from the first
// access unit of an AVC or MPEG-2 stream, and whether an MVC dependent view
// carries PES packets. The analysis copies their findings after every
// packet; a handler with nothing yet answers 1.
#pragma once

#include <memory>
#include <vector>

#include "streams/TsDescriptions.h"
#include "streams/TsStreamEvents.h"

// The audio decoder of a stream kind: AC-3 (6), MPEG audio (7), LPCM (8);
// E_FAIL for other kinds.
HRESULT CreateTsAudioDecoder(int32_t kind, std::unique_ptr<IDecodeAudio>* decoder);

// The parts every info handler keeps of the stream it was attached to.
class TsInfoHandlerBase : public IStreamEventHandler
{
public:
    HRESULT OnEndOfStream() override { return 0; }
    HRESULT Close() override { return 0; }

protected:
    void Store(const _KuString& path, int32_t kind, uint16_t pid)
    {
        m_path = path;
        m_kind = kind;
        m_pid = pid;
    }
    _KuString m_path;
    int32_t m_kind = 0;
    int32_t m_pid = 0;
};

class AudioInfoEventHandler : public TsInfoHandlerBase
{
public:
    HRESULT Attach(const _KuString& path, PesReader* reader, int32_t kind, uint16_t pid) override;
    HRESULT OnPesStart(const TsPacketInfo& info, uint32_t payloadSize) override;
    HRESULT OnPayload(uint32_t packetIndex, bool unitStart, const uint8_t* data, uint32_t size) override;
    HRESULT GetInfo(TsAudioInfo* out) const;
    HRESULT Reset();

private:
    TsAudioInfo m_info;
    bool m_firstTimeTaken = false;
    bool m_complete = false;
    std::unique_ptr<IDecodeAudio> m_decoder;
};

// Gathers the payload between two unit starts and parses it; the
// description survives re-attachment.
class VideoInfoEventHandler : public TsInfoHandlerBase
{
public:
    HRESULT Attach(const _KuString& path, PesReader* reader, int32_t kind, uint16_t pid) override;
    HRESULT OnPesStart(const TsPacketInfo& info, uint32_t payloadSize) override;
    HRESULT GetInfo(Mpeg2SequenceHeader* out) const;
    HRESULT Reset();

protected:
    std::vector<uint8_t> m_unit;
    int m_gatherState = 0; // 0 waiting, 1 gathering, 2 parsed
    bool m_complete = false;
    bool m_firstTimeTaken = false;
    Mpeg2SequenceHeader m_video = MakeTsVideoDescription();
};

class AVCInfoEventHandler : public VideoInfoEventHandler
{
public:
    HRESULT OnPayload(uint32_t packetIndex, bool unitStart, const uint8_t* data, uint32_t size) override;
    // 0 described, 1 not enough in the unit.
    static HRESULT ParseAccessUnit(const uint8_t* data, uint32_t size, Mpeg2SequenceHeader& video);
};

class MPEG2InfoEventHandler : public VideoInfoEventHandler
{
public:
    HRESULT OnPayload(uint32_t packetIndex, bool unitStart, const uint8_t* data, uint32_t size) override;
};

class DependentInfoEventHandler : public TsInfoHandlerBase
{
public:
    HRESULT Attach(const _KuString& path, PesReader* reader, int32_t kind, uint16_t pid) override;
    HRESULT OnPesStart(const TsPacketInfo&, uint32_t) override
    {
        m_seen = true;
        return 0;
    }
    HRESULT OnPayload(uint32_t, bool, const uint8_t*, uint32_t) override { return 0; }
    // Sets the dependent-view count once a dependent PES packet started.
    HRESULT GetInfo(Mpeg2SequenceHeader* out) const;
    HRESULT Reset()
    {
        m_seen = false;
        return 0;
    }

private:
    bool m_seen = false;
};
