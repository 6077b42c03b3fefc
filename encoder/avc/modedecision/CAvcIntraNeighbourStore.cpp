#include "CAvcIntraNeighbourStore.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "CVBNObject.h"

namespace tvcore {

namespace {
void Reset(CAvcIntraNeighbourStore::Entry& e)
{
    std::memset(e.modes, 0xFF, sizeof e.modes);
    e.kind = 0;
}
} // namespace

uint32_t CAvcIntraNeighbourStore::Alloc(int w, int h, int mbaffFlag)
{
    mbWidth = w;
    mbHeight = h;
    entryCount = uint16_t(mbaffFlag ? 2 * h + 2 * w + 4 : 2 * h + w + 2);
    try {
        entries.assign(entryCount + size_t(w) + 4, Entry{});
        if (mbaffFlag)
            pairFieldFlags.assign(entryCount / 2 + 32u, 0);
        else
            pairFieldFlags.clear();
    } catch (const std::bad_alloc&) {
        entries.clear();
        pairFieldFlags.clear();
        return kStatusAllocFailed;
    }
    leftOffset = -1;
    topLeftOffset = 1;
    topOffset = 2;
    topRightOffset = 3;
    mbaff = uint8_t(mbaffFlag);
    return 0;
}

void CAvcIntraNeighbourStore::SetSliceFlags(int constrained, int field)
{
    constrainedIntra = int16_t(constrained);
    fieldPicture = int16_t(field);
}

void CAvcIntraNeighbourStore::StartSlice(int a)
{
    for (Entry& e : entries)
        Reset(e);
    secondLeftOffset = -1;
    leftOffset = -1;
    topLeftOffset = 1;
    topOffset = 2;
    topRightOffset = 3;
    if (PairMode()) {
        const int pair = a / 2;
        const int y = 2 * (pair / mbWidth), x = pair % mbWidth;
        current = uint16_t(2 * (mbHeight - y) - 2 + 2 * x);
    } else {
        const int y = a / mbWidth, x = a % mbWidth;
        current = uint16_t(2 * (mbHeight - y) - 1 + x);
    }
    if (mbaff)
        std::fill(pairFieldFlags.begin(), pairFieldFlags.begin() + entryCount / 2, uint8_t(0));
}

void CAvcIntraNeighbourStore::Position(int mbX, int mbY)
{
    if (PairMode()) {
        PositionInPair(mbX, mbY, 0);
        return;
    }
    if (mbX != 0)
        return;
    current = uint16_t(2 * (mbHeight - mbY) - 1);
    Reset(entries[size_t(current + mbWidth + 2)]);
}

void CAvcIntraNeighbourStore::PositionInPair(int mbX, int mbY, int fieldMb)
{
    if (mbX == 0 && !(mbY & 1)) {
        current = uint16_t(2 * (mbHeight - mbY) - 2);
        Reset(entries[size_t(current + 2 * mbWidth + 4)]);
        Reset(entries[size_t(current + 2 * mbWidth + 5)]);
    }
    const size_t pair = current / 2u;
    const bool leftField = pairFieldFlags[pair - 1] != 0;
    const bool top = !(current & 1);
    if (!fieldMb && top) {
        leftOffset = -2;
        secondLeftOffset = -1;
        topOffset = 5;
        topRightOffset = 7;
        topLeftOffset = 3;
    } else if (!fieldMb) {
        leftOffset = int8_t(leftField ? -3 : -2);
        secondLeftOffset = -2;
        topOffset = -1;
        topRightOffset = int16_t(-int(current)); // entry 0 is never written
        topLeftOffset = leftOffset;
    } else if (top) {
        leftOffset = -2;
        secondLeftOffset = -1;
        topOffset = int8_t(pairFieldFlags[pair + 2] ? 4 : 5);
        topRightOffset = int16_t(pairFieldFlags[pair + 3] ? 6 : 7);
        topLeftOffset = int8_t(pairFieldFlags[pair + 1] ? 2 : 3);
    } else {
        leftOffset = int8_t(leftField ? -2 : -3);
        secondLeftOffset = -2;
        topOffset = 4;
        topRightOffset = 6;
        topLeftOffset = 2;
    }
    // Right-column modes (rows 0..3) of the left macroblocks.
    const Entry& a = entries[size_t(current + leftOffset)];
    const Entry& sl = entries[size_t(current + secondLeftOffset)];
    const int8_t ar[4] = {a.modes[0], a.modes[1], a.modes[2], a.modes[6]};
    int8_t m[4] = {ar[0], ar[1], ar[2], ar[3]};
    if (!fieldMb && leftField) {
        const int h = top ? 0 : 2;
        m[0] = m[1] = ar[h];
        m[2] = m[3] = ar[h + 1];
    } else if (fieldMb && !leftField) {
        m[1] = ar[2];
        m[2] = sl.modes[0];
        m[3] = sl.modes[2];
    }
    std::copy(m, m + 4, leftModes);
    pairFieldFlags[pair] = uint8_t(fieldMb ? 1 : 0);
}

bool CAvcIntraNeighbourStore::Available(int offset) const
{
    const int i = current + offset;
    if (i < 0 || size_t(i) >= entries.size())
        return false;
    const uint8_t k = entries[size_t(i)].kind;
    return (k & 0xF0) && (!constrainedIntra || (k & 0x0F));
}

int CAvcIntraNeighbourStore::MostProbableMode(const uint8_t* modes4x4, const uint8_t* modes8x8, int b,
                                              bool is8x8) const
{
    static const int kX4[16] = {0, 4, 0, 4, 8, 12, 8, 12, 0, 4, 0, 4, 8, 12, 8, 12};
    static const int kY4[16] = {0, 0, 4, 4, 0, 0, 4, 4, 8, 8, 12, 12, 8, 8, 12, 12};
    static const int kLeft[16] = {5, 0, 7, 2, 1, 4, 3, 6, 13, 8, 15, 10, 9, 12, 11, 14};
    static const int kTop[16] = {10, 11, 0, 1, 14, 15, 4, 5, 2, 3, 8, 9, 6, 7, 12, 13};
    // Entry byte of neighbour blocks 5, 7, 13 (right column), 10, 11, 14
    // (bottom row) and 15.
    auto edgeByte = [](int block) {
        switch (block) {
        case 5: return 0;
        case 7: return 1;
        case 13: return 2;
        case 10: return 3;
        case 11: return 4;
        case 14: return 5;
        default: return 6;
        }
    };
    auto own = [&](int block) { return int(int8_t(is8x8 ? modes8x8[block >> 2] : modes4x4[block])); };
    int left, top;
    if (kX4[b] != 0)
        left = own(kLeft[b]);
    else if (PairMode())
        left = leftModes[kY4[b] >> 2];
    else
        left = Available(leftOffset) ? At(leftOffset).modes[edgeByte(kLeft[b])] : -1;
    if (kY4[b] != 0)
        top = own(kTop[b]);
    else
        top = Available(topOffset) ? At(topOffset).modes[edgeByte(kTop[b])] : -1;
    if (left == -1 || top == -1)
        return 2;
    return std::min(left & 15, top & 15);
}

void CAvcIntraNeighbourStore::BlockFlags4x4()
{
    std::memset(blockFlags, 0, sizeof blockFlags);
    if (!Available(leftOffset)) {
        blockFlags[0] = 0x40;
        blockFlags[2] = blockFlags[8] = blockFlags[10] = 0x240;
    }
    if (!Available(topOffset)) {
        blockFlags[0] |= 0xA0;
        blockFlags[1] |= 0x2A0;
        blockFlags[4] |= 0x2A0;
        blockFlags[5] |= 0x280;
    }
    if (!Available(topLeftOffset))
        blockFlags[0] |= 0x200;
    if (!Available(topRightOffset))
        blockFlags[5] |= 0x20;
    for (int b : {3, 7, 11, 13, 15})
        blockFlags[b] |= 0x20;
}

void CAvcIntraNeighbourStore::BlockFlags8x8()
{
    std::memset(blockFlags, 0, sizeof blockFlags);
    if (!Available(leftOffset)) {
        blockFlags[0] = 0x40;
        blockFlags[2] = 0x240;
    }
    if (!Available(topOffset)) {
        blockFlags[0] |= 0xA0;
        blockFlags[1] |= 0x280;
    }
    if (!Available(topLeftOffset))
        blockFlags[0] |= 0x200;
    if (!Available(topRightOffset))
        blockFlags[1] |= 0x20;
    blockFlags[3] |= 0x20;
}

void CAvcIntraNeighbourStore::StoreMb(int kind, int t8, const uint8_t* modes4x4, const uint8_t* modes8x8)
{
    Entry& e = entries[current];
    const bool intra = (kind & 7) != 0;
    e.kind = intra ? 0x88 : 0x80;
    if (!intra && constrainedIntra) {
        std::memset(e.modes, 0xFF, sizeof e.modes);
    } else if (kind == 1) {
        static const int k4[7] = {5, 7, 13, 10, 11, 14, 15};
        static const int k8[7] = {1, 1, 3, 2, 2, 3, 3};
        for (int i = 0; i < 7; ++i)
            e.modes[i] = int8_t((t8 ? modes8x8[k8[i]] : modes4x4[k4[i]]) & 15);
    } else {
        std::memset(e.modes, 2, sizeof e.modes);
    }
    ++current;
}

} // namespace tvcore
