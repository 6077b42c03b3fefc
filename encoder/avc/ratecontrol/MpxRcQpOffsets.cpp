// Slot QP offsets of predicted pictures from the ratio of the last I
// picture's complexity to that of the slot's last picture.
#include <algorithm>
#include <cmath>

#include "MpxQpConversions.h"
#include "MpxRcController.h"

namespace tvcore {

namespace {

struct SlotConstants {
    int maxOffset, minOffset, minOffsetMode2;
    double gain, exponent;
};
constexpr SlotConstants kSlot0{2, 2, 5, 0.9068, 0.3131};
constexpr SlotConstants kSlot1{12, 3, 6, 0.9706, 0.253};
constexpr SlotConstants kSlotRest{12, 6, 6, 0.9706, 0.253};

const SlotConstants& Constants(int s) { return s == 0 ? kSlot0 : s == 1 ? kSlot1 : kSlotRest; }

// Clamp with the bounds in the given order: low first, then high (a pair
// whose low lies above its high ends at high, as the pipeline expects).
int Limit(int v, int lo, int hi) { return std::min(std::max(v, lo), hi); }

} // namespace

void MpxRcQpOffsetState::Setup(const MpxPictureInfo& cfg, int taskMode, int lastSlot, const int* initialOffsets)
{
    bitDepthOffset = cfg.bitDepthOffset;
    extendedRange = cfg.limitStepTo51;
    peakRate = cfg.peakBitRate;
    for (int s = 0; s <= std::min(lastSlot, kSlots - 1); ++s) {
        const SlotConstants& k = Constants(s);
        maxOffset[s] = k.maxOffset;
        minOffset[s] = taskMode == 2 ? k.minOffsetMode2 : k.minOffset;
        initialOffset[s] = offset[s] = Limit(initialOffsets ? initialOffsets[s] : 0, minOffset[s], maxOffset[s]);
        gain[s] = k.gain;
        exponent[s] = k.exponent;
    }
}

void MpxRcQpOffsetState::NoteComplexity(int pictureType, int slotIndex, int bits, int qp)
{
    const double c = bits * std::pow(2.0, qp / 6.0);
    if ((pictureType & 3) == 0)
        intraComplexity = c;
    else if (slotIndex >= 0 && slotIndex < kSlots)
        slotComplexity[slotIndex] = c;
}

void MpxRcQpOffsetState::Update(int restart, int structureFlag, int loweringFlag)
{
    if (restart) {
        intraComplexity = -1.0;
        if (structureFlag) {
            for (int s = 0; s < 4; ++s)
                slotComplexity[s] = -1.0;
            for (int s = 0; s < kSlots; ++s)
                offset[s] = pictureMode == 2 ? 2 : initialOffset[s];
            for (int s = 4; s < kSlots; ++s)
                slotComplexity[s] = -1.0;
        } else {
            for (int s = 0; s < kSlots; ++s) {
                offset[s] = initialOffset[s];
                slotComplexity[s] = -1.0;
            }
        }
        return;
    }
    const int s = slot;
    if (!(pictureMode & 3) || s < 0 || s >= kSlots || !(slotComplexity[s] > 0) || !(intraComplexity > 0))
        return;
    const double ratio = gain[s] * std::pow(intraComplexity / slotComplexity[s], exponent[s]);
    const int q = MpxStepRatioToQp(ratio, extendedRange ? 101 : 51, bitDepthOffset);
    if (structureFlag && pictureMode == 2) {
        offset[s] = Limit(q, 2, 3);
        return;
    }
    offset[s] = Limit(q, minOffset[s], maxOffset[s]);
    if (loweringFlag && pictureMode == 2) {
        const int h = peakRate / 24999936;
        const bool busy0 = h == 0 ? slotComplexity[0] > 0 : slotComplexity[0] / h > 65000000;
        const bool busy1 = h == 0 ? slotComplexity[1] > 0 : slotComplexity[1] / h > 40000000;
        if (busy0 && busy1)
            offset[s] -= 1;
    }
}

} // namespace tvcore
