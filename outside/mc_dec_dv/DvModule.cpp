// The DV decoder module's four entry points.
#include <cstring>

#include "DvModules.h"
#include "ModuleStream.h"

CODEC_MODULE_API void* DVNewDec() { return codecmodule::NewDvDecoder(); }

CODEC_MODULE_API void DVDoneDec(void* handle) { codecmodule::DeleteDvDecoder(handle); }

CODEC_MODULE_API int32_t DVDecompressBuffer(void* handle, const uint8_t* frame, uint32_t length,
                                            uint8_t* destination, int32_t pitch, int32_t width, int32_t height,
                                            int32_t, uint32_t fourCC, int32_t, int64_t)
{
    return codecmodule::DecompressDv(handle, frame, length, destination, pitch, width, height, fourCC);
}

// The frame's picture size; 0 on success.
CODEC_MODULE_API int32_t DVGetInfoEx(void* handle, const uint8_t* frame, uint32_t length, void* info)
{
    if (!handle || !frame || !info || length < 80)
        return -1;
    // A 625-line frame has its flag in the header block's fourth byte.
    const bool pal = (frame[3] & 0x80) != 0;
    const int32_t size[2] = {720, pal ? 576 : 480};
    std::memcpy(info, size, sizeof size);
    return 0;
}
