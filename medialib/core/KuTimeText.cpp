#include "core/KuTimeText.h"

#include <cstdio>
#include <cstring>
#include <iostream>
#include <mutex>
#include <vector>

#include <boost/date_time/posix_time/posix_time_types.hpp>

#include "core/Utf8Text.h"

namespace {

constexpr std::size_t kMaxTextUnits = 1023;

std::mutex g_clockLock;
KuClockValue g_startMark;
int64_t g_sinceStart = 0;
std::vector<KuNamedTimer> g_timers;

_KuString FormatTime(const char16_t* format, const std::tm& fields)
{
    if (!format)
        return {};
    const std::string narrowFormat = ToUtf8(format);
    if (narrowFormat.empty())
        return {};
    // Each unit may take up to four bytes as UTF-8.
    std::vector<char> buffer(kMaxTextUnits * 4 + 1);
    const std::size_t length = std::strftime(buffer.data(), buffer.size(), narrowFormat.c_str(), &fields);
    if (length == 0)
        return {};
    _KuString text = FromUtf8(std::string(buffer.data(), length));
    if (text.size() > kMaxTextUnits)
        return {};
    return text;
}

// A whole number piece: an optional sign, then digits only.
bool ToInt(const std::string& piece, int& value)
{
    std::size_t i = 0;
    if (i < piece.size() && (piece[i] == '+' || piece[i] == '-'))
        ++i;
    if (i == piece.size())
        return false;
    long long v = 0;
    for (std::size_t j = i; j < piece.size(); ++j) {
        if (piece[j] < '0' || piece[j] > '9')
            return false;
        v = v * 10 + (piece[j] - '0');
        if (v > 2147483648LL)
            return false;
    }
    if (piece[0] == '-')
        v = -v;
    if (v > 2147483647LL)
        return false;
    value = static_cast<int>(v);
    return true;
}

// Splits at any of the separators, a run of them counting as one.
std::vector<std::string> SplitCompressed(const std::string& text, const char* separators)
{
    const auto isSeparator = [separators](char c) { return c != '\0' && std::strchr(separators, c) != nullptr; };
    std::vector<std::string> pieces;
    std::string current;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (!isSeparator(text[i])) {
            current += text[i];
            continue;
        }
        pieces.push_back(current);
        current.clear();
        while (i + 1 < text.size() && isSeparator(text[i + 1]))
            ++i;
    }
    pieces.push_back(current);
    return pieces;
}

void ReportConversionError()
{
    std::cerr << "bad lexical cast: source type value could not be interpreted as target" << std::endl;
}

// Up to three fields from positions 0, width, 2 * width of a compact piece.
bool CompactFields(const std::string& piece, const int widths[3], int values[3])
{
    std::size_t at = 0;
    for (int i = 0; i < 3; ++i) {
        if (at >= piece.size())
            break;
        if (!ToInt(piece.substr(at, static_cast<std::size_t>(widths[i])), values[i]))
            return false;
        at += static_cast<std::size_t>(widths[i]);
    }
    return true;
}

bool ParseFields(const std::vector<std::string>& pieces, const int widths[3], int values[3])
{
    if (pieces.empty() || pieces.size() > 3)
        return true;
    if (pieces.size() == 1)
        return CompactFields(pieces[0], widths, values);
    for (std::size_t i = 0; i < pieces.size(); ++i) {
        if (!ToInt(pieces[i], values[i]))
            return false;
    }
    return true;
}

} // namespace

_KuString LocalTimeText(const char16_t* format)
{
    return LocalTimeText(format, std::time(nullptr));
}

_KuString LocalTimeText(const char16_t* format, std::time_t time)
{
    std::tm local {};
    if (!::localtime_r(&time, &local))
        return {};
    return FormatTime(format, local);
}

int32_t ZoneOffsetMinutes()
{
    const std::time_t now = std::time(nullptr);
    std::tm local {};
    if (!::localtime_r(&now, &local))
        return 0;
    return static_cast<int32_t>(local.tm_gmtoff / 60);
}

_KuString ZoneOffsetText()
{
    return ZoneOffsetText(ZoneOffsetMinutes());
}

_KuString ZoneOffsetText(int32_t offsetMinutes)
{
    const int32_t hours = offsetMinutes / 60;
    const int32_t minutes = offsetMinutes < 0 ? -(offsetMinutes % 60) : offsetMinutes % 60;
    if (hours == 0 && minutes == 0)
        return u"Z";
    char text[32];
    std::snprintf(text, sizeof text, "%c%02d:%02d", offsetMinutes < 0 ? '-' : '+', hours < 0 ? -hours : hours,
                  minutes);
    return FromUtf8(text);
}

_KuString LocalTimeTextWithZone(const char16_t* format, std::time_t time)
{
    return LocalTimeText(format, time) + u" (" + ZoneOffsetText() + u")";
}

_KuString IsoLocalTimeText(std::time_t time)
{
    return LocalTimeText(u"%Y-%m-%dT%H:%M:%S", time) + ZoneOffsetText();
}

_KuString FormatIsoDateTime(const std::tm& time)
{
    char text[96];
    std::snprintf(text, sizeof text, "%04lld-%02d-%02dT%02d:%02d:%02d", static_cast<long long>(time.tm_year) + 1900,
                  time.tm_mon + 1, time.tm_mday, time.tm_hour, time.tm_min, time.tm_sec);
    return FromUtf8(text);
}

