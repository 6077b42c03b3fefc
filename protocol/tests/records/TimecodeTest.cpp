// Timecode modes, rate codes and timecode texts.

#include "Timecode.h"

#include <gtest/gtest.h>

using namespace cmn;

namespace {

struct ModeKey {
    int rate;
    bool drop;
    const char *name;
};

const ModeKey kModes[] = {{24, false, "24"}, {25, false, "25"}, {30, false, "30"}, {50, false, "50"},
                          {60, false, "60"}, {30, true, "30DF"}, {60, true, "60DF"}};

const timecode_mode *mode(int rate, bool drop)
{
    const timecode_mode *m = get_timecode_mode(rate, drop);
    EXPECT_NE(m, nullptr);
    return m;
}

// Restores the drop-frame display switch after a test changes it.
struct DisplaySwitch {
    explicit DisplaySwitch(bool on) { set_drop_frame_display(on); }
    ~DisplaySwitch() { set_drop_frame_display(false); }
};

} // namespace

TEST(TimecodeMode, ModeObjectsPerRate)
{
    for (const ModeKey &k : kModes) {
        SCOPED_TRACE(k.name);
        const timecode_mode *m = mode(k.rate, k.drop);
        ASSERT_NE(m, nullptr);
        EXPECT_EQ(m->rate(), k.rate);
        EXPECT_EQ(m->is_drop_frame(), k.drop);
        EXPECT_EQ(m, get_timecode_mode(k.rate, k.drop ? 7 : 0)); // one shared object
    }
    EXPECT_EQ(get_timecode_mode(25, 1), nullptr);
    EXPECT_EQ(get_timecode_mode(24, 1), nullptr);
    EXPECT_EQ(get_timecode_mode(50, 1), nullptr);
    EXPECT_EQ(get_timecode_mode(29, 0), nullptr);
    EXPECT_EQ(get_timecode_mode(0, 0), nullptr);
    EXPECT_NE(get_timecode_mode(30, 0), get_timecode_mode(30, 1));
}

TEST(TimecodeMode, FramesPerDay)
{
    struct Row {
        int rate;
        bool drop;
        int32_t day, half;
    } rows[] = {{24, false, 2073600, 1036800}, {25, false, 2160000, 1080000}, {30, false, 2592000, 1296000},
                {50, false, 4320000, 2160000}, {60, false, 5184000, 2592000}, {30, true, 2589408, 1294704},
                {60, true, 5178816, 2589408}};
    for (const Row &r : rows) {
        const timecode_mode *m = mode(r.rate, r.drop);
        EXPECT_EQ(m->frames_per_day(), r.day) << r.rate << r.drop;
        EXPECT_EQ(m->frames_per_half_day(), r.half) << r.rate << r.drop;
    }
}

TEST(TimecodeMode, FramesAndBcdTable)
{
    struct Row {
        int rate;
        bool drop;
        int32_t frames;
        uint32_t bcd;
        bool roundTrips; // bcd_to_frames gives the frames back
    } rows[] = {
        {24, false, 0, 0x00000000, true},
        {24, false, 23, 0x00000023, true},
        {24, false, 24, 0x00000100, true},
        {24, false, -1, 0x23595923, false},
        {24, false, 2073600, 0x00000000, false},
        {25, false, 90000, 0x01000000, true},
        {25, false, 1234567, 0x13430217, true},
        {30, false, -1, 0x23595929, false},
        {30, false, 2592000, 0x00000000, false},
        {30, false, 108000 + 1830, 0x01010100, true},
        {50, false, 49, 0x00000049, true},
        {50, false, 50, 0x00000100, true},
        {60, false, 59, 0x00000059, true},
        {60, false, 216000, 0x01000000, true},
        {30, true, 1799, 0x00005929, true},
        {30, true, 1800, 0x00010002, true},
        {30, true, 17982, 0x00100000, true},
        {30, true, 17981, 0x00095929, true},
        {30, true, 107892, 0x01000000, true},
        {30, true, -1, 0x23595929, false},
        {30, true, 2589408, 0x00000000, false},
        {60, true, 3599, 0x00005959, true},
        {60, true, 3600, 0x00010004, true},
        {60, true, 35964, 0x00100000, true},
        {60, true, 215784, 0x01000000, true},
        {60, true, -1, 0x23595959, false},
    };
    for (const Row &r : rows) {
        SCOPED_TRACE(testing::Message() << r.rate << (r.drop ? "DF " : " ") << r.frames);
        const timecode_mode *m = mode(r.rate, r.drop);
        EXPECT_EQ(uint32_t(m->frames_to_bcd(r.frames)), r.bcd);
        EXPECT_TRUE(m->is_valid(int32_t(r.bcd)));
        if (r.roundTrips) {
            EXPECT_EQ(m->bcd_to_frames(int32_t(r.bcd)), r.frames);
        }
    }
}

