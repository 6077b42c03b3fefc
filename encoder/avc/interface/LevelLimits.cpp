#include "LevelLimits.h"

namespace tvcore {

namespace {

const LevelLimits kLevels[] = {
    {9, 1485, 99, 128, 350, 2},          {10, 1485, 99, 64, 175, 2},         {11, 3000, 396, 192, 500, 2},
    {12, 6000, 396, 384, 1000, 2},       {13, 11880, 396, 768, 2000, 2},     {20, 11880, 396, 2000, 2000, 2},
    {21, 19800, 792, 4000, 4000, 2},     {22, 20250, 1620, 4000, 4000, 2},   {30, 40500, 1620, 10000, 10000, 2},
    {31, 108000, 3600, 14000, 14000, 4}, {32, 216000, 5120, 20000, 20000, 4}, {40, 245760, 8192, 20000, 25000, 4},
    {41, 245760, 8192, 50000, 62500, 2}, {42, 522240, 8704, 50000, 62500, 2}, {50, 589824, 22080, 135000, 135000, 2},
    {51, 983040, 36864, 240000, 240000, 2}, {52, 2073600, 36864, 240000, 240000, 2},
};

} // namespace

const LevelLimits* FindLevel(int levelIdc)
{
    for (const auto& l : kLevels)
        if (l.levelIdc == levelIdc)
            return &l;
    return nullptr;
}

int LevelMaxFs(int levelIdc)
{
    const LevelLimits* l = FindLevel(levelIdc);
    return l ? l->maxFs : 0;
}

int64_t ProfileFactor(int profileIdc, bool nal)
{
    switch (profileIdc) {
    case 100: return nal ? 1500 : 1250;
    case 110: return nal ? 3600 : 3000;
    case 44: case 122: case 244: return nal ? 4800 : 4000;
    default: return nal ? 1200 : 1000;
    }
}

int64_t AvcMaxBitRate(int profileIdc, int levelIdc, bool nal)
{
    const LevelLimits* l = FindLevel(levelIdc);
    return l ? l->maxBr * ProfileFactor(profileIdc, nal) : 0;
}

int64_t AvcMaxCpbSize(int profileIdc, int levelIdc, bool nal)
{
    const LevelLimits* l = FindLevel(levelIdc);
    return l ? l->maxCpb * ProfileFactor(profileIdc, nal) : 0;
}

} // namespace tvcore
