#include "MpxSliceLayout.h"

#include <algorithm>
#include <cstring>

#include "LevelLimits.h"

namespace tvcore {

int SliceRateOfLevel(int levelIdc)
{
    switch (levelIdc) {
    case 30: return 22;
    case 31: case 32: case 40: return 60;
    case 41: case 42: case 50: case 51: case 52: return 24;
    default: return -1;
    }
}

void MpxSliceLayout::SetAuto(int w, int h, int, int levelIdc, int separate, int inter, int sliceCount,
                             int secondSliceCount, bool modeFlag)
{
    explicitLists = 0;
    if (secondSliceCount >= 2) {
        structure = int16_t(modeFlag ? 2 : 1);
        maxSlices = int16_t(secondSliceCount);
    } else {
        structure = 0;
        maxSlices = int16_t(sliceCount);
    }
    widthMbs = int16_t(w);
    heightMbs = int16_t(h);
    separateFields = separate;
    interlaced = inter;
    sliceRate = int16_t(SliceRateOfLevel(levelIdc));
    count = secondCount = -1;
    starts[0] = secondStarts[0] = -1;

    const int d = (separateFields || structure != 0) ? 2 : (maxSlices > heightMbs / 2 ? 1 : 2);
    const int h2 = std::max(1, heightMbs / 2);
    count = int16_t(std::max(1, std::min<int>(maxSlices, heightMbs / d)));
    secondCount = int16_t(std::max(1, std::min<int>(maxSlices, h2 / d)));
    // Never more entries than the table holds.
    count = std::min<int16_t>(count, 128);
    secondCount = std::min<int16_t>(secondCount, 128);

    if (structure == 0) {
        for (int i = 0; i < count; ++i)
            starts[i] = d * widthMbs * (i * (heightMbs / d) / count);
    } else {
        const int p = (heightMbs + 1) / 2, q = p / count, o = p % count;
        for (int i = 0; i < count; ++i)
            starts[i] = i < count - o ? 2 * widthMbs * q * i : 2 * widthMbs * (i * (q + 1) - (count - o));
    }
    starts[count] = heightMbs * widthMbs;

    if (structure == 0) {
        for (int i = 0; i < secondCount; ++i)
            secondStarts[i] = d * widthMbs * (i * (h2 / d) / secondCount);
        secondStarts[secondCount] = h2 * widthMbs;
    } else {
        // A separate second-field count lays out that many slices over the
        // field's row pairs.
        const int p2 = (h2 + 1) / 2, q2 = p2 / secondCount, o2 = p2 % secondCount;
        for (int i = 0; i < secondCount; ++i)
            secondStarts[i] =
                i < secondCount - o2 ? 2 * widthMbs * q2 * i : 2 * widthMbs * (i * (q2 + 1) - (secondCount - o2));
        secondStarts[secondCount] = h2 * widthMbs;
    }
}

void MpxSliceLayout::SetExplicit(int w, int h, int, int levelIdc, int separate, int inter, int listLength,
                                 const uint32_t* firstList, const uint32_t* secondList)
{
    explicitLists = 0;
    structure = 0;
    widthMbs = int16_t(w);
    heightMbs = int16_t(h);
    sliceRate = int16_t(SliceRateOfLevel(levelIdc));
    count = 0;
    std::memset(starts, 0, sizeof starts);
    std::memset(secondStarts, 0, sizeof secondStarts);
    std::memset(reserved, 0, sizeof reserved);
    listLength = std::min(listLength, 128);
    auto copy = [listLength](const uint32_t* list, int32_t* out, int64_t limit) {
        int n = 0;
        while (n < listLength) {
            const uint32_t v = list[n];
            if (int64_t(v) >= limit || (n > 0 && v == 0))
                break;
            out[n++] = int32_t(v);
        }
        return n;
    };
    if (firstList) {
        count = int16_t(copy(firstList, starts, int64_t(widthMbs) * heightMbs));
        starts[count] = widthMbs * heightMbs;
        maxSlices = count;
        explicitLists = 1;
    }
    if (secondList) {
        const int field = (heightMbs / 2) * widthMbs;
        secondCount = int16_t(copy(secondList, secondStarts, field));
        secondStarts[secondCount] = field;
        maxSlices = secondCount;
        explicitLists = 1;
    } else {
        secondCount = int16_t(count / 2);
        for (int j = 0; j < 129; ++j)
            secondStarts[j] = starts[j] / 2;
    }
    separateFields = separate;
    interlaced = inter;
}

int MpxSliceLayout::CheckLevel(int profileIdc, int levelIdc) const
{
    if (count > maxSlices || secondCount > maxSlices || count > heightMbs || secondCount > std::max(1, heightMbs / 2))
        return 1;
    // Explicit lists can leave a field without any slice: the frame (or
    // first field) when only a second list was given, the second field of
    // an interlaced picture when a single first slice is halved.
    if (count < 1 || (interlaced && secondCount < 1))
        return 1;
    if (starts[0] != 0 || secondStarts[0] != 0)
        return 1;
    if (profileIdc == 44 || profileIdc == 110 || profileIdc == 122 || profileIdc == 244) {
        const int limit = LevelMaxFs(levelIdc) / 4;
        if (!interlaced && widthMbs * heightMbs > 1620) {
            for (int i = 0; i < count; ++i)
                if (starts[i + 1] - starts[i] > limit)
                    return 1;
        }
        if (interlaced == 1 && widthMbs * (heightMbs / 2) > 1620) {
            for (int i = 0; i < secondCount; ++i)
                if (secondStarts[i + 1] - secondStarts[i] > limit)
                    return 1;
        }
    }
    return 0;
}

} // namespace tvcore
