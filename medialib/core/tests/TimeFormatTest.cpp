// Time format codes and timecode arithmetic.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "core/KuTimeFormat.h"
#include "serial/KuPropertyMap.h"

TEST(TimeFormat, CodeOfAFrameRate)
{
    struct Case
    {
        double rate;
        bool drop;
        int32_t code;
    };
    const Case cases[] = {
        {kKuRate2997, true, 8},  {kKuRate2997, false, 6}, {29.97, true, 8},       {59.94, true, 8},
        {59.94, false, 6},       {14.985, false, 6},      {119.88, true, 8},      {23.976, false, 18},
        {kKuRate23976, true, 18}, {47.952, false, 18},    {11.988, false, 18},    {24, false, 10},
        {24.001, false, 10},     {25, false, 9},          {50, false, 9},         {12.5, false, 9},
        {6.25, false, 9},        {75, false, 17},         {75.001, false, 1},     {48, false, 10},
        {192, false, 10},        {120, false, 7},         {7.5, false, 7},        {15, false, 7},
        {23, false, 3},          {1000, false, 3},        {0, false, 3},          {-5, false, 3},
        {22.5, false, 1},        {std::nan(""), false, 1}, {1e300, false, 1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(TimeFormatFromFrameRate(c.rate, c.drop), c.code) << c.rate << " " << c.drop;
}

TEST(TimeFormat, FramesPerDayAndDroppedLabels)
{
    EXPECT_EQ(FramesPerDay(8, 30), 2589408u);
    EXPECT_EQ(FramesPerDay(6, 30), 2592000u);
    EXPECT_EQ(FramesPerDay(7, 30), 2592000u);
    EXPECT_EQ(FramesPerDay(9, 25), 2160000u);
    EXPECT_EQ(FramesPerDay(17, 75), 6473520u);
    EXPECT_EQ(FramesPerDay(21, 50), 4320000u);
    EXPECT_EQ(FramesPerDay(21, 60), 5184000u);
    EXPECT_EQ(FramesPerDay(10, 100000), UINT32_MAX);
    EXPECT_EQ(DroppedFrames(1800, 30), 2u);
    EXPECT_EQ(DroppedFrames(18000, 30), 18u);
    EXPECT_EQ(DroppedFrames(108000, 30), 108u);
    EXPECT_EQ(DroppedFrames(5, 0), 0u);
    EXPECT_EQ(DropFrameLabel(1800, 30), 1802u);
    EXPECT_EQ(DropFrameLabel(17982, 30), 18000u);
    EXPECT_EQ(DropFrameLabel(3600, 60), 3604u);
}

TEST(TimeFormat, DropFrameTimecodes)
{
    KuTimeFormat format;
    format.SetFormat(8);
    struct Case
    {
        int64_t frames;
        uint32_t h, m, s, f;
    };
    // The minute and ten-minute boundaries, as ffmpeg labels them.
    const Case cases[] = {
        {1799, 0, 0, 59, 29},   {1800, 0, 1, 0, 2},    {17981, 0, 9, 59, 29}, {17982, 0, 10, 0, 0},
        {17983, 0, 10, 0, 1},   {19781, 0, 10, 59, 29}, {19782, 0, 11, 0, 2},  {107892, 1, 0, 0, 0},
        {2589407, 23, 59, 59, 29},
    };
    for (const Case& c : cases) {
        const KuTimecode tc = format.FramesToTimecode(c.frames, false, false);
        EXPECT_EQ(tc.hours, c.h) << c.frames;
        EXPECT_EQ(tc.minutes, c.m) << c.frames;
        EXPECT_EQ(tc.seconds, c.s) << c.frames;
        EXPECT_EQ(tc.frames, c.f) << c.frames;
        EXPECT_EQ(format.TimecodeToFrames(tc), static_cast<uint32_t>(c.frames)) << c.frames;
    }
    KuTimecode missing;
    missing.minutes = 1;
    EXPECT_EQ(format.TimecodeToFrames(missing), 1800u);
    // A day and one frame is frame 1 again, unless the day is kept.
    EXPECT_EQ(format.FramesToTimecode(2589409, false, false).frames, 1u);
    EXPECT_EQ(format.FramesToTimecode(2589409, true, false).hours, 24u);
}

TEST(TimeFormat, FieldMarksAndRates)
{
    KuTimeFormat fields(21);
    fields.dFrameRate = 50;
    const KuTimecode tc = fields.FramesToTimecode(51, false, false);
    EXPECT_EQ(tc.seconds, 1u);
    EXPECT_EQ(tc.frames, 0u);
    EXPECT_TRUE(tc.fieldMark);
    KuTimeFormat marked(9);
    marked.dFrameRate = 25;
    marked.showFieldMark = true;
    EXPECT_TRUE(marked.FramesToTimecode(10, false, true).fieldMark);
    EXPECT_FALSE(marked.FramesToTimecode(10, false, false).fieldMark);
    KuTimeFormat drop(8);
    drop.UseFieldMarks();
    EXPECT_EQ(drop.GetFormat(), 22);
    KuTimeFormat clock(19);
    clock.UseFieldMarks();
    EXPECT_EQ(clock.GetFormat(), 19);

    KuTimeFormat fresh;
    EXPECT_EQ(fresh.dFrameRate, 0);
    EXPECT_EQ(fresh.GetRate(), -1);
    fresh.SetFormat(9);
    EXPECT_EQ(fresh.GetRate(), 25);
    fresh.dFrameRate = 50;
    fresh.SetFormat(9);
    EXPECT_EQ(fresh.GetRate(), 50);
    fresh.SetFormat(0);
    EXPECT_EQ(fresh.GetRate(), 50);
    KuTimeFormat frames(3);
    EXPECT_EQ(frames.GetRate(), 0);
    frames.SetFormat(6);
    EXPECT_DOUBLE_EQ(frames.GetRate(), kKuRate2997);
    EXPECT_TRUE(frames.HasSubsecondField());
    EXPECT_FALSE(KuTimeFormat(19).HasSubsecondField());
}

TEST(TimeFormat, UnitsAndDays)
{
    KuTimeFormat pal(9);
    pal.SetFormat(10);
    pal.SetFormat(9);
    KuTimecode second;
    second.seconds = 1;
    EXPECT_EQ(pal.TimecodeToUnits(48000, second), 48000);
    second.fieldMark = true;
    EXPECT_EQ(pal.TimecodeToUnits(48000, second), 48960);
    EXPECT_EQ(pal.DayLength(), 864000000000LL);
    KuTimeFormat ntsc(6);
    EXPECT_EQ(ntsc.DayLength(), 864864000000LL);
    KuTimeFormat clock(1);
    KuClockTime time{0, 1, 2, 500};
    EXPECT_EQ(clock.ClockToUnits(1000, 1000, time), 62500);
    EXPECT_EQ(clock.ClockToUnits(1000, 0, time), kKuTimeRefused);

    // Rates that are not positive are refused, never divided by.
    KuTimeFormat none;
    EXPECT_EQ(none.TimecodeToUnits(48000, second), kKuTimeRefused);
    EXPECT_EQ(none.DayLength(), kKuTimeRefused);
    EXPECT_EQ(none.TimecodeToFrames(second), 0u);
    EXPECT_EQ(none.FramesToTimecode(100, false, false).seconds, 0u);
    KuTimeFormat broken(9);
    broken.dFrameRate = std::numeric_limits<double>::infinity();
    EXPECT_EQ(broken.TimecodeToUnits(48000, second), kKuTimeRefused);
    KuTimeFormat huge(9);
    KuTimecode far;
    far.hours = 4000000000u;
    EXPECT_GE(huge.TimecodeToUnits(4000000000u, far), 0);

    // A constructed record has no rate yet; SetFormat gives the default.
    KuTimeFormat audio(6);
    audio.dwSampleRate = 48000;
    EXPECT_EQ(audio.SamplesPerUnit(), 1);
    audio.SetFormat(0);
    audio.SetFormat(6);
    EXPECT_EQ(audio.SamplesPerUnit(), 1602);
    KuTimeFormat musical(5);
    musical.dwSampleRate = 48000;
    musical.dTempo = 120;
    EXPECT_EQ(musical.SamplesPerUnit(), 24000);
    musical.dTempo = 0;
    EXPECT_EQ(musical.SamplesPerUnit(), 1);
    KuTimeFormat percent(20);
    percent.ccPercentBase = 1001;
    EXPECT_EQ(percent.SamplesPerUnit(), 11);

    KuMusicalPosition position;
    position.beatsPerBar = 4;
    position.bar = 2;
    position.beat = 1;
    position.tempo = 120;
    EXPECT_EQ(BeatsToUnits(48000, position), 216000);
    KuMusicalPosition back = position;
    ASSERT_TRUE(UnitsToBeats(216000, 48000, back));
    EXPECT_EQ(back.bar, 2u);
    EXPECT_NEAR(back.beat, 1.0, 0.001);
    position.tempo = 0;
    EXPECT_EQ(BeatsToUnits(48000, position), kKuTimeRefused);
    EXPECT_FALSE(UnitsToBeats(1, 48000, position));
}

TEST(TimeFormat, PropertyMapRoundTrip)
{
    KuTimeFormat format(3);
    format.dFrameRate = 48;
    format.dwSampleRate = 96000;
    format.ccPercentBase = 12345;
    format.cTicksPerBeat = 960;
    KuPropertyMap map;
    format.Save(map);
    EXPECT_EQ(map.size(), 8u);
    KuTimeFormat loaded(9);
    loaded.Load(map);
    EXPECT_EQ(loaded.GetFormat(), 3);
    EXPECT_EQ(loaded.dFrameRate, 48);
    EXPECT_EQ(loaded.dwSampleRate, 96000u);
    EXPECT_EQ(loaded.ccPercentBase, 12345);
    EXPECT_EQ(loaded.cTicksPerBeat, 960u);
    // Keys already there keep their values; missing ones read as 0.
    KuTimeFormat other(9);
    other.Save(map);
    EXPECT_EQ(map[u"eFormat"].AsInt(), 3);
    KuPropertyMap partial;
    partial.SetInt(u"eFormat", 7);
    partial.SetString(u"dwSampleRate", u"not a number");
    KuTimeFormat fromPartial;
    fromPartial.Load(partial);
    EXPECT_EQ(fromPartial.GetFormat(), 7);
    EXPECT_EQ(fromPartial.dFrameRate, 0);
    EXPECT_EQ(fromPartial.GetRate(), 30);
    EXPECT_EQ(fromPartial.dwSampleRate, 0u);
    EXPECT_EQ(partial.size(), 8u);
}