TEST(TimecodeMode, EveryFrameOfADayRoundTrips)
{
    for (const ModeKey &k : kModes) {
        SCOPED_TRACE(k.name);
        const timecode_mode *m = mode(k.rate, k.drop);
        const int32_t day = m->frames_per_day();
        int failures = 0;
        int32_t previous = -1;
        for (int32_t n = 0; n < day && failures < 5; ++n) {
            const int32_t bcd = m->frames_to_bcd(n);
            const bool textsOk = n % 97 != 0
                || (m->text_to_frames(m->frames_to_text(n)) == n
                    && m->tagged_text_to_frames(m->frames_to_tagged_text(n)) == n);
            // BCD values grow with the count: no timecode is used twice
            if (!m->is_valid(bcd) || m->bcd_to_frames(bcd) != n || m->smpte_to_frames(m->frames_to_smpte(n)) != n
                || !textsOk || (n > 0 && uint32_t(bcd) <= uint32_t(previous))) {
                ADD_FAILURE() << "frame " << n << " bcd " << std::hex << bcd;
                ++failures;
            }
            previous = bcd;
        }
        EXPECT_EQ(m->frames_to_bcd(day - 1), m->frames_to_bcd(-1));
        EXPECT_EQ(m->frames_to_bcd(day), 0);
    }
}

TEST(TimecodeMode, DropFrameBoundaries)
{
    const timecode_mode *df30 = mode(30, true);
    EXPECT_FALSE(df30->is_valid(0x00010000));
    EXPECT_FALSE(df30->is_valid(0x00010001));
    EXPECT_TRUE(df30->is_valid(0x00010002));
    EXPECT_TRUE(df30->is_valid(0x00100000));
    EXPECT_TRUE(df30->is_valid(0x00100001));
    EXPECT_TRUE(df30->is_valid(0x00010100)); // second 1 keeps frame 0
    EXPECT_FALSE(df30->is_valid(0x00000030));

    const timecode_mode *df60 = mode(60, true);
    EXPECT_FALSE(df60->is_valid(0x00010003));
    EXPECT_TRUE(df60->is_valid(0x00010004));
    EXPECT_TRUE(df60->is_valid(0x00200000));
    EXPECT_TRUE(df60->is_valid(0x00000059));

    // consecutive counts cross a dropped minute start without a gap
    EXPECT_EQ(uint32_t(df30->frames_to_bcd(1800 * 2 - 3)), 0x00015929u);
    EXPECT_EQ(uint32_t(df30->frames_to_bcd(1800 * 2 - 2)), 0x00020002u);
}

TEST(TimecodeMode, InvalidBcd)
{
    const timecode_mode *m30 = mode(30, false);
    EXPECT_FALSE(m30->is_valid(-1));
    EXPECT_FALSE(m30->is_valid(0x24000000));
    EXPECT_FALSE(m30->is_valid(0x00600000));
    EXPECT_FALSE(m30->is_valid(0x00006000));
    EXPECT_FALSE(m30->is_valid(0x00000030));
    EXPECT_FALSE(m30->is_valid(int32_t(0x80000000u))); // negative decoding
    EXPECT_TRUE(mode(60, false)->is_valid(0x00000059));
    EXPECT_FALSE(mode(25, false)->is_valid(0x00000025));
    // decoding takes each byte as signed, high nibbles above 9 not rejected
    EXPECT_EQ(bcd_byte_decode(0x1F), 25);
    EXPECT_EQ(bcd_byte_decode(0x80), -80);
    EXPECT_EQ(bcd_byte_encode(59), 0x59);
}

TEST(TimecodeMode, SmpteForms)
{
    struct Row {
        int rate;
        bool drop;
        uint32_t bcd;
        uint32_t smpte;
    } rows[] = {
        {25, false, 0x01020324, 0x01020324},
        {30, false, 0x01020329, 0x01020329},
        {50, false, 0x00000049, 0x80000024},
        {50, false, 0x12345648, 0x12345624},
        {60, false, 0x00000059, 0x00008029},
        {60, false, 0x00000058, 0x00000029},
        {30, true, 0x00010002, 0x00010042},
        {60, true, 0x00010004, 0x00010042},
        {60, true, 0x00010005, 0x00018042},
    };
    for (const Row &r : rows) {
        SCOPED_TRACE(testing::Message() << r.rate << (r.drop ? "DF " : " ") << std::hex << r.bcd);
        const timecode_mode *m = mode(r.rate, r.drop);
        EXPECT_EQ(uint32_t(m->bcd_to_smpte(int32_t(r.bcd))), r.smpte);
        EXPECT_EQ(uint32_t(m->smpte_to_bcd(int32_t(r.smpte))), r.bcd);
    }
    // flag bits are stripped by the base form
    EXPECT_EQ(uint32_t(mode(30, false)->smpte_to_bcd(int32_t(0xFFFFFFFFu))), 0x3F7F7F3Fu);
}

