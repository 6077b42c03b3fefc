// Date and time texts and clocks.
#include <gtest/gtest.h>

#include <cstdlib>
#include <thread>

#include "core/KuTimeText.h"

namespace {

// Runs the body with TZ set, then restores the zone.
struct Zone
{
    explicit Zone(const char* zone)
    {
        const char* old = std::getenv("TZ");
        m_had = old != nullptr;
        if (old)
            m_old = old;
        ::setenv("TZ", zone, 1);
        ::tzset();
    }
    ~Zone()
    {
        if (m_had)
            ::setenv("TZ", m_old.c_str(), 1);
        else
            ::unsetenv("TZ");
        ::tzset();
    }
    bool m_had = false;
    std::string m_old;
};

} // namespace

TEST(TimeText, ZoneOffsets)
{
    struct Case
    {
        int32_t minutes;
        const char16_t* text;
    };
    const Case cases[] = {{0, u"Z"}, {540, u"+09:00"}, {-300, u"-05:00"}, {330, u"+05:30"},
                          {-210, u"-03:30"}, {-30, u"-00:30"}, {45, u"+00:45"}};
    for (const Case& c : cases)
        EXPECT_EQ(ZoneOffsetText(c.minutes), c.text) << c.minutes;
    {
        Zone zone("UTC0");
        EXPECT_EQ(ZoneOffsetMinutes(), 0);
        EXPECT_EQ(ZoneOffsetText(), u"Z");
        EXPECT_EQ(IsoLocalTimeText(1399377600), u"2014-05-06T12:00:00Z");
    }
    Zone tokyo("JST-9");
    EXPECT_EQ(ZoneOffsetMinutes(), 540);
    EXPECT_EQ(IsoLocalTimeText(1399345200), u"2014-05-06T12:00:00+09:00");
    EXPECT_EQ(LocalTimeTextWithZone(u"%H:%M", 1399345200), u"12:00 (+09:00)");
    EXPECT_EQ(LocalTimeText(u"%Y-%m-%d %H:%M:%S ", 1399345200), u"2014-05-06 12:00:00 ");
    EXPECT_EQ(LocalTimeText(u"", 1399345200), u"");
}

TEST(TimeText, ParseIsoDateTime)
{
    struct Case
    {
        const char16_t* text;
        int year, month, day, hour, minute, second;
    };
    const Case cases[] = {
        {u"2014-05-06T12:34:56+09:00", 114, 4, 6, 12, 34, 56},
        {u"20140506T123456", 114, 4, 6, 12, 34, 56},
        {u"2014-05-06", 114, 4, 6, 0, 0, 0},
        {u"2014", 114, 0, 0, 0, 0, 0},
        {u"201405", 114, 4, 0, 0, 0, 0},
        {u"2014-00-01", 114, 0, 1, 0, 0, 0},
        {u"2014-13-01", 114, 12, 1, 0, 0, 0},
        {u"2014-05-06T12:34Z", 114, 4, 6, 12, 34, 0},
        {u"2014--05--06TT12::34", 114, 4, 6, 12, 34, 0},
        // Four date pieces leave the date at 0 without a message.
        {u"2014-05-06-07T12:00:00", 0, 0, 0, 12, 0, 0},
        {u"12:34:56", 0, 0, 0, 0, 0, 0},
        {u"2014-xx-06T10:11:12", 0, 0, 0, 10, 11, 12},
        {u"", 0, 0, 0, 0, 0, 0},
    };
    for (const Case& c : cases) {
        testing::internal::CaptureStderr();
        const std::tm t = ParseIsoDateTime(c.text);
        testing::internal::GetCapturedStderr();
        EXPECT_EQ(t.tm_year, c.year) << std::string(c.text, c.text + std::char_traits<char16_t>::length(c.text));
        EXPECT_EQ(t.tm_mon, c.month);
        EXPECT_EQ(t.tm_mday, c.day);
        EXPECT_EQ(t.tm_hour, c.hour);
        EXPECT_EQ(t.tm_min, c.minute);
        EXPECT_EQ(t.tm_sec, c.second);
        EXPECT_EQ(t.tm_wday, 0);
    }
    testing::internal::CaptureStderr();
    ParseIsoDateTime(u"12:34:56");
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "bad lexical cast: source type value could not be interpreted as target\n");
    testing::internal::CaptureStderr();
    ParseIsoDateTime(u"2014-05-06-07");
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
}

TEST(TimeText, FormatAndDisplay)
{
    std::tm t {};
    t.tm_year = 114;
    t.tm_mon = 4;
    t.tm_mday = 6;
    t.tm_hour = 7;
    t.tm_min = 8;
    t.tm_sec = 9;
    EXPECT_EQ(FormatIsoDateTime(t), u"2014-05-06T07:08:09");
    t.tm_mon = 12;
    t.tm_hour = -3;
    EXPECT_EQ(FormatIsoDateTime(t), u"2014-13-06T-3:08:09");

    const _KuString zoned = IsoTextToDisplayText(u"2014-05-06T12:34:56+09:00");
    EXPECT_FALSE(zoned.empty());
    EXPECT_EQ(zoned.substr(zoned.size() - 9), u" (+09:00)");
    const _KuString plain = IsoTextToDisplayText(u"2014-05-06");
    EXPECT_FALSE(plain.empty());
    EXPECT_EQ(plain.find(u'('), _KuString::npos);
    EXPECT_TRUE(IsoTextToDisplayText(u"2014-13-06").empty());
    EXPECT_TRUE(IsoTextToDisplayText(u"2014-05-06T25:00:00").empty());
}

TEST(Clocks, ElapsedAndNamedTimers)
{
    EXPECT_EQ(MicrosecondsToMilliseconds(1999), 1);
    EXPECT_EQ(MicrosecondsToMilliseconds(-1999), -1);
    const auto start = NewStartTime();
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_GE(ElapsedMicroseconds(start), 20000);
    EXPECT_GE(ElapsedMilliseconds(start), 20);
    MarkStartTime();
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
    MeasureSinceStart();
    EXPECT_GE(SinceStartMicroseconds(), 5000);
    EXPECT_EQ(SinceStartMilliseconds(), SinceStartMicroseconds() / 1000);

    const int32_t before = NamedTimerCount();
    const int32_t index = StartNamedTimer(u"open", u"clip.mxf");
    EXPECT_EQ(index, before);
    EXPECT_EQ(NamedTimerCount(), before + 1);
    StopNamedTimer(index + 1);
    StopNamedTimer(-1);
    EXPECT_EQ(NamedTimer(index).stopped, 0);
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
    StopNamedTimer(index);
    const KuNamedTimer timer = NamedTimer(index);
    EXPECT_EQ(timer.stopped, 1);
    EXPECT_EQ(timer.name, u"open");
    EXPECT_EQ(timer.text, u"clip.mxf");
    EXPECT_GE(timer.elapsedMicroseconds, 2000);
}
