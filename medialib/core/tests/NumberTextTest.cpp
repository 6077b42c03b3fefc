// Number formatting and the locale readers of number texts.
#include <gtest/gtest.h>

#include <cmath>
#include <locale>

#include "core/KuNumberText.h"
#include "core/Utf8Text.h"

namespace {

// Comma decimals and point thousands, as some locales write numbers.
struct CommaDecimals : std::numpunct<wchar_t>
{
    wchar_t do_decimal_point() const override { return L','; }
    wchar_t do_thousands_sep() const override { return L'.'; }
};

std::locale Comma()
{
    return std::locale(std::locale::classic(), new CommaDecimals);
}

std::string N(const _KuString& text)
{
    return ToUtf8(text);
}

} // namespace

TEST(NumberText, FormatDouble)
{
    EXPECT_EQ(N(FormatDouble(35.0, 1, true)), "35");
    EXPECT_EQ(N(FormatDouble(2.50, 2, true)), "2.5");
    EXPECT_EQ(N(FormatDouble(100.0, 0, true)), "100");
    EXPECT_EQ(N(FormatDouble(2.50, 2, false)), "2.50");
    EXPECT_EQ(N(FormatDouble(-0.001, 2, true)), "-0");
    // Precisions are held to the cap; huge values still fit.
    EXPECT_EQ(FormatDouble(1.0, 1000, false).size(), 32u);
    EXPECT_EQ(N(FormatDouble(1.5, -3, false)), "2");
    EXPECT_FALSE(FormatDouble(1e300, 30, false).empty());
    EXPECT_EQ(N(FormatDoubleTrimmed(1.5, 1, 4)), "1.5");
    EXPECT_EQ(N(FormatDoubleTrimmed(1.0, 1, 4)), "1.0");
    EXPECT_EQ(N(FormatDoubleTrimmed(1.23456, 4, 1)), "1.2346");
    EXPECT_EQ(N(FormatDoubleTrimmed(1.0, 0, 3)), "1");
    EXPECT_EQ(N(FormatDoubleTrimmed(0.0, 3, 0)), "0");
}

TEST(NumberText, ParseNumberText)
{
    struct Case
    {
        const char16_t* text;
        double value;
        char16_t stop;
    };
    const Case cases[] = {
        {u"12.5", 12.5 + 5e-12, 0},
        {u" -1,234.75 % ", -1234.75 - 5e-12, 0},
        {u"12a", 12, u'a'},
        {u"1.5:30", 1.5 + 5e-12, u':'},
        {u"", 0, 0},
        {u"  \t", 0, 0},
        {u"+3", 0, u'+'},
    };
    for (const Case& c : cases) {
        _KuString text = c.text;
        double value = -1;
        EXPECT_EQ(ParseNumberText(text.data(), value), c.stop) << N(c.text);
        EXPECT_NEAR(value, c.value, 1e-15) << N(c.text);
    }
    _KuString comma = u"1.234,5";
    double value = 0;
    EXPECT_EQ(ParseNumberText(comma.data(), value, Comma()), 0);
    EXPECT_NEAR(value, 1234.5, 1e-9);
    _KuString longText(5000, u'9');
    EXPECT_EQ(ParseNumberText(longText.data(), value), u'9');
    EXPECT_EQ(value, 0);
    EXPECT_EQ(LocaleDecimalPoint(), u'.');
    EXPECT_EQ(LocaleDecimalPoint(Comma()), u',');
    EXPECT_EQ(LocaleThousandsSeparator(Comma()), u'.');
}

