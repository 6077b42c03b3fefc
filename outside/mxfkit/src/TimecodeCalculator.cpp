#include "ZarkitTimecode.h"
#include "ZarkitTypes.h"

namespace zarkit {

namespace {

class Calculator : public TimecodeCalculator {
public:
    Calculator(uint8_t base, bool dropFrame, bool halfStep)
        : m_base(base), m_drop(dropFrame && base % 30 == 0 ? base / 15u : 0), m_half(halfStep)
    {
    }

    TimecodeDigits getTimecode() const override
    {
        TimecodeDigits d;
        uint64_t n = m_frames;
        if (m_half) {
            d.field = n & 1;
            n >>= 1;
        }
        if (m_drop) {
            const uint64_t perMinute = uint64_t(m_base) * 60 - m_drop;
            const uint64_t perTen = uint64_t(m_base) * 600 - uint64_t(m_drop) * 9;
            const uint64_t tens = n / perTen, rest = n % perTen;
            n += uint64_t(m_drop) * 9 * tens;
            if (rest > m_drop)
                n += uint64_t(m_drop) * ((rest - m_drop) / perMinute);
        }
        d.frames = static_cast<uint32_t>(n % m_base);
        n /= m_base;
        d.seconds = static_cast<uint32_t>(n % 60);
        n /= 60;
        d.minutes = static_cast<uint32_t>(n % 60);
        d.hours = static_cast<uint32_t>(n / 60);
        return d;
    }

    uint32_t getFrameCount() const override { return m_frames; }

    void setTimecode(const TimecodeDigits &d) override
    {
        m_frames = frameCountOf(d.hours, d.minutes, d.seconds, d.frames, d.field);
    }

    uint32_t frameCountOf(uint32_t h, uint32_t m, uint32_t s, uint32_t f, bool field) const override
    {
        const uint64_t minutes = uint64_t(h) * 60 + m;
        uint64_t n = (minutes * 60 + s) * m_base + f;
        const uint64_t dropped = uint64_t(m_drop) * (minutes - minutes / 10);
        n = n >= dropped ? n - dropped : 0;
        if (m_half)
            n = n * 2 + (field ? 1 : 0);
        return static_cast<uint32_t>(n);
    }

    void setFrameCount(uint32_t frames) override { m_frames = frames; }

private:
    uint32_t m_base;
    uint32_t m_drop;
    bool m_half;
    uint32_t m_frames = 0;
};

} // namespace

std::unique_ptr<TimecodeCalculator> createTimecodeCalculator(uint8_t timecodeBase, bool dropFrame, bool halfStep)
{
    if (timecodeBase == 0)
        throw Error("timecode calculator: timecode base 0");
    return std::make_unique<Calculator>(timecodeBase, dropFrame, halfStep);
}

} // namespace zarkit
