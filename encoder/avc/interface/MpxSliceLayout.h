// How a picture is cut into slices: start addresses in macroblocks of the
// frame or first field and of the second field.
#pragma once

#include <cstdint>

namespace tvcore {

struct MpxSliceLayout {
    int16_t widthMbs = 0;
    int16_t heightMbs = 0;
    int32_t starts[129] = {};
    int32_t secondStarts[129] = {};
    int64_t reserved[3] = {};
    int16_t count = -1;
    int16_t secondCount = -1;
    int16_t maxSlices = 0;
    int16_t sliceRate = -1;
    int16_t structure = 0;
    int32_t separateFields = 0;
    int32_t interlaced = 0;
    int32_t explicitLists = 0;

    void SetAuto(int widthMbs, int heightMbs, int profileIdc, int levelIdc, int separateFields, int interlaced,
                 int sliceCount, int secondSliceCount, bool modeFlag);
    void SetExplicit(int widthMbs, int heightMbs, int profileIdc, int levelIdc, int separateFields, int interlaced,
                     int listLength, const uint32_t* firstList, const uint32_t* secondList);
    // 1 when the layout breaks a limit of the level, else 0.
    int CheckLevel(int profileIdc, int levelIdc) const;
};

// SliceRate of the level (H.264 Table A-4) as the layout keeps it; -1 when none.
int SliceRateOfLevel(int levelIdc);

} // namespace tvcore
