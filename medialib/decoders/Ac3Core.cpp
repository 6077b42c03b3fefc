#include "decoders/Ac3Core.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "decoders/Ac3Downmix.h"
#include "decoders/Ac3Tables.h"
#include "decoders/Ac3Transform.h"

namespace ac3 {

namespace {

constexpr int kCpl = 5; // coupling channel index in the per-channel arrays
constexpr int kLfe = 6;
constexpr int kChannels = 7;
constexpr int kMaxSubbands = 18;

// Output slots written for each output mode (acmod numbering; 0 and 2 are two-channel).
const int kModeSlots[8][6] = {{0, 2, -1}, {1, -1}, {0, 2, -1}, {0, 1, 2, -1}, {0, 2, 3, -1}, {0, 1, 2, 3, -1},
                              {0, 2, 3, 4, -1}, {0, 1, 2, 3, 4, -1}};
// Input slot of each full-bandwidth channel by acmod.
const int kAcmodSlots[8][5] = {{0, 2}, {1}, {0, 2}, {0, 1, 2}, {0, 2, 3}, {0, 1, 2, 3}, {0, 2, 3, 4}, {0, 1, 2, 3, 4}};
const int kAcmodChannels[8] = {2, 1, 2, 3, 3, 4, 4, 5};
const int kModeChannels[8] = {2, 1, 2, 3, 3, 4, 4, 5};

// Phase-correction steering coefficients by acmod (2..7) and mode (0..6), with the
// channel gates (bit 16 the first channel ... bit 1 the fifth).
const double kSteer[8][7] = {{0}, {0}, {0, 1.0, 0, 0, 0, 0, 0},
                             {0.611282, 1.0, 0.577852, 0, 0.577852, 0, 0.577852},
                             {0.633795, 1.0, 0.511944, 0.511944, 0, 0, 0},
                             {0.805288, 1.0, 0.731344, 0.404238, 0.472722, 0, 0.472722},
                             {0.811531, 1.0, 0.474093, 0.474093, 0.525907, 0.525907, 0},
                             {0.889881, 1.0, 0.670906, 0.408953, 0.432121, 0.453469, 0.410774}};
const double kSteerMinusInf[8][7] = {{0}, {0}, {0}, {0}, {0.958144, 1.0, 0, 0, 0, 0, 0},
                                     {0.98448, 1.0, 0.577852, 0, 0.577852, 0, 0.577852},
                                     {1.0, 1.0, 0, 0, 1.0, 1.0, 0},
                                     {1.0, 1.0, 0.577852, 0, 0.607919, 0.637986, 0.577852}};
const int kSteerGates[8][7] = {{0}, {0}, {0, 24, 0, 0, 0, 0, 0}, {28, 28, 28, 0, 28, 0, 28}, {28, 28, 28, 28, 0, 0, 0},
                               {30, 30, 30, 22, 28, 0, 28}, {30, 30, 30, 30, 6, 6, 0}, {31, 31, 31, 23, 31, 3, 28}};

struct DeltaInfo
{
    int mode = 2; // 0 reuse, 1 new, 2 none
    bool active = false;
    int segments = 0;
    int offset[8] = {};
    int length[8] = {};
    int ba[8] = {};
};

} // namespace

struct Ac3CoreState
{
    Ac3Settings settings;
    int errorIndicator = 0;
    int errorState = 0;
    int repeatCount = 0;
    bool started = false;
    int outMode = 0, lfeOut = 0, outChannels = 0;
    int prevOutMode = -1, prevLfeOut = -1;
    int dualMode = 0, stereoMode = 0, compMode = 0;
    bool fatal = false;

    // Bit reader.
    const uint16_t* frame = nullptr;
    const uint8_t* frameBytes = nullptr;
    uint32_t wordPos = 0;
    int bitPos = 0;
    uint32_t frameWords = 0;
    int wordBits = 16;
    bool overrun = false;

    // Syncframe information.
    int fscod = 0, frmsizecod = 0, bsid = 0, bsmod = 0, acmod = 0, cmixlev = 0, surmixlev = 0, dsurmod = 0;
    int lfeon = 0, dialnorm = 0, compre = 0, compr = 0, dialnorm2 = 0, compr2e = 0, compr2 = 0;
    int xbsi1e = 0, dmixmod = 0, ltrtcmixlev = 0, ltrtsurmixlev = 0, lorocmixlev = 0, lorosurmixlev = 0;
    int xbsi2e = 0, dsurexmod = 0, dheadphonmod = 0, adconvtyp = 0, xbsi2 = 0, encinfo = 0;
    int srShift = 0;
    bool karaoke = false;
    int nfchans = 0;

    // Audio-block fields kept across blocks.
    int blksw[5] = {}, dithflag[5] = {};
    int dynrng = 0, dynrng2 = 0;
    int cplinu = 0, chincpl[5] = {}, phsflginu = 0, cplbegf = 0, cplendf = 0, ncplsubnd = 0;
    int subbandBand[kMaxSubbands] = {};
    double cplco[5][kMaxSubbands] = {};
    int phsflg[kMaxSubbands] = {};
    int rematflg[4] = {}, nrematbd = 0;
    int expstr[kChannels] = {};
    int chbwcod[5] = {};
    int startMant[kChannels] = {}, endMant[kChannels] = {};
    uint8_t exps[kChannels][256] = {};
    int sdcycod = 0, fdcycod = 0, sgaincod = 0, dbpbcod = 0, floorcod = 0;
    int csnroffst = 0, fsnroffst[kChannels] = {}, fgaincod[kChannels] = {};
    int cplfleak = 0, cplsleak = 0;
    DeltaInfo delta[kChannels];
    int phsMode = 7;
    int phsAmount[kMaxSubbands] = {};
    bool phsPresent = false;
    uint8_t bap[kChannels][256] = {};

