// Converting the caller's pictures into the encoder's input frames: the
// caller describes its layout once (container, depth, pitches, steps and
// offsets); the frame's layout follows from its format word. Chroma is never
// resampled: the picture must already have the frame's chroma format.
#pragma once

#include <cstdint>

#include "tvenc.h"

namespace kuvo_xavc_encoder {

enum class SampleContainer : uint32_t { Word16 = 0, Byte8 = 1, V210 = 2 };

enum class PlaneLayout : uint32_t { SemiPlanar = 0, PackedUYVY = 1, Planar = 2, V210Packed = 3, Strided = 4 };

constexpr uint64_t kDerivePitch = ~uint64_t(0);

struct PlaneRef {
    uint8_t* data = nullptr;
    uint64_t size = 0;
};

struct PictureDescriptor {
    SampleContainer container = SampleContainer::Word16;
    PlaneRef y, cb, cr;
    uint32_t bitDepth = 0;
    uint64_t offsetY = 0, offsetCb = 0, offsetCr = 0;
    uint64_t stepY = 0, stepC = 0;
    uint64_t pitchY = 0, pitchC = 0;
};

// What FillInputFrame needs of the encoder context.
struct InputLayout {
    uint32_t width = 0;
    uint32_t height = 0;
    uint32_t inputContainer = 0;
    uint32_t bitDepth = 0;
    uint32_t lumaPitch = 0, chromaPitch = 0;
    uint32_t lumaStep = 0, chromaStep = 0;
    uint32_t lumaOffset = 0, cbOffset = 0, crOffset = 0;
};

PlaneLayout ClassifyPictureLayout(int chromaFormat, uint32_t width, uint32_t height, uint32_t chromaLines,
                                  PictureDescriptor& d, bool& usable);
// vectorPaths false converts everything by the per-sample rule.
bool ConvertPicture(int chromaFormat, uint32_t width, uint32_t height, const PictureDescriptor& src,
                    const PictureDescriptor& dst, bool vectorPaths = true);
void PadPictureLines(int chromaFormat, uint32_t pitchYSamples, uint32_t pitchCSamples, uint32_t pictureLines,
                     uint32_t frameLines, uint8_t* y, uint8_t* cb, uint8_t* cr, uint32_t bytesPerSample);
bool FillInputFrame(const InputLayout& layout, int frameBits, int chromaFormat, const tagTVENC_INPUT_FRAME& frame,
                    const void* y, const void* cb, const void* cr, uint32_t lumaSize, uint32_t cbSize,
                    uint32_t crSize);

} // namespace kuvo_xavc_encoder
