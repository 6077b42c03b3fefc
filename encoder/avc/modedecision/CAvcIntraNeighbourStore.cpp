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
    if (!PairMode()) {
        if (mbX != 0)
            return;
        current = uint16_t(2 * (mbHeight - mbY) - 1);
        Reset(entries[size_t(current + mbWidth + 2)]);
        return;
    }
    if (mbX == 0 && !(mbY & 1)) {
        current = uint16_t(2 * (mbHeight - mbY) - 2);
        Reset(entries[size_t(current + 2 * mbWidth + 4)]);
        Reset(entries[size_t(current + 2 * mbWidth + 5)]);
    }
    // Pairs are coded as frames here; the left pair may be a field pair.
    const bool leftField = pairFieldFlags[size_t(current / 2 - 1)] != 0;
    const bool top = !(current & 1);
    if (top) {
        topLeftOffset = 3;
        topOffset = 5;
        topRightOffset = 7;
        leftOffset = -2;
    } else {
        topOffset = -1;
        topRightOffset = int16_t(-int(current)); // entry 0 is never written
        leftOffset = topLeftOffset = int8_t(leftField ? -3 : -2);
    }
    const Entry& l = entries[size_t(current + leftOffset)];
    if (!leftField) {
        const int8_t m[4] = {l.modes[0], l.modes[1], l.modes[2], l.modes[6]};
        std::copy(m, m + 4, leftModes);
    } else if (top) {
        const int8_t m[4] = {l.modes[0], l.modes[0], l.modes[1], l.modes[1]};
        std::copy(m, m + 4, leftModes);
    } else {
        const int8_t m[4] = {l.modes[2], l.modes[2], l.modes[6], l.modes[6]};
        std::copy(m, m + 4, leftModes);
    }
    pairFieldFlags[size_t(current / 2)] = 0;
}

bool CAvcIntraNeighbourStore::Available(int offset) const
{
    const int i = current + offset;
    if (i < 0 || size_t(i) >= entries.size())
        return false;
    const uint8_t k = entries[size_t(i)].kind;
    return (k & 0xF0) && (!constrainedIntra || (k & 0x0F));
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
