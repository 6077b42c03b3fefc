// Macroblock quantiser weighting: the plain controller only keeps each step
// within limits; the weighting controller scales it by how the
// macroblock's value compares with the picture's mean.
#pragma once

#include <cstdint>

namespace tvcore {

struct MpxStepRange {
    int32_t value = -1, min = -1, max = -1;
};

struct MpxMbValues {
    int32_t mbValue = -1, meanValue = -1, useSecond = 0, mbValue2 = -1, meanValue2 = -1;
};

class CMpxMqwCtrl {
public:
    virtual ~CMpxMqwCtrl() = default;
    // out[0] for first, out[1] for second; always 0.
    virtual int32_t Weight(const MpxStepRange* first, const MpxStepRange* second, const MpxMbValues* values,
                           int32_t* out) const;
    virtual int32_t Prepare(const int32_t* stepFirst, const int32_t* stepSecond, const MpxMbValues* values);
    virtual int32_t NoOp1() { return 0; }
    virtual int32_t NoOp2() { return 0; }

    uint32_t m_nStatus = 0;
    int32_t m_minStep = -1, m_maxStep = -1;
};

class CMpxMqwTICtrl : public CMpxMqwCtrl {
public:
    int32_t Weight(const MpxStepRange* first, const MpxStepRange* second, const MpxMbValues* values,
                   int32_t* out) const override;
    int32_t Prepare(const int32_t* stepFirst, const int32_t* stepSecond, const MpxMbValues* values) override;

    int32_t m_ratioOffset = 0;
    double m_rangeFirst = 0.0, m_rangeSecond = 0.0;
};

} // namespace tvcore
