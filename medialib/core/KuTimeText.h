// Wall-clock texts and clocks: local time texts for the library log, ISO
// 8601 date-time texts of clip and camera metadata in both directions, and
// microsecond clocks with named timers for measuring durations.
#pragma once

#include <cstdint>
#include <ctime>
#include <memory>

#include <boost/date_time/posix_time/ptime.hpp>

#include "fileio/_KuString.h"

// Local wall-clock time with microsecond resolution.
using KuClockValue = boost::posix_time::ptime;

// The local time now (or of a calendar time) formatted with strftime's
// format; empty when it cannot be converted or does not fit 1023 characters.
_KuString LocalTimeText(const char16_t* format);
_KuString LocalTimeText(const char16_t* format, std::time_t time);
// East of Greenwich positive, daylight saving included.
int32_t ZoneOffsetMinutes();
// "Z" for 0, else "+09:00", "-03:30", "-00:30".
_KuString ZoneOffsetText();
_KuString ZoneOffsetText(int32_t offsetMinutes);
_KuString LocalTimeTextWithZone(const char16_t* format, std::time_t time);
// 2014-05-06T12:00:00+09:00.
_KuString IsoLocalTimeText(std::time_t time);
// The fields as they stand, "%Y-%m-%dT%H:%M:%S", no zone.
_KuString FormatIsoDateTime(const std::tm& time);
// Date and time of an ISO text (the zone is dropped, never applied); fields
// it does not set are 0. A piece that does not convert stays 0 and the
// conversion error goes to standard error.
std::tm ParseIsoDateTime(const _KuString& text);
// The locale's date-and-time form with the zone designator in brackets;
// empty when a field is out of range.
_KuString IsoTextToDisplayText(const _KuString& text);

std::time_t KuTimeNow();
std::tm KuGmTime(std::time_t time);
std::tm KuLocalTime(std::time_t time);
// Normalises the record.
std::time_t KuMakeTime(std::tm& local);

KuClockValue NowLocal();
std::shared_ptr<KuClockValue> NewStartTime();
int64_t ElapsedMicroseconds(const std::shared_ptr<KuClockValue>& start);
int64_t ElapsedMilliseconds(const std::shared_ptr<KuClockValue>& start);
// Truncated toward 0.
int64_t MicrosecondsToMilliseconds(int64_t microseconds);
void MarkStartTime();
void MeasureSinceStart();
int64_t SinceStartMicroseconds();
int64_t SinceStartMilliseconds();

struct KuNamedTimer
{
    int32_t stopped = 0;
    _KuString name;
    _KuString text;
    KuClockValue start;
    int64_t elapsedMicroseconds = 0;
};
// Returns the timer's index.
int32_t StartNamedTimer(const _KuString& name, const _KuString& text);
// Indices outside the list are ignored.
void StopNamedTimer(int32_t index);
int32_t NamedTimerCount();
KuNamedTimer NamedTimer(int32_t index);
