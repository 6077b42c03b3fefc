// Local calendar time with milliseconds.
#pragma once

#include <ctime>

namespace platform {

struct LocalTime
{
    int year;         // e.g. 2026
    int month;        // 1-12
    int dayOfWeek;    // 0 = Sunday
    int day;          // 1-31
    int hour;         // 0-23
    int minute;
    int second;
    int milliseconds; // 0-999
};

LocalTime GetLocalTime();

// Local broken-down time of a calendar time; false when it cannot be converted.
bool localTimeOf(std::time_t t, std::tm& out);

} // namespace platform
