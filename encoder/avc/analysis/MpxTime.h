// Picture times as whole seconds plus a fraction over the stream's common
// denominator. Values that meet share one denominator; comparisons look at
// the whole and the numerator only.
#pragma once

#include <cstdint>

namespace tvcore {

struct MpxTime {
    int32_t whole = 0;
    int32_t numerator = -1;
    int32_t denominator = 1;

    static MpxTime Unset() { return MpxTime{0, -1, 1}; }
    static MpxTime Of(int32_t whole, int32_t numerator, int32_t denominator)
    {
        return MpxTime{whole, numerator, denominator};
    }
    // A count of units of the denominator, normalised.
    static MpxTime Units(int64_t units, int32_t denominator)
    {
        return MpxTime{int32_t(units / denominator), int32_t(units % denominator), denominator};
    }

    MpxTime Normalised() const
    {
        MpxTime t = *this;
        if (t.denominator > 0 && t.numerator >= t.denominator) {
            t.whole += t.numerator / t.denominator;
            t.numerator %= t.denominator;
        }
        return t;
    }
    MpxTime operator+(const MpxTime& o) const
    {
        return MpxTime{whole + o.whole, numerator + o.numerator, denominator}.Normalised();
    }
    MpxTime operator-(const MpxTime& o) const
    {
        MpxTime t{whole - o.whole, numerator - o.numerator, denominator};
        if (t.numerator < 0) {
            t.whole -= 1;
            t.numerator += denominator;
        }
        return t.Normalised();
    }
    MpxTime Mul(int32_t count) const
    {
        MpxTime t{0, 0, denominator};
        for (int32_t i = 0; i < count; ++i)
            t = t + *this;
        return t;
    }
    bool Negative() const { return whole < 0 || numerator < 0; }
    int Compare(const MpxTime& o) const
    {
        if (whole != o.whole)
            return whole < o.whole ? -1 : 1;
        if (numerator != o.numerator)
            return numerator < o.numerator ? -1 : 1;
        return 0;
    }
    bool operator<(const MpxTime& o) const { return Compare(o) < 0; }
    bool operator>(const MpxTime& o) const { return Compare(o) > 0; }
    bool operator<=(const MpxTime& o) const { return Compare(o) <= 0; }
    bool operator>=(const MpxTime& o) const { return Compare(o) >= 0; }
    bool operator==(const MpxTime& o) const { return Compare(o) == 0; }
};

} // namespace tvcore
