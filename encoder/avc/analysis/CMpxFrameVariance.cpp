#include "CMpxFrameVariance.h"

#include <cstddef>
#include <new>

namespace tvcore {

namespace {
int GridOf(int size) { return size == 16 ? 1 : 0; }
} // namespace

bool CMpxFrameVariance_C::AllocateClassMaps(int w, int h)
{
    for (int k = 0; k < 2; ++k) {
        const int s = 8 << k;
        blocksW[k] = w > 0 ? (w + s - 1) / s : 0;
        blocksH[k] = h > 0 ? (h + s - 1) / s : 0;
        blocksStride[k] = blocksW[k];
    }
    try {
        for (int m = 0; m < 12; ++m)
            classMap[m].assign(std::size_t(blocksStride[m & 1]) * std::size_t(blocksH[m & 1]), 0);
    } catch (const std::bad_alloc&) {
        for (auto& m : classMap)
            m.clear();
        blocksW[0] = blocksW[1] = blocksH[0] = blocksH[1] = 0;
        return false;
    }
    return true;
}

int CMpxFrameVariance_C::BlockInGrid(int size, int x, int y) const
{
    const int k = GridOf(size);
    return x + size <= blocksW[k] * size && y + size <= blocksH[k] * size ? 1 : 0;
}

void CMpxFrameVariance_C::SetBlockClasses(int size, int x, int y, int32_t activity, int32_t cost, int useCost)
{
    const int k = GridOf(size);
    if (!BlockInGrid(size, x, y))
        return;
    if (!useCost)
        cost = 0;
    int32_t offsetI = 0, offsetP = 0, classP = 192;
    if (!(useCost && cost >= 5000) && activity > 50 && activity < 9000) {
        classP = activity < 2500 ? 192 : 127;
        if (cost < 1500 && activity < 1500) {
            offsetI = 5;
            offsetP = 3;
        } else {
            offsetI = 3;
            offsetP = 1;
        }
    }
    const std::size_t e = std::size_t(x >> (k + 3)) + std::size_t(y >> (k + 3)) * std::size_t(blocksStride[k]);
    const int32_t values[6] = {offsetI, offsetP, 96, classP, 192, 160};
    for (int p = 0; p < 6; ++p)
        classMap[2 * p + k][e] = values[p];
}

int32_t CMpxFrameVariance_C::ReadClass(ClassPair pair, int x, int y, int size) const
{
    int k = GridOf(size);
    if (!BlockInGrid(size, x, y) && k == 1)
        k = 0;
    const std::size_t e = std::size_t(x >> (k + 3)) + std::size_t(y >> (k + 3)) * std::size_t(blocksStride[k]);
    const std::vector<int32_t>& map = classMap[2 * pair + k];
    // Outside both grids (or before the maps exist) the block has no class.
    return e < map.size() ? map[e] : 0;
}

int32_t CMpxFrameVariance_C::BlockClass(int x, int y, int size, int forI, int forP) const
{
    if (forI)
        return ReadClass(kBlockClassI, x, y, size);
    return forP ? ReadClass(kBlockClassP, x, y, size) : 0;
}

int32_t CMpxFrameVariance_C::BlockClass2(int x, int y, int size, int forI, int forP) const
{
    if (forI)
        return ReadClass(kBlockClass2I, x, y, size);
    return forP ? ReadClass(kBlockClass2P, x, y, size) : 0;
}

int32_t CMpxFrameVariance_C::ClassQpOffset(int x, int y, int size, int forI, int forP) const
{
    if (forI)
        return -ReadClass(kOffsetClassI, x, y, size);
    return forP ? -ReadClass(kOffsetClassP, x, y, size) : 0;
}

} // namespace tvcore