std::tm ParseIsoDateTime(const _KuString& text)
{
    std::tm result {};
    if (text.empty())
        return result;
    const std::vector<std::string> halves = SplitCompressed(ToUtf8(text), "T");

    const std::vector<std::string> datePieces = SplitCompressed(halves[0], "-");
    static const int dateWidths[3] = {4, 2, 2};
    int date[3] = {0, 0, 0};
    if (ParseFields(datePieces, dateWidths, date)) {
        if (!datePieces.empty() && datePieces.size() <= 3) {
            result.tm_year = date[0] - 1900;
            result.tm_mon = date[1] > 0 ? date[1] - 1 : 0;
            result.tm_mday = date[2];
        }
    } else {
        ReportConversionError();
    }

    if (halves.size() >= 2) {
        const std::vector<std::string> zoneless = SplitCompressed(halves[1], "-+Z");
        const std::vector<std::string> timePieces = SplitCompressed(zoneless[0], ":");
        static const int timeWidths[3] = {2, 2, 2};
        int clock[3] = {0, 0, 0};
        if (ParseFields(timePieces, timeWidths, clock)) {
            if (!timePieces.empty() && timePieces.size() <= 3) {
                result.tm_hour = clock[0];
                result.tm_min = clock[1];
                result.tm_sec = clock[2];
            }
        } else {
            ReportConversionError();
        }
    }
    return result;
}

_KuString IsoTextToDisplayText(const _KuString& text)
{
    std::tm fields = ParseIsoDateTime(text);
    _KuString zone;
    const std::size_t t = text.find(u'T');
    if (t != _KuString::npos) {
        const std::size_t mark = text.find_last_of(u"-+Z");
        if (mark != _KuString::npos && mark > t)
            zone = text.substr(mark);
    }
    const bool inRange = fields.tm_sec >= 0 && fields.tm_sec <= 59 && fields.tm_min >= 0 && fields.tm_min <= 59 &&
                         fields.tm_hour >= 0 && fields.tm_hour <= 23 && fields.tm_mday >= 1 &&
                         fields.tm_mday <= 31 && fields.tm_mon >= 0 && fields.tm_mon <= 11 && fields.tm_year >= 0;
    if (!inRange)
        return {};
    fields.tm_isdst = 0;
    std::mktime(&fields);
    _KuString display = FormatTime(u"%c", fields);
    if (!zone.empty())
        display += u" (" + zone + u")";
    return display;
}

std::time_t KuTimeNow()
{
    return std::time(nullptr);
}

std::tm KuGmTime(std::time_t time)
{
    std::tm fields {};
    ::gmtime_r(&time, &fields);
    return fields;
}

std::tm KuLocalTime(std::time_t time)
{
    std::tm fields {};
    ::localtime_r(&time, &fields);
    return fields;
}

std::time_t KuMakeTime(std::tm& local)
{
    return std::mktime(&local);
}

KuClockValue NowLocal()
{
    return boost::posix_time::microsec_clock::local_time();
}

std::shared_ptr<KuClockValue> NewStartTime()
{
    return std::make_shared<KuClockValue>(NowLocal());
}

int64_t ElapsedMicroseconds(const std::shared_ptr<KuClockValue>& start)
{
    if (!start)
        return 0;
    return (NowLocal() - *start).total_microseconds();
}

int64_t MicrosecondsToMilliseconds(int64_t microseconds)
{
    return microseconds / 1000;
}

int64_t ElapsedMilliseconds(const std::shared_ptr<KuClockValue>& start)
{
    return MicrosecondsToMilliseconds(ElapsedMicroseconds(start));
}

void MarkStartTime()
{
    std::lock_guard<std::mutex> hold(g_clockLock);
    g_startMark = NowLocal();
}

void MeasureSinceStart()
{
    const KuClockValue now = NowLocal();
    std::lock_guard<std::mutex> hold(g_clockLock);
    g_sinceStart = g_startMark.is_not_a_date_time() ? 0 : (now - g_startMark).total_microseconds();
}

int64_t SinceStartMicroseconds()
{
    std::lock_guard<std::mutex> hold(g_clockLock);
    return g_sinceStart;
}

int64_t SinceStartMilliseconds()
{
    return MicrosecondsToMilliseconds(SinceStartMicroseconds());
}

int32_t StartNamedTimer(const _KuString& name, const _KuString& text)
{
    KuNamedTimer timer;
    timer.name = name;
    timer.text = text;
    timer.start = NowLocal();
    std::lock_guard<std::mutex> hold(g_clockLock);
    g_timers.push_back(std::move(timer));
    return static_cast<int32_t>(g_timers.size() - 1);
}

void StopNamedTimer(int32_t index)
{
    const KuClockValue now = NowLocal();
    std::lock_guard<std::mutex> hold(g_clockLock);
    if (index < 0 || static_cast<std::size_t>(index) >= g_timers.size())
        return;
    KuNamedTimer& timer = g_timers[static_cast<std::size_t>(index)];
    timer.stopped = 1;
    timer.elapsedMicroseconds = (now - timer.start).total_microseconds();
}

int32_t NamedTimerCount()
{
    std::lock_guard<std::mutex> hold(g_clockLock);
    return static_cast<int32_t>(g_timers.size());
}

KuNamedTimer NamedTimer(int32_t index)
{
    std::lock_guard<std::mutex> hold(g_clockLock);
    if (index < 0 || static_cast<std::size_t>(index) >= g_timers.size())
        return {};
    return g_timers[static_cast<std::size_t>(index)];
}