TEST(TimecodeMode, Texts)
{
    const timecode_mode *m30 = mode(30, false);
    EXPECT_EQ(m30->bcd_to_text(-1), "ff:ff:ff:ff");
    EXPECT_EQ(m30->bcd_to_text(0x01020304), "01:02:03:04");
    EXPECT_EQ(uint32_t(m30->text_to_bcd("12:34")), 0x12340000u);
    EXPECT_EQ(uint32_t(m30->text_to_bcd("12:34:56:07")), 0x12345607u);
    EXPECT_EQ(uint32_t(m30->text_to_bcd("12-34")), 0x12000000u);
    EXPECT_EQ(uint32_t(m30->text_to_bcd("")), 0u);
    EXPECT_EQ(m30->frames_to_text(108000), "01:00:00:00");

    EXPECT_EQ(mode(25, false)->bcd_to_tagged_text(0x01020304), "smpte-25=01:02:03:04");
    EXPECT_EQ(mode(24, false)->frames_to_tagged_text(24), "smpte-24=00:00:01:00");
    // the rate in the text is not compared
    EXPECT_EQ(uint32_t(mode(25, false)->tagged_text_to_bcd("smpte-30=01:02:03:04")), 0x01020304u);

    const timecode_mode *df30 = mode(30, true);
    EXPECT_EQ(df30->bcd_to_text(0x01020304), "01:02.03:04");
    EXPECT_EQ(df30->frames_to_text(1800), "00:01.00:02");
    EXPECT_EQ(uint32_t(df30->text_to_bcd("01:02.03:04")), 0x01020304u);
    EXPECT_EQ(uint32_t(df30->text_to_bcd("01:02:03:04")), 0x01020000u);
    EXPECT_EQ(df30->bcd_to_tagged_text(0x01020304), "smpte-30-drop=01:02:03:04");
    EXPECT_EQ(uint32_t(df30->tagged_text_to_bcd("smpte-30-drop=01:02:03:04")), 0x01020304u);
    EXPECT_EQ(df30->smpte_to_text(0x00010042), "00:01.00:02");
    EXPECT_EQ(uint32_t(df30->text_to_smpte("00:01.00:02")), 0x00010002u);

    const timecode_mode *m50 = mode(50, false);
    EXPECT_EQ(m50->smpte_to_text(int32_t(0x80000024u)), "00:00:00:24*");
    EXPECT_EQ(m50->smpte_to_text(0x00000024), "00:00:00:24");
    EXPECT_EQ(uint32_t(m50->text_to_smpte("00:00:00:24*")), 0x80000024u);
    EXPECT_EQ(uint32_t(m50->text_to_smpte("00:00:00:24")), 0x00000024u);

    const timecode_mode *m60 = mode(60, false);
    EXPECT_EQ(m60->smpte_to_text(0x00008029), "00:00:00:29*");
    EXPECT_EQ(uint32_t(m60->text_to_smpte("00:00:00:29*")), 0x00008029u);

    const timecode_mode *df60 = mode(60, true);
    EXPECT_EQ(df60->bcd_to_text(0x01020304), "01:02.03:04");
    EXPECT_EQ(df60->bcd_to_tagged_text(0x01020304), "smpte-60-drop=01:02:03:04");
    EXPECT_EQ(df60->smpte_to_text(0x00018042), "00:01.00:02*");
    EXPECT_EQ(uint32_t(df60->text_to_smpte("00:01:00:02*")), 0x00018042u);
    // its own dotted text is not read beyond the minutes
    EXPECT_EQ(uint32_t(df60->text_to_smpte("00:01.00:02*")), 0x00010040u);
}

