// Samples of a real-time metadata track: the header area's items, the
// size checks, and sets written with plain 4-byte lengths.
#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "mxf/RealTimeMetaParser.h"

namespace {

std::string U16(uint32_t v)
{
    return std::string{char(v >> 8), char(v & 0xFF)};
}

std::string Item(uint16_t tag, size_t length)
{
    return U16(tag) + U16(uint32_t(length)) + std::string(length, '\x11');
}

const std::string kKey = std::string("\x06\x0E\x2B\x34", 4) + std::string(12, '\x01');

// Header area of the items, then the sets, then `extra` unread bytes.
std::string Sample(const std::string& items, const std::string& sets, size_t extra = 0)
{
    return U16(uint32_t(8 + items.size())) + U16(0) + U16(uint32_t(sets.size())) + U16(uint32_t(extra)) + items +
           sets + std::string(extra, '\0');
}

std::string Error(const std::string& bytes, uint64_t size, size_t offset = 0)
{
    std::istringstream in(std::string(offset, 'x') + bytes);
    RealTimeSample sample;
    bool t = false, u = false;
    try {
        ParseRealTimeSample(sample, in, offset, size, t, u);
    } catch (const std::exception& e) {
        return e.what();
    }
    return "";
}

} // namespace

TEST(RealTimeSample, HeaderItemsAndSizeChecks)
{
    const std::string good = Sample(Item(0xF001, 16) + Item(0xF002, 64), "", 3);
    std::istringstream in(std::string(5, 'x') + good);
    RealTimeSample sample;
    bool hasTimeCode = false, hasUmid = false;
    ASSERT_NO_THROW(ParseRealTimeSample(sample, in, 5, good.size(), hasTimeCode, hasUmid));
    EXPECT_TRUE(hasTimeCode);
    EXPECT_TRUE(hasUmid);
    EXPECT_TRUE(sample.extendedUmid);
    EXPECT_EQ(16u, sample.timeCode.size());
    EXPECT_TRUE(sample.setsArea.empty());

    struct Case
    {
        std::string bytes;
        uint64_t size;
        const char* error;
    };
    const std::string lying = U16(8 + 8) + U16(0) + U16(0) + U16(0) + U16(0xF001) + U16(6) + "\x11\x11\x11\x11";
    const Case cases[] = {
        {good, 0, ""},
        {good, good.size() + 1, "assertion failure: invalid realtime metadata sample data size"},
        {lying, 0, "assertion failure: invalid length"},
        {Sample(Item(0xF002, 48), ""), 0, "assertion failure: valid size"},
        {Sample(Item(0xF001, 12), ""), 0, "assertion failure: invalid timecode value"},
        {Sample(Item(0xF003, 4) + Item(0xF001, 16), ""), 0, ""},
        {Sample("", std::string(20, '\x06')), 0, "assertion failure: realtime metadata sets don't start with a KLVKey"},
        {good.substr(0, 20), 0, "assertion failure: unsuccessful LTC or UMID read"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.error, Error(c.bytes, c.size)) << c.error;
}

TEST(RealTimeSample, PlainFourByteSetLengthsBecomeBerLongForms)
{
    // A set with a 4-byte length of 288, then a set with a BER length.
    const std::string first = kKey + std::string("\x00\x00\x01\x20", 4) + std::string(288, '\x22');
    const std::string second = kKey + "\x02" + "\x33\x33";
    const std::string bytes = Sample(Item(0xF001, 16), first + second);
    std::istringstream in(bytes);
    RealTimeSample sample;
    bool t = false, u = false;
    ASSERT_NO_THROW(ParseRealTimeSample(sample, in, 0, bytes.size(), t, u));
    ASSERT_EQ(first.size() + second.size(), sample.setsArea.size());
    EXPECT_EQ(0x83, sample.setsArea[16]);
    EXPECT_EQ(0x00, sample.setsArea[17]);
    EXPECT_EQ(0x01, sample.setsArea[18]);
    EXPECT_EQ(0x20, sample.setsArea[19]);
    EXPECT_EQ(0x02, sample.setsArea[first.size() + 16]);

    // A 4-byte length that leads nowhere is refused.
    const std::string broken = kKey + std::string("\x00\x00\x01\x00", 4) + std::string(20, '\x22');
    EXPECT_EQ("assertion failure: realtime metadata sets don't start with a KLVKey",
              Error(Sample("", broken), 0));
}
