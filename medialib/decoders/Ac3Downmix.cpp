#include "decoders/Ac3Downmix.h"

#include <cmath>
#include <cstring>

namespace ac3 {
namespace {

constexpr double kM3dB = 0.707106781;
constexpr double kPi = 3.14159265358;
const double kClev[4] = {0.707106781, 0.594603557, 0.5, 0.594603557};
const double kSlev[4] = {0.707106781, 0.5, 0.0, 0.5};
// Extended centre and surround levels by 3-bit code, and the front scale by centre code.
const double kMixLevel[8] = {1.414213562, 1.189207115, 1.0, 0.840896415, 0.707106781, 0.594603557, 0.5, 0.0};
const double kFrontScale[8] = {0.5, 0.594603557, 0.707106781, 0.840896415, 1.0, 1.0, 1.0, 1.0};

int Fronts(int acmod)
{
    return acmod == 1 ? 1 : (acmod == 3 || acmod == 5 || acmod == 7) ? 3 : 2;
}

int Surrounds(int acmod)
{
    return acmod >= 6 ? 2 : acmod >= 4 ? 1 : 0;
}

// Fronts of an output mode: 2 for the two-channel modes 0 and 2.
int OutputFronts(int mode)
{
    return mode == 0 || mode == 2 ? 2 : Fronts(mode);
}

int OutputSurrounds(int mode)
{
    return mode == 0 || mode == 2 ? 0 : Surrounds(mode);
}

void DualMono(const DownmixSetup& s, double m[6][6])
{
    const int fronts = OutputFronts(s.outputMode);
    const bool mono = fronts == 1 || (fronts == 3 && s.dualMonoMode != 0);
    if (mono)
    {
        switch (s.dualMonoMode)
        {
        case 1: m[kSlotC][kSlotL] = 1.0; break;
        case 2: m[kSlotC][kSlotR] = 1.0; break;
        default: m[kSlotC][kSlotL] = m[kSlotC][kSlotR] = 0.5; break;
        }
        return;
    }
    switch (s.dualMonoMode)
    {
    case 0:
        m[kSlotL][kSlotL] = 1.0;
        m[kSlotR][kSlotR] = 1.0;
        break;
    case 1: m[kSlotL][kSlotL] = m[kSlotR][kSlotL] = 0.5; break;
    case 2: m[kSlotL][kSlotR] = m[kSlotR][kSlotR] = 0.5; break;
    default:
        m[kSlotL][kSlotL] = m[kSlotR][kSlotL] = 0.5;
        m[kSlotL][kSlotR] = m[kSlotR][kSlotR] = 0.5;
        break;
    }
}

// Surround inputs: the single S or the pair Ls, Rs.
void AddSurroundPair(double m[6][6], int surrounds, double toL, double toR, bool crossed)
{
    if (surrounds == 1)
    {
        m[kSlotL][kSlotLs] += toL;
        m[kSlotR][kSlotLs] += toR;
    }
    else if (surrounds == 2)
    {
        if (crossed)
        {
            // Each surround to both outputs (matrix-surround downmix).
            m[kSlotL][kSlotLs] += toL;
            m[kSlotR][kSlotLs] += toR;
            m[kSlotL][kSlotRs] += toL;
            m[kSlotR][kSlotRs] += toR;
        }
        else
        {
            m[kSlotL][kSlotLs] += toL;
            m[kSlotR][kSlotRs] += toR;
        }
    }
}

void TwoChannel(const DownmixSetup& s, double m[6][6], bool ltrt)
{
    const int fronts = Fronts(s.acmod), surrounds = Surrounds(s.acmod);
    const double clev = kClev[s.cmixlev & 3], slev = kSlev[s.surmixlev & 3];
    const int cCode = ltrt ? s.ltrtcmixlev : s.lorocmixlev;
    const int sCode = ltrt ? s.ltrtsurmixlev : s.lorosurmixlev;
    const double frontScale = kFrontScale[cCode & 7];
    if (fronts == 1)
    {
        m[kSlotL][kSlotC] = m[kSlotR][kSlotC] = kM3dB;
        return;
    }
    double lr = 1.0, centre = ltrt ? kM3dB : clev;
    if (fronts == 3 && s.mixInfo)
    {
        lr = frontScale;
        centre = kMixLevel[cCode & 7] * frontScale;
    }
    m[kSlotL][kSlotL] = lr;
    m[kSlotR][kSlotR] = lr;
    if (fronts == 3)
        m[kSlotL][kSlotC] = m[kSlotR][kSlotC] = centre;
    if (!surrounds)
        return;
    double level = ltrt ? kM3dB : slev;
    if (s.mixInfo)
        level = kMixLevel[sCode & 7] * (fronts == 3 ? frontScale : 1.0);
    if (ltrt)
        AddSurroundPair(m, surrounds, -level, level, true);
    else if (surrounds == 1)
        AddSurroundPair(m, surrounds, kM3dB * level, kM3dB * level, false);
    else
        AddSurroundPair(m, surrounds, level, level, false);
}

void Mono(const DownmixSetup& s, double m[6][6])
{
    const int fronts = Fronts(s.acmod), surrounds = Surrounds(s.acmod);
    const double clev = kClev[s.cmixlev & 3], slev = kSlev[s.surmixlev & 3];
    if (fronts == 1)
        m[kSlotC][kSlotC] = 1.0;
    else
    {
        m[kSlotC][kSlotL] = m[kSlotC][kSlotR] = 0.5;
        if (fronts == 3)
            m[kSlotC][kSlotC] = 0.5 * clev;
    }
    if (surrounds >= 1)
        m[kSlotC][kSlotLs] = 0.5 * slev;
    if (surrounds == 2)
        m[kSlotC][kSlotRs] = 0.5 * slev;
}

void Discrete(const DownmixSetup& s, double m[6][6])
{
    const int fronts = Fronts(s.acmod), surrounds = Surrounds(s.acmod);
    const int outFronts = OutputFronts(s.outputMode), outSurrounds = OutputSurrounds(s.outputMode);
    const double clev = kClev[s.cmixlev & 3], slev = kSlev[s.surmixlev & 3];
    if (outFronts == 2)
    {
        if (fronts == 1)
            m[kSlotL][kSlotC] = m[kSlotR][kSlotC] = kM3dB;
        else
        {
            m[kSlotL][kSlotL] = m[kSlotR][kSlotR] = 1.0;
            if (fronts == 3)
                m[kSlotL][kSlotC] = m[kSlotR][kSlotC] = clev;
        }
    }
    else
    {
        if (fronts == 1)
            m[kSlotC][kSlotC] = 1.0;
        else
        {
            m[kSlotL][kSlotL] = m[kSlotR][kSlotR] = 1.0;
            if (fronts == 3)
                m[kSlotC][kSlotC] = 1.0;
        }
    }
    if (!surrounds)
        return;
    if (outSurrounds == 0)
    {
        if (surrounds == 1)
            AddSurroundPair(m, 1, kM3dB * slev, kM3dB * slev, false);
        else
            AddSurroundPair(m, 2, slev, slev, false);
    }
    else if (outSurrounds == 1)
    {
        if (surrounds == 1)
            m[kSlotLs][kSlotLs] = 1.0;
        else
            m[kSlotLs][kSlotLs] = m[kSlotLs][kSlotRs] = slev;
    }
    else
    {
        if (surrounds == 1)
            m[kSlotLs][kSlotLs] = m[kSlotRs][kSlotLs] = kM3dB;
        else
            m[kSlotLs][kSlotLs] = m[kSlotRs][kSlotRs] = 1.0;
    }
}

void KaraokeDefault(const DownmixSetup& s, double m[6][6])
{
    const int fronts = Fronts(s.acmod), surrounds = Surrounds(s.acmod);
    const int outFronts = OutputFronts(s.outputMode);
    const double clev = kClev[s.cmixlev & 3], slev = kSlev[s.surmixlev & 3];
    const bool hasC = fronts == 3;
    if (outFronts == 1)
    {
        m[kSlotC][kSlotL] = m[kSlotC][kSlotR] = kM3dB;
        if (hasC)
            m[kSlotC][kSlotC] = 1.414213562 * clev;
        if (surrounds >= 1)
            m[kSlotC][kSlotLs] = kM3dB * slev;
        if (surrounds == 2)
            m[kSlotC][kSlotRs] = kM3dB * slev;
        return;
    }
    if (outFronts == 3)
    {
        m[kSlotL][kSlotL] = m[kSlotR][kSlotR] = 1.0;
        if (hasC)
            m[kSlotC][kSlotC] = 1.0;
        if (surrounds == 1)
            m[kSlotC][kSlotLs] = slev;
        else if (surrounds == 2)
        {
            m[kSlotL][kSlotLs] = slev;
            m[kSlotR][kSlotRs] = slev;
        }
        return;
    }
    if (s.outputMode != 0)
    {
        // Lo/Ro: the centre at clev (or the extended rule), surrounds as usual.
        TwoChannel(s, m, false);
        if (hasC && !s.mixInfo)
            m[kSlotL][kSlotC] = m[kSlotR][kSlotC] = clev;
        return;
    }
    double lr = 1.0, centre = clev, level = slev;
    if (s.mixInfo)
    {
        const double frontScale = kFrontScale[s.ltrtcmixlev & 7];
        lr = frontScale;
        centre = kMixLevel[s.ltrtcmixlev & 7] * frontScale;
        level = kMixLevel[s.ltrtsurmixlev & 7] * frontScale;
    }
    m[kSlotL][kSlotL] = m[kSlotR][kSlotR] = lr;
    if (hasC)
        m[kSlotL][kSlotC] = m[kSlotR][kSlotC] = centre;
    if (surrounds == 1)
        AddSurroundPair(m, 1, -kM3dB * level, kM3dB * level, false);
    else if (surrounds == 2)
        AddSurroundPair(m, 2, -level, level, false);
}

void KaraokeWithParameters(const DownmixSetup& s, double m[6][6])
{
    const int fronts = Fronts(s.acmod), surrounds = Surrounds(s.acmod);
    const int outFronts = OutputFronts(s.outputMode);
    const double* p = s.karaokeParameters;
    // Voices 1 and 2 come from the surrounds, the melody from the centre.
    struct Source
    {
        int slot;
        double level, pan;
        bool present;
    };
    const Source sources[3] = {{kSlotLs, p[0], p[1], surrounds >= 1},
                               {kSlotRs, p[2], p[3], surrounds >= 2},
                               {kSlotC, p[4], p[5], fronts == 3}};
    if (outFronts == 1)
    {
        m[kSlotC][kSlotL] = m[kSlotC][kSlotR] = kM3dB;
        for (const Source& src : sources)
            if (src.present)
                m[kSlotC][src.slot] = src.slot == kSlotC ? src.level : kM3dB * src.level;
        return;
    }
    m[kSlotL][kSlotL] = m[kSlotR][kSlotR] = 1.0;
    for (const Source& src : sources)
    {
        if (!src.present)
            continue;
        if (outFronts == 2)
        {
            m[kSlotL][src.slot] = src.level * std::cos((1.0 - src.pan) * kPi / 4.0);
            m[kSlotR][src.slot] = src.level * std::cos((1.0 + src.pan) * kPi / 4.0);
        }
        else if (src.pan >= 0.0)
        {
            m[kSlotL][src.slot] = src.level * std::cos((1.0 - src.pan) * kPi / 2.0);
            m[kSlotC][src.slot] = src.level * std::cos(src.pan * kPi / 2.0);
        }
        else
        {
            m[kSlotC][src.slot] = src.level * std::cos(src.pan * kPi / 2.0);
            m[kSlotR][src.slot] = src.level * std::cos((1.0 + src.pan) * kPi / 2.0);
        }
    }
}

} // namespace

void BuildDownmixMatrix(const DownmixSetup& s, double m[6][6])
{
    if (s.customMatrix)
    {
        std::memcpy(m, s.customMatrix, sizeof(double) * 36);
        return;
    }
    for (int r = 0; r < 6; ++r)
        for (int c = 0; c < 6; ++c)
            m[r][c] = 0.0;
    if (s.acmod == 0)
        DualMono(s, m);
    else if (s.karaoke && s.karaokeParameters)
        KaraokeWithParameters(s, m);
    else if (s.karaoke)
        KaraokeDefault(s, m);
    else if (s.outputMode == 0)
        TwoChannel(s, m, true);
    else if (s.outputMode == 2)
        TwoChannel(s, m, false);
    else if (s.outputMode == 1)
        Mono(s, m);
    else
        Discrete(s, m);
    if (s.lfeOn && s.lfeOutput)
        m[kSlotLfe][kSlotLfe] = 1.0;
}

bool DownmixOverloads(const double m[6][6], bool karaoke)
{
    if (karaoke)
        return true;
    for (int r = 0; r < 6; ++r)
    {
        double sum = 0.0;
        for (int c = 0; c < 6; ++c)
            sum += std::fabs(m[r][c]);
        if (sum > 1.0 + 1e-9)
            return true;
    }
    return false;
}

double DynamicRangeGain(double word)
{
    const double x = std::floor(word / 32.0);
    const double y = word - 32.0 * x;
    return std::ldexp((32.0 + y) / 32.0, static_cast<int>(x));
}

double ChannelGain(const GainSetup& s, int dynrng, int dialnorm, int compr)
{
    // The word as a signed value in 1/256 units; the scales act on it.
    double d = static_cast<double>(static_cast<int8_t>(dynrng & 0xFF));
    constexpr double kOffset = 0x1D55 / 32768.0 * 256.0;
    switch (s.compressionMode)
    {
    case 2:
        if (d > 0.0)
            d *= s.boostScale;
        else if (!s.overload)
            d *= s.cutScale;
        break;
    case 3:
        // RF mode: the compr word (6 dB per step of its top four bits) when
        // the stream carries one, else the line-mode word lowered by the offset.
        if (compr >= 0)
        {
            const int word = static_cast<int8_t>(compr & 0xFF);
            const int x = word >> 4, y = word & 15;
            return std::ldexp((16.0 + y) / 32.0, x + 1) *
                   std::pow(2.0, -(31 - (dialnorm ? dialnorm : 31)) / 6.0) * s.pcmScale;
        }
        d -= kOffset;
        break;
    default:
        // Custom modes: scaled like line mode, then lowered by the offset.
        d = d > 0.0 ? d * s.boostScale : d * s.cutScale;
        d -= kOffset;
        break;
    }
    double gain = DynamicRangeGain(d);
    if (s.compressionMode != 0)
        gain *= std::pow(2.0, -(31 - (dialnorm ? dialnorm : 31)) / 6.0);
    return gain * s.pcmScale;
}

} // namespace ac3
