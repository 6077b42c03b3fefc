// Whole-line conversion paths for the common pairs of layouts. Each gives
// exactly what the per-sample rule gives for samples within their depth.
#pragma once

#include "PictureConversion.h"

namespace kuvo_xavc_encoder {

struct ConversionPaths {
    bool luma = false;   // the luma plane is done
    bool chroma = false; // the chroma planes are done
};

// Runs the paths that fit the two normalised descriptors.
ConversionPaths RunConversionPaths(uint32_t width, uint32_t height, uint32_t chromaLines,
                                   const PictureDescriptor& s, PlaneLayout sl, const PictureDescriptor& d,
                                   PlaneLayout dl);

// Unpacks a V210 picture when a path fits the destination; false otherwise.
bool RunV210Path(uint32_t width, uint32_t height, const PictureDescriptor& s, const PictureDescriptor& d,
                 PlaneLayout dl);

} // namespace kuvo_xavc_encoder
