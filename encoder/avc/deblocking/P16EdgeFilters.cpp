#include "P16EdgeFilters.h"

#include <cstdlib>

namespace tvcore {

const uint8_t kHmlAlphaBeta[104] = {
    // alpha'
    0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 4, 4, 5, 6, 7, 8, 9, 10, 12, 13,
    15, 17, 20, 22, 25, 28, 32, 36, 40, 45, 50, 56, 63, 71, 80, 90, 101, 113, 127, 144, 162, 182, 203, 226, 255, 255,
    // beta'
    0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 2, 2, 2, 3, 3, 3, 3, 4, 4, 4,
    6, 6, 7, 7, 8, 8, 9, 9, 10, 10, 11, 11, 12, 12, 13, 13, 14, 14, 15, 15, 16, 16, 17, 17, 18, 18};

const uint8_t kHmlTc0[52][4] = {
    {0, 0, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 0},
    {0, 0, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 0},
    {0, 0, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 1}, {0, 0, 0, 1}, {0, 0, 0, 1}, {0, 0, 0, 1},
    {0, 0, 1, 1}, {0, 0, 1, 1}, {0, 1, 1, 1}, {0, 1, 1, 1}, {0, 1, 1, 1}, {0, 1, 1, 1}, {0, 1, 1, 2},
    {0, 1, 1, 2}, {0, 1, 1, 2}, {0, 1, 1, 2}, {0, 1, 2, 3}, {0, 1, 2, 3}, {0, 2, 2, 3}, {0, 2, 2, 4},
    {0, 2, 3, 4}, {0, 2, 3, 4}, {0, 3, 3, 5}, {0, 3, 4, 6}, {0, 3, 4, 6}, {0, 4, 5, 7}, {0, 4, 5, 8},
    {0, 4, 6, 9}, {0, 5, 7, 10}, {0, 6, 8, 11}, {0, 6, 8, 13}, {0, 7, 10, 14}, {0, 8, 11, 16}, {0, 9, 12, 18},
    {0, 10, 13, 20}, {0, 11, 15, 23}, {0, 13, 17, 25}};

namespace {

inline int Clip3(int lo, int hi, int v) { return v < lo ? lo : v > hi ? hi : v; }

struct Thresholds {
    int alpha, beta, maxSample;
};

inline Thresholds Make(int indexA, int indexB, uint32_t shift)
{
    const uint32_t s = shift & 31;
    return {int(kHmlAlphaBeta[indexA]) << s, int(kHmlAlphaBeta[52 + indexB]) << s, (256 << s) - 1};
}

// One luma line; d is the sample distance across the edge, p0 at pp[3d],
// q0 at qq[0].
void LumaLine(uint16_t* pp, uint16_t* qq, int d, const Thresholds& t, bool strong4, int tc0)
{
    const int p3 = pp[0], p2 = pp[d], p1 = pp[2 * d], p0 = pp[3 * d];
    const int q0 = qq[0], q1 = qq[d], q2 = qq[2 * d], q3 = qq[3 * d];
    if (!(std::abs(p0 - q0) < t.alpha && std::abs(p1 - p0) < t.beta && std::abs(q1 - q0) < t.beta))
        return;
    const bool ap = std::abs(p2 - p0) < t.beta, aq = std::abs(q2 - q0) < t.beta;
    if (strong4) {
        const bool strong = std::abs(p0 - q0) < ((t.alpha >> 2) + 2);
        if (strong && ap) {
            pp[3 * d] = uint16_t((p2 + 2 * p1 + 2 * p0 + 2 * q0 + q1 + 4) >> 3);
            pp[2 * d] = uint16_t((p2 + p1 + p0 + q0 + 2) >> 2);
            pp[d] = uint16_t((2 * p3 + 3 * p2 + p1 + p0 + q0 + 4) >> 3);
        } else {
            pp[3 * d] = uint16_t((2 * p1 + p0 + q1 + 2) >> 2);
        }
        if (strong && aq) {
            qq[0] = uint16_t((p1 + 2 * p0 + 2 * q0 + 2 * q1 + q2 + 4) >> 3);
            qq[d] = uint16_t((p0 + q0 + q1 + q2 + 2) >> 2);
            qq[2 * d] = uint16_t((2 * q3 + 3 * q2 + q1 + q0 + p0 + 4) >> 3);
        } else {
            qq[0] = uint16_t((2 * q1 + q0 + p1 + 2) >> 2);
        }
        return;
    }
    const int tc = tc0 + ap + aq;
    const int delta = Clip3(-tc, tc, (4 * (q0 - p0) + (p1 - q1) + 4) >> 3);
    pp[3 * d] = uint16_t(Clip3(0, t.maxSample, p0 + delta));
    qq[0] = uint16_t(Clip3(0, t.maxSample, q0 - delta));
    if (ap)
        pp[2 * d] = uint16_t(p1 + Clip3(-tc0, tc0, (p2 + ((p0 + q0 + 1) >> 1) - 2 * p1) >> 1));
    if (aq)
        qq[d] = uint16_t(q1 + Clip3(-tc0, tc0, (q2 + ((p0 + q0 + 1) >> 1) - 2 * q1) >> 1));
}

// One chroma line: p1 at pp[2d], p0 at pp[3d], q0 at qq[0], q1 at qq[d].
void ChromaLine(uint16_t* pp, uint16_t* qq, int d, const Thresholds& t, bool strong4, int tc0)
{
    const int p1 = pp[2 * d], p0 = pp[3 * d], q0 = qq[0], q1 = qq[d];
    if (!(std::abs(p0 - q0) < t.alpha && std::abs(p1 - p0) < t.beta && std::abs(q1 - q0) < t.beta))
        return;
    if (strong4) {
        pp[3 * d] = uint16_t((2 * p1 + p0 + q1 + 2) >> 2);
        qq[0] = uint16_t((2 * q1 + q0 + p1 + 2) >> 2);
        return;
    }
    const int tc = tc0 + 1;
    const int delta = Clip3(-tc, tc, (4 * (q0 - p0) + (p1 - q1) + 4) >> 3);
    pp[3 * d] = uint16_t(Clip3(0, t.maxSample, p0 + delta));
    qq[0] = uint16_t(Clip3(0, t.maxSample, q0 - delta));
}

// Luma edges: lines of the edge are `lineStep` apart, samples across the
// edge `across` apart; `stride` selects every line (1) or every second (2).
void LumaEdge(uint16_t* p, uint16_t* q, int lineStep, int across, int lines, int stride, const Thresholds& t,
              bool strong4, const uint8_t* bS, const uint8_t* tC0, uint32_t shift)
{
    for (int i = 0; i < lines; i += stride) {
        const int seg = i / 4;
        if (!strong4 && bS[seg] == 0)
            continue;
        LumaLine(p + i * lineStep, q + i * lineStep, across, t, strong4, strong4 ? 0 : int(tC0[seg]) << (shift & 31));
    }
}

void ChromaEdge(uint16_t* p, uint16_t* q, int lineStep, int across, int lines, int stride, int segShift,
                const Thresholds& t, bool strong4, const uint8_t* bS, const uint8_t* tC0, uint32_t shift)
{
    for (int i = 0; i < lines; i += stride) {
        const int seg = i >> segShift;
        if (!strong4 && bS[seg] == 0)
            continue;
        ChromaLine(p + i * lineStep, q + i * lineStep, across, t, strong4,
                   strong4 ? 0 : int(tC0[seg]) << (shift & 31));
    }
}

} // namespace

void HmlP16LumaVerEdgeBs4(uint16_t* p, uint16_t* q, int step, int a, int b, uint32_t s)
{
    LumaEdge(p, q, step, 1, 16, 1, Make(a, b, s), true, nullptr, nullptr, s);
}

void HmlP16LumaVerEdgeBsLt4(uint16_t* p, uint16_t* q, int step, int a, int b, const uint8_t* bS, const uint8_t* tC0,
                            uint32_t s)
{
    LumaEdge(p, q, step, 1, 16, 1, Make(a, b, s), false, bS, tC0, s);
}

void HmlP16LumaHorEdgeBs4(uint16_t* p, uint16_t* q, int step, int a, int b, uint32_t s)
{
    LumaEdge(p, q, 1, step, 16, 1, Make(a, b, s), true, nullptr, nullptr, s);
}

void HmlP16LumaHorEdgeBsLt4(uint16_t* p, uint16_t* q, int step, int a, int b, const uint8_t* bS, const uint8_t* tC0,
                            uint32_t s)
{
    LumaEdge(p, q, 1, step, 16, 1, Make(a, b, s), false, bS, tC0, s);
}

void HmlP16LumaVerEdgeFieldBs4(uint16_t* p, uint16_t* q, int step, int a, int b, uint32_t s)
{
    LumaEdge(p, q, step, 1, 16, 2, Make(a, b, s), true, nullptr, nullptr, s);
}

void HmlP16LumaVerEdgeFieldBsLt4(uint16_t* p, uint16_t* q, int step, int a, int b, const uint8_t* bS,
                                 const uint8_t* tC0, uint32_t s)
{
    LumaEdge(p, q, step, 1, 16, 2, Make(a, b, s), false, bS, tC0, s);
}

void HmlP16ChromaVerEdgeBs4(uint16_t* p, uint16_t* q, int step, int a, int b, uint32_t s, int count)
{
    ChromaEdge(p, q, step, 2, count, 1, count / 8, Make(a, b, s), true, nullptr, nullptr, s);
}

void HmlP16ChromaVerEdgeBsLt4(uint16_t* p, uint16_t* q, int step, int a, int b, const uint8_t* bS,
                              const uint8_t* tC0, uint32_t s, int count)
{
    ChromaEdge(p, q, step, 2, count, 1, count / 8, Make(a, b, s), false, bS, tC0, s);
}

void HmlP16ChromaHorEdgeBs4(uint16_t* p, uint16_t* q, int step, int a, int b, uint32_t s, int count)
{
    ChromaEdge(p, q, 2, step, count, 1, 1, Make(a, b, s), true, nullptr, nullptr, s);
}

void HmlP16ChromaHorEdgeBsLt4(uint16_t* p, uint16_t* q, int step, int a, int b, const uint8_t* bS,
                              const uint8_t* tC0, uint32_t s, int count)
{
    ChromaEdge(p, q, 2, step, count, 1, 1, Make(a, b, s), false, bS, tC0, s);
}

void HmlP16ChromaVerEdgeFieldBs4(uint16_t* p, uint16_t* q, int step, int a, int b, uint32_t s, int count)
{
    ChromaEdge(p, q, step, 2, count, 2, count / 8, Make(a, b, s), true, nullptr, nullptr, s);
}

void HmlP16ChromaVerEdgeFieldBsLt4(uint16_t* p, uint16_t* q, int step, int a, int b, const uint8_t* bS,
                                   const uint8_t* tC0, uint32_t s, int count)
{
    ChromaEdge(p, q, step, 2, count, 2, count / 8, Make(a, b, s), false, bS, tC0, s);
}

} // namespace tvcore
