// The AVC decoder module's entry point: a streaming H.264 decoder.
#include "HeaderParsers.h"
#include "ModuleStream.h"
#include "VideoStream.h"

CODEC_MODULE_API McStreamObject* open_h264in_Video_stream_ex(McResourceCallback callback, int32_t, int32_t)
{
    return codecmodule::MakeStreamObject(
        callback, std::make_unique<codecmodule::VideoStream>(AV_CODEC_ID_H264, &codecmodule::FindH264Sequence));
}