TEST(TimecodeRates, FormatOfRateCode)
{
    const timecode_mode *m24 = get_timecode_mode(24, 0);
    const timecode_mode *m25 = get_timecode_mode(25, 0);
    const timecode_mode *m30 = get_timecode_mode(30, 0);
    const timecode_mode *df30 = get_timecode_mode(30, 1);
    struct Row {
        int32_t code;
        bool drop;
        const timecode_mode *mode;
        int32_t divisor;
    } rows[] = {
        {23, false, m24, 1001}, {47, true, m24, 1001},   {24, false, m24, 1000}, {48, true, m24, 1000},
        {25, false, m25, 1000}, {50, true, m25, 1000},   {1600, false, m25, 1000}, {300, false, m25, 1000},
        {29, true, df30, 1001}, {29, false, m30, 1001},  {59, true, df30, 1001}, {1919, true, df30, 1001},
        {1199, false, m30, 1001}, {30, true, m30, 1000}, {60, false, m30, 1000}, {60, true, m30, 1000},
        {0, false, m30, 1000},  {120, false, m30, 1000},
    };
    for (const Row &r : rows) {
        const timecode_format f = timecode_format_of_rate(r.code, r.drop);
        EXPECT_EQ(f.mode, r.mode) << r.code << " " << r.drop;
        EXPECT_EQ(f.divisor, r.divisor) << r.code << " " << r.drop;
    }
}

TEST(TimecodeRates, BinaryAndBcd)
{
    EXPECT_EQ(tc_bcd_to_bin(-1), -1);
    EXPECT_EQ(tc_bin_to_bcd(-1), -1);
    EXPECT_EQ(uint32_t(tc_bcd_to_bin(0x23595929)), 0x173B3B1Du);
    EXPECT_EQ(uint32_t(tc_bin_to_bcd(0x173B3B1D)), 0x23595929u);
    EXPECT_EQ(tc_bin_to_bcd(0), 0);
    for (uint32_t h = 0; h < 24; h += 5)
        for (uint32_t f = 0; f < 30; f += 7) {
            const int32_t bin = int32_t((h << 24) | (59u << 16) | (1u << 8) | f);
            EXPECT_EQ(tc_bcd_to_bin(tc_bin_to_bcd(bin)), bin);
        }

    EXPECT_EQ(uint32_t(frames_to_tc(30, false, -1)), 0x173B3B1Du);
    EXPECT_EQ(uint32_t(frames_to_tc(29, true, 1800)), 0x00010002u);
    EXPECT_EQ(uint32_t(frames_to_tc(25, false, 2160000 + 25)), 0x00000100u);
    EXPECT_EQ(uint32_t(frames_to_tc(1199, false, 30)), 0x00000100u); // HFR counts at its base rate

    const timecode tc = timecode_from_tc(30, false, 0x0A000000);
    EXPECT_EQ(tc.frames, 1080000);
    EXPECT_EQ(tc.format.mode, get_timecode_mode(30, 0));
    EXPECT_EQ(timecode_from_tc(29, true, 0x00010002).frames, 1800);
    EXPECT_LT(timecode_from_tc(30, false, -1).frames, 0);
}

TEST(TimecodeRates, FixDropFrame)
{
    EXPECT_EQ(uint32_t(fix_drop_frame_tc(0x00010000)), 0x00010002u);
    EXPECT_EQ(uint32_t(fix_drop_frame_tc(0x00010001)), 0x00010003u);
    EXPECT_EQ(uint32_t(fix_drop_frame_tc(0x000A0000)), 0x000A0000u); // minute 10
    EXPECT_EQ(uint32_t(fix_drop_frame_tc(0x00140001)), 0x00140001u); // minute 20
    EXPECT_EQ(uint32_t(fix_drop_frame_tc(0x00010100)), 0x00010100u);
    EXPECT_EQ(uint32_t(fix_drop_frame_tc(0x00010002)), 0x00010002u);
    EXPECT_EQ(fix_drop_frame_tc(-1), -1);
}

TEST(TimecodeTexts, ToString)
{
    struct Row {
        int32_t tc;
        bool drop;
        const char *text;
        int ok;
    } rows[] = {
        {0x0A0B0C0D, false, "10:11:12:13", 1},
        {0x0A0B0C0D, true, "10:11:12;13", 1},
        {0x173B3B1D, false, "23:59:59:29", 1},
        {-1, false, "--:--:--:--", 7},
        {-1, true, "--:--:--;--", 7},
        {0x0000001E, false, "--:--:--:--", 7}, // frames 30
        {0x18000000, false, "--:--:--:--", 7}, // hours 24
        {0x003C0000, true, "--:--:--;--", 7},  // minutes 60
        {0x00003C00, false, "--:--:--:--", 7}, // seconds 60
    };
    for (const Row &r : rows) {
        int ok = 7;
        EXPECT_EQ(tc_to_string(r.tc, &ok, r.drop), QString(r.text)) << std::hex << r.tc;
        EXPECT_EQ(ok, r.ok) << std::hex << r.tc;
    }
    EXPECT_EQ(tc_to_string(0x01020304, nullptr, false), QString("01:02:03:04"));

    EXPECT_EQ(tc_text(0x01020304), QString("01:02:03:04"));
    EXPECT_EQ(tc_text(-1), QString("--:--:--:--"));
    DisplaySwitch on(true);
    EXPECT_EQ(tc_text(0x01020304), QString("01:02:03;04"));
    EXPECT_EQ(tc_text(-1), QString("--:--:--;--"));
}

