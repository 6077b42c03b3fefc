// Frame arithmetic of the schedules: durations across dates, the date step
// at midnight, rates without a mode.
#include <gtest/gtest.h>

#include "ScheduleClock.h"
#include "Timecode.h"

namespace {

qint32 tc(const char *text)
{
    int ok = 0;
    return cmn::tc_from_text(QString::fromLatin1(text), &ok);
}

TEST(ScheduleClock, Durations)
{
    const ScheduleClock c30{30, false};
    const ScheduleClock c25{25, false};
    const QDate d(2026, 6, 20);
    const struct {
        const char *what;
        ScheduleClock clock;
        QDate d1;
        const char *t1;
        QDate d2;
        const char *t2;
        qint64 frames;
    } cases[] = {
        {"one hour at 30", c30, d, "10:00:00:00", d, "11:00:00:00", 30 * 3600},
        {"one day at 30", c30, d, "10:00:00:00", d.addDays(1), "10:00:00:00", 30 * 86400},
        {"one hour at 25", c25, d, "10:00:00:00", d, "11:00:00:00", 25 * 3600},
        {"over midnight", c25, d, "23:00:00:00", d.addDays(1), "01:00:00:00", 25 * 7200},
        {"one frame", c25, d, "10:00:00:00", d, "10:00:00:01", 1},
        {"dateless window", c25, QDate(), "02:00:00:00", QDate(), "02:00:10:00", 25 * 10},
    };
    for (const auto &c : cases)
        EXPECT_EQ(c.clock.durationFrames(c.d1, tc(c.t1), c.d2, tc(c.t2)), c.frames) << c.what;
}

TEST(ScheduleClock, DateStepsOnlyAtMidnight)
{
    const ScheduleClock c30{30, false};
    EXPECT_TRUE(c30.crossedMidnight(tc("23:59:59:29"), c30, tc("00:00:00:02")));
    EXPECT_FALSE(c30.crossedMidnight(tc("11:00:00:00"), c30, tc("10:00:00:00"))) << "a jump back";
    EXPECT_FALSE(c30.crossedMidnight(tc("23:59:59:00"), c30, tc("00:00:00:15"))) << "more than 9 frames";
    EXPECT_FALSE(c30.crossedMidnight(-1, c30, tc("00:00:00:02")));
    EXPECT_FALSE(c30.crossedMidnight(tc("10:00:00:00"), c30, tc("10:00:00:05"))) << "going on";
}

TEST(ScheduleClock, FramesWrapIntoOneDay)
{
    const ScheduleClock c25{25, false};
    EXPECT_EQ(c25.day(), 25 * 86400);
    EXPECT_EQ(c25.timecode(c25.day() + 25), tc("00:00:01:00"));
    EXPECT_EQ(c25.timecode(-1), tc("23:59:59:24"));
}

} // namespace
