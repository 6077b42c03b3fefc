#include <platform/LocalTime.h>

#include <time.h>

namespace platform {

LocalTime GetLocalTime()
{
    timespec ts{};
    clock_gettime(CLOCK_REALTIME, &ts);
    std::tm tm{};
    localtime_r(&ts.tv_sec, &tm);
    LocalTime t;
    t.year = tm.tm_year + 1900;
    t.month = tm.tm_mon + 1;
    t.dayOfWeek = tm.tm_wday;
    t.day = tm.tm_mday;
    t.hour = tm.tm_hour;
    t.minute = tm.tm_min;
    t.second = tm.tm_sec;
    t.milliseconds = int(ts.tv_nsec / 1000000);
    return t;
}

bool localTimeOf(std::time_t t, std::tm& out)
{
    return localtime_r(&t, &out) != nullptr;
}

} // namespace platform
