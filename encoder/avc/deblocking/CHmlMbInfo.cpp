#include "CHmlMbInfo.h"

#include <algorithm>
#include <cstring>

#include "AlignedBlock.h"

namespace tvcore {

namespace {

constexpr int kOwnRingWidth = 256;

MbInfo* NewEntries(int count)
{
    void* p = AlignedAlloc(sizeof(MbInfo) * size_t(count));
    return static_cast<MbInfo*>(p);
}

bool Scaled(int sliceType) { return sliceType != 2 && sliceType != 4; }

void ScaleMotion(MbInfoMotion& m, int toField)
{
    if (m.refIdx == -5 || m.refIdx == -1)
        return;
    if (toField) {
        m.mvy /= 2;
        m.refIdx *= 2;
    } else {
        m.mvy *= 2;
        m.refIdx /= 2;
    }
}

} // namespace

void HmlMbInfoSetUnavailable(MbInfo& e)
{
    std::memset(e.intraModes, 0x9F, 4);
    e.fieldFlag = 0;
    std::memset(e.lumaCounts, 0x40, 4);
    std::memset(e.chromaCounts, 0x40, 8);
    for (MbInfoMotion& m : e.motion)
        m = MbInfoMotion{};
}

uint32_t CHmlMbInfoBuffer::Allocate(int ownRingFlag)
{
    Release();
    placeholder = NewEntries(1);
    if (!placeholder) {
        status |= kStatusAllocFailed;
        return status;
    }
    HmlMbInfoSetUnavailable(*placeholder);
    if (ownRingFlag) {
        ownRing = NewEntries(4 * (kOwnRingWidth + 2));
        if (!ownRing) {
            status |= kStatusAllocFailed;
            return status;
        }
        for (int k = 0; k < 4; ++k)
            rows[k] = ownRing + k * (kOwnRingWidth + 2) + 1;
    }
    columnBlock = NewEntries(4);
    if (!columnBlock) {
        status |= kStatusAllocFailed;
        return status;
    }
    columnTables[0] = columnBlock;
    columnTables[1] = columnBlock + 2;
    return status;
}

void CHmlMbInfoBuffer::Release()
{
    AlignedFree(placeholder);
    AlignedFree(ownRing);
    AlignedFree(columnBlock);
    placeholder = ownRing = columnBlock = nullptr;
    ringResetCount = columnResetCount = 0;
    for (MbInfo*& r : rows)
        r = nullptr;
    columnTables[0] = columnTables[1] = nullptr;
}

void CHmlMbInfoBuffer::SetRowBase(MbInfo* memory, int pictureWidth)
{
    const int w = pictureWidth / 16;
    for (int k = 0; k < 4; ++k)
        rows[k] = memory + k * (w + 2) + 1;
}

uint32_t CHmlMbInfoBuffer::SetPictureSize(int w, int h)
{
    widthInMbs = w;
    heightInMbs = h;
    ringResetCount = std::max(ringResetCount, w + 2);
    columnResetCount = std::max(columnResetCount, 2);
    if (placeholder)
        HmlMbInfoSetUnavailable(*placeholder);
    return status;
}

void CHmlMbInfoBuffer::ResetAll()
{
    for (MbInfo* row : rows) {
        if (!row)
            continue;
        for (int i = -1; i <= ringResetCount - 2; ++i)
            HmlMbInfoSetUnavailable(row[i]);
    }
    for (MbInfo* table : columnTables)
        if (table)
            for (int i = 0; i < 2; ++i)
                HmlMbInfoSetUnavailable(table[i]);
}

void CHmlMbInfoCtx::Attach(CHmlMbInfoBuffer* b, int x, int y, int, int sliceType)
{
    leftDiffers = leftDiffersBelowFrame = 0;
    side = b->SideEntry(x & 1, y & 1);
    left = b->SideEntry((x + 1) & 1, y & 1);
    current = b->EntryAt(x, y);
    if (x == 0)
        HmlMbInfoSetUnavailable(*left);
    if (!mbaff) {
        currentIsBottom = 0;
        top = b->EntryAt(x, y - 1 + 4);
        topRight = top + 1;
        topLeft = top - 1;
        return;
    }
    currentIsBottom = uint32_t(y & 1);
    const int f = current->fieldFlag;
    // Rows to go up, by current kind, above pair's kind and position in pair.
    auto rowsUp = [&](int column) {
        const int above = b->EntryAt(column, y - 2 + 4)->fieldFlag;
        if (!f)
            return 1;
        if (!above)
            return currentIsBottom ? 2 : 1;
        return 2;
    };
    top = b->EntryAt(x, y - rowsUp(x) + 4);
    topRight = b->EntryAt(x + 1, y - rowsUp(x + 1) + 4) ;
    topLeft = b->EntryAt(x - 1, y - rowsUp(x - 1) + 4);
    if (!f && currentIsBottom)
        topRight = b->placeholder;
    MbInfo** neighbours[3] = {&top, &topRight, &topLeft};
    for (int i = 0; i < 3; ++i) {
        MbInfo*& n = *neighbours[i];
        if (n->fieldFlag != f) {
            HmlMbInfoConvertNeighbour(scratch[i], *n, f, sliceType);
            n = &scratch[i];
        }
    }
    if (left->fieldFlag != f && x > 0) {
        leftDiffers = 1;
        if (f == 0 && currentIsBottom)
            leftDiffersBelowFrame = 1;
    }
}

void HmlMbInfoConvertNeighbour(MbInfo& s, const MbInfo& n, int f, int sliceType)
{
    std::memcpy(s.intraModes, n.intraModes, 4);
    std::memcpy(s.lumaCounts, n.lumaCounts, 4);
    std::memcpy(s.chromaCounts, n.chromaCounts, 8);
    s.fieldFlag = n.fieldFlag;
    if (!Scaled(sliceType))
        return;
    for (int i = 0; i < 8; ++i) {
        s.motion[i] = n.motion[i];
        ScaleMotion(s.motion[i], f);
    }
}

void HmlMbInfoPairToField(MbInfo& t, MbInfo& b, int chromaFormatIdc, int sliceType)
{
    const uint8_t modes[4] = {t.intraModes[0], t.intraModes[2], b.intraModes[0], b.intraModes[2]};
    const uint8_t luma[4] = {t.lumaCounts[0], t.lumaCounts[2], b.lumaCounts[0], b.lumaCounts[2]};
    uint8_t chroma[8];
    if (chromaFormatIdc == 2) {
        const uint8_t c[8] = {t.chromaCounts[0], t.chromaCounts[4], t.chromaCounts[2], t.chromaCounts[6],
                              b.chromaCounts[0], b.chromaCounts[4], b.chromaCounts[2], b.chromaCounts[6]};
        std::memcpy(chroma, c, 8);
    } else {
        const uint8_t c[8] = {t.chromaCounts[0], b.chromaCounts[0], t.chromaCounts[2], b.chromaCounts[2],
                              t.chromaCounts[4], t.chromaCounts[5], t.chromaCounts[6], t.chromaCounts[7]};
        std::memcpy(chroma, c, 8);
    }
    MbInfoMotion motion[8];
    const bool scaled = Scaled(sliceType);
    if (scaled) {
        for (int list = 0; list < 2; ++list) {
            const int o = 4 * list;
            const MbInfoMotion m[4] = {t.motion[o + 0], t.motion[o + 2], b.motion[o + 0], b.motion[o + 2]};
            for (int i = 0; i < 4; ++i) {
                motion[o + i] = m[i];
                ScaleMotion(motion[o + i], 1);
            }
        }
    }
    for (MbInfo* e : {&t, &b}) {
        std::memcpy(e->intraModes, modes, 4);
        std::memcpy(e->lumaCounts, luma, 4);
        std::memcpy(e->chromaCounts, chroma, 8);
        if (scaled)
            std::memcpy(e->motion, motion, sizeof motion);
    }
}

void HmlMbInfoPairToFrame(MbInfo& t, MbInfo& b, int chromaFormatIdc, int sliceType)
{
    uint8_t m[4];
    for (int i = 0; i < 4; ++i)
        m[i] = uint8_t(t.intraModes[i] | (b.intraModes[i] & 0x80));
    const uint8_t tl[4] = {t.lumaCounts[0], t.lumaCounts[1], t.lumaCounts[2], t.lumaCounts[3]};
    const uint8_t tc[8] = {t.chromaCounts[0], t.chromaCounts[1], t.chromaCounts[2], t.chromaCounts[3],
                           t.chromaCounts[4], t.chromaCounts[5], t.chromaCounts[6], t.chromaCounts[7]};
    const uint8_t topModes[4] = {m[0], m[0], m[1], m[1]}, bottomModes[4] = {m[2], m[2], m[3], m[3]};
    std::memcpy(t.intraModes, topModes, 4);
    std::memcpy(b.intraModes, bottomModes, 4);
    const uint8_t topLuma[4] = {tl[0], tl[0], tl[1], tl[1]}, bottomLuma[4] = {tl[2], tl[2], tl[3], tl[3]};
    std::memcpy(t.lumaCounts, topLuma, 4);
    std::memcpy(b.lumaCounts, bottomLuma, 4);
    if (chromaFormatIdc == 2) {
        // Side order: Cb rows 0-1, Cr rows 0-1, Cb rows 2-3, Cr rows 2-3.
        const uint8_t cb[4] = {tc[0], tc[1], tc[4], tc[5]}, cr[4] = {tc[2], tc[3], tc[6], tc[7]};
        const uint8_t top[8] = {cb[0], cb[0], cr[0], cr[0], cb[1], cb[1], cr[1], cr[1]};
        const uint8_t bottom[8] = {cb[2], cb[2], cr[2], cr[2], cb[3], cb[3], cr[3], cr[3]};
        std::memcpy(t.chromaCounts, top, 8);
        std::memcpy(b.chromaCounts, bottom, 8);
    } else {
        const uint8_t top[4] = {tc[0], tc[0], tc[2], tc[2]}, bottom[4] = {tc[1], tc[1], tc[3], tc[3]};
        std::memcpy(t.chromaCounts, top, 4);
        std::memcpy(b.chromaCounts, bottom, 4);
    }
    if (!Scaled(sliceType))
        return;
    for (int list = 0; list < 2; ++list) {
        const int o = 4 * list;
        MbInfoMotion r[4] = {t.motion[o], t.motion[o + 1], t.motion[o + 2], t.motion[o + 3]};
        for (MbInfoMotion& x : r)
            ScaleMotion(x, 0);
        const MbInfoMotion tm[4] = {r[0], r[0], r[1], r[1]}, bm[4] = {r[2], r[2], r[3], r[3]};
        std::memcpy(&t.motion[o], tm, sizeof tm);
        std::memcpy(&b.motion[o], bm, sizeof bm);
    }
}

} // namespace tvcore
