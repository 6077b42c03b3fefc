// The DV demultiplexer module: the audio of one DV frame.
#include <cstring>
#include <vector>

#include "DvModules.h"
#include "ModuleStream.h"

CODEC_MODULE_API int32_t dv_getaudioinfo(const uint8_t* frame, uint32_t size, DvAudioInformation* info)
{
    if (!info || info->size != sizeof(DvAudioInformation))
        return -1;
    return codecmodule::DemuxDvAudio(frame, size, nullptr, info) ? 0 : -1;
}

// The caller's buffer must hold the frame's samples (at most 1944 per
// channel of 48 kHz PAL audio); samples receives the count per channel.
CODEC_MODULE_API int32_t dv_demuxaudio(const uint8_t* frame, uint32_t size, int16_t* out, uint32_t* samples,
                                       DvAudioInformation* info, int32_t)
{
    if (!out || !samples || !info)
        return -1;
    std::vector<int16_t> pcm;
    if (!codecmodule::DemuxDvAudio(frame, size, &pcm, info) || info->channels == 0)
        return -1;
    std::memcpy(out, pcm.data(), pcm.size() * sizeof(int16_t));
    *samples = static_cast<uint32_t>(pcm.size() / info->channels);
    return 0;
}
