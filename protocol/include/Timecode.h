#pragma once
// Timecode values, rate codes and the operator's timecode texts.
//
// Forms used here:
//  - binary timecode: hours, minutes, seconds, frames from the most
//    significant byte down, each byte a plain number; -1 for none. This is
//    the form of the protocol records.
//  - BCD timecode: two decimal digits per byte (see TimecodeMode.h).
//  - rate code: 23, 24, 25, 29, 30, 50, 59, 60 ... up to high-frame-rate
//    multiples such as 119, 1199, 1919.

#include "TimecodeMode.h"

#include <QString>

#include <cstdint>

namespace cmn {

struct timecode_format {
    const timecode_mode *mode = nullptr;
    int32_t divisor = 1000; // 1000, or 1001 for the fractional rates
};

struct timecode {
    int32_t frames = -1; // -1: no timecode
    timecode_format format;

    // No timecode, in the plain 30 fps format.
    timecode();
    timecode(int32_t f, const timecode_format &fmt) : frames(f), format(fmt) {}

    // "HH:MM:SS:FF" (";" before the frames while the drop-frame display
    // switch is on); the placeholder for -1.
    QString to_string() const;
};

// Drop-frame display switch: texts without a drop-frame argument use ";"
// before the frames while it is set. False at start.
void set_drop_frame_display(bool on);
bool drop_frame_display();

timecode_format timecode_format_of_rate(int32_t rate_code, bool drop_frame);

// Frame count -> binary timecode (wrapped into one day of the rate's mode).
int32_t frames_to_tc(int32_t rate_code, bool drop_frame, int32_t frames);
// Binary timecode -> frame count and format (no check: -1 gives a negative
// count).
timecode timecode_from_tc(int32_t rate_code, bool drop_frame, int32_t tc);

int32_t tc_bcd_to_bin(int32_t bcd); // -1 passes unchanged
int32_t tc_bin_to_bcd(int32_t bin); // -1 passes unchanged

// Frames 0 and 1 at second 0 of a minute not divisible by 10 become 2 and 3.
int32_t fix_drop_frame_tc(int32_t tc);

// "HH:MM:SS:FF" ("HH:MM:SS;FF" with drop_frame) of a binary timecode, or the
// placeholder "--:--:--:--" / "--:--:--;--" when it is not a valid one; *ok
// is set to 1 only on success and left alone otherwise.
QString tc_to_string(int32_t tc, int *ok, bool drop_frame);
// tc_to_string with the drop-frame display switch.
QString tc_text(int32_t tc);

// Text of a frame count; the long form shows hours beyond 24
// ("25:00:00:00", "125:00:00:00").
QString frames_text(int32_t rate_code, bool drop_frame, int32_t frames, bool long_form);

// Eight digits HHMMSSFF once ":" ";" "," "." are removed, hours below 24.
bool is_valid_tc_text(const QString &text);
// Binary timecode of a text; -1 when it is not valid. *ok receives 1 or 0.
int32_t tc_from_text(const QString &text, int *ok);

} // namespace cmn
