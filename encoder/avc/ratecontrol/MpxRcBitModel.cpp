#include "MpxRcBitModel.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

namespace tvcore {

namespace {

// A table shared by bit-depth offsets up to d has 52 + 6d rows; the last
// group and the inter table reach 14-bit samples (d = 6).
constexpr int kLongTable = 88;

// Known rows; the rows between are filled geometrically so that every table
// falls monotonically with the QP at the scale of its ends.
constexpr uint64_t kIntraHead0[4] = {42445084, 41183646, 38818718, 37517021};
constexpr uint64_t kIntraTail0[4] = {734414, 660856, 558959, 504334};
constexpr uint64_t kInterHead0[4] = {284506718, 274738797, 256962194, 246259678};
constexpr uint64_t kInterTail0[4] = {1343183, 1228718, 1090719, 1027104};
constexpr uint64_t kIntraHead12[4] = {86454546, 83969697, 80424242, 77727272};
constexpr uint64_t kInterHead1[4] = {316118576, 305265330, 285513549, 273621864};

// Table of n rows: head at 0..3, tail (when given) at n-4..n-1, and between
// them a geometric fall from row 3 to row n-4 (or, without a tail, to
// row 3 x endShare at the last row).
std::vector<uint64_t> MakeTable(int n, const uint64_t* head, const uint64_t* tail, double endShare)
{
    std::vector<uint64_t> t(size_t(n), 0);
    for (int i = 0; i < 4; ++i)
        t[size_t(i)] = head[i];
    const int last = tail ? n - 4 : n - 1;
    const double from = double(head[3]);
    const double to = tail ? double(tail[0]) : from * endShare;
    for (int i = 4; i <= last; ++i)
        t[size_t(i)] = uint64_t(from * std::pow(to / from, double(i - 3) / double(last - 3)));
    if (tail)
        for (int i = 0; i < 4; ++i)
            t[size_t(n - 4 + i)] = tail[i];
    return t;
}

struct Tables {
    std::vector<uint64_t> intra[4]; // offset 0, 1-2, 3-4, 5 and above
    std::vector<uint64_t> inter[2]; // offset 0, 1 and above
    Tables()
    {
        const double share = double(kIntraTail0[3]) / double(kIntraHead0[3]);
        const double interShare = double(kInterTail0[3]) / double(kInterHead0[3]);
        intra[0] = MakeTable(52, kIntraHead0, kIntraTail0, 0);
        intra[1] = MakeTable(52 + 12, kIntraHead12, nullptr, share);
        // Each further bit-depth group doubles the cost scale, as from group 0 to 1.
        const double grow = double(kIntraHead12[0]) / double(kIntraHead0[0]);
        uint64_t head34[4], head5[4];
        for (int i = 0; i < 4; ++i) {
            head34[i] = uint64_t(double(kIntraHead12[i]) * grow);
            head5[i] = uint64_t(double(head34[i]) * grow);
        }
        intra[2] = MakeTable(52 + 24, head34, nullptr, share);
        intra[3] = MakeTable(kLongTable, head5, nullptr, share);
        inter[0] = MakeTable(52, kInterHead0, kInterTail0, 0);
        inter[1] = MakeTable(kLongTable, kInterHead1, nullptr, interShare);
    }
};

const Tables& TheTables()
{
    static const Tables t;
    return t;
}

uint64_t Row(const std::vector<uint64_t>& t, int bitDepthOffset, int qp)
{
    const int d = std::max(bitDepthOffset, 0);
    const int pos = std::clamp(std::min(qp, 51) + 6 * d, 0, int(t.size()) - 1);
    return t[size_t(pos)];
}

} // namespace

uint64_t MpxRcIntraTable(int bitDepthOffset, int qp)
{
    const Tables& t = TheTables();
    const int group = bitDepthOffset <= 0 ? 0 : bitDepthOffset <= 2 ? 1 : bitDepthOffset <= 4 ? 2 : 3;
    return Row(t.intra[group], bitDepthOffset, qp);
}

uint64_t MpxRcInterTable(int bitDepthOffset, int qp)
{
    const Tables& t = TheTables();
    return Row(t.inter[bitDepthOffset <= 0 ? 0 : 1], bitDepthOffset, qp);
}

uint64_t MpxRcIntraBits8(int qp, uint64_t cost) { return cost * MpxRcIntraTable(0, qp) / 100000000ull; }

uint64_t MpxRcInterBits8(int qp, uint64_t cost) { return MpxRcInterTable(0, qp) * 70 * cost / 10000000000ull; }

uint64_t MpxRcIntraBitsPct8(int qp, uint64_t percent, uint64_t cost)
{
    return percent * MpxRcIntraTable(0, qp) * cost / 10000000000ull;
}

uint64_t MpxRcIntraBitsPct(int qp, uint64_t percent, uint64_t cost, int bitDepthOffset)
{
    return percent * cost * MpxRcIntraTable(bitDepthOffset, qp) / 10000000000ull;
}

uint64_t MpxRcInterBitsPct(int qp, uint64_t percent, uint64_t cost, int bitDepthOffset)
{
    return percent * cost * MpxRcInterTable(bitDepthOffset, qp) / 10000000000ull;
}

MpxRcPercent MpxRcPicturePercent(const MpxPictureInfo& cfg)
{
    MpxRcPercent p;
    p.intra = cfg.mbCount < 1200 ? 100 : cfg.mbCount < 3060 ? 80 : 110;
    p.inter = cfg.mbCount < 3060 ? 70 : 105;
    if (cfg.chromaFormat == 2) {
        p.intra = p.intra * 6 / 5;
        p.inter = p.inter * 6 / 5;
    } else if (cfg.chromaFormat == 0) {
        p.intra = p.intra * 4 / 5;
        p.inter = p.inter * 4 / 5;
    }
    return p;
}

} // namespace tvcore
