#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/Utf8Text.h"

namespace {

std::vector<unsigned char> bytes(const char* text)
{
    std::vector<unsigned char> b;
    for (const char* p = text; *p; ++p)
        b.push_back(static_cast<unsigned char>(*p));
    return b;
}

TEST(Utf8Text, EncodesAndDecodes)
{
    const struct
    {
        const char* what;
        std::u16string wide;
        std::vector<unsigned char> utf8;
    } cases[] = {
        {"ascii", u"abc", {0x61, 0x62, 0x63}},
        {"two bytes", u"\u00e9", {0xc3, 0xa9}},
        {"three bytes", u"\u20ac", {0xe2, 0x82, 0xac}},
        {"surrogate pair as one sequence", u"\U0001F600", {0xf0, 0x9f, 0x98, 0x80}},
        {"lone high surrogate kept", std::u16string(1, char16_t(0xD83D)), {0xed, 0xa0, 0xbd}},
        {"lone low surrogate kept", std::u16string(1, char16_t(0xDE00)) + u"x", {0xed, 0xb8, 0x80, 0x78}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<char> narrow(4 * c.wide.size() + 5, 'X');
        WideToUtf8Buffer(narrow.data(), static_cast<int>(4 * c.wide.size() + 4), c.wide.data(),
                         static_cast<int>(c.wide.size()));
        EXPECT_EQ(bytes(narrow.data()), c.utf8);

        std::vector<char16_t> wide(c.utf8.size() + 1, u'X');
        Utf8ToWideBuffer(wide.data(), static_cast<int>(c.utf8.size()), reinterpret_cast<const char*>(c.utf8.data()),
                         static_cast<int>(c.utf8.size()));
        EXPECT_EQ(std::u16string(wide.data()), c.wide);
    }
}

TEST(Utf8Text, OlderSurrogateFormStillReads)
{
    // A pair written as two 3-byte sequences, as older texts hold it.
    const unsigned char old[] = {0xed, 0xa0, 0xbd, 0xed, 0xb8, 0x80};
    char16_t wide[7];
    Utf8ToWideBuffer(wide, 6, reinterpret_cast<const char*>(old), 6);
    EXPECT_EQ(std::u16string(wide), u"\U0001F600");
}

TEST(Utf8Text, InvalidInputReadsOneCharacterPerByte)
{
    const struct
    {
        const char* what;
        std::vector<unsigned char> input;
    } cases[] = {
        {"continuation byte where a sequence starts", {'c', 'a', 'f', 0xa9}},
        {"sequence cut off by the end", {'c', 'a', 'f', 0xe9}},
        {"overlong form of '/'", {0xc0, 0xaf}},
        {"beyond U+10FFFF", {0xf4, 0x90, 0x80, 0x80}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<char16_t> wide(c.input.size() + 1);
        Utf8ToWideBuffer(wide.data(), static_cast<int>(c.input.size()), reinterpret_cast<const char*>(c.input.data()),
                         static_cast<int>(c.input.size()));
        std::u16string expected(c.input.begin(), c.input.end());
        EXPECT_EQ(std::u16string(wide.data()), expected);
    }
}

TEST(Utf8Text, LengthsAndLimits)
{
    char narrow[4] = {'x', 'x', 'x', 'x'};
    WideToUtf8Buffer(narrow, 3, u"abc", 0);
    EXPECT_EQ(narrow[0], '\0');
    char16_t wide[4] = {u'x', u'x', u'x', u'x'};
    Utf8ToWideBuffer(wide, 3, "abc", -1);
    EXPECT_EQ(wide[0], u'\0');

    // A wide buffer of L units gets at most L units and the terminator at L.
    char16_t small[3];
    Utf8ToWideBuffer(small, 2, "abcd", 4);
    EXPECT_EQ(std::u16string(small), u"ab");
    // A narrow output that fills up ends after the last whole character.
    char out[5];
    WideToUtf8Buffer(out, 4, u"a\u20ac\u20ac", 3);
    EXPECT_EQ(std::string(out), "a\xe2\x82\xac");
}

TEST(Utf8Text, Assignments)
{
    std::string narrow = "old";
    AssignNarrowFromWide(narrow, nullptr);
    EXPECT_TRUE(narrow.empty());
    AssignNarrowFromWide(narrow, u"D:\\caf\u00e9\\\U0001F600.mxf");
    EXPECT_EQ(narrow, "D:\\caf\xc3\xa9\\\xf0\x9f\x98\x80.mxf");
    _KuString wide = u"old";
    AssignWideFromNarrow(wide, "");
    EXPECT_TRUE(wide.empty());
    AssignWideFromNarrow(wide, narrow.c_str());
    EXPECT_EQ(wide, u"D:\\caf\u00e9\\\U0001F600.mxf");
    EXPECT_EQ(FromUtf8(ToUtf8(u"\u00e9t\u00e9")), u"\u00e9t\u00e9");
    using Facet = std::codecvt<char16_t, char, std::mbstate_t>;
    EXPECT_TRUE(std::has_facet<Facet>(Utf8Locale()));
}

} // namespace