TEST(NumberText, RangeReaders)
{
    const _KuString text = u"  42  x";
    uint32_t u32 = 0;
    const char16_t* stop = ParseUInt32(text.data(), text.data() + text.size(), u32);
    EXPECT_EQ(u32, 42u);
    EXPECT_EQ(*stop, u'x');
    const _KuString grouped = u"1,234";
    ParseUInt32(grouped.data(), grouped.data() + grouped.size(), u32);
    EXPECT_EQ(u32, 1234u);
    const _KuString grouped2 = u"1.234";
    ParseUInt32(grouped2.data(), grouped2.data() + grouped2.size(), u32, Comma());
    EXPECT_EQ(u32, 1234u);
    const _KuString minus = u"-5";
    ParseUInt32(minus.data(), minus.data() + minus.size(), u32);
    EXPECT_EQ(u32, 4294967291u);
    const _KuString blanks = u"   ";
    EXPECT_EQ(ParseUInt32(blanks.data(), blanks.data() + blanks.size(), u32), blanks.data() + blanks.size());
    EXPECT_EQ(u32, 0u);
    // A value past the type stops reading instead of wrapping.
    const _KuString big = u"99999999999";
    stop = ParseUInt32(big.data(), big.data() + big.size(), u32);
    EXPECT_EQ(u32, 999999999u);
    EXPECT_EQ(stop, big.data() + 9);
    int64_t i64 = 0;
    const _KuString lowest = u"-9223372036854775808";
    EXPECT_EQ(ParseInt64(lowest.data(), lowest.data() + lowest.size(), i64), lowest.data() + lowest.size());
    EXPECT_EQ(i64, INT64_MIN);
    const _KuString beyond = u"9223372036854775808";
    EXPECT_NE(ParseInt64(beyond.data(), beyond.data() + beyond.size(), i64), beyond.data() + beyond.size());

    struct DoubleCase
    {
        const char16_t* text;
        double value;
        std::size_t stop;
    };
    const DoubleCase doubles[] = {
        {u"12.5", 12.5, 4}, {u"-0.5", -0.5, 4}, {u"3.", 3, 2}, {u"1.2.5", 1, 1}, {u" 15 ", 15, 4},
    };
    for (const DoubleCase& c : doubles) {
        const _KuString t = c.text;
        double d = 0;
        const char16_t* at = ParseDouble(t.data(), t.data() + t.size(), d);
        EXPECT_NEAR(d, c.value, 1e-12) << N(t);
        EXPECT_EQ(static_cast<std::size_t>(at - t.data()), c.stop) << N(t);
    }
    EXPECT_NEAR(ParseDoubleText(u"2,25", Comma()), 2.25, 1e-12);
    EXPECT_NEAR(ParseDoubleText(u" 15 "), 15, 1e-12);
    EXPECT_THROW(ParseDoubleText(u"1.5 "), int32_t);
    EXPECT_THROW(ParseDoubleText(u"1.2.5"), int32_t);
    EXPECT_EQ(ParseUInt64Text(u"18446744073709551615"), UINT64_MAX);
    EXPECT_THROW(ParseUInt64Text(u"18446744073709551616"), int32_t);
}

TEST(NumberText, SmallHelpers)
{
    EXPECT_EQ(ToUIntOrDefault(u"12", 7), 12u);
    EXPECT_EQ(ToUIntOrDefault(u"-1", 7), 4294967295u);
    EXPECT_EQ(ToUIntOrDefault(u"+5"), 5u);
    EXPECT_EQ(ToUIntOrDefault(u"1x", 7), 7u);
    EXPECT_EQ(ToUIntOrDefault(u"4294967296", 7), 7u);
    int sign = 0;
    EXPECT_EQ(SplitSign(u"-12", sign), u"12");
    EXPECT_EQ(sign, -1);
    EXPECT_EQ(SplitSign(u"+3", sign), u"3");
    EXPECT_EQ(sign, 1);
    EXPECT_EQ(SplitSign(u"", sign), u"");
    EXPECT_EQ(sign, 1);
    _KuString text = u"--a-b--";
    TrimChars(text, u"-");
    EXPECT_EQ(text, u"a-b");
    TrimChars(text, nullptr);
    EXPECT_EQ(text, u"a-b");
    EXPECT_EQ(FloorToUnsigned(3.99), 3u);
    EXPECT_EQ(FloorToUnsigned(3.0), 3u);
    EXPECT_EQ(FloorToUnsigned(-1), 0u);
    EXPECT_EQ(FloorToUnsigned(1e20), 0u);
    EXPECT_TRUE(IsDigitChar(u'7'));
    EXPECT_FALSE(IsDigitChar(u'x'));
    EXPECT_TRUE(IsThousandsSeparator(u'.', Comma()));
}
