#include "AvcScalingLists.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>

#include "AlignedBlock.h"

namespace tvcore {

// The standard's lists, rewritten in raster order.
const uint8_t kDefault4x4Intra[16] = {6, 13, 20, 28, 13, 20, 28, 32, 20, 28, 32, 37, 28, 32, 37, 42};
const uint8_t kDefault4x4Inter[16] = {10, 14, 20, 24, 14, 20, 24, 27, 20, 24, 27, 30, 24, 27, 30, 34};
const uint8_t kDefault8x8Intra[64] = {
    6,  10, 13, 16, 18, 23, 25, 27, 10, 11, 16, 18, 23, 25, 27, 29, 13, 16, 18, 23, 25, 27,
    29, 31, 16, 18, 23, 25, 27, 29, 31, 33, 18, 23, 25, 27, 29, 31, 33, 36, 23, 25, 27, 29,
    31, 33, 36, 38, 25, 27, 29, 31, 33, 36, 38, 40, 27, 29, 31, 33, 36, 38, 40, 42};
const uint8_t kDefault8x8Inter[64] = {
    9,  13, 15, 17, 19, 21, 22, 24, 13, 13, 17, 19, 21, 22, 24, 25, 15, 17, 19, 21, 22, 24,
    25, 27, 17, 19, 21, 22, 24, 25, 27, 28, 19, 21, 22, 24, 25, 27, 28, 30, 21, 22, 24, 25,
    27, 28, 30, 32, 22, 24, 25, 27, 28, 30, 32, 33, 24, 25, 27, 28, 30, 32, 33, 35};
const uint8_t kFlat16[64] = {16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16,
                             16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16,
                             16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16,
                             16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16};

const uint8_t* AvcDefaultScalingList(int listIndex)
{
    if (listIndex < 0 || listIndex > 7)
        return nullptr;
    if (listIndex < 3)
        return kDefault4x4Intra;
    if (listIndex < 6)
        return kDefault4x4Inter;
    return listIndex == 6 ? kDefault8x8Intra : kDefault8x8Inter;
}

int AvcScalingListMaskBit(int listIndex)
{
    static const int kBits[8] = {0, 1, 2, 4, 5, 6, 3, 7};
    return listIndex >= 0 && listIndex < 8 ? kBits[listIndex] : -1;
}

const uint8_t* CAvcNewScalingListInfoData::List(int listIndex) const
{
    switch (listIndex) {
    case 0: return intraY;
    case 1: return intraCb;
    case 2: return intraCr;
    case 3: return interY;
    case 4: return interCb;
    case 5: return interCr;
    case 6: return intra8x8;
    case 7: return inter8x8;
    default: return nullptr;
    }
}

namespace {

using List4 = uint8_t[16];
using List8 = uint8_t[64];

// Fixed lists of the catalogue, row by row.
const uint8_t kMode20IntraY[16] = {12, 16, 18, 24, 16, 16, 28, 30, 18, 28, 30, 36, 24, 30, 36, 28};
const uint8_t kMode20Chroma[16] = {10, 16, 24, 32, 16, 24, 32, 40, 24, 32, 40, 48, 32, 40, 48, 64};
const uint8_t kMode20InterY[16] = {12, 16, 18, 20, 16, 18, 20, 22, 18, 20, 22, 24, 20, 22, 24, 20};
const uint8_t kMode30IntraY[16] = {12, 16, 18, 24, 16, 16, 28, 30, 18, 26, 30, 36, 20, 30, 36, 28};
const uint8_t kMode32IntraY[16] = {12, 16, 18, 22, 16, 16, 26, 30, 18, 26, 30, 35, 22, 30, 35, 28};
const uint8_t kMode32InterY[16] = {11, 16, 18, 20, 16, 18, 20, 21, 18, 20, 21, 22, 20, 21, 22, 20};
const uint8_t kMode40IntraY[16] = {16, 34, 53, 74, 34, 53, 74, 85, 53, 74, 85, 98, 74, 85, 98, 112};
const uint8_t kMode46Chroma[16] = {16, 22, 28, 40, 22, 28, 40, 44, 28, 40, 44, 48, 40, 44, 48, 60};
const uint8_t kMode48Chroma[16] = {16, 21, 27, 34, 21, 27, 34, 41, 27, 34, 41, 46, 34, 41, 46, 54};
const uint8_t kMode49Chroma[16] = {16, 20, 26, 32, 20, 26, 32, 38, 26, 32, 38, 44, 32, 38, 44, 50};
const uint8_t kMode52IntraY[16] = {16, 22, 26, 27, 22, 26, 27, 32, 26, 27, 32, 44, 27, 32, 44, 52};
const uint8_t kMode52Chroma[16] = {36, 52, 75, 89, 52, 75, 89, 103, 75, 89, 103, 139, 89, 103, 139, 177};
const uint8_t kMode53IntraY[16] = {16, 19, 22, 24, 19, 22, 24, 30, 22, 24, 30, 44, 24, 30, 44, 52};
const uint8_t kMode53Chroma[16] = {16, 20, 26, 32, 20, 26, 32, 38, 26, 32, 38, 48, 32, 38, 48, 58};
const uint8_t kMode54Chroma[16] = {36, 49, 57, 61, 49, 57, 61, 103, 57, 61, 103, 139, 61, 103, 139, 177};
const uint8_t kMode31[64] = {10,  11,  13,  14,  15,  79,  160, 255, 11,  11,  13,  14,  15,  79,  160, 255,
                             13,  13,  14,  15,  16,  79,  160, 255, 14,  14,  15,  15,  19,  79,  160, 255,
                             15,  15,  18,  19,  25,  79,  160, 255, 35,  38,  40,  43,  50,  160, 160, 255,
                             79,  79,  79,  79,  79,  160, 255, 255, 160, 160, 160, 160, 255, 255, 255, 255};
const uint8_t kMode3Intra[64] = {16, 16, 10, 10, 10, 10, 10,  10,  16, 16, 10, 10, 16, 16, 20,  25,
                                 10, 10, 10, 16, 16, 20, 25,  40,  10, 10, 16, 16, 20, 25, 30,  40,
                                 10, 16, 16, 20, 25, 30, 40,  80,  10, 16, 20, 25, 30, 40, 80,  255,
                                 10, 20, 25, 30, 40, 80, 255, 255, 10, 25, 30, 40, 80, 255, 255, 255};
// Family A, 4x4 inter Y, levels 0..9.
const uint8_t kFamilyA4x4[10][16] = {
    {12, 12, 12, 12, 12, 12, 12, 12, 12, 12, 12, 12, 12, 12, 12, 12},
    {12, 13, 14, 15, 13, 14, 14, 16, 14, 14, 15, 16, 14, 15, 16, 17},
    {12, 14, 16, 18, 14, 16, 16, 19, 16, 16, 18, 20, 16, 18, 19, 21},
    {12, 16, 18, 20, 16, 18, 20, 22, 18, 20, 22, 24, 20, 22, 24, 26},
    {12, 17, 20, 22, 17, 20, 22, 25, 20, 22, 25, 28, 22, 25, 28, 30},
    {12, 20, 24, 28, 20, 24, 28, 32, 24, 28, 32, 36, 28, 32, 36, 40},
    {12, 24, 30, 36, 24, 30, 36, 42, 30, 36, 42, 48, 36, 42, 48, 54},
    {12, 32, 42, 52, 32, 42, 52, 62, 42, 52, 62, 72, 52, 62, 72, 82},
    {12, 40, 54, 68, 40, 54, 68, 82, 54, 68, 82, 96, 68, 82, 96, 110},
    {12, 44, 60, 76, 44, 60, 76, 92, 60, 76, 92, 108, 76, 92, 108, 124},
};

struct ModeEntry {
    bool defined = false;
    uint8_t transmitted = 0; // bit i: list index i
    const uint8_t* lists[8] = {};
};

// The own lists that are tuning data of the catalogue are derived here
// once: ramps over the frequency diagonal, the graded families by level.
struct Catalogue {
    ModeEntry modes[90];
    List8 own8x8[64];
    List4 own4x4[64];
    int next8 = 0, next4 = 0;

