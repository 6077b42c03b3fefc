// What the intra pipeline takes from the settings at planning: the picture
// format, the coding tools, the slice layout and the parameter-set records.
// The core owns it; the task realizer reads it while the pipeline runs.
#pragma once

#include <cstdint>
#include <vector>

#include "AvcParameterSetRecords.h"

namespace tvcore {

struct AvcCoreSettings;

// The QP of intra pictures when neither the picture nor the settings give one.
constexpr int kDefaultIntraQp = 22;

struct AvcIntraCodingPlan {
    bool coding = false; // the settings ask for what the intra pipeline codes
    int32_t encodingMode = -999; // selects the realizer's buffer control
    int width = 0, height = 0;
    int widthMbs = 0, heightMbs = 0;
    int chromaFormat = 1, bitDepth = 8;
    int profile = 100, level = 40;
    int qp = kDefaultIntraQp;
    bool transform8x8 = true;
    bool deblocking = true;
    std::vector<int> sliceFirstMbs{0};
    AvcSpsRecord sps;
    AvcPpsRecord pps;
};

// Encoding mode 16 (intra only) in progressive frames is coded; other set-ups
// leave coding off.
AvcIntraCodingPlan MakeIntraCodingPlan(const AvcCoreSettings& settings);

} // namespace tvcore
