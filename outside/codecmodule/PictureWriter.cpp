#include "PictureWriter.h"

#include <algorithm>
#include <cstring>

extern "C" {
#include <libavutil/imgutils.h>
#include <libavutil/pixdesc.h>
#include <libswscale/swscale.h>
}

#include "decoders/CodecModuleRecords.h"

namespace codecmodule {

namespace {

struct Layout
{
    uint32_t fourCC;
    AVPixelFormat format;
    // Planes 1 and 2 hold V then U.
    bool swapChroma;
};

const Layout kLayouts[] = {
    {McFourCC("I420"), AV_PIX_FMT_YUV420P, false}, {McFourCC("YV12"), AV_PIX_FMT_YUV420P, true},
    {McFourCC("YV16"), AV_PIX_FMT_YUV422P, true},  {McFourCC("W210"), AV_PIX_FMT_YUV422P10LE, true},
    {McFourCC("P210"), AV_PIX_FMT_YUV422P10LE, false}, {McFourCC("P010"), AV_PIX_FMT_P010LE, false},
    {McFourCC("YUY2"), AV_PIX_FMT_YUYV422, false}, {McFourCC("YUYV"), AV_PIX_FMT_YUYV422, false},
    {McFourCC("UYVY"), AV_PIX_FMT_UYVY422, false}, {McFourCC("BGR3"), AV_PIX_FMT_BGR24, false},
    {McFourCC("BGRA"), AV_PIX_FMT_BGRA, false},    {McFourCC("BGR4"), AV_PIX_FMT_BGRA, false},
};

const Layout* LayoutOf(uint32_t fourCC)
{
    for (const Layout& layout : kLayouts)
        if (layout.fourCC == fourCC)
            return &layout;
    return nullptr;
}

int Clip10(int v) { return std::min(std::max(v, 4), 1019); }

void PutWord(uint8_t*& p, uint32_t v)
{
    p[0] = uint8_t(v);
    p[1] = uint8_t(v >> 8);
    p[2] = uint8_t(v >> 16);
    p[3] = uint8_t(v >> 24);
    p += 4;
}

// Plane pointers of the output as libswscale reads them (U before V).
void OutputPointers(const Layout& layout, const OutputPlanes& out, uint8_t* data[4], int lines[4])
{
    for (int i = 0; i < 3; ++i)
        data[i] = out.planes[i], lines[i] = out.strides[i];
    data[3] = nullptr, lines[3] = 0;
    if (layout.swapChroma)
        std::swap(data[1], data[2]), std::swap(lines[1], lines[2]);
}

bool Convert(const AVFrame& frame, const Layout& layout, const OutputPlanes& out)
{
    uint8_t* data[4];
    int lines[4];
    OutputPointers(layout, out, data, lines);
    const auto source = static_cast<AVPixelFormat>(frame.format);
    if (source == layout.format)
    {
        // The same layout: rows copied plane by plane.
        const AVPixFmtDescriptor* d = av_pix_fmt_desc_get(source);
        const int planes = av_pix_fmt_count_planes(source);
        for (int p = 0; p < planes && p < 3; ++p)
        {
            if (!data[p])
                return false;
            const int h = p == 0 ? frame.height : AV_CEIL_RSHIFT(frame.height, d->log2_chroma_h);
            const int bytes = av_image_get_linesize(source, frame.width, p);
            for (int y = 0; y < h; ++y)
                std::memcpy(data[p] + static_cast<ptrdiff_t>(y) * lines[p],
                            frame.data[p] + static_cast<ptrdiff_t>(y) * frame.linesize[p], static_cast<size_t>(bytes));
        }
        return true;
    }
    // RGB pictures are full range, by the BT.709 matrix, every chroma
    // sample interpolated (the caller's negative stride makes them
    // bottom-up).
    const bool rgb = layout.format == AV_PIX_FMT_BGRA || layout.format == AV_PIX_FMT_BGR24;
    const int flags = rgb ? SWS_BICUBIC | SWS_ACCURATE_RND | SWS_FULL_CHR_H_INT : SWS_BICUBIC;
    // Each thread keeps its context while pictures keep their size and
    // layouts (setting it up costs as much as a small conversion).
    struct Cached
    {
        SwsContext* context = nullptr;
        ~Cached() { sws_freeContext(context); }
    };
    thread_local Cached cached;
    cached.context = sws_getCachedContext(cached.context, frame.width, frame.height, source, frame.width,
                                          frame.height, layout.format, flags, nullptr, nullptr, nullptr);
    SwsContext* sws = cached.context;
    if (!sws)
        return false;
    if (rgb)
    {
        const int* bt709 = sws_getCoefficients(SWS_CS_ITU709);
        const bool fullRange = frame.color_range == AVCOL_RANGE_JPEG || source == AV_PIX_FMT_YUVJ420P ||
                               source == AV_PIX_FMT_YUVJ422P;
        sws_setColorspaceDetails(sws, bt709, fullRange ? 1 : 0, bt709, 1, 0, 1 << 16, 1 << 16);
    }
    sws_scale(sws, frame.data, frame.linesize, 0, frame.height, data, lines);
    return true;
}

} // namespace

uint32_t NativeFourCC(int pixelFormat)
{
    switch (pixelFormat)
    {
    case AV_PIX_FMT_YUV420P:
    case AV_PIX_FMT_YUVJ420P: return McFourCC("I420");
    case AV_PIX_FMT_YUV422P:
    case AV_PIX_FMT_YUVJ422P: return McFourCC("YV16");
    case AV_PIX_FMT_YUV422P10LE: return McFourCC("W210");
    case AV_PIX_FMT_YUV420P10LE: return McFourCC("P010");
    default: return 0;
    }
}

void PackV210(const AVFrame& frame, uint8_t* destination, int32_t stride)
{
    const int width = frame.width;
    for (int row = 0; row < frame.height; ++row)
    {
        const auto* y = reinterpret_cast<const uint16_t*>(frame.data[0] + static_cast<ptrdiff_t>(row) * frame.linesize[0]);
        const auto* u = reinterpret_cast<const uint16_t*>(frame.data[1] + static_cast<ptrdiff_t>(row) * frame.linesize[1]);
        const auto* v = reinterpret_cast<const uint16_t*>(frame.data[2] + static_cast<ptrdiff_t>(row) * frame.linesize[2]);
        uint8_t* line = destination + static_cast<ptrdiff_t>(row) * stride;
        uint8_t* p = line;
        int w = 0;
        // Samples are taken one at a time: the packing order is fixed.
        auto Y = [&y] { return uint32_t(Clip10(*y++)); };
        auto U = [&u] { return uint32_t(Clip10(*u++)); };
        auto V = [&v] { return uint32_t(Clip10(*v++)); };
        for (; w + 5 < width; w += 6)
        {
            uint32_t a = U(), b = Y(), c = V();
            PutWord(p, a | b << 10 | c << 20);
            a = Y(), b = U(), c = Y();
            PutWord(p, a | b << 10 | c << 20);
            a = V(), b = Y(), c = U();
            PutWord(p, a | b << 10 | c << 20);
            a = Y(), b = V(), c = Y();
            PutWord(p, a | b << 10 | c << 20);
        }
        // The last pixels of a row whose width is no multiple of six.
        uint32_t val = 0;
        if (w < width - 1)
        {
            uint32_t a = U(), b = Y(), c = V();
            PutWord(p, a | b << 10 | c << 20);
            val = Y();
            if (w == width - 2)
                PutWord(p, val);
        }
        if (w < width - 3)
        {
            uint32_t a = U(), b = Y();
            val |= a << 10 | b << 20;
            PutWord(p, val);
            a = V(), b = Y();
            val = a | b << 10;
            PutWord(p, val);
        }
        if (p < line + stride)
            std::memset(p, 0, static_cast<size_t>(line + stride - p));
    }
}

bool WritePicture(const AVFrame& frame, uint32_t fourCC, const OutputPlanes& out)
{
    if (fourCC == McFourCC("v210"))
    {
        if (!out.planes[0] || out.strides[0] < (frame.width + 47) / 48 * 128)
            return false;
        if (frame.format == AV_PIX_FMT_YUV422P10LE)
        {
            PackV210(frame, out.planes[0], out.strides[0]);
            return true;
        }
        // Other layouts go through 10-bit 4:2:2 first.
        AVFrame* wide = av_frame_alloc();
        wide->format = AV_PIX_FMT_YUV422P10LE;
        wide->width = frame.width;
        wide->height = frame.height;
        bool ok = av_frame_get_buffer(wide, 0) >= 0;
        if (ok)
        {
            OutputPlanes planes;
            for (int i = 0; i < 3; ++i)
                planes.planes[i] = wide->data[i], planes.strides[i] = wide->linesize[i];
            ok = Convert(frame, Layout{0, AV_PIX_FMT_YUV422P10LE, false}, planes);
            if (ok)
                PackV210(*wide, out.planes[0], out.strides[0]);
        }
        av_frame_free(&wide);
        return ok;
    }
    const Layout* layout = LayoutOf(fourCC);
    return layout && out.planes[0] && Convert(frame, *layout, out);
}

} // namespace codecmodule
