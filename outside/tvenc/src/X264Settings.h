// How the plain encoder library maps a format pair and its parameters onto
// libx264. Shared with the benchmark, which drives libx264 directly with the
// same settings to measure what the library costs on top.
#pragma once

#include <cstdint>

#include <x264.h>

namespace tvenc_plain {

// What a format pair (type, variant) stands for.
struct FormatTraits {
    uint32_t type = 0;
    uint32_t variant = 0;
    int chromaFormat = 1;     // 1 4:2:0, 2 4:2:2
    int bitDepth = 8;
    bool intraOnly = false;
    bool fixedSize = false;   // one of the constant-size intra classes
    int intraClass = 0;       // libx264 AVC-Intra class for fixedSize rows, else 0
    uint32_t bitRate = 0;     // default bit rate (long GOP); intra rows look it up by rate
    uint32_t maxBitRate = 0;
};

// False for pairs the library does not know or cannot code (field pairs).
bool LookUpFormat(uint32_t type, uint32_t variant, FormatTraits& traits);

// Everything libx264 is configured from.
struct EncoderSettings {
    FormatTraits format;
    int width = 0;
    int height = 0;
    uint32_t bitRate = 0;
    uint32_t frameDuration = 1;
    uint32_t timeScale = 25;
    int gopLength = 1;        // pictures
    int level = 0;            // level_idc; 0 automatic
    int threads = 0;          // 0 automatic
    // VUI: video format, full range, description present, primaries, transfer, matrix.
    uint32_t videoSignal[6] = {5, 0, 0, 2, 2, 2};
};

// Bit rate of an intra row without a fixed size, by variant and frame rate.
uint32_t IntraBitRate(uint32_t variant, uint32_t timeScale, uint32_t frameDuration);

// libx264 input colour space of the library's input frames.
int InputColourSpace(const FormatTraits& format);

// Fills the libx264 parameters; false when libx264 refuses them.
bool MakeX264Param(const EncoderSettings& settings, x264_param_t& param);

// The largest access unit the encoder can produce for these settings.
uint32_t MaxAccessUnitBytes(const EncoderSettings& settings);

} // namespace tvenc_plain
