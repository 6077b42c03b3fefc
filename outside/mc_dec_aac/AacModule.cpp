// The AAC decoder module's entry point: one stream object per decoder, from
// the process heap (the module is given no resource callback).
#include "AudioStream.h"
#include "ModuleStream.h"

CODEC_MODULE_API McStreamObject* open_AACin_Audio_stream()
{
    return codecmodule::MakeStreamObject(nullptr, std::make_unique<codecmodule::AudioStream>(AV_CODEC_ID_AAC));
}