    // Mantissa groups and dither.
    int groupLeft[3] = {};
    double groupValues[3][3] = {};
    int16_t dither = 1;

    // Levels.
    double matrix[6][6] = {};
    double gain[kChannels] = {};

    // Buffers: coefficients per channel, raw coupling mantissas, the block's
    // unwindowed output per slot, overlap delays.
    double coef[kChannels][256] = {};
    double cplMant[256] = {};
    bool cplZero[256] = {};
    double accum[6][512] = {};
    bool written[6] = {};
    double delay[6][256] = {};
};

Ac3Core::Ac3Core() : m_state(new Ac3CoreState())
{
}

Ac3Core::~Ac3Core()
{
    delete m_state;
}

void Ac3Report(const char*, bool)
{
}

namespace {

void Fatal(Ac3CoreState* s, const char* message)
{
    Ac3Report(message, true);
    s->fatal = true;
}

// ---- bit reader ----------------------------------------------------------

uint32_t ReadBit(Ac3CoreState* s)
{
    if (s->wordPos >= s->frameWords)
    {
        s->overrun = true;
        return 0;
    }
    uint32_t word = s->wordBits == 16 ? s->frame[s->wordPos] : s->frameBytes[s->wordPos];
    uint32_t bit = (word >> (s->wordBits - 1 - s->bitPos)) & 1;
    if (++s->bitPos == s->wordBits)
    {
        s->bitPos = 0;
        ++s->wordPos;
    }
    return bit;
}

// bitunp_rj: the next n bits right-justified.
uint32_t bitunp_rj(Ac3CoreState* s, int n)
{
    if (n > 16)
    {
        Fatal(s, "upk_subs:bitunp_rj: cannot pack items longer than 16 bits");
        return 0;
    }
    uint32_t value = 0;
    for (int i = 0; i < n; ++i)
        value = (value << 1) | ReadBit(s);
    return value;
}

// bitunp_lj: the next n bits left-justified in 16 bits.
uint32_t bitunp_lj(Ac3CoreState* s, int n)
{
    if (n > 16)
    {
        Fatal(s, "upk_subs:bitunp_lj: cannot pack items longer than 16 bits");
        return 0;
    }
    return (bitunp_rj(s, n) << (16 - n)) & 0xFFFF;
}

void bitskip(Ac3CoreState* s, int n)
{
    if (n < 0)
    {
        Fatal(s, "bitskip: numbits<0");
        return;
    }
    const uint64_t bits = uint64_t(s->wordPos) * s->wordBits + s->bitPos + n;
    s->wordPos = static_cast<uint32_t>(std::min<uint64_t>(bits / s->wordBits, s->frameWords));
    s->bitPos = s->wordPos >= s->frameWords ? 0 : static_cast<int>(bits % s->wordBits);
    if (bits > uint64_t(s->frameWords) * s->wordBits)
        s->overrun = true;
}

uint32_t Bits(Ac3CoreState* s, int n)
{
    return bitunp_rj(s, n);
}

// Words of the frame (in 16-bit units) before the read position, in halves of a word for bytes.
double WordPosition(const Ac3CoreState* s)
{
    const double words = s->wordBits == 16 ? s->wordPos : s->wordPos / 2.0;
    return words + double(s->bitPos) / 16.0;
}

// ---- syncinfo and bsi ----------------------------------------------------

void bsi_d(Ac3CoreState* s)
{
    bitskip(s, 32); // syncword, crc1
    s->fscod = Bits(s, 2);
    s->frmsizecod = Bits(s, 6);
    s->bsid = Bits(s, 5);
    s->bsmod = Bits(s, 3);
    s->acmod = Bits(s, 3);
    s->cmixlev = (s->acmod & 1) && s->acmod != 1 ? Bits(s, 2) : 0;
    s->surmixlev = (s->acmod & 4) ? Bits(s, 2) : 0;
    s->dsurmod = s->acmod == 2 ? Bits(s, 2) : 0;
    s->lfeon = Bits(s, 1);
    s->dialnorm = Bits(s, 5);
    s->compre = Bits(s, 1);
    s->compr = s->compre ? Bits(s, 8) : 0;
    if (Bits(s, 1))
        bitskip(s, 8); // langcod
    if (Bits(s, 1))
        bitskip(s, 7); // mixlevel, roomtyp
    s->dialnorm2 = 0;
    s->compr2e = 0;
    if (s->acmod == 0)
    {
        s->dialnorm2 = Bits(s, 5);
        s->compr2e = Bits(s, 1);
        s->compr2 = s->compr2e ? Bits(s, 8) : 0;
        if (Bits(s, 1))
            bitskip(s, 8);
        if (Bits(s, 1))
            bitskip(s, 7);
    }
    bitskip(s, 2); // copyrightb, origbs
    s->xbsi1e = s->xbsi2e = 0;
    if (s->bsid == 6)
    {
        s->xbsi1e = Bits(s, 1);
        if (s->xbsi1e)
        {
            s->dmixmod = Bits(s, 2);
            s->ltrtcmixlev = Bits(s, 3);
            s->ltrtsurmixlev = Bits(s, 3);
            s->lorocmixlev = Bits(s, 3);
            s->lorosurmixlev = Bits(s, 3);
        }
        s->xbsi2e = Bits(s, 1);
        if (s->xbsi2e)
        {
            s->dsurexmod = Bits(s, 2);
            s->dheadphonmod = Bits(s, 2);
            s->adconvtyp = Bits(s, 1);
            s->xbsi2 = Bits(s, 8);
            s->encinfo = Bits(s, 1);
        }
    }
    else
    {
        if (Bits(s, 1))
            bitskip(s, 14);
        if (Bits(s, 1))
            bitskip(s, 14);
    }
    if (Bits(s, 1))
    {
        Ac3Report("bsi_d: additional bsi being skipped", false);
        bitskip(s, (int(Bits(s, 6)) + 1) * 8);
    }
    s->srShift = s->bsid == 9 ? 1 : s->bsid == 10 ? 2 : 0;
    s->karaoke = s->bsmod == 7 && s->acmod >= 2;
    s->nfchans = kAcmodChannels[s->acmod];
}

// ---- audio block side information ------------------------------------------

// Exponents of one channel: an absolute first value, then groups of three
// differentials, each repeated per the strategy's group size.
void DecodeExponents(Ac3CoreState* s, int strategy, int groups, int absolute, uint8_t* out, int limit, bool storeFirst)
{
    const int groupSize = strategy == 3 ? 4 : strategy;
    int prev = absolute;
    int pos = 0;
    if (storeFirst)
        out[pos++] = static_cast<uint8_t>(absolute);
    for (int g = 0; g < groups; ++g)
    {
        const int code = static_cast<int>(Bits(s, 7));
        if (code >= 125)
        {
            Fatal(s, "xdcall: exponent group out of range");
            return;
        }
        const int d[3] = {code / 25 - 2, (code % 25) / 5 - 2, code % 5 - 2};
        for (int k = 0; k < 3; ++k)
        {
            prev += d[k];
            if (prev < 0 || prev > 24)
            {
                Fatal(s, "xdcall: exponent out of range");
                return;
            }
            for (int r = 0; r < groupSize && pos < limit; ++r)
                out[pos++] = static_cast<uint8_t>(prev);
        }
    }
}

void ReadDelta(Ac3CoreState* s, DeltaInfo* d)
{
    d->segments = static_cast<int>(Bits(s, 3)) + 1;
    for (int i = 0; i < d->segments; ++i)
    {
        d->offset[i] = Bits(s, 5);
        d->length[i] = Bits(s, 4);
        d->ba[i] = Bits(s, 3);
    }
}

void xdcall(Ac3CoreState* s, int block)
{
    const int nf = s->nfchans;
    for (int ch = 0; ch < nf; ++ch)
        s->blksw[ch] = Bits(s, 1);
    for (int ch = 0; ch < nf; ++ch)
        s->dithflag[ch] = Bits(s, 1);
    if (Bits(s, 1))
        s->dynrng = Bits(s, 8);
    if (s->acmod == 0 && Bits(s, 1))
        s->dynrng2 = Bits(s, 8);

    // Coupling strategy.
    if (Bits(s, 1))
    {
        s->cplinu = Bits(s, 1);
        if (s->cplinu)
        {
            if (s->acmod == 0)
                return Fatal(s, "xdcall: can't couple in 1+1 dual mono mode");
            for (int ch = 0; ch < nf; ++ch)
                s->chincpl[ch] = Bits(s, 1);
            s->phsflginu = s->acmod == 2 ? Bits(s, 1) : 0;
            s->cplbegf = Bits(s, 4);
            s->cplendf = Bits(s, 4);
            s->ncplsubnd = 3 + s->cplendf - s->cplbegf;
            if (s->ncplsubnd < 1)
                return Fatal(s, "xdcall: coupling end before its start");
            int band = 0;
            s->subbandBand[0] = 0;
            for (int sb = 1; sb < s->ncplsubnd; ++sb)
            {
                if (!Bits(s, 1))
                    ++band;
                s->subbandBand[sb] = band;
            }
            s->startMant[kCpl] = s->cplbegf * 12 + 37;
            s->endMant[kCpl] = (s->cplendf + 3) * 12 + 37;
        }
        else
        {
            for (int ch = 0; ch < nf; ++ch)
                s->chincpl[ch] = 0;
        }
    }
    else if (block == 0)
        return Fatal(s, "xdcall: trying to reuse coupling strategy in block 0");

    if (s->cplinu)
    {
        const int bands = s->subbandBand[s->ncplsubnd - 1] + 1;
        bool anyCoordinates = false;
        for (int ch = 0; ch < nf; ++ch)
        {
            if (!s->chincpl[ch] || !Bits(s, 1))
                continue;
            anyCoordinates = true;
            const int master = Bits(s, 2);
            double coordinate[kMaxSubbands];
            for (int b = 0; b < bands; ++b)
            {
                const int exponent = Bits(s, 4), mantissa = Bits(s, 4);
                const double m = exponent == 15 ? mantissa / 16.0 : (mantissa + 16) / 32.0;
                coordinate[b] = std::ldexp(m, -(exponent + 3 * master));
            }
            for (int sb = 0; sb < s->ncplsubnd; ++sb)
                s->cplco[ch][sb] = coordinate[s->subbandBand[sb]];
        }
        if (s->acmod == 2 && s->phsflginu && anyCoordinates)
        {
            int flags[kMaxSubbands];
            for (int b = 0; b < bands; ++b)
                flags[b] = Bits(s, 1);
            for (int sb = 0; sb < s->ncplsubnd; ++sb)
                s->phsflg[sb] = flags[s->subbandBand[sb]];
        }
        else if (s->acmod != 2 || !s->phsflginu)
        {
            for (int sb = 0; sb < s->ncplsubnd; ++sb)
                s->phsflg[sb] = 0;
        }
    }

    // Rematrixing.
    if (s->acmod == 2)
    {
        if (Bits(s, 1))
        {
            s->nrematbd = !s->cplinu ? 4 : s->cplbegf > 2 ? 4 : s->cplbegf > 0 ? 3 : 2;
            for (int b = 0; b < s->nrematbd; ++b)
                s->rematflg[b] = Bits(s, 1);
        }
        else if (block == 0)
            return Fatal(s, "xdcall: trying to reuse rematrix flags in block 0");
    }

    // Exponent strategies and bandwidths.
    int cplexpstr = 0;
    if (s->cplinu)
    {
        cplexpstr = Bits(s, 2);
        if (cplexpstr == 0 && block == 0)
            return Fatal(s, "xdcall: trying to reuse CPL exp strategy in block 0");
    }
    int chexpstr[5] = {};
    for (int ch = 0; ch < nf; ++ch)
    {
        chexpstr[ch] = Bits(s, 2);
        if (chexpstr[ch] == 0 && block == 0)
            return Fatal(s, "xdcall: trying to reuse exponent strategy in block 0");
    }
    int lfeexpstr = 0;
    if (s->lfeon)
    {
        lfeexpstr = Bits(s, 1);
        if (lfeexpstr == 0 && block == 0)
            return Fatal(s, "xdcall: trying to reuse LFE exp strategy in block 0");
    }
    for (int ch = 0; ch < nf; ++ch)
    {
        if (chexpstr[ch] && !s->chincpl[ch])
        {
            s->chbwcod[ch] = Bits(s, 6);
            if (s->chbwcod[ch] > 60)
                return Fatal(s, "xdcall: chbwcod too high");
        }
        s->startMant[ch] = 0;
        s->endMant[ch] = s->chincpl[ch] && s->cplinu ? s->startMant[kCpl] : s->chbwcod[ch] * 3 + 73;
    }
    s->startMant[kLfe] = 0;
    s->endMant[kLfe] = 7;

    // Exponents.
    if (s->cplinu && cplexpstr)
    {
        const int absolute = static_cast<int>(Bits(s, 4)) << 1;
        const int groupSize = cplexpstr == 3 ? 4 : cplexpstr;
        const int groups = (s->endMant[kCpl] - s->startMant[kCpl]) / (3 * groupSize);
        DecodeExponents(s, cplexpstr, groups, absolute, s->exps[kCpl] + s->startMant[kCpl],
                        256 - s->startMant[kCpl], false);
    }
    for (int ch = 0; ch < nf && !s->fatal; ++ch)
    {
        if (!chexpstr[ch])
            continue;
        const int end = s->endMant[ch];
        const int groups = chexpstr[ch] == 1 ? (end - 1) / 3 : chexpstr[ch] == 2 ? (end - 1 + 3) / 6 : (end - 1 + 9) / 12;
        const int absolute = Bits(s, 4);
        DecodeExponents(s, chexpstr[ch], groups, absolute, s->exps[ch], 256, true);
        bitskip(s, 2); // gainrng
    }
    if (s->lfeon && lfeexpstr && !s->fatal)
    {
        const int absolute = Bits(s, 4);
        DecodeExponents(s, 1, 2, absolute, s->exps[kLfe], 7, true);
    }
    if (s->fatal)
        return;

    // Bit-allocation parameters.
    if (Bits(s, 1))
    {
        s->sdcycod = Bits(s, 2);
        s->fdcycod = Bits(s, 2);
        s->sgaincod = Bits(s, 2);
        s->dbpbcod = Bits(s, 2);
        s->floorcod = Bits(s, 3);
    }
    else if (block == 0)
        return Fatal(s, "xdcall: trying to reuse bit allocation info in block 0");
    if (Bits(s, 1))
    {
        s->csnroffst = Bits(s, 6);
        if (s->cplinu)
        {
            s->fsnroffst[kCpl] = Bits(s, 4);
            s->fgaincod[kCpl] = Bits(s, 3);
        }
        for (int ch = 0; ch < nf; ++ch)
        {
            s->fsnroffst[ch] = Bits(s, 4);
            s->fgaincod[ch] = Bits(s, 3);
        }
        if (s->lfeon)
        {
            s->fsnroffst[kLfe] = Bits(s, 4);
            s->fgaincod[kLfe] = Bits(s, 3);
        }
    }
    else if (block == 0)
        return Fatal(s, "xdcall: trying to reuse SNR offsets in block 0");
    if (s->cplinu)
    {
        if (Bits(s, 1))
        {
            s->cplfleak = Bits(s, 3);
            s->cplsleak = Bits(s, 3);
        }
        else if (block == 0)
            return Fatal(s, "xdcall: trying to reuse cpl leak terms in block 0");
    }

    // Delta bit allocation.
    if (Bits(s, 1))
    {
        if (s->cplinu)
            s->delta[kCpl].mode = Bits(s, 2);
        for (int ch = 0; ch < nf; ++ch)
            s->delta[ch].mode = Bits(s, 2);
        if (s->cplinu && s->delta[kCpl].mode == 1)
            ReadDelta(s, &s->delta[kCpl]);
        for (int ch = 0; ch < nf; ++ch)
            if (s->delta[ch].mode == 1)
                ReadDelta(s, &s->delta[ch]);
        for (int ch = 0; ch < kChannels; ++ch)
        {
            if (s->delta[ch].mode == 1)
                s->delta[ch].active = true;
            else if (s->delta[ch].mode >= 2)
                s->delta[ch].active = false;
        }
    }
    else if (block == 0)
    {
        for (DeltaInfo& d : s->delta)
            d.active = false;
    }

    // Skip field, with phase-correction data at its start.
    if (Bits(s, 1))
    {
        const int skipl = Bits(s, 9);
        int used = 0;
        if (skipl && s->cplinu)
        {
            const uint32_t before = s->wordPos * s->wordBits + s->bitPos;
            if (Bits(s, 1))
            {
                s->phsPresent = true;
                s->phsMode = Bits(s, 3);
                if (Bits(s, 1))
                {
                    for (int sb = 0; sb < s->ncplsubnd; ++sb)
                        s->phsAmount[sb] = sb > 0 && s->subbandBand[sb] == s->subbandBand[sb - 1]
                                               ? s->phsAmount[sb - 1]
                                               : static_cast<int>(Bits(s, 4));
                }
                else
                {
                    const int amount = Bits(s, 4);
                    for (int sb = 0; sb < s->ncplsubnd; ++sb)
                        s->phsAmount[sb] = amount;
                }
            }
            used = static_cast<int>(s->wordPos * s->wordBits + s->bitPos - before);
        }
        bitskip(s, skipl * 8 - used);
    }
}

// ---- bit allocation --------------------------------------------------------

int LogAdd(const Tables& t, int a, int b)
{
    const int c = a - b;
    const int address = std::min(std::abs(c) >> 1, 255);
    return c >= 0 ? a + t.latab[address] : b + t.latab[address];
}

int LowComp(int a, int b0, int b1, int bin)
{
    if (bin < 7)
    {
        if (b0 + 256 == b1)
            a = 384;
        else if (b0 > b1)
            a = std::max(0, a - 64);
    }
    else if (bin < 20)
    {
        if (b0 + 256 == b1)
            a = 320;
        else if (b0 > b1)
            a = std::max(0, a - 64);
    }
    else
        a = std::max(0, a - 128);
    return a;
}

// expand_delta: adds the delta bit allocation segments to the mask.
bool expand_delta(Ac3CoreState* s, const DeltaInfo& d, int* mask)
{
    int band = 0;
    for (int seg = 0; seg < d.segments; ++seg)
    {
        band += d.offset[seg];
        const int delta = (d.ba[seg] >= 4 ? d.ba[seg] - 3 : d.ba[seg] - 4) * 128;
        for (int k = 0; k < d.length[seg]; ++k)
        {
            if (band >= 50)
            {
                Fatal(s, "expand_delta: delta bit alloc past end of array");
                return false;
            }
            mask[band++] += delta;
        }
    }
    return true;
}

void AllocateBits(Ac3CoreState* s, int ch)
{
    const Tables& t = GetTables();
    const int start = s->startMant[ch], end = s->endMant[ch];
    uint8_t* bap = s->bap[ch];
    std::memset(bap, 0, 256);
    if (end <= start)
        return;
    bool allZero = s->csnroffst == 0;
    for (int c = 0; c < kChannels && allZero; ++c)
        allZero = s->fsnroffst[c] == 0;
    if (allZero)
        return;

    const int sdecay = t.slowdec[s->sdcycod] >> s->srShift, fdecay = t.fastdec[s->fdcycod] >> s->srShift;
    const int sgain = t.slowgain[s->sgaincod], dbknee = t.dbpbtab[s->dbpbcod], floor = t.floortab[s->floorcod];
    const int fgain = t.fastgain[s->fgaincod[ch]];
    const int snroffset = ((s->csnroffst - 15) * 16 + s->fsnroffst[ch]) * 4;

    int psd[256], bndpsd[50] = {}, excite[50] = {}, mask[50] = {};
    for (int bin = start; bin < end; ++bin)
        psd[bin] = 3072 - (s->exps[ch][bin] << 7);

    int j = start, k = t.masktab[start], lastbin;
    do
    {
        lastbin = std::min(t.bndtab[k] + t.bndsz[k], end);
        bndpsd[k] = psd[j++];
        for (; j < lastbin; ++j)
            bndpsd[k] = LogAdd(t, bndpsd[k], psd[j]);
        ++k;
    } while (end > lastbin);

    const int bndstrt = t.masktab[start], bndend = t.masktab[end - 1] + 1;
    int begin, fastleak = 0, slowleak = 0, lowcomp = 0;
    if (bndstrt == 0)
    {
        lowcomp = LowComp(lowcomp, bndpsd[0], bndpsd[1], 0);
        excite[0] = bndpsd[0] - fgain - lowcomp;
        lowcomp = LowComp(lowcomp, bndpsd[1], bndpsd[2], 1);
        excite[1] = bndpsd[1] - fgain - lowcomp;
        begin = 7;
        for (int bin = 2; bin < 7; ++bin)
        {
            if (bndend != 7 || bin != 6)
                lowcomp = LowComp(lowcomp, bndpsd[bin], bndpsd[bin + 1], bin);
            fastleak = bndpsd[bin] - fgain;
            slowleak = bndpsd[bin] - sgain;
            excite[bin] = fastleak - lowcomp;
            if ((bndend != 7 || bin != 6) && bndpsd[bin] <= bndpsd[bin + 1])
            {
                begin = bin + 1;
                break;
            }
        }
        for (int bin = begin; bin < std::min(bndend, 22); ++bin)
        {
            if (bndend != 7 || bin != 6)
                lowcomp = LowComp(lowcomp, bndpsd[bin], bndpsd[bin + 1], bin);
            fastleak = std::max(fastleak - fdecay, bndpsd[bin] - fgain);
            slowleak = std::max(slowleak - sdecay, bndpsd[bin] - sgain);
            excite[bin] = std::max(fastleak - lowcomp, slowleak);
        }
        begin = 22;
    }
    else
    {
        begin = bndstrt;
        fastleak = (s->cplfleak << 8) + 768;
        slowleak = (s->cplsleak << 8) + 768;
    }
    for (int bin = begin; bin < bndend; ++bin)
    {
        fastleak = std::max(fastleak - fdecay, bndpsd[bin] - fgain);
        slowleak = std::max(slowleak - sdecay, bndpsd[bin] - sgain);
        excite[bin] = std::max(fastleak, slowleak);
    }
    for (int bin = bndstrt; bin < bndend; ++bin)
    {
        if (bndpsd[bin] < dbknee)
            excite[bin] += (dbknee - bndpsd[bin]) >> 2;
        mask[bin] = std::max(excite[bin], t.hth[s->fscod][std::min(49, bin >> s->srShift)]);
    }
    if (ch != kLfe && s->delta[ch].active && !expand_delta(s, s->delta[ch], mask))
        return;

    int i = start;
    j = t.masktab[start];
    do
    {
        lastbin = std::min(t.bndtab[j] + t.bndsz[j], end);
        int m = mask[j] - snroffset - floor;
        if (m < 0)
            m = 0;
        m &= 0x1FE0;
        m += floor;
        for (; i < lastbin; ++i)
        {
            const int address = std::min(63, std::max(0, (psd[i] - m) >> 5));
            bap[i] = static_cast<uint8_t>(t.baptab[address]);
        }
        ++j;
    } while (end > lastbin);
}

// ---- mantissas -------------------------------------------------------------

double Level(int code, int levels)
{
    return double(2 * code - (levels - 1)) / levels;
}

double ReadMantissa(Ac3CoreState* s, int bap)
{
    static const int kBits[16] = {0, 0, 0, 0, 0, 0, 5, 6, 7, 8, 9, 10, 11, 12, 14, 16};
    switch (bap)
    {
    case 1:
    case 2:
    case 4:
    {
        const int g = bap == 1 ? 0 : bap == 2 ? 1 : 2;
        if (s->groupLeft[g] == 0)
        {
            const int levels = bap == 1 ? 3 : bap == 2 ? 5 : 11;
            const int count = bap == 4 ? 2 : 3;
            int code = static_cast<int>(Bits(s, bap == 1 ? 5 : 7));
            int limit = 1;
            for (int i = 0; i < count; ++i)
                limit *= levels;
            if (code >= limit)
                code = 0; // reserved group codes decode as silence
            for (int i = count - 1; i >= 0; --i)
            {
                s->groupValues[g][i] = Level(code % levels, levels);
                code /= levels;
            }
            s->groupLeft[g] = count;
        }
        const int count = bap == 4 ? 2 : 3;
        return s->groupValues[g][count - s->groupLeft[g]--];
    }
    case 3:
    {
        const int code = Bits(s, 3);
        return code < 7 ? Level(code, 7) : 0.0;
    }
    case 5:
    {
        const int code = Bits(s, 4);
        return code < 15 ? Level(code, 15) : 0.0;
    }
    default:
    {
        // Two's complement fractions: left-justified, the top bit is the sign.
        const int16_t value = static_cast<int16_t>(bitunp_lj(s, kBits[bap]));
        return value / 32768.0;
    }
    }
}

double Dither(Ac3CoreState* s, int bin)
{
    const int16_t s1 = static_cast<int16_t>(s->dither * -17547);
    const int16_t s2 = static_cast<int16_t>(s1 * -17547);
    s->dither = s2;
    double factor = 0.707106781;
    if (s->srShift == 1)
        factor = bin < 29 ? 0.707106781 : bin < 37 ? 0.707106781 : 0.35;
    else if (s->srShift == 2)
        factor = bin < 29 ? 0.5 : bin < 37 ? 0.35 : 0.1;
    return (double(s1) + double(s2)) / 65536.0 * factor;
}

// mantissa x gain x 2^-exponent, split as the gain's power of two and its factor.
double Scale(double mantissa, int exponent, double gain)
{
    int shift = 0;
    const double factor = std::frexp(gain, &shift);
    if (exponent - shift >= 32)
        return 0.0;
    return std::ldexp(mantissa * factor, -(exponent - shift));
}

void UnpackChannel(Ac3CoreState* s, int ch)
{
    const int end = s->endMant[ch];
    for (int bin = 0; bin < end; ++bin)
    {
        const int bap = s->bap[ch][bin];
        double m = 0.0;
        if (bap)
            m = ReadMantissa(s, bap);
        else if (ch < 5 && s->dithflag[ch])
            m = Dither(s, bin);
        s->coef[ch][bin] = Scale(m, s->exps[ch][bin], s->gain[ch]);
    }
    for (int bin = end; bin < 256; ++bin)
        s->coef[ch][bin] = 0.0;
}

void UnpackCoupling(Ac3CoreState* s)
{
    for (int bin = s->startMant[kCpl]; bin < s->endMant[kCpl]; ++bin)
    {
        const int bap = s->bap[kCpl][bin];
        s->cplZero[bin] = bap == 0;
        s->cplMant[bin] = bap ? ReadMantissa(s, bap) : 0.0;
    }
}

double PhaseFactor(const Ac3CoreState* s, int channel, int subband)
{
    if (!s->phsPresent || s->acmod < 2)
        return 1.0;
    const bool minusInf = s->surmixlev == 2 && s->acmod >= 4;
    const double(*table)[7] = minusInf ? kSteerMinusInf : kSteer;
    auto steer = [&](int mode) {
        if (mode >= 7)
            return 0.0;
        if (!(kSteerGates[s->acmod][mode] & (16 >> channel)))
            return 0.0;
        return table[s->acmod][mode];
    };
    const int v = s->phsAmount[subband];
    const int b = static_cast<int>(std::floor(v * steer(s->outMode) + 0.5));
    const int d = static_cast<int>(std::floor(v * steer(s->phsMode) + 0.5));
    const int diff = b - d;
    if (diff < -15 || diff > 15)
    {
        Ac3Report("PHSCOR table index out of range", true);
        return 1.0;
    }
    return std::pow(2.0, -diff / 12.0);
}

void ExpandCoupling(Ac3CoreState* s, int ch)
{
    for (int sb = 0; sb < s->ncplsubnd; ++sb)
    {
        double coordinate = s->cplco[ch][sb] * PhaseFactor(s, ch, sb);
        if (s->acmod == 2 && ch == 1 && s->phsflginu && s->phsflg[sb])
            coordinate = -coordinate;
        const int first = s->startMant[kCpl] + sb * 12;
        for (int bin = first; bin < first + 12 && bin < 256; ++bin)
        {
            double m = s->cplMant[bin];
            if (s->cplZero[bin])
                m = s->dithflag[ch] ? Dither(s, bin) : 0.0;
            s->coef[ch][bin] = Scale(m * coordinate * 8.0, s->exps[kCpl][bin], s->gain[ch]);
        }
    }
}

void Rematrix(Ac3CoreState* s)
{
    static const int kBands[5] = {13, 25, 37, 61, 253};
    const int end = std::min(s->endMant[0], s->endMant[1]);
    for (int b = 0; b < s->nrematbd; ++b)
    {
        if (!s->rematflg[b])
            continue;
        for (int bin = kBands[b]; bin < std::min(kBands[b + 1], end); ++bin)
        {
            const double l = s->coef[0][bin], r = s->coef[1][bin];
            s->coef[0][bin] = l + r;
            s->coef[1][bin] = l - r;
        }
    }
}

void Mix(Ac3CoreState* s, int inputSlot, const double* samples)
{
    for (int o = 0; o < 6; ++o)
    {
        const double c = s->matrix[o][inputSlot];
        if (c == 0.0)
            continue;
        double* acc = s->accum[o];
        if (!s->written[o])
        {
            for (int n = 0; n < 512; ++n)
                acc[n] = c * samples[n];
            s->written[o] = true;
        }
        else
            for (int n = 0; n < 512; ++n)
                acc[n] += c * samples[n];
    }
}

double DSPlimit(double v)
{
    if (v > 0.999999999)
    {
        if (v > 1.0)
            Ac3Report("DSPlimit: positive limiting occurred", false);
        return 0.999999999;
    }
    if (v < -1.0)
    {
        Ac3Report("DSPlimit: negative limiting occurred", false);
        return -1.0;
    }
    return v;
}

bool IsOutputSlot(const Ac3CoreState* s, int slot)
{
    if (slot == kSlotLfe)
        return s->lfeOut != 0;
    for (int i = 0; kModeSlots[s->outMode][i] >= 0 && i < 6; ++i)
        if (kModeSlots[s->outMode][i] == slot)
            return true;
    return false;
}

void DecodeChannels(Ac3CoreState* s, int block)
{
    DownmixSetup mix;
    mix.acmod = s->acmod;
    mix.outputMode = s->outMode;
    mix.dualMonoMode = s->dualMode;
    mix.lfeOn = s->lfeon != 0;
    mix.lfeOutput = s->lfeOut != 0;
    mix.cmixlev = s->cmixlev;
    mix.surmixlev = s->surmixlev;
    mix.karaoke = s->karaoke;
    mix.karaokeParameters = s->settings.karaokeParameters;
    mix.mixInfo = s->bsid == 6 && s->xbsi1e;
    mix.ltrtcmixlev = s->ltrtcmixlev;
    mix.ltrtsurmixlev = s->ltrtsurmixlev;
    mix.lorocmixlev = s->lorocmixlev;
    mix.lorosurmixlev = s->lorosurmixlev;
    mix.customMatrix = s->settings.customMatrix;
    BuildDownmixMatrix(mix, s->matrix);

    GainSetup gains;
    gains.compressionMode = s->compMode;
    gains.cutScale = s->settings.cutScale;
    gains.boostScale = s->settings.boostScale;
    gains.pcmScale = s->settings.pcmScale;
    gains.overload = DownmixOverloads(s->matrix, s->karaoke);
    for (int ch = 0; ch < s->nfchans; ++ch)
    {
        const bool second = s->acmod == 0 && ch == 1;
        s->gain[ch] = ChannelGain(gains, second ? s->dynrng2 : s->dynrng, second ? s->dialnorm2 : s->dialnorm,
                                  second ? (s->compr2e ? s->compr2 : -1) : (s->compre ? s->compr : -1));
    }
    s->gain[kLfe] = ChannelGain(gains, s->dynrng, s->dialnorm, s->compre ? s->compr : -1);

    // Bit allocation, then mantissas in stream order: each channel, the
    // coupling channel after the first coupled one, then LFE.
    for (int ch = 0; ch < s->nfchans; ++ch)
        AllocateBits(s, ch);
    if (s->cplinu)
        AllocateBits(s, kCpl);
    if (s->lfeon)
        AllocateBits(s, kLfe);
    if (s->fatal)
        return;
    s->groupLeft[0] = s->groupLeft[1] = s->groupLeft[2] = 0;
    bool couplingRead = false;
    for (int ch = 0; ch < s->nfchans; ++ch)
    {
        UnpackChannel(s, ch);
        if (s->cplinu && s->chincpl[ch] && !couplingRead)
        {
            UnpackCoupling(s);
            couplingRead = true;
        }
    }
    if (s->lfeon)
        UnpackChannel(s, kLfe);
    for (int ch = 0; ch < s->nfchans; ++ch)
        if (s->cplinu && s->chincpl[ch])
            ExpandCoupling(s, ch);
    if (s->acmod == 2)
        Rematrix(s);
    if (s->overrun)
    {
        Fatal(s, "ac3_dec: frame data exhausted");
        return;
    }
    if (block == 1 && WordPosition(s) > s->frameWords * 5.0 / 8.0)
        Ac3Report("ac3_dec: block 0 & 1 exceed 5/8 of a frame", false);

    double samples[512];
    for (int ch = 0; ch < s->nfchans; ++ch)
    {
        Imdct(s->coef[ch], s->blksw[ch] != 0, samples);
        Mix(s, kAcmodSlots[s->acmod][ch], samples);
    }
    if (s->lfeon)
    {
        for (int bin = 7; bin < 256; ++bin)
            s->coef[kLfe][bin] = 0.0;
        Imdct(s->coef[kLfe], false, samples);
        Mix(s, kSlotLfe, samples);
    }
}

void ClearUnwritten(Ac3CoreState* s)
{
    for (int o = 0; o < 6; ++o)
        if (!s->written[o])
            std::memset(s->accum[o], 0, sizeof(s->accum[o]));
}

void Output(Ac3CoreState* s)
{
    const Tables& t = GetTables();
    for (int o = 0; o < 6; ++o)
    {
        if (!IsOutputSlot(s, o) || !s->settings.outputs || !s->settings.outputs[o])
            continue;
        double* out = s->settings.outputs[o];
        const int stride = s->settings.strides ? s->settings.strides[o] : 1;
        const double* acc = s->accum[o];
        double* delay = s->delay[o];
        for (int n = 0; n < 256; ++n)
        {
            const double windowed = acc[n] * t.window[n];
            out[n * stride] = DSPlimit(2.0 * (windowed + delay[n]));
        }
        for (int n = 0; n < 256; ++n)
            delay[n] = acc[256 + n] * t.window[255 - n];
    }
}

} // namespace

Ac3BlockResult* ac3_dec(Ac3BlockResult* result, Ac3CoreState* s, const Ac3CallRecord* call)
{
    // 1. Preparation.
    s->settings = *call->settings;
    const Ac3Settings& set = s->settings;
    const int block = set.block;
    s->outMode = set.control & 7;
    s->lfeOut = (set.control >> 3) & 1;
    s->outChannels = kModeChannels[s->outMode] + s->lfeOut;
    s->dualMode = (set.control >> 8) & 3;
    s->stereoMode = (set.control >> 10) & 3;
    s->compMode = (set.control >> 12) & 3;
    s->errorIndicator = call->errorIndicator;
    if (!s->started)
    {
        s->started = true;
        s->repeatCount = 0;
        s->dither = 1;
        s->prevOutMode = -1;
        s->prevLfeOut = -1;
    }
    if (s->outMode != s->prevOutMode || s->lfeOut != s->prevLfeOut)
        std::memset(s->delay, 0, sizeof(s->delay));
    s->prevOutMode = s->outMode;
    s->prevLfeOut = s->lfeOut;
    for (bool& w : s->written)
        w = false;
    if (block == 0)
        s->errorState = 0;
    if (s->errorState == 0)
    {
        if (s->errorIndicator < 0)
            s->errorState = 2;
        else if (s->errorIndicator > 0)
            s->errorState = 1;
        else
            s->repeatCount = 0;
    }
    else if (s->errorState == 1 && set.repeatLimit != 0)
    {
        if (++s->repeatCount >= set.repeatLimit)
            s->errorState = 2;
    }

    s->fatal = false;
    // 2. Syncframe header at block 0.
    if (s->errorState == 0 && block == 0)
    {
        s->wordBits = (set.wordSizeCode / 0x4000) == 2 ? 8 : 16;
        s->frame = set.frame;
        s->frameBytes = reinterpret_cast<const uint8_t*>(set.frame);
        s->wordPos = static_cast<uint32_t>(set.startBit / s->wordBits);
        s->bitPos = set.startBit % s->wordBits;
        // Until the header gives the frame size, read no further than its fields.
        s->frameWords = s->wordBits == 16 ? 3 : 6;
        s->overrun = false;
        bitskip(s, 16 + 16);
        const uint32_t fscod = Bits(s, 2), frmsizecod = Bits(s, 6);
        const uint32_t words = FrameWords(frmsizecod, fscod);
        s->wordPos = static_cast<uint32_t>(set.startBit / s->wordBits);
        s->bitPos = set.startBit % s->wordBits;
        s->frameWords = s->wordBits == 16 ? words : words * 2;
        if (!set.frame || words == 0)
            s->errorState = 2;
        else
        {
            bsi_d(s);
            s->dynrng = s->dynrng2 = 0;
            s->phsMode = 7;
            s->phsPresent = false;
            std::memset(s->phsAmount, 0, sizeof(s->phsAmount));
            if (s->bsid > 10)
                s->errorState = 3;
            else if (s->nfchans > 5 || s->nfchans + s->lfeon > 6)
                s->errorState = 4;
            else if (s->overrun)
                s->errorState = 2;
        }
    }
    if (s->errorState == 0 && s->outMode == 2)
    {
        if (s->stereoMode == 1)
            s->outMode = 0;
        else if (s->stereoMode == 0 && !(s->xbsi1e && s->acmod >= 3 && s->dmixmod == 2))
            s->outMode = 0;
    }

    // 3. Side information of the block.
    if (s->errorState == 0)
    {
        xdcall(s, block);
        if (block == 5 && WordPosition(s) < s->frameWords * 5.0 / 8.0)
            Ac3Report("ac3_dec: end of block 5 exceeds 3/8 of a frame", false);
        if (s->fatal || s->overrun)
            s->errorState = 2;
    }

    // 5./6. Repeat, mute or decode.
    if (s->errorState == 1)
        Ac3Report("ac3_dec: repeating previous block", false);
    else if (s->errorState != 0)
    {
        Ac3Report("ac3_dec: muting", false);
        ClearUnwritten(s);
    }
    else
    {
        DecodeChannels(s, block);
        if (s->fatal)
        {
            s->errorState = 2;
            for (bool& w : s->written)
                w = false;
        }
        ClearUnwritten(s);
    }

    // 7. Overlap-add and output.
    Output(s);
    result->marker = 0x0701;
    result->errorState = static_cast<uint16_t>(s->errorState);
    result->reserved = nullptr;
    return result;
}

} // namespace ac3
