// ProRes frames of any bytes: the frame decoder answers a result for every
// format and reduction and never writes outside the caller's rows; the
// decoder class opens on the bytes and decodes them.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "prores/ProResDecoder.h"
#include "prores/ProResFrameDecoder.h"

namespace {

ProResFrameDecoderHandle* Decoder()
{
    static ProResFrameDecoderHandle* handle = ProResFrameDecoderOpen(2, nullptr);
    return handle;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > (1u << 20))
        return 0;
    const int32_t width = size >= 20 ? ((data[8 + 8] << 8) | data[8 + 9]) : 64;
    const int32_t height = size >= 20 ? ((data[8 + 10] << 8) | data[8 + 11]) : 64;
    if (width <= 0 || height <= 0 || width > 512 || height > 512)
        return 0;
    const uint32_t formats[] = {prores_format::k2vuy, prores_format::kV210, prores_format::kB64a,
                                prores_format::kY416, prores_format::kArgb};
    const uint32_t format = formats[size % 5];
    const int32_t downscale = int32_t(size / 5 % 3);
    ProResPixelBuffer buffer;
    buffer.rowBytes = int32_t(ProResBytesPerRow(width, format, downscale));
    buffer.width = width;
    buffer.height = height;
    buffer.pixelFormat = format;
    constexpr size_t kGuard = 4096;
    std::vector<uint8_t> picture(size_t(buffer.rowBytes) * size_t(height) + kGuard, 0x5A);
    buffer.base = picture.data();
    ProResFrameDecoderDecode(Decoder(), data, int32_t(size), &buffer, downscale, uint8_t(size & 1));
    for (size_t i = picture.size() - kGuard; i < picture.size(); ++i)
        if (picture[i] != 0x5A)
            std::abort();

    ProResDecoder decoder;
    if (decoder.Open(nullptr, nullptr, nullptr, nullptr, 0, data, int32_t(size)) >= 0) {
        int32_t consumed = 0;
        decoder.PutData(data, uint32_t(size), &consumed);
    }
    return 0;
}
