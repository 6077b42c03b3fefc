// Camera packs of a modified-DV-pack SEI message: entries by tag, the
// order rules of date and GPS entries, cut lists and refused messages.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "model/BitstreamReader.h"
#include "mxf/DvPackMetaSei.h"

namespace {

const uint8_t kId[20] = {0x17, 0xEE, 0x8C, 0x60, 0xF8, 0x4D, 0x11, 0xD9, 0x8C, 0xD6,
                         0x08, 0x00, 0x20, 0x0C, 0x9A, 0x66, 'M',  'D',  'P',  'M'};

using Entry = std::vector<uint8_t>; // tag and four bytes

// An SEI payload: type 5, size, identifier, count, entries, and a stop byte.
std::vector<uint8_t> Message(const std::vector<Entry>& entries, int count = -1, uint8_t type = 5)
{
    std::vector<uint8_t> body(kId, kId + 20);
    body.push_back(uint8_t(count < 0 ? entries.size() : size_t(count)));
    for (const Entry& e : entries)
        body.insert(body.end(), e.begin(), e.end());
    std::vector<uint8_t> out(body.size() + 3, 0);
    out[0] = type;
    out[1] = uint8_t(body.size());
    std::copy(body.begin(), body.end(), out.begin() + 2);
    out.back() = 0x80;
    return out;
}

bool Parse(const std::vector<uint8_t>& bytes, DvPackMetaRecord& record)
{
    BitstreamReader reader(bytes.data(), bytes.size(), true);
    return ParseDvPackMetaSei(5, record, reader);
}

} // namespace

TEST(DvPackMetaSei, EntriesByTag)
{
    DvPackMetaRecord m;
    ASSERT_TRUE(Parse(Message({{0x13, 0x15, 0x34, 0x12, 0x01},
                               {0x18, 0x52, 0x20, 0x13, 0x05},
                               {0x19, 0x21, 0x14, 0x30, 0x59},
                               {0x15, 0xFF, 0xFF, 0xFF, 0xFF}, // unknown: skipped
                               {0x7F, 0x00, 0x00, 0x2C, 0x81},
                               {0xA3, 0xFF, 0xFF, 0x00, 0x00}, // brightness unknown
                               {0xA1, 0x00, 0x1C, 0x00, 0x0A},
                               {0xB1, 'N', 0, 0, 0},
                               {0xB2, 0x00, 0x23, 0x00, 0x01},
                               {0xB6, 0x00, 0x8B, 0x00, 0x01}, // no 0xB5 before it
                               {0xE0, 0x01, 0x08, 0x12, 0x34},
                               {0xE2, 'A', 'B', 'C', 'D'}}),
                      m));
    EXPECT_EQ(12u, m.entryCount);
    EXPECT_EQ(1u, m.hasTimecode);
    EXPECT_EQ(0u, m.dropFrame);
    EXPECT_EQ(15u, m.tcFrames);
    EXPECT_EQ(34u, m.tcSeconds);
    EXPECT_EQ(12u, m.tcMinutes);
    EXPECT_EQ(1u, m.tcHours);
    EXPECT_EQ(1u, m.daylightSaving);
    EXPECT_EQ(0u, m.timeZoneSign);
    EXPECT_EQ(9u, m.timeZoneHours);
    EXPECT_EQ(0u, m.halfHour);
    EXPECT_EQ(0x2013u, m.year);
    EXPECT_EQ(0x05u, m.month);
    EXPECT_EQ(0x21u, m.day);
    EXPECT_EQ(0x59u, m.second);
    EXPECT_EQ((1u << 8) | 0x2C, m.shutter);
    EXPECT_EQ(1u, m.hasBrightness);
    EXPECT_EQ(0.0f, m.brightness);
    EXPECT_FLOAT_EQ(2.8f, m.fNumber);
    EXPECT_EQ('N', m.latitudeRef);
    EXPECT_FLOAT_EQ(35.0f, m.latitude[0]);
    EXPECT_EQ(0u, m.hasLongitude);
    EXPECT_EQ(0.0f, m.longitude[0]);
    EXPECT_EQ(0x0108u, m.makerCode);
    EXPECT_EQ(0x1234u, m.modelCode);
    EXPECT_EQ(1u, m.hasModelName);
    EXPECT_EQ(0x41424344u, m.modelName[1]);
}

TEST(DvPackMetaSei, CutListsOrderRulesAndRefusedMessages)
{
    DvPackMetaRecord m;
    // A date's second part without its first, and ten entries announced
    // with three present.
    ASSERT_TRUE(Parse(Message({{0x19, 0x21, 0x14, 0x30, 0x59}, {0x74, 0x85, 0x10, 0x20, 0x31}, {0xA0, 0, 1, 0, 250}},
                              10),
                      m));
    EXPECT_EQ(10u, m.entryCount);
    EXPECT_EQ(0u, m.day);
    EXPECT_EQ(1u, m.gainMode);
    EXPECT_EQ(5u, m.masterGain);
    EXPECT_EQ(3u, m.ndFilter);
    EXPECT_FLOAT_EQ(1.0f / 250, m.exposureTime);

    // Another type, a payload of only identifier and signature, a wrong
    // signature, a zero denominator.
    EXPECT_FALSE(Parse(Message({}, 0, 4), m));
    std::vector<uint8_t> bare(22, 0);
    bare[0] = 5;
    bare[1] = 20;
    std::copy(kId, kId + 20, bare.begin() + 2);
    EXPECT_FALSE(Parse(bare, m));
    std::vector<uint8_t> wrong = Message({{0x13, 0, 0, 0, 0}});
    wrong[2 + 19] = 'X';
    EXPECT_FALSE(Parse(wrong, m));
    EXPECT_FALSE(Parse(Message({{0x13, 0x15, 0x34, 0x12, 0x01}, {0xA1, 0, 5, 0, 0}}), m));
    EXPECT_EQ(0u, m.hasTimecode);
}
