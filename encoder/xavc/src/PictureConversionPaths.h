// Whole-line conversion paths for the common pairs of layouts. Each gives
// exactly what the per-sample rule gives for samples within their depth.
// Every path has a plain twin; the vector variant is chosen at run time when
// the processor has the instructions it needs.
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

// What a path converts, for the tests that hold each variant against its twin.
enum class PathPicture { V210, Word16SemiPlanar, Word16Planar, Word16Uyvy, Byte8Planar, Byte8Uyvy };

using ConversionPathFn = void (*)(uint32_t width, const PictureDescriptor& s, const PictureDescriptor& d,
                                  uint32_t lines);

struct ConversionPathInfo {
    const char* name;
    PathPicture source;
    PathPicture destination;
    uint32_t widthMultiple;
    bool chromaOnly;
    ConversionPathFn plain;
    ConversionPathFn vector;   // null where the processor lacks the instructions
    const char* instructions;  // "SSE2" or "SSSE3"
};

unsigned ConversionPathCount();
const ConversionPathInfo& ConversionPathAt(unsigned i);

} // namespace kuvo_xavc_encoder
