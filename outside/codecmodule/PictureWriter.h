// Writing a decoded picture into the planes a decoder hands a codec module:
// the layouts the modules offer, copied plane by plane where the decoded
// layout is the same, packed by hand for v210, otherwise converted with
// libswscale's default flags (those of the ffmpeg command line).
#pragma once

#include <cstdint>

extern "C" {
#include <libavutil/frame.h>
}

namespace codecmodule {

struct OutputPlanes
{
    uint8_t* planes[3] = {nullptr, nullptr, nullptr};
    int32_t strides[3] = {0, 0, 0};
};

// The code a picture of this layout is reported under when a decoder asks
// for the module's own: 0 when the layout has none.
uint32_t NativeFourCC(int pixelFormat);
// False for a code the module does not write or a picture it cannot convert.
bool WritePicture(const AVFrame& frame, uint32_t fourCC, const OutputPlanes& out);
// v210 rows of width pixels from 10-bit planar 4:2:2 (as ffmpeg packs them:
// samples clipped to 4..1019, the row's unused bytes zero).
void PackV210(const AVFrame& frame, uint8_t* destination, int32_t stride);

} // namespace codecmodule
