// Levels of the AC-3 decoding core: the downmix matrix from the stream's
// channel configuration to the output mode, and each channel's gain from
// the dynamic-range word, dialogue normalisation and the caller's scales.
#pragma once

namespace ac3 {

// Output slots (rows of the matrix) and input slots (columns).
enum Slot
{
    kSlotL = 0,
    kSlotC = 1,
    kSlotR = 2,
    kSlotLs = 3, // S in 2/1 and 3/1
    kSlotRs = 4,
    kSlotLfe = 5
};

struct DownmixSetup
{
    int acmod = 2;
    int outputMode = 0;
    int dualMonoMode = 0;
    bool lfeOn = false;
    bool lfeOutput = false;
    int cmixlev = 0;
    int surmixlev = 0;
    // bsmod 7 with acmod 2 or more.
    bool karaoke = false;
    // Six doubles: V1 level, V1 pan, V2 level, V2 pan, M level, M pan; or null.
    const double* karaokeParameters = nullptr;
    // Extended mix levels (bsid 6 with xbsi1e).
    bool mixInfo = false;
    int ltrtcmixlev = 0;
    int ltrtsurmixlev = 0;
    int lorocmixlev = 0;
    int lorosurmixlev = 0;
    // 36 doubles replacing the computed matrix, or null.
    const double* customMatrix = nullptr;
};

// Fills matrix[output slot][input slot].
void BuildDownmixMatrix(const DownmixSetup& setup, double matrix[6][6]);

// True when some output row sums (in absolute values) above 1, or for a
// karaoke stream: the dynamic-range cut then applies in full.
bool DownmixOverloads(const double matrix[6][6], bool karaoke);

struct GainSetup
{
    int compressionMode = 2;
    double cutScale = 1.0;
    double boostScale = 1.0;
    double pcmScale = 1.0;
    bool overload = false;
};

// Gain of one channel from its 8-bit dynamic-range word, its dialnorm, and
// (RF mode only) its compr word when present (negative when absent).
double ChannelGain(const GainSetup& setup, int dynrng, int dialnorm, int compr);

// 2^X x (32 + Y) / 32 for a signed word in 1/256 units (X the top three bits).
double DynamicRangeGain(double word);

} // namespace ac3