    uint8_t* New8() { return own8x8[next8++]; }
    uint8_t* New4() { return own4x4[next4++]; }

    const uint8_t* Ramp8x8(int start, int top)
    {
        uint8_t* l = New8();
        for (int r = 0; r < 8; ++r)
            for (int c = 0; c < 8; ++c)
                l[8 * r + c] = uint8_t(start + ((top - start) * (r + c) + 7) / 14);
        return l;
    }
    const uint8_t* Capped(const uint8_t* base, int top, bool interStart)
    {
        uint8_t* l = New8();
        for (int i = 0; i < 64; ++i)
            l[i] = uint8_t(std::min<int>(base[i], top));
        if (interStart) {
            l[0] = l[1] = 30;
            l[2] = l[3] = 20;
        }
        return l;
    }
    // Level L of a graded 8x8 ramp: flat 12 at level 0, 255 at the highest
    // frequency at level 9.
    const uint8_t* Graded8x8(int level)
    {
        uint8_t* l = New8();
        for (int r = 0; r < 8; ++r)
            for (int c = 0; c < 8; ++c) {
                const double d = (r + c) / 14.0;
                l[8 * r + c] = uint8_t(12 + std::floor(243.0 * level / 9.0 * d * d + 0.5));
            }
        return l;
    }
    static void Between(uint8_t* out, const uint8_t* a, const uint8_t* b, int num, int den, int n)
    {
        for (int i = 0; i < n; ++i)
            out[i] = uint8_t(a[i] + (b[i] - a[i]) * num / den);
    }

