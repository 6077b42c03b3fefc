// scaling_list(): the shortest of the default-list shortcut, the full list
// and the list cut after its trailing run.
#include "AvcScalingLists.h"
#include "AvcScans.h"
#include "CAvcBitWriter.h"

namespace tvcore {

namespace {

int Wrap(int delta)
{
    if (delta > 127)
        return delta - 256;
    if (delta < -128)
        return delta + 256;
    return delta;
}

} // namespace

void CAvcBitWriter::WriteScalingList(const uint8_t* list, int listIndex, int trailingRun)
{
    const int size = listIndex < 6 ? 16 : 64;
    const uint8_t* defaults = AvcDefaultScalingList(listIndex);
    bool isDefault = defaults != nullptr;
    for (int i = 0; isDefault && i < size; ++i)
        isDefault = list[i] == defaults[i];
    if (isDefault) {
        WriteSe(-8, "delta_scale");
        return;
    }
    const uint8_t* scan = size == 16 ? kZigzag4x4 : kZigzag8x8;
    const int last = list[scan[size - 1]];
    int run = 0;
    while (run < size - 1 && list[scan[size - 2 - run]] == last)
        ++run;
    int cut = trailingRun ? run : 0;
    if (cut == 1 || (cut == size - 1 && last == 8))
        cut = 0;
    int previous = 8;
    for (int i = 0; i < size - cut; ++i) {
        const int v = list[scan[i]];
        WriteSe(Wrap(v - previous), "delta_scale");
        previous = v;
    }
    if (cut > 0)
        WriteSe(previous <= 128 ? -previous : 256 - previous, "delta_scale");
}

} // namespace tvcore
