// Watches a video stream's PES starts for the access units that begin a
// GOP (an MPEG-2 sequence header, an H.264 SPS or subset SPS) and keeps the
// packet record of every PES start from one GOP start up to the next.
#pragma once

#include <vector>

#include "streams/TsDescriptions.h"
#include "streams/TsStreamEvents.h"

class GOPInfoEventHandler : public IStreamEventHandler
{
public:
    HRESULT Attach(const _KuString& path, PesReader* reader, int32_t kind, uint16_t pid) override;
    HRESULT OnPesStart(const TsPacketInfo& info, uint32_t payloadSize) override;
    HRESULT OnPayload(uint32_t packetIndex, bool unitStart, const uint8_t* data, uint32_t size) override;
    HRESULT OnEndOfStream() override { return 0; }
    HRESULT Close() override { return 0; }

    // 0 when the next GOP began (the first is complete), else 1.
    HRESULT IsComplete() const { return m_state == 3 ? 0 : 1; }
    // 0 while the GOP's pictures are being listed, else 1.
    HRESULT IsStarted() const { return m_state == 2 ? 0 : 1; }
    // The smallest PTS of the GOP; E_UNEXPECTED before any picture.
    HRESULT GetStartTime(Mpeg2SequenceHeader* video);
    // Pictures before the first within 100 time units of the target (all
    // of them when none is).
    HRESULT CountPicturesBefore(uint32_t* count, uint64_t target);
    // As above with a tolerance; the matching picture counts when it lies
    // before the target.
    HRESULT CountFieldPicturesBefore(uint32_t* count, uint64_t target, uint64_t tolerance);
    const std::vector<TsPacketInfo>& Pictures() const { return m_pictures; }
    // The pictures of a GOP known from an index, for counting.
    void SetPictures(std::vector<TsPacketInfo> pictures) { m_pictures = std::move(pictures); }

private:
    bool StartsGop(const uint8_t* data, uint32_t size) const;
    void SortPictures();

    _KuString m_path;
    int32_t m_kind = 0;
    int32_t m_pid = 0;
    int m_state = 0; // 0 nothing, 1 a PES start, 2 in a GOP, 3 the next GOP began
    TsPacketInfo m_current{};
    std::vector<TsPacketInfo> m_pictures;
};

// True when the bytes hold a NAL unit of the type behind a start code.
bool ContainsNalType(const uint8_t* data, uint32_t size, uint8_t type);
