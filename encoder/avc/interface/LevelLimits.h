// Limits of the H.264 levels (Table A-1) and the profile factors of the
// bit-rate and buffer limits.
#pragma once

#include <cstdint>

namespace tvcore {

struct LevelLimits {
    int levelIdc;
    int64_t maxMbps;
    int maxFs;
    int64_t maxBr;  // in 1000 bit/s (before the profile factor)
    int64_t maxCpb; // in 1000 bits
    int minCr;
};

// Null for a level outside the table.
const LevelLimits* FindLevel(int levelIdc);
int LevelMaxFs(int levelIdc);
// The profile's VCL or NAL factor (1000/1200, 1250/1500, 3000/3600, 4000/4800).
int64_t ProfileFactor(int profileIdc, bool nal);
int64_t AvcMaxBitRate(int profileIdc, int levelIdc, bool nal);
int64_t AvcMaxCpbSize(int profileIdc, int levelIdc, bool nal);

} // namespace tvcore
