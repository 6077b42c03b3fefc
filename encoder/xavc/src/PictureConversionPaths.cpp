#include "PictureConversionPaths.h"

#include <cstring>

namespace kuvo_xavc_encoder {

namespace {

bool PlanarOrSemi(PlaneLayout l) { return l == PlaneLayout::SemiPlanar || l == PlaneLayout::Planar; }

void CopyLumaLines(uint32_t width, const PictureDescriptor& s, const PictureDescriptor& d, uint32_t lines)
{
    for (uint32_t i = 0; i < lines; ++i)
        std::memcpy(d.y.data + i * d.pitchY, s.y.data + i * s.pitchY, width * s.stepY);
}

} // namespace

ConversionPaths RunConversionPaths(uint32_t width, uint32_t height, uint32_t /*chromaLines*/,
                                   const PictureDescriptor& s, PlaneLayout sl, const PictureDescriptor& d,
                                   PlaneLayout dl)
{
    ConversionPaths done;
    if (s.container == SampleContainer::Word16 && d.container == SampleContainer::Word16 && PlanarOrSemi(sl) &&
        PlanarOrSemi(dl) && s.bitDepth == d.bitDepth) {
        CopyLumaLines(width, s, d, height);
        done.luma = true;
    }
    return done;
}

bool RunV210Path(uint32_t, uint32_t, const PictureDescriptor&, const PictureDescriptor&, PlaneLayout)
{
    return false;
}

} // namespace kuvo_xavc_encoder
