// Transport-stream files of any bytes: layout detection and the packet
// count, then every packet through the program tables and PID routing into
// handlers that gather whole PES packets.
#include <cstdint>

#include "fuzz/FuzzMemoryFile.h"
#include "streams/TsDemuxer.h"

namespace {

class Gatherer : public MuxStreamEventHandler
{
public:
    HRESULT OnPesStart(const TsPacketInfo& info, uint32_t) override
    {
        if (HasGatheredUnit())
            units += m_buffer.size() ? 1 : 0;
        AnnounceUnit(info);
        return 0;
    }
    uint32_t units = 0;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FuzzMemoryFile file("ts-packets", data, size);
    if (!file.IsOpen())
        return 0;
    TsDemuxer demuxer;
    Gatherer video, audio;
    if (demuxer.CreateHandlers() < 0 || demuxer.OpenDetect(file.Path()) < 0)
        return 0;
    demuxer.ConnectHandlerSet({{kTsKindMpeg2Video, &video}, {kTsKindAvc, &video}, {kTsKindMvc, &video},
                               {kTsKindAc3, &audio}, {kTsKindMpegAudio, &audio}, {kTsKindLpcm, &audio}});
    uint32_t count = 0;
    demuxer.GetPacketLayout(nullptr, &count, nullptr);
    for (uint32_t i = 0; i < count; ++i)
    {
        TsPacketInfo info{};
        demuxer.ReadAndProcessPacket(info, i);
    }
    // A read past the count is refused.
    TsPacketInfo info{};
    demuxer.ReadAndProcessPacket(info, count);
    return 0;
}
