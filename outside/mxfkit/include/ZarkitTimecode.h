// Timecode digits to frame counts and back, for the timecode bases 24, 25
// and 30 (and their multiples), with drop-frame counting and a half step for
// double rates, where a field flag marks the second frame of a pair.
#pragma once

#include <cstdint>
#include <memory>

namespace zarkit {

struct TimecodeDigits {
    uint32_t hours = 0, minutes = 0, seconds = 0, frames = 0;
    bool field = false;
};

class TimecodeCalculator {
public:
    virtual ~TimecodeCalculator() = default;
    // (1) The digits of the current frame count.
    virtual TimecodeDigits getTimecode() const = 0;
    // (2) The current frame count.
    virtual uint32_t getFrameCount() const = 0;
    // (3) Sets the current frame count from digits.
    virtual void setTimecode(const TimecodeDigits &digits) = 0;
    // (4) Frame count of the digits, without changing the current one.
    virtual uint32_t frameCountOf(uint32_t hours, uint32_t minutes, uint32_t seconds, uint32_t frames,
                                  bool field) const = 0;
    // (5) Sets the current frame count.
    virtual void setFrameCount(uint32_t frames) = 0;
};

// Throws zarkit::Error for a base of 0.
std::unique_ptr<TimecodeCalculator> createTimecodeCalculator(uint8_t timecodeBase, bool dropFrame, bool halfStep);

} // namespace zarkit
