// The MPEG-4 Part 2 video decoder module's entry point.
#include "HeaderParsers.h"
#include "ModuleStream.h"
#include "VideoStream.h"

CODEC_MODULE_API McStreamObject* open_mpeg4in_Video_stream_ex(McResourceCallback callback, int32_t, int32_t)
{
    return codecmodule::MakeStreamObject(
        callback, std::make_unique<codecmodule::VideoStream>(AV_CODEC_ID_MPEG4, &codecmodule::FindMpeg4Sequence));
}
