// Hooks of the frame map of an MPEG-2 long-GOP QuickTime track. Frames that
// are not sync samples are typed "needs refinement" while the map is built;
// the decoding pipeline calls these to find what to load for a frame and to
// refine the frame types once it has the bytes.
#pragma once

#include <cstdint>

class CLumriFrameMap;

// Tracks without sample dependencies: the group of pictures holding a
// frame as one range of bytes; the types are not refined.
bool QtMpeg2GopRange(CLumriFrameMap* map, uint64_t context, uint64_t frame, uint64_t* position, int32_t* size);
bool QtMpeg2NoRefine(CLumriFrameMap* map, uint64_t context, uint64_t frame, const uint8_t* data, uint32_t size);

// Tracks with sample dependencies: the I-frame of an unrefined frame's
// group, and the leading frames of that group typed from its group header
// (closed and not broken: BB, else B).
bool QtMpeg2GopIFrameBytes(CLumriFrameMap* map, uint64_t context, uint64_t frame, uint64_t* position,
                           int32_t* size);
bool QtMpeg2RefineLeadingFrames(CLumriFrameMap* map, uint64_t context, uint64_t frame, const uint8_t* data,
                                uint32_t size);
