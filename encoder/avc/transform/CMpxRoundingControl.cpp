#include "CMpxRoundingControl.h"

#include <cstddef>

namespace tvcore {

namespace {

struct Pos {
    int r, c;
};

// Accent positions by width 4, 8, 16, 32.
const Pos kAccent4[] = {{0, 1}, {0, 3}, {1, 0}, {3, 0}, {3, 3}};
const Pos kAccent8[] = {{0, 1}, {0, 3}, {0, 7}, {1, 0}, {3, 0}, {3, 3}, {4, 4}, {7, 0}, {7, 7}};
const Pos kAccent16[] = {{0, 1}, {0, 4}, {0, 8}, {0, 15}, {1, 0}, {3, 3}, {4, 0}, {7, 7}, {8, 0}, {11, 11}, {15, 0}, {15, 15}};
const Pos kAccent32[] = {{0, 1}, {0, 4},  {0, 8},  {0, 13},   {0, 19},   {0, 31},   {1, 0},
                         {3, 3}, {4, 0},  {7, 7},  {8, 0},    {11, 11},  {13, 0},   {15, 15},
                         {19, 0}, {19, 19}, {23, 23}, {31, 0}, {31, 31}};

template <std::size_t N>
bool In(const Pos (&list)[N], int r, int c)
{
    for (const Pos& p : list)
        if (p.r == r && p.c == c)
            return true;
    return false;
}

int AccentWeight(int width, int i, int selector)
{
    const int r = i / width, c = i % width;
    bool accent = false;
    switch (width) {
    case 4: accent = In(kAccent4, r, c); break;
    case 8: accent = In(kAccent8, r, c); break;
    case 16: accent = In(kAccent16, r, c); break;
    case 32: accent = In(kAccent32, r, c); break;
    default: break;
    }
    return accent ? (selector == 2 ? 3 : 7) : 2;
}

int LowFrequencyWeight(int width, int i)
{
    const int r = i / width, c = i % width;
    bool low = false;
    switch (width) {
    case 4: low = r <= 1 && c <= 1; break;
    case 8: low = (r <= 1 && c <= 2) || (r == 2 && c <= 1); break;
    case 16: low = r <= 5 && c <= 5; break;
    case 32: low = r <= 11 && c <= 11; break;
    default: break;
    }
    return low ? 25 : 2;
}

template <class T>
void Fill(int width, int rows, T* out, T base, T dc, int mode, int selector, int single)
{
    const int n = single ? 1 : width * rows;
    const int m = mode >= 16 ? mode - 16 : mode;
    if (mode < 0 || mode > 20 || m > 4)
        return;
    for (int i = 0; i < n; ++i) {
        switch (m) {
        case 0: out[i] = base; break;
        case 1: out[i] = T(base * AccentWeight(width, i, selector)); break;
        case 2: out[i] = i == 0 ? dc : base; break;
        default: out[i] = T(base * LowFrequencyWeight(width, i)) / 2; break;
        }
    }
}

} // namespace

void CMpxRoundingControl::FillOffsets(int width, int rows, int32_t* out, int32_t base, int32_t dc, int mode,
                                      int selector, int single) const
{
    Fill<int32_t>(width, rows, out, base, dc, mode, selector, single);
}

void CMpxRoundingControl::FillOffsets64(int width, int rows, int64_t* out, int64_t base, int64_t dc, int mode,
                                        int selector, int single) const
{
    Fill<int64_t>(width, rows, out, base, dc, mode, selector, single);
}

} // namespace tvcore
