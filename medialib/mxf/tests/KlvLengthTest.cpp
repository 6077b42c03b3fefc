// BER lengths of KLV items read from a stream, and the kit's error lines.
#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "mxf/KlvLength.h"

namespace {

std::string Bytes(std::initializer_list<int> values)
{
    std::string s;
    for (int v : values)
        s.push_back(static_cast<char>(v));
    return s;
}

struct Fatal : zarkit::ErrorHandler
{
    void warning(const zarkit::Binary16&, const std::string&) override {}
    void error(const zarkit::Binary16&, const std::string&) override {}
    void fatalError(const zarkit::Binary16&, const std::string& message) override { heard = message; }
    std::string heard;
};

} // namespace

TEST(KlvLength, ShortAndLongFormsAndTheirFailures)
{
    struct Case
    {
        std::string bytes;
        uint64_t length;
        uint8_t form;
        const char* error;
    };
    const Case cases[] = {
        {Bytes({0x7F}), 127, 1, nullptr},
        {Bytes({0x00}), 0, 1, nullptr},
        {Bytes({0x83, 0x00, 0x01, 0x20}), 288, 0x83, nullptr},
        {Bytes({0x88, 1, 2, 3, 4, 5, 6, 7, 8}), 0x0102030405060708ull, 0x88, nullptr},
        {Bytes({0x80}), 0, 0, "invalid BER long form - 0x80"},
        {Bytes({0x89, 0, 0, 0, 0, 0, 0, 0, 0, 0}), 0, 0, "invalid BER long form - 0x89"},
        {Bytes({0x82, 0x01}), 0, 0, "unsuccessful read()"},
        {std::string(), 0, 0, "unsuccessful read()"},
    };
    for (const Case& c : cases) {
        std::istringstream in(c.bytes);
        if (!c.error) {
            const BerLengthResult r = ReadBerLength(in);
            EXPECT_EQ(c.length, r.length);
            EXPECT_EQ(c.form, r.form);
            continue;
        }
        Fatal handler;
        try {
            ReadBerLength(in, &handler);
            ADD_FAILURE() << "no error for " << c.error;
        } catch (const klvutil::parse_error& e) {
            EXPECT_STREQ(c.error, e.what());
            EXPECT_EQ(c.error, handler.heard);
        }
    }
}

TEST(KlvLength, ErrorLoggerWritesOneLinePerReport)
{
    testing::internal::CaptureStderr();
    ErrorLogger logger;
    zarkit::Binary16 id;
    for (size_t i = 0; i < id.size(); ++i)
        id[i] = static_cast<uint8_t>('a' + i);
    logger.info(id, "not shown");
    logger.warning(id, "w");
    logger.fatalError(id, "the end");
    EXPECT_EQ("Warning: abcdefghijklmnop:w\nFatal: abcdefghijklmnop:the end\n", testing::internal::GetCapturedStderr());
}
