#include "PictureConversion.h"

#include <cstring>

#include "PictureConversionPaths.h"
#include "util/Assert.h"

namespace kuvo_xavc_encoder {

namespace {

uint32_t ChromaLines(int chromaFormat, uint32_t height) { return chromaFormat == 2 ? height : height / 2; }

uint32_t ReadSample(SampleContainer c, const uint8_t* p)
{
    if (c == SampleContainer::Byte8)
        return *p;
    return uint32_t(p[0]) | (uint32_t(p[1]) << 8);
}

void WriteSample(SampleContainer c, uint8_t* p, uint32_t v)
{
    if (c == SampleContainer::Byte8) {
        *p = uint8_t(v);
    } else {
        p[0] = uint8_t(v);
        p[1] = uint8_t(v >> 8);
    }
}

uint32_t Rescale(uint32_t v, uint32_t from, uint32_t to)
{
    if (to > from)
        return (to - from) >= 32 ? 0 : v << (to - from);
    if (to < from)
        return (from - to) >= 32 ? 0 : v >> (from - to);
    return v;
}

void ConvertLumaPerSample(uint32_t width, uint32_t height, const PictureDescriptor& s, const PictureDescriptor& d)
{
    for (uint32_t i = 0; i < height; ++i) {
        const uint8_t* in = s.y.data + i * s.pitchY;
        uint8_t* out = d.y.data + i * d.pitchY;
        for (uint32_t j = 0; j < width; ++j)
            WriteSample(d.container, out + j * d.stepY,
                        Rescale(ReadSample(s.container, in + j * s.stepY), s.bitDepth, d.bitDepth));
    }
}

void ConvertChromaPerSample(uint32_t width, uint32_t chromaLines, const PictureDescriptor& s,
                            const PictureDescriptor& d)
{
    const uint32_t samples = (width + 1) / 2;
    for (uint32_t i = 0; i < chromaLines; ++i) {
        for (uint32_t j = 0; j < samples; ++j) {
            WriteSample(d.container, d.cb.data + i * d.pitchC + j * d.stepC,
                        Rescale(ReadSample(s.container, s.cb.data + i * s.pitchC + j * s.stepC), s.bitDepth,
                                d.bitDepth));
            WriteSample(d.container, d.cr.data + i * d.pitchC + j * d.stepC,
                        Rescale(ReadSample(s.container, s.cr.data + i * s.pitchC + j * s.stepC), s.bitDepth,
                                d.bitDepth));
        }
    }
}

void CopyPicturePlanes(uint32_t width, uint32_t height, uint32_t chromaLines, PlaneLayout layout,
                       const PictureDescriptor& s, const PictureDescriptor& d)
{
    for (uint32_t i = 0; i < height; ++i)
        std::memcpy(d.y.data + i * d.pitchY, s.y.data + i * s.pitchY, width * s.stepY);
    const uint64_t chromaBytes = width * s.stepC / 2;
    if (layout == PlaneLayout::SemiPlanar) {
        for (uint32_t i = 0; i < chromaLines; ++i)
            std::memcpy(d.cb.data + i * d.pitchC, s.cb.data + i * s.pitchC, chromaBytes);
    } else if (layout == PlaneLayout::Planar) {
        for (uint32_t i = 0; i < chromaLines; ++i) {
            std::memcpy(d.cb.data + i * d.pitchC, s.cb.data + i * s.pitchC, chromaBytes);
            std::memcpy(d.cr.data + i * d.pitchC, s.cr.data + i * s.pitchC, chromaBytes);
        }
    }
}

uint32_t Field(uint32_t word, int index) { return (word >> (10 * index)) & 0x3FF; }

} // namespace

void UnpackV210PerSample(uint32_t width, uint32_t height, const PictureDescriptor& s, const PictureDescriptor& d)
{
    auto putY = [&](uint32_t line, uint32_t x, uint32_t v) {
        WriteSample(d.container, d.y.data + line * d.pitchY + x * d.stepY, Rescale(v, 10, d.bitDepth));
    };
    auto putC = [&](uint32_t line, uint32_t x, uint32_t cbv, uint32_t crv) {
        WriteSample(d.container, d.cb.data + line * d.pitchC + x * d.stepC, Rescale(cbv, 10, d.bitDepth));
        WriteSample(d.container, d.cr.data + line * d.pitchC + x * d.stepC, Rescale(crv, 10, d.bitDepth));
    };
    for (uint32_t i = 0; i < height; ++i) {
        const uint8_t* line = s.y.data + i * s.pitchY;
        for (uint32_t x = 0; x < width; x += 6) {
            uint32_t w[4];
            std::memcpy(w, line + (x / 6) * 16, 16);
            const uint32_t c = x / 2;
            putY(i, x, Field(w[0], 1));
            putC(i, c, Field(w[0], 0), Field(w[0], 2));
            if (x + 1 < width)
                putY(i, x + 1, Field(w[1], 0));
            if (x + 2 < width) {
                putY(i, x + 2, Field(w[1], 2));
                putC(i, c + 1, Field(w[1], 1), Field(w[2], 0));
            }
            if (x + 3 < width)
                putY(i, x + 3, Field(w[2], 1));
            if (x + 4 < width) {
                putY(i, x + 4, Field(w[3], 0));
                putC(i, c + 2, Field(w[2], 2), Field(w[3], 1));
            }
            if (x + 5 < width)
                putY(i, x + 5, Field(w[3], 2));
        }
    }
}

PlaneLayout ClassifyPictureLayout(int chromaFormat, uint32_t width, uint32_t height, uint32_t chromaLines,
                                  PictureDescriptor& d, bool& usable)
{
    if (d.container == SampleContainer::V210) {
        if (chromaFormat != 2)
            usable = false;
        const uint64_t derived = (uint64_t(width) + 47) / 48 * 128;
        if (d.pitchY == kDerivePitch)
            d.pitchY = derived;
        if (d.y.size < uint64_t(height) * d.pitchY || d.pitchY % 128 != 0 || d.pitchY < derived || d.cb.data ||
            d.cr.data || d.cb.size || d.cr.size || d.bitDepth != 10 || d.offsetY || d.offsetCb || d.offsetCr ||
            d.stepY || d.stepC || (d.pitchC != 0 && d.pitchC != kDerivePitch))
            usable = false;
        return PlaneLayout::V210Packed;
    }
    if (!d.cb.data && !d.cr.data) {
        if (chromaFormat != 2)
            usable = false;
        d.cb.data = d.y.data + d.offsetCb;
        d.cr.data = d.y.data + d.offsetCr;
        d.y.data = d.y.data + d.offsetY;
        if (d.pitchY == kDerivePitch)
            d.pitchY = uint64_t(width) * d.stepY;
        if (d.y.size < uint64_t(height) * d.pitchY || uint64_t(width) * d.stepY > d.pitchY)
            usable = false;
        d.pitchC = d.pitchY;
        d.cb.size = d.cr.size = d.y.size;
        const bool uyvy8 = d.container == SampleContainer::Byte8 && d.offsetY == 1 && d.offsetCb == 0 &&
                           d.offsetCr == 2 && d.stepY == 2 && d.stepC == 4 && d.bitDepth == 8;
        const bool uyvy16 = d.container == SampleContainer::Word16 && d.offsetY == 2 && d.offsetCb == 0 &&
                            d.offsetCr == 4 && d.stepY == 4 && d.stepC == 8;
        return (uyvy8 || uyvy16) ? PlaneLayout::PackedUYVY : PlaneLayout::Strided;
    }
    if (!d.cb.data || !d.cr.data) {
        usable = false;
        return PlaneLayout::Strided;
    }
    if (d.offsetY || d.offsetCb || d.offsetCr)
        usable = false;
    if (d.pitchY == kDerivePitch)
        d.pitchY = uint64_t(width) * d.stepY;
    if (d.pitchC == kDerivePitch)
        d.pitchC = uint64_t(width) * d.stepC / 2;
    if (d.y.size < uint64_t(height) * d.pitchY || d.cb.size < uint64_t(chromaLines) * d.pitchC ||
        d.cr.size < uint64_t(chromaLines) * d.pitchC || uint64_t(width) * d.stepY > d.pitchY ||
        uint64_t(width) * d.stepC / 2 > d.pitchC)
        usable = false;
    if (d.container == SampleContainer::Byte8 && d.stepY == 1 && d.stepC == 1)
        return PlaneLayout::Planar;
    if (d.container == SampleContainer::Word16 && d.stepY == 2) {
        if (d.stepC == 4 && d.cr.data == d.cb.data + 2)
            return PlaneLayout::SemiPlanar;
        if (d.stepC == 2)
            return PlaneLayout::Planar;
    }
    return PlaneLayout::Strided;
}

bool ConvertPicture(int chromaFormat, uint32_t width, uint32_t height, const PictureDescriptor& source,
                    const PictureDescriptor& destination, bool vectorPaths)
{
    PictureDescriptor s = source;
    PictureDescriptor d = destination;
    const uint32_t chromaLines = ChromaLines(chromaFormat, height);
    bool usable = s.y.data != nullptr;
    if (!usable)
        return false;
    const PlaneLayout sl = ClassifyPictureLayout(chromaFormat, width, height, chromaLines, s, usable);
    if (!d.y.data)
        return false;
    const PlaneLayout dl = ClassifyPictureLayout(chromaFormat, width, height, chromaLines, d, usable);
    if (!usable)
        return false;

    if (vectorPaths && s.container == d.container && sl == dl && sl != PlaneLayout::Strided &&
        s.bitDepth == d.bitDepth) {
        CopyPicturePlanes(width, height, chromaLines, sl, s, d);
        return true;
    }
    if (s.container == SampleContainer::V210) {
        if (!vectorPaths || !RunV210Path(width, height, s, d, dl))
            UnpackV210PerSample(width, height, s, d);
        return true;
    }
    const ConversionPaths done =
        vectorPaths ? RunConversionPaths(width, height, chromaLines, s, sl, d, dl) : ConversionPaths{};
    if (!done.luma)
        ConvertLumaPerSample(width, height, s, d);
    if (!done.chroma)
        ConvertChromaPerSample(width, chromaLines, s, d);
    return true;
}

void PadPictureLines(int chromaFormat, uint32_t pitchYSamples, uint32_t pitchCSamples, uint32_t pictureLines,
                     uint32_t frameLines, uint8_t* y, uint8_t* cb, uint8_t* cr, uint32_t b)
{
    const uint64_t lumaLine = uint64_t(pitchYSamples) * b;
    if (pictureLines == 0)
        return;
    const uint8_t* lastLuma = y + (pictureLines - 1) * lumaLine;
    for (uint32_t line = pictureLines; line < frameLines; ++line)
        std::memcpy(y + line * lumaLine, lastLuma, lumaLine);

    const uint32_t chromaPicture = ChromaLines(chromaFormat, pictureLines);
    const uint32_t chromaFrame = ChromaLines(chromaFormat, frameLines);
    const uint64_t chromaLine = uint64_t(pitchCSamples) * b;
    auto pad = [&](uint8_t* plane) {
        if (chromaPicture == 0)
            return;
        const uint8_t* last = plane + (chromaPicture - 1) * chromaLine;
        for (uint32_t line = chromaPicture; line < chromaFrame; ++line)
            std::memcpy(plane + line * chromaLine, last, chromaLine);
    };
    if (cb && cr == cb + b) {
        pad(cb);
    } else if (cb && cr) {
        pad(cb);
        pad(cr);
    } else {
        util::Assert(false, "supported line padding format");
    }
}

bool FillInputFrame(const InputLayout& c, int frameBits, int chromaFormat, const tagTVENC_INPUT_FRAME& frame,
                    const void* y, const void* cb, const void* cr, uint32_t lumaSize, uint32_t cbSize,
                    uint32_t crSize)
{
    if (uint32_t(frame.width) < c.width)
        return false;
    PictureDescriptor src;
    src.container = SampleContainer(c.inputContainer);
    src.y = PlaneRef{static_cast<uint8_t*>(const_cast<void*>(y)), lumaSize};
    src.cb = PlaneRef{static_cast<uint8_t*>(const_cast<void*>(cb)), cbSize};
    src.cr = PlaneRef{static_cast<uint8_t*>(const_cast<void*>(cr)), crSize};
    src.bitDepth = c.bitDepth;
    src.pitchY = uint64_t(int64_t(int32_t(c.lumaPitch)));
    src.pitchC = uint64_t(int64_t(int32_t(c.chromaPitch)));
    src.stepY = c.lumaStep;
    src.stepC = c.chromaStep;
    src.offsetY = c.lumaOffset;
    src.offsetCb = c.cbOffset;
    src.offsetCr = c.crOffset;

    const uint32_t frameLines = uint32_t(frame.height);
    const uint32_t frameChromaLines = ChromaLines(chromaFormat, frameLines);
    PictureDescriptor dst;
    dst.y.data = static_cast<uint8_t*>(frame.plane0);
    dst.cb.data = static_cast<uint8_t*>(frame.plane1);
    dst.cr.data = static_cast<uint8_t*>(frame.plane2);
    if (frameBits == 10) {
        dst.container = SampleContainer::Word16;
        dst.bitDepth = 10;
        dst.stepY = 2;
        dst.stepC = 4;
        dst.pitchY = 2 * uint64_t(frame.pitch0);
        dst.pitchC = 2 * uint64_t(frame.pitch1);
    } else {
        dst.container = SampleContainer::Byte8;
        dst.bitDepth = 8;
        dst.stepY = 1;
        dst.stepC = 1;
        dst.pitchY = uint64_t(frame.pitch0);
        dst.pitchC = uint64_t(frame.pitch1);
    }
    dst.y.size = uint32_t(dst.pitchY * frameLines);
    dst.cb.size = dst.cr.size = uint32_t(dst.pitchC * frameChromaLines);

    if (c.inputContainer > uint32_t(SampleContainer::V210))
        return false;
    if (src.container == SampleContainer::V210 && chromaFormat != 2)
        return false;
    if (!ConvertPicture(chromaFormat, c.width, c.height, src, dst))
        return false;
    if (uint32_t(frame.width) != c.width)
        return false;
    if (frameLines != c.height)
        PadPictureLines(chromaFormat, uint32_t(frame.pitch0), uint32_t(frame.pitch1), c.height, frameLines,
                        dst.y.data, dst.cb.data, dst.cr.data, frameBits == 10 ? 2 : 1);
    return true;
}

} // namespace kuvo_xavc_encoder