TEST(TimecodeTexts, TimecodeValueText)
{
    const timecode_format f30 = timecode_format_of_rate(30, false);
    EXPECT_EQ(timecode(30, f30).to_string(), QString("00:00:01:00"));
    EXPECT_EQ(timecode(-1, f30).to_string(), QString("--:--:--:--"));
    EXPECT_EQ(timecode(1800, timecode_format_of_rate(29, true)).to_string(), QString("00:01:00:02"));
    EXPECT_EQ(timecode(5, timecode_format()).to_string(), QString("00:00:00:00")); // no mode
    DisplaySwitch on(true);
    EXPECT_EQ(timecode(30, f30).to_string(), QString("00:00:01;00"));
    EXPECT_EQ(timecode(-1, f30).to_string(), QString("--:--:--;--"));
}

TEST(TimecodeTexts, FramesText)
{
    EXPECT_EQ(frames_text(30, false, 30, false), QString("00:00:01:00"));
    EXPECT_EQ(frames_text(30, false, -1, false), QString("23:59:59:29"));
    EXPECT_EQ(frames_text(25, false, 2160000, false), QString("00:00:00:00"));
    EXPECT_EQ(frames_text(25, false, 2160000, true), QString("24:00:00:00"));
    EXPECT_EQ(frames_text(25, false, -1, true), QString("23:59:59:24"));
    EXPECT_EQ(frames_text(25, false, 25 * 3600 * 25, true), QString("25:00:00:00"));
    EXPECT_EQ(frames_text(25, false, 125 * 3600 * 25, true), QString("125:00:00:00"));
    EXPECT_EQ(frames_text(25, false, 26, true), QString("00:00:01:01"));
    EXPECT_EQ(frames_text(0, false, 0, true), QString("00:00:00:00"));
    DisplaySwitch on(true);
    EXPECT_EQ(frames_text(29, true, 1800, true), QString("00:01:00;02"));
}

TEST(TimecodeTexts, ValidityAndParsing)
{
    struct Row {
        const char *text;
        bool valid;
        uint32_t tc;
    } rows[] = {
        {"23.59.59.29", true, 0x173B3B1D},
        {"01:00:00;00", true, 0x01000000},
        {"12,34,56,07", true, 0x0C223807},
        {"00000000", true, 0},
        {"24:00:00:00", false, 0xFFFFFFFF},
        {"00:60:00:00", false, 0xFFFFFFFF},
        {"00:00:00:30", false, 0xFFFFFFFF},
        {"1:00:00:00", false, 0xFFFFFFFF},
        {"01:00:00:000", false, 0xFFFFFFFF},
        {"aa:00:00:00", false, 0xFFFFFFFF},
        {"FFFFFFFF", false, 0xFFFFFFFF},
        {"", false, 0xFFFFFFFF},
        {"01 00 00 00", false, 0xFFFFFFFF},
    };
    for (const Row &r : rows) {
        SCOPED_TRACE(r.text);
        EXPECT_EQ(is_valid_tc_text(r.text), r.valid);
        int ok = 7;
        EXPECT_EQ(uint32_t(tc_from_text(r.text, &ok)), r.tc);
        EXPECT_EQ(ok, r.valid ? 1 : 0);
    }
    EXPECT_EQ(uint32_t(tc_from_text("01:02:03:04", nullptr)), 0x01020304u);
    // text and parse round-trip
    EXPECT_EQ(tc_from_text(tc_to_string(0x0A0B0C0D, nullptr, true), nullptr), 0x0A0B0C0D);
}

TEST(TimecodeTexts, DefaultTimecodeValue)
{
    const timecode none;
    EXPECT_EQ(none.frames, -1);
    EXPECT_EQ(none.format.mode, get_timecode_mode(30, 0));
    EXPECT_EQ(none.format.divisor, 1000);
    EXPECT_EQ(none.to_string(), QString("--:--:--:--"));
}
