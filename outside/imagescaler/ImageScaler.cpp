// The image scaler module: the six entry points the media file library
// binds. A scaler is configured with an input and an output picture and a
// transform, then transforms one picture:
// - I420 to BGRA of the same size: BT.709 limited range to full range,
//   bottom row first when the output's flags ask for it;
// - I420 to I420: the source rectangle (or the whole picture) scaled to the
//   target rectangle and placed after the borders, which are black.
#include <cstdint>
#include <cstring>
#include <new>

extern "C" {
#include <libswscale/swscale.h>
}

#include "fileio/ScalerRecords.h"

#define SCALER_API extern "C" __attribute__((visibility("default")))

namespace {

constexpr uint32_t kI420 = ScalerFourCC("I420");
constexpr uint32_t kBGRA = ScalerFourCC("BGRA");
constexpr int32_t kFailed = -1;

struct Scaler
{
    ScalerPictureFormat input{};
    ScalerPictureFormat output{};
    ScalerTransform transform{};
};

struct Planes
{
    uint8_t* data[3];
    int stride[3];
};

// The planes of a tightly packed I420 picture.
Planes I420Planes(const uint8_t* base, uint32_t width, uint32_t height)
{
    const uint32_t cw = (width + 1) / 2, ch = (height + 1) / 2;
    uint8_t* y = const_cast<uint8_t*>(base);
    return {{y, y + size_t(width) * height, y + size_t(width) * height + size_t(cw) * ch},
            {int(width), int(cw), int(cw)}};
}

int32_t ConvertToBgra(const Scaler& s, const uint8_t* source, uint8_t* destination)
{
    const int w = int(s.input.width), h = int(s.input.height);
    if (w <= 0 || h <= 0 || s.output.width != s.input.width || s.output.height != s.input.height)
        return kFailed;
    SwsContext* context = sws_getContext(w, h, AV_PIX_FMT_YUV420P, w, h, AV_PIX_FMT_BGRA,
                                         SWS_BICUBIC | SWS_ACCURATE_RND | SWS_FULL_CHR_H_INT, nullptr, nullptr,
                                         nullptr);
    if (!context)
        return kFailed;
    const int* bt709 = sws_getCoefficients(SWS_CS_ITU709);
    sws_setColorspaceDetails(context, bt709, 0, bt709, 1, 0, 1 << 16, 1 << 16);
    const Planes in = I420Planes(source, uint32_t(w), uint32_t(h));
    const int rowBytes = s.output.rowBytes ? int(s.output.rowBytes) : w * 4;
    uint8_t* out[4] = {destination, nullptr, nullptr, nullptr};
    int outStride[4] = {rowBytes, 0, 0, 0};
    if (s.output.flags & 1) {
        // Bottom row first: write from the last row upwards.
        out[0] = destination + size_t(h - 1) * rowBytes;
        outStride[0] = -rowBytes;
    }
    const int rows = sws_scale(context, in.data, in.stride, 0, h, out, outStride);
    sws_freeContext(context);
    return rows == h ? 0 : kFailed;
}

int32_t ScaleI420(const Scaler& s, const uint8_t* source, uint8_t* destination)
{
    const ScalerTransform& t = s.transform;
    const uint32_t sw = s.input.width, sh = s.input.height;
    uint32_t left = 0, top = 0, cropWidth = sw, cropHeight = sh;
    if (t.cropOn) {
        if (t.sourceRight <= t.sourceLeft || t.sourceBottom <= t.sourceTop || t.sourceRight > sw ||
            t.sourceBottom > sh)
            return kFailed;
        // Chroma is shared by pixel pairs: the rectangle starts on even
        // positions.
        left = t.sourceLeft & ~1u;
        top = t.sourceTop & ~1u;
        cropWidth = t.sourceRight - left;
        cropHeight = t.sourceBottom - top;
    }
    const uint32_t targetWidth = t.scaleOn ? t.targetWidth : cropWidth;
    const uint32_t targetHeight = t.scaleOn ? t.targetHeight : cropHeight;
    const uint32_t width = s.output.rowBytes ? s.output.rowBytes : t.borderLeft + targetWidth + t.borderRight;
    const uint32_t height = t.borderTop + targetHeight + t.borderBottom;
    if (!sw || !sh || !targetWidth || !targetHeight || t.borderLeft + targetWidth > width)
        return kFailed;

    const Planes out = I420Planes(destination, width, height);
    std::memset(out.data[0], 16, size_t(width) * height);
    std::memset(out.data[1], 128, size_t(out.stride[1]) * ((height + 1) / 2) * 2);

    SwsContext* context = sws_getContext(int(cropWidth), int(cropHeight), AV_PIX_FMT_YUV420P, int(targetWidth),
                                         int(targetHeight), AV_PIX_FMT_YUV420P, SWS_BICUBIC | SWS_ACCURATE_RND,
                                         nullptr, nullptr, nullptr);
    if (!context)
        return kFailed;
    const Planes in = I420Planes(source, sw, sh);
    const uint8_t* from[3] = {in.data[0] + size_t(top) * in.stride[0] + left,
                              in.data[1] + size_t(top / 2) * in.stride[1] + left / 2,
                              in.data[2] + size_t(top / 2) * in.stride[2] + left / 2};
    const uint32_t bl = t.borderLeft & ~1u, bt = t.borderTop & ~1u;
    uint8_t* to[3] = {out.data[0] + size_t(bt) * out.stride[0] + bl,
                      out.data[1] + size_t(bt / 2) * out.stride[1] + bl / 2,
                      out.data[2] + size_t(bt / 2) * out.stride[2] + bl / 2};
    const int rows = sws_scale(context, from, in.stride, 0, int(cropHeight), to, out.stride);
    sws_freeContext(context);
    return rows == int(targetHeight) ? 0 : kFailed;
}

} // namespace

SCALER_API void* CreateIScaler(int32_t)
{
    return new (std::nothrow) Scaler;
}

SCALER_API int32_t ISConfigInput(void* handle, const ScalerPictureFormat* format, int32_t)
{
    if (!handle || !format)
        return kFailed;
    static_cast<Scaler*>(handle)->input = *format;
    return 0;
}

SCALER_API int32_t ISConfigOutput(void* handle, const ScalerPictureFormat* format, int32_t)
{
    if (!handle || !format)
        return kFailed;
    static_cast<Scaler*>(handle)->output = *format;
    return 0;
}

SCALER_API int32_t ISConfigTransform(void* handle, const ScalerTransform* transform, int32_t)
{
    if (!handle || !transform)
        return kFailed;
    static_cast<Scaler*>(handle)->transform = *transform;
    return 0;
}

SCALER_API int32_t ISTransform(void* handle, const uint8_t* source, uint8_t* destination)
{
    if (!handle || !source || !destination)
        return kFailed;
    const Scaler& s = *static_cast<Scaler*>(handle);
    if (s.input.fourcc != kI420)
        return kFailed;
    if (s.output.fourcc == kBGRA)
        return ConvertToBgra(s, source, destination);
    if (s.output.fourcc == kI420)
        return ScaleI420(s, source, destination);
    return kFailed;
}

SCALER_API void DeleteIScaler(void* handle)
{
    delete static_cast<Scaler*>(handle);
}
