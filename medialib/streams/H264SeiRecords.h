// The record of one H.264 user-data SEI message carrying modified-DV-pack
// camera metadata, as the AVC decoder module delivers it. The decoders copy
// it whole; the transport-stream reader's metadata parser reads its fields.
#pragma once

#include <cstdint>

struct h264_sei_modified_dv_pack_meta_s
{
    uint8_t bytes[820];
};
static_assert(sizeof(h264_sei_modified_dv_pack_meta_s) == 820, "820-byte record");
