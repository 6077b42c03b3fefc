#include "PictureIndex.h"

namespace kuvo_xavc_encoder {

void UpdatePictureIndexEntry(PictureIndexState& s, uint32_t type, const IndexTime& t1, const IndexTime& t2,
                             const IndexTime& t3, bool sequenceHeader, uint8_t& temporalOffset,
                             uint8_t& keyFrameOffset, uint8_t& flags)
{
    const uint64_t d = (t1.value() - t2.value()) / t3.value();
    uint16_t p;
    if (type == 0 || type == 4)
        p = uint16_t(d);
    else
        p = uint16_t(uint16_t(d) - uint16_t(s.gopStartIndex) + 1 + uint16_t(s.decodeCount));
    s.decodeCount += 1;
    const int64_t n = s.decodeCount;

    uint8_t f = 0;
    auto intraStep = [&] {
        s.gopStartIndex = n;
        s.anchorIndex = n;
        s.anchorDisplayIndex = int64_t(p) + n;
    };
    switch (type) {
    case 4:
        f = 0x04;
        s.keyFrameIndex = n;
        if (sequenceHeader)
            f |= 0x80 | 0x40;
        intraStep();
        break;
    case 0:
        s.keyFrameIndex = s.gopStartIndex;
        if (sequenceHeader)
            f |= 0x40;
        intraStep();
        break;
    case 1: {
        f = 0x22;
        s.anchorIndex = n;
        const int64_t t = int64_t(p) + s.gopStartIndex;
        if (s.anchorDisplayIndex >= t)
            f |= 0x08;
        s.anchorDisplayIndex = t;
        s.keyFrameIndex = s.gopStartIndex;
        break;
    }
    case 2:
        f = s.anchorIndex == s.keyFrameIndex ? 0x13 : 0x33;
        if (s.keyFrameIndex < 0)
            f |= 0x08;
        break;
    default:
        break;
    }
    flags = f;
    temporalOffset = s.anchorDisplayIndex == n ? uint8_t(s.anchorIndex - n) : uint8_t(1);
    keyFrameOffset = s.gopStartIndex == n ? uint8_t(0) : uint8_t(s.keyFrameIndex - n);
}

} // namespace kuvo_xavc_encoder
