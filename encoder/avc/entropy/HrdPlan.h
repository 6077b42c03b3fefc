// The HRD values of an encoding layer: the VCL and NAL rates, CPB and buffer
// sizes, initial fills and delays derived from the rate settings and the
// level limits, with room for the non-VCL units and the hrd_parameters
// granularity (rates to 64, sizes to 16). -1 marks a value not given.
#pragma once

#include <cstdint>

namespace tvcore {

struct HrdRequest {
    int32_t bitRate = -1;
    int32_t maxBitRate = -1;
    int32_t cpbSize = -1;
    int32_t maxCpbSize = -1;
    int32_t initialDelay = -1; // 90 kHz ticks
    int32_t maxDelay = -1;
};

struct HrdPlanBlock {
    int32_t targetRate = -1, hrdBitRate = -1, peakRate = -1, hrdCpbSize = -1, bufferSize = -1, bufferGrowth = 0,
            initialFill = -1, maxFill = -1, initialDelay = -1;
};

// A period of whole units plus a fraction over the shared denominator.
struct HrdPeriod {
    int32_t whole = 0;
    int32_t numerator = 0;
};

struct HrdPlan {
    HrdPlan() = default;
    ~HrdPlan() = default;

    HrdPlanBlock vcl, nal;
    int32_t governingSet = 1; // 1 VCL, 2 NAL
    int32_t overheadRate = 0;
    int32_t done = 0;
};

struct HrdPlanInputs {
    int cbr = 0;
    int mode = 2; // 1: only a VCL set; 2: both; other: both without NAL alignment
    int32_t targetRate = -1, peakRate = -1, bufferRequest = -1;
    int32_t periodNumerator = 1001, periodDenominator = 30000; // e / f seconds per picture
    HrdPeriod framePeriod, gopPeriod;                          // over periodDenominator
    uint16_t repeatInterval1 = 0, repeatInterval2 = 0;         // low byte unit, high byte count
    int fieldCoding = 0;
    int oneSecondLimit = 0;
};

void DeriveHrdPlan(HrdPlan& plan, const HrdRequest& vcl, const HrdRequest& nal, const HrdPlanInputs& in);

// The level limits of the core's requests: MaxBR and MaxCPB of the level
// times the profile's factor (VCL or NAL).
void HrdLevelLimits(int profileIdc, int levelIdc, bool nal, int32_t* maxBitRate, int32_t* maxCpbSize);

} // namespace tvcore
