#include "CMpxMqwCtrl.h"

#include <algorithm>
#include <cmath>

namespace tvcore {

namespace {

int32_t Clamp(int32_t x, int32_t lo, int32_t hi) { return x < lo ? lo : x > hi ? hi : x; }

// The largest relative step change at a step: falls from 0.6358 at 0 to
// nothing from 352 on. Powers are formed exactly in 64 bits, so steps of the
// deep bit depths stay unweighted rather than wrap.
double Range(int32_t x)
{
    const int64_t x2 = int64_t(x) * x, x3 = x2 * x;
    const double p = ((x * -0.0025 + 0.6358) + double(x3) * -2e-8) + double(x2) * 9e-6;
    return std::max(p, 0.0);
}

int32_t Round(double v) { return int32_t(std::trunc(v)); }

} // namespace

int32_t CMpxMqwCtrl::Weight(const MpxStepRange* first, const MpxStepRange* second, const MpxMbValues*,
                            int32_t* out) const
{
    out[0] = Clamp(Clamp(first->value, first->min, first->max), m_minStep, m_maxStep);
    out[1] = Clamp(Clamp(second->value, second->min, second->max), m_minStep, m_maxStep);
    return 0;
}

int32_t CMpxMqwCtrl::Prepare(const int32_t*, const int32_t*, const MpxMbValues*) { return 0; }

int32_t CMpxMqwTICtrl::Prepare(const int32_t* stepFirst, const int32_t* stepSecond, const MpxMbValues* values)
{
    if (values->useSecond == 0) {
        m_rangeFirst = m_rangeSecond = 0.3;
    } else {
        m_rangeFirst = Range(*stepFirst);
        m_rangeSecond = Range(*stepSecond);
    }
    const int32_t m = values->meanValue;
    static constexpr int32_t kSmall[] = {14, 14, 12, 11, 10, 8};
    m_ratioOffset = m <= 1 ? 14 : m <= 5 ? kSmall[m] : std::max((m + 1) >> 1, 6);
    return 0;
}

int32_t CMpxMqwTICtrl::Weight(const MpxStepRange* first, const MpxStepRange* second, const MpxMbValues* values,
                              int32_t* out) const
{
    const int32_t o = m_ratioOffset;
    const int64_t den = int64_t(values->meanValue) + o;
    double d = den != 0 ? double(int64_t(values->mbValue) + o) / double(den) : 1.0;
    if (values->useSecond != 0) {
        const int64_t den2 = int64_t(values->meanValue2) + o;
        const double e = den2 != 0 ? double(int64_t(values->mbValue2) + o) / double(den2) : 1.0;
        if (e != 0.0) {
            const double x = d / e;
            d = d <= 1.0 ? std::min(x, d) : std::max(x, d);
        }
    }
    const double f1 = std::max(1.0 - m_rangeFirst, std::min(d, 1.0 + m_rangeFirst));
    int32_t s1 = Round(first->value * f1 + 1e-8 + 0.5);
    s1 = Clamp(s1, m_minStep, m_maxStep);
    out[0] = Clamp(s1, first->min, first->max);
    if (second->value == first->value || second->value == -1) {
        out[1] = Clamp(out[0], second->min, second->max);
    } else {
        const double f2 = std::max(1.0 - m_rangeSecond, std::min(d, 1.0 + m_rangeSecond));
        int32_t s2 = Round(1e-8 + second->value * f2 + 0.5);
        s2 = Clamp(s2, m_minStep, m_maxStep);
        out[1] = Clamp(s2, second->min, second->max);
    }
    return 0;
}

} // namespace tvcore
