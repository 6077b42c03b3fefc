// The MPEG audio decoder module's entry point; the decoder finds the layer
// from the frames.
#include "AudioStream.h"
#include "ModuleStream.h"

CODEC_MODULE_API McStreamObject* open_MPEGin_Audio_stream_ex(McResourceCallback callback, int32_t, int32_t)
{
    return codecmodule::MakeStreamObject(callback, std::make_unique<codecmodule::AudioStream>(AV_CODEC_ID_MP2));
}