    void Set(int mode, uint8_t transmitted, const uint8_t* intraY, const uint8_t* intraC, const uint8_t* interY,
             const uint8_t* interC, const uint8_t* intra8, const uint8_t* inter8)
    {
        ModeEntry& e = modes[mode];
        e.defined = true;
        e.transmitted = transmitted;
        const uint8_t* l[8] = {intraY, intraC, intraC, interY, interC, interC, intra8, inter8};
        std::memcpy(e.lists, l, sizeof l);
    }

    Catalogue()
    {
        const uint8_t* dI = kDefault4x4Intra;
        const uint8_t* dP = kDefault4x4Inter;
        const uint8_t* d8I = kDefault8x8Intra;
        const uint8_t* d8P = kDefault8x8Inter;
        const uint8_t T0367 = 0xC9, T67 = 0xC0, TAll = 0xFF, T06 = 0x41, T126 = 0x46, T0126 = 0x47,
                      T013467 = 0xDB;
        Set(0, 0, dI, dI, dP, dP, d8I, d8P);
        Set(1, T0367, kFlat16, kFlat16, kFlat16, kFlat16, kFlat16, kFlat16);
        Set(3, T67, dI, dI, dP, dP, kMode3Intra, kMode3Intra);
        const int tops[3][2] = {{2, 48}, {10, 51}, {11, 45}};
        for (const auto& t : tops)
            Set(t[0], T67, dI, dI, dP, dP, Capped(kMode3Intra, t[1], false), Capped(kMode3Intra, t[1], true));
        const uint8_t* m20Intra8 = Ramp8x8(12, 46);
        const uint8_t* m20Inter8 = Ramp8x8(12, 40);
        Set(20, TAll, kMode20IntraY, kMode20Chroma, kMode20InterY, kMode20Chroma, m20Intra8, m20Inter8);
        Set(21, TAll, kMode20IntraY, kMode20Chroma, kMode20InterY, kMode20Chroma, m20Intra8, m20Inter8);
        Set(30, T0367, kMode30IntraY, kMode30IntraY, kMode20InterY, kMode20InterY, Ramp8x8(12, 42),
            Ramp8x8(12, 36));
        Set(31, T67, dI, dI, dP, dP, kMode31, kMode31);
        Set(32, T0367, kMode32IntraY, kMode32IntraY, kMode32InterY, kMode32InterY, Ramp8x8(11, 38),
            Ramp8x8(11, 25));
        const uint8_t* m40Intra8 = Ramp8x8(16, 112);
        Set(40, T06, kMode40IntraY, kMode40IntraY, dP, dP, m40Intra8, d8P);
        Set(41, T0367, kMode40IntraY, kMode40IntraY, dP, dP, m40Intra8, d8P);
        const uint8_t* m46Intra8 = Ramp8x8(16, 60);
        const uint8_t* m51Intra8 = Ramp8x8(16, 42);
        Set(46, T126, dI, kMode46Chroma, dP, dP, m46Intra8, d8P);
        Set(47, T126, dI, kMode46Chroma, dP, dP, Ramp8x8(16, 56), d8P);
        Set(48, T126, dI, kMode48Chroma, dP, dP, Ramp8x8(16, 48), d8P);
        Set(49, T126, dI, kMode49Chroma, dP, dP, Ramp8x8(16, 52), d8P);
        Set(50, T126, dI, kMode46Chroma, dP, dP, m46Intra8, d8P);
        Set(51, T126, dI, kMode49Chroma, dP, dP, m51Intra8, d8P);
        Set(52, T0126, kMode52IntraY, kMode52Chroma, dP, dP, Ramp8x8(16, 80), d8P);
        Set(53, T0126, kMode53IntraY, kMode53Chroma, dP, dP, m51Intra8, d8P);
        Set(54, T0126, kMode52IntraY, kMode54Chroma, dP, dP, Ramp8x8(16, 96), d8P);

        // Graded families: A (60..69), B (70..79, its own levels 1 and 2),
        // C (80..89, level 3 equal to mode 20); chroma lists only at 68, 69,
        // 78, 79 and in family C.
        const uint8_t* a8[10];
        for (int level = 0; level < 10; ++level)
            a8[level] = Graded8x8(level);
        for (int level = 0; level < 10; ++level) {
            const uint8_t* y = kFamilyA4x4[level];
            const bool chroma = level >= 8;
            Set(60 + level, chroma ? T013467 : T0367, y, y, y, y, a8[level], a8[level]);
            const uint8_t* b = y;
            if (level == 1 || level == 2) {
                uint8_t* own = New4();
                Between(own, kFamilyA4x4[0], kFamilyA4x4[3], level, 3, 16);
                b = own;
            }
            Set(70 + level, chroma ? T013467 : T0367, b, b, b, b, a8[level], a8[level]);
        }
        uint8_t* c0Luma = New4();
        uint8_t* c0Chroma = New4();
        std::memset(c0Luma, 12, 16);
        std::memset(c0Chroma, 10, 16);
        uint8_t* c0Luma8 = New8();
        std::memset(c0Luma8, 12, 64);
        uint8_t* top4[3] = {New4(), New4(), New4()};
        uint8_t* top8[2] = {New8(), New8()};
        for (int i = 0; i < 16; ++i) {
            top4[0][i] = std::max(kMode20IntraY[i], kFamilyA4x4[9][i]);
            top4[1][i] = std::max(kMode20Chroma[i], kFamilyA4x4[9][i]);
            top4[2][i] = std::max(kMode20InterY[i], kFamilyA4x4[9][i]);
        }
        for (int i = 0; i < 64; ++i) {
            top8[0][i] = std::max(m20Intra8[i], a8[9][i]);
            top8[1][i] = std::max(m20Inter8[i], a8[9][i]);
        }
        const uint8_t* c3[5] = {kMode20IntraY, kMode20Chroma, kMode20InterY, m20Intra8, m20Inter8};
        const uint8_t* c0[5] = {c0Luma, c0Chroma, c0Luma, c0Luma8, c0Luma8};
        const uint8_t* c9[5] = {top4[0], top4[1], top4[2], top8[0], top8[1]};
        for (int level = 0; level < 10; ++level) {
            const uint8_t* l[5];
            for (int k = 0; k < 5; ++k) {
                const int n = k < 3 ? 16 : 64;
                if (level == 0 || level == 3) {
                    l[k] = level == 0 ? c0[k] : c3[k];
                    continue;
                }
                uint8_t* own = n == 16 ? New4() : New8();
                if (level < 3)
                    Between(own, c0[k], c3[k], level, 3, n);
                else
                    Between(own, c3[k], c9[k], level - 3, 6, n);
                l[k] = own;
            }
            Set(80 + level, T013467, l[0], l[1], l[2], l[1], l[3], l[4]);
        }
    }
};

const Catalogue& TheCatalogue()
{
    static const Catalogue catalogue;
    return catalogue;
}

const ModeEntry* BuiltIn(int mode)
{
    if (mode < 0 || mode >= 90)
        return nullptr;
    const ModeEntry& e = TheCatalogue().modes[mode];
    return e.defined ? &e : nullptr;
}

const CAvcNewScalingListInfoData* CustomEntry(const CAvcNewScalingListInfo* set, int mode)
{
    if (!set || mode < 96 || mode > 127)
        return nullptr;
    const int slot = set->customSlot[mode - 96];
    if (slot < 0 || slot >= set->customCount || !set->customEntries)
        return nullptr;
    return &set->customEntries[slot];
}

} // namespace

const uint8_t* AvcScalingListFor(const CAvcNewScalingListInfo* set, int listIndex, int mode)
{
    if (mode >= 96 && mode <= 127) {
        const CAvcNewScalingListInfoData* entry = CustomEntry(set, mode);
        if (listIndex < 0 || listIndex > 7)
            return nullptr;
        return entry ? entry->List(listIndex) : kFlat16;
    }
    const ModeEntry* e = BuiltIn(mode);
    if (!e || listIndex < 0 || listIndex > 7)
        return kFlat16;
    return e->lists[listIndex];
}

int AvcScalingListPresent(const CAvcNewScalingListInfo* set, int listIndex, int mode)
{
    if (listIndex < 0 || listIndex > 7)
        return 0;
    if (mode >= 96 && mode <= 127) {
        const CAvcNewScalingListInfoData* entry = CustomEntry(set, mode);
        return entry ? int((entry->mask >> AvcScalingListMaskBit(listIndex)) & 1) : 0;
    }
    const ModeEntry* e = BuiltIn(mode);
    return e ? (e->transmitted >> listIndex) & 1 : 0;
}

CAvcNewScalingListInfo::~CAvcNewScalingListInfo()
{
    if (ownsEntries)
        delete[] customEntries;
}

int CAvcNewScalingListInfo::CustomCountOf(const tagTVENC_SCALING_LISTS* record)
{
    return record ? std::min<int>(std::max(record->count, 0), kMaxCustom) : 0;
}

uint32_t CAvcNewScalingListInfo::Create(int adaptiveSetting, int sequenceMode, const tagTVENC_SCALING_LISTS* record,
                                        CAvcNewScalingListInfoData* lent)
{
    static const int16_t kFixed[32] = {0,  1,  2,  3,  10, 11, 30, 31, 32, 40, 41, 46, 47, 48, 49, 50,
                                       51, 20, 21, 52, 53, 54, 60, 61, 62, 63, 64, 65, 66, 67, 68, 69};
    std::memcpy(modeList, kFixed, sizeof kFixed);
    const int family = (adaptiveSetting == 3 || (sequenceMode >= 80 && sequenceMode <= 89)) ? 80 : 70;
    for (int i = 0; i < 10; ++i)
        modeList[32 + i] = int16_t(family + i);
    for (int i = kBuiltInModes; i < kBuiltInModes + kMaxCustom; ++i)
        modeList[i] = -1;
    for (int16_t& s : customSlot)
        s = -1;
    if (ownsEntries)
        delete[] customEntries;
    customEntries = nullptr;
    ownsEntries = true;
    customCount = 0;
    const int count = CustomCountOf(record);
    if (count > 0) {
        if (lent) {
            customEntries = lent;
            ownsEntries = false;
        } else {
            customEntries = new (std::nothrow) CAvcNewScalingListInfoData[count];
            if (!customEntries)
                return kStatusAllocFailed;
        }
        customCount = int16_t(count);
    }
    return 0;
}

void CAvcNewScalingListInfo::SetCustomLists(const tagTVENC_SCALING_LISTS* record)
{
    if (!record || !record->entries || !customEntries)
        return;
    const int count = std::min<int>(record->count, customCount);
    for (int k = 0; k < count; ++k) {
        const tagTVENC_SCALING_LIST_ENTRY& in = record->entries[k];
        const int mode = int8_t(in.index);
        CAvcNewScalingListInfoData& e = customEntries[k];
        modeList[kBuiltInModes + k] = int16_t(mode);
        if (mode >= 96 && mode <= 127)
            customSlot[mode - 96] = int16_t(k);
        e.mask = in.flags;
        const uint8_t* lists = in.lists; // intra Y, Cb, Cr, inter Y, Cb, Cr, 8x8 intra, 8x8 inter
        auto take = [&](uint8_t* dst, int bit, const uint8_t* src, int n, const uint8_t* fallback) {
            std::memcpy(dst, (e.mask >> bit) & 1 ? src : fallback, size_t(n));
        };
        take(e.intraY, 0, lists + 0, 16, kDefault4x4Intra);
        take(e.intraCb, 1, lists + 16, 16, e.intraY);
        take(e.intraCr, 2, lists + 32, 16, e.intraCb);
        take(e.interY, 4, lists + 48, 16, kDefault4x4Inter);
        take(e.interCb, 5, lists + 64, 16, e.interY);
        take(e.interCr, 6, lists + 80, 16, e.interCb);
        take(e.intra8x8, 3, lists + 96, 64, kDefault8x8Intra);
        take(e.inter8x8, 7, lists + 160, 64, kDefault8x8Inter);
    }
}

namespace {

const int kNormAdjust4x4[6][3] = {{10, 16, 13}, {11, 18, 14}, {13, 20, 16}, {14, 23, 18}, {16, 25, 20}, {18, 29, 23}};
const int kQ4[6][3] = {{13107, 5243, 8066}, {11916, 4660, 7490}, {10082, 4194, 6554},
                       {9362, 3647, 5825},  {8192, 3355, 5243}, {7282, 2893, 4559}};
const int kNormAdjust8x8[6][6] = {{20, 18, 32, 19, 25, 24}, {22, 19, 35, 21, 28, 26}, {26, 23, 42, 24, 33, 31},
                                  {28, 25, 45, 26, 35, 33}, {32, 28, 51, 30, 40, 38}, {36, 32, 58, 34, 46, 43}};
const int kQ8[6][6] = {{13107, 11428, 20972, 12222, 16777, 15481}, {11916, 10826, 19174, 11058, 14980, 14290},
                       {10082, 8943, 15978, 9675, 12710, 11985},   {9362, 8228, 14913, 8931, 11984, 11259},
                       {8192, 7346, 13159, 7740, 10486, 9777},     {7282, 6428, 11570, 6830, 9118, 8640}};

int Class4x4(int r, int c)
{
    if (r % 2 == 0 && c % 2 == 0)
        return 0;
    if (r % 2 == 1 && c % 2 == 1)
        return 1;
    return 2;
}

int Class8x8(int r, int c)
{
    if (r % 4 == 0 && c % 4 == 0)
        return 0;
    if (r % 2 == 1 && c % 2 == 1)
        return 1;
    if (r % 4 == 2 && c % 4 == 2)
        return 2;
    if ((r % 4 == 0 && c % 2 == 1) || (r % 2 == 1 && c % 4 == 0))
        return 3;
    if ((r % 4 == 0 && c % 4 == 2) || (r % 4 == 2 && c % 4 == 0))
        return 4;
    return 5;
}

void Put16(uint8_t* at, int index, uint32_t v)
{
    const uint16_t x = uint16_t(v);
    std::memcpy(at + 2 * index, &x, 2);
}

} // namespace

void AvcFillQuant4x4(uint8_t* table, int qpIndex, const uint8_t* w)
{
    const int m = qpIndex % 6;
    for (int pos = 0; pos < 16; ++pos) {
        const int cls = Class4x4(pos / 4, pos % 4);
        Put16(table + AvcQuantSetLayout::k4x4LevelScale, pos, uint32_t(kNormAdjust4x4[m][cls] * w[pos]));
        Put16(table + AvcQuantSetLayout::k4x4Multiplier, pos, uint32_t(16 * kQ4[m][cls] / w[pos]));
    }
}

void AvcFillChromaDcQuant(uint8_t* table, int qpIndex, const uint8_t* w)
{
    const int m = (qpIndex + 3) % 6;
    Put16(table + AvcQuantSetLayout::kChromaDcPair, 0, uint32_t(kNormAdjust4x4[m][0] * w[0]));
    Put16(table + AvcQuantSetLayout::kChromaDcPair, 1, uint32_t(16 * kQ4[m][0] / w[0]));
}

void AvcFillQuant8x8(uint8_t* table, int j, const uint8_t* w, int bitDepthY)
{
    const int m = j % 6;
    uint16_t q[64];
    for (int pos = 0; pos < 64; ++pos) {
        const int cls = Class8x8(pos / 8, pos % 8);
        Put16(table + AvcQuantSetLayout::k8x8LevelScale, pos, uint32_t(kNormAdjust8x8[m][cls] * w[pos]));
        q[pos] = uint16_t(16 * kQ8[m][cls] / w[pos]);
        Put16(table + AvcQuantSetLayout::k8x8Multiplier, pos, q[pos]);
    }
    if (j > 6 * bitDepthY + 3)
        return;
    // The ceiling keeps the scaled coefficient of every position inside the
    // standard's range; single precision, as the quantiser compares.
    const float M = float((1 << (bitDepthY + 7)) - 1);
    const float S = std::ldexp(1.0f, 16 + j / 6);
    const int E = (j - 4) / 6 + 3;
    const float P = float(std::pow(2.0, double(E)));
    const float k = j < 36 ? 1.1666666f : 0.6666667f;
    const float K = k * 0.0625f;
    for (int pos = 0; pos < 64; ++pos) {
        const int cls = Class8x8(pos / 8, pos % 8);
        const float h = float(kQ8[4][cls]) / 8192.0f;
        const float g = (S / float(q[pos])) * M;
        const float f = M / (h * h) - ((float(w[pos]) * K) * P) / h;
        const int32_t ceiling = int32_t(std::min(g, f));
        std::memcpy(table + AvcQuantSetLayout::k8x8Ceiling + 4 * pos, &ceiling, 4);
    }
}

uint64_t CAvcQuantMatrixTables::PoolBytes(const CAvcNewScalingListInfo& set, int depthY, int depthC)
{
    const int n = 52 + 6 * std::max(depthY - 8, depthC - 8);
    return uint64_t(set.ModeCount()) * uint64_t(n) * AvcQuantSetLayout::kBlockBytes;
}

void CAvcQuantMatrixTables::Setup(uint8_t* poolMemory, const CAvcNewScalingListInfo& set, int chromaFormat,
                                  int depthY, int depthC)
{
    for (auto& c : current)
        c = nullptr;
    pool = poolMemory;
    nQP = 52 + 6 * std::max(depthY - 8, depthC - 8);
    nQP8 = uint8_t(nQP);
    stride = uint64_t(nQP) * AvcQuantSetLayout::kBlockBytes;
    for (int16_t& s : slot)
        s = int16_t(0xFEFE);
    std::memset(flat, 0, sizeof flat);
    std::memset(mask, 0, sizeof mask);
    for (int i = 0; i < set.ModeCount(); ++i) {
        const int mode = set.modeList[i];
        if (mode < 0 || mode > 127)
            continue;
        slot[mode] = int16_t(i);
        uint8_t bits = 0;
        for (int list = 0; list < 8; ++list)
            if (AvcScalingListPresent(&set, list, mode))
                bits |= uint8_t(1 << AvcScalingListMaskBit(list));
        mask[mode + 1] = bits;
    }
    std::memset(flat[0], 1, 8);
    std::memset(flat[2], 1, 8);
    chromaFormatIdc = uint8_t(chromaFormat);
    bitDepthY = uint8_t(depthY);
    bitDepthC = uint8_t(depthC);
}

void CAvcQuantMatrixTables::Build(const CAvcNewScalingListInfo& set)
{
    if (!pool)
        return;
    for (int i = 0; i < set.ModeCount(); ++i) {
        const int mode = set.modeList[i];
        if (mode < 0 || mode > 127 || uint16_t(slot[mode]) == 0xFEFE)
            continue;
        const int s = slot[mode];
        for (int j = 0; j < nQP; ++j) {
            for (int inter = 0; inter < 2; ++inter) {
                uint8_t* base = pool + uint64_t(s) * stride + uint64_t(j) * AvcQuantSetLayout::kBlockBytes +
                                inter * AvcQuantSetLayout::kInterSet;
                const int first = inter ? 3 : 0;
                const int planes[3] = {AvcQuantSetLayout::k4x4Y, AvcQuantSetLayout::k4x4Cb, AvcQuantSetLayout::k4x4Cr};
                for (int p = 0; p < 3; ++p) {
                    const uint8_t* list = AvcScalingListFor(&set, first + p, mode);
                    if (!list)
                        continue;
                    AvcFillQuant4x4(base + planes[p], j, list);
                    if (chromaFormatIdc == 2)
                        AvcFillChromaDcQuant(base + planes[p], j, list);
                }
                const uint8_t* list8 = AvcScalingListFor(&set, inter ? 7 : 6, mode);
                if (list8)
                    AvcFillQuant8x8(base, j, list8, bitDepthY);
            }
        }
    }
}

const uint8_t* CAvcQuantMatrixTables::Block(int mode, int qpIndex, bool inter) const
{
    const int m = mode < 0 ? 1 : mode;
    if (!pool || m > 127 || uint16_t(slot[m]) == 0xFEFE || qpIndex < 0 || qpIndex >= nQP)
        return nullptr;
    return pool + uint64_t(slot[m]) * stride + uint64_t(qpIndex) * AvcQuantSetLayout::kBlockBytes +
           (inter ? AvcQuantSetLayout::kInterSet : 0);
}

int AvcMatrixLevelSelector::Reset(int qp)
{
    static const int kBelow[9] = {24, 26, 28, 38, 40, 42, 44, 46, 48};
    int l = 9;
    for (int i = 0; i < 9; ++i)
        if (qp < kBelow[i]) {
            l = i;
            break;
        }
    level = previousLevel = l;
    resetPending = 1;
    latestQp = qp;
    return level;
}

int AvcMatrixLevelSelector::Update(int pictureType, int qp, int reset)
{
    static const int kLow[10] = {20, 24, 26, 28, 38, 40, 42, 44, 46, 48};
    static const int kHigh[10] = {26, 28, 30, 40, 42, 44, 46, 48, 50, 51};
    if (reset)
        return Reset(qp);
    if (pictureType == 1)
        latestQp = qp;
    int mean;
    if (resetPending) {
        resetPending = 0;
        history[0] = history[1] = history[2] = latestQp;
        mean = latestQp;
    } else {
        if (pictureType == 1) {
            history[0] = history[1];
            history[1] = history[2];
            history[2] = latestQp;
        }
        mean = (history[0] + history[1] + history[2]) / 3;
    }
    previousLevel = level;
    int l = level;
    if (mean < kLow[l])
        --l;
    else if (mean > kHigh[l])
        ++l;
    level = std::clamp(l, 0, 9);
    return level;
}

} // namespace tvcore
