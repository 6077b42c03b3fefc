#include "files/RoundedTimecodeBase.h"
#include "files/WideToUtf8.h"

#include <gtest/gtest.h>

#include <utf8.h>

#include "core/util/Assert.h"

namespace {

TEST(WideToUtf8, ConvertsPairsAndRefusesLoneSurrogates)
{
    EXPECT_EQ("", WideToUtf8(u""));
    EXPECT_EQ("clip\xC3\xA9.mxf", WideToUtf8(u"clip\u00E9.mxf"));
    EXPECT_EQ("\xF0\x9F\x8E\xA5", WideToUtf8(u"\U0001F3A5")); // a surrogate pair is one character
    for (const std::u16string& bad : {std::u16string(1, char16_t(0xD800)), std::u16string(u"a") + char16_t(0xDC00)}) {
        try {
            WideToUtf8(bad);
            ADD_FAILURE() << "accepted a lone surrogate";
        } catch (const utf8::exception& e) {
            const std::string text = e.what();
            EXPECT_TRUE(text == "Invalid UTF-16" || text == "Invalid code point") << text;
        }
    }
}

TEST(RoundedTimecodeBase, OnlyTheThreeBasesHaveAnIndex)
{
    EXPECT_EQ(0u, AssertRoundedTimecodeBase(30));
    EXPECT_EQ(1u, AssertRoundedTimecodeBase(25));
    EXPECT_EQ(2u, AssertRoundedTimecodeBase(24));
    for (uint8_t rate : {0, 23, 50, 60, 255}) {
        try {
            AssertRoundedTimecodeBase(rate);
            ADD_FAILURE() << int(rate);
        } catch (const util::assertion_failure& e) {
            EXPECT_STREQ("assertion failure: valid rounded timecode base", e.what());
        }
    }
}

} // namespace
