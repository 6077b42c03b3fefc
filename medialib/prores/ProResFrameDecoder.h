// The library's ProRes frame decoder: one compressed frame at a time into a
// caller's picture in one of its pixel formats, optionally reduced, on a
// pool of worker threads it owns. Internal to the media file library.
#pragma once

#include <cstdint>

#include "prores/ProResTypes.h"

// Results of ProResFrameDecoderDecode besides the frame size.
constexpr int32_t kProResNoWriter = -1;
constexpr int32_t kProResBadFrame = -2;
constexpr int32_t kProResBadInterlace = -3;
constexpr int32_t kProResBufferTooSmall = -4;
constexpr int32_t kProResOutOfMemory = -5;
constexpr int32_t kProResBadDownscale = -6;
constexpr int32_t kProResNullArgument = -50;

struct ProResFrameDecoderHandle;

// Thread count below 1: one worker per usable processor (at most 64). Null
// when the pool cannot be built.
ProResFrameDecoderHandle* ProResFrameDecoderOpen(int32_t threadCount, void (*threadStart)());

// Decodes one frame; answers the frame size (its first four bytes) or a
// negative code above. Downscale 0 full size, 1 half height (first field of
// an interlaced frame), 2 half width and height. No pixel is written unless
// the result is positive (an out-of-memory failure aside).
int32_t ProResFrameDecoderDecode(ProResFrameDecoderHandle* handle, const uint8_t* data, int32_t size,
                                 const ProResPixelBuffer* buffer, int32_t downscale, uint8_t discardAlpha);

void ProResFrameDecoderClose(ProResFrameDecoderHandle* handle);

// Row bytes a buffer needs; 0 for unknown codes and downscale codes other
// than 0, 1 and 2.
uint32_t ProResBytesPerRow(int32_t width, uint32_t pixelFormat, int32_t downscale);

// Workers of an open decoder (for the tests).
int ProResFrameDecoderThreadCount(const ProResFrameDecoderHandle* handle);
