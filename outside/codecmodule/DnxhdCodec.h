// The DNxHD codec object over libavcodec's DNxHD decoder.
#pragma once

#include "decoders/CodecModuleRecords.h"

namespace codecmodule {

DNxHDCodecObject* NewDnxhdCodec();
void DeleteDnxhdCodec(DNxHDCodecObject* codec);

} // namespace codecmodule
