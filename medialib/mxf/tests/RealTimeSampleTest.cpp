// Samples of a real-time metadata track: the header area's items, the
// size checks, and sets written with plain 4-byte lengths.
#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "model/tests/TempBytesFile.h"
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

namespace {

// A set of the acquisition metadata model: key bytes 8 to 11 0C 02 01 `kind`
// (01 lens, 02 camera, 7F user), a BER long-form length and the local items.
std::string Set(uint8_t kind, const std::string& items, bool plainLength = false)
{
    const std::string key = std::string("\x06\x0E\x2B\x34\x02\x53\x01\x01\x0C\x02\x01", 11) + char(kind) +
                            std::string(4, '\0');
    const std::string length = (plainLength ? std::string(2, '\0') : "\x83" + std::string(1, '\0')) +
                               U16(uint32_t(items.size()));
    return key + length + items;
}

std::string Local(uint16_t tag, const std::string& value)
{
    return U16(tag) + U16(uint32_t(value.size())) + value;
}

const std::string kM7Identifier("\x96\x69\x08\x00\x46\x78\x03\x1C\x20\x50\x00\x01\xF0\xC0\x11\x81", 16);

template <typename T>
std::shared_ptr<T> As(const boost::any& item)
{
    const auto* object = boost::any_cast<std::shared_ptr<zarkit::AcquisitionMetadataObject>>(&item);
    return object ? std::dynamic_pointer_cast<T>(*object) : nullptr;
}

std::string Bytes(const std::vector<uint8_t>& v)
{
    return std::string(v.begin(), v.end());
}

std::string Bytes(const zarkit::KLVKey& key)
{
    return std::string(key.bytes.begin(), key.bytes.end());
}

} // namespace

TEST(RealTimeSample, SetsDecodeIntoCameraLensAndUserSetsInThatOrder)
{
    const std::string frameRate = std::string("\x00\x00\x5D\xC0\x00\x00\x03\xE9", 8); // 24000/1001
    const std::string manual("\x06\x0E\x2B\x34\x04\x01\x01\x0B\x05\x10\x01\x01\x01\x01\x00\x00", 16);
    const std::string darkKey("\x9C\xEF\x38\xE7\xD8\x04\x25\xC1\xC3\xD1\xE1\x09\x9C\xAD\x11\xE0", 16);
    const std::string sets =
        Set(0x7F, Local(0xE000, kM7Identifier) + Local(0xE105, U16(64)) + Local(0, darkKey + "W-Log2")) +
        Set(0x02, Local(0x8118, U16(3200)) + Local(0x8114, U16(800))) +
        Set(0x01, Local(0x8007, "Zoom 24-70")) +
        // The second camera set, with a plain 4-byte length, wins.
        Set(0x02,
            Local(0x8118, U16(5600)) + Local(0x8106, frameRate) + Local(0x8100, manual) + Local(zarkit::kTagGammaForCDL, "\x05") +
                Local(0x8117, std::string("\x00\x00\x00\x02\x00\x00\x00\x02\x3C\x00\xBC\x00", 12)),
            true);
    const std::string bytes = Sample(Item(0xF001, 16), sets);
    containertest::TempFile file(std::string(7, 'x') + bytes);

    const std::vector<boost::any> objects = RealTimeMetaParser::parse(file.Stream(), 7, bytes.size());
    ASSERT_EQ(3u, objects.size());
    const auto camera = As<zarkit::CameraUnitMetadata>(objects[0]);
    const auto lens = As<zarkit::LensUnitMetadata>(objects[1]);
    const auto user = As<zarkit::UserDefinedAcquisitionMetadata>(objects[2]);
    ASSERT_TRUE(camera && lens && user);

    EXPECT_EQ(5600, camera->getWhiteBalance());
    EXPECT_FALSE(camera->hasISOSensitivity()) << "the first camera set is replaced, not merged";
    ASSERT_TRUE(camera->hasCaptureFrameRate());
    EXPECT_EQ(24000, camera->getCaptureFrameRate().numerator);
    EXPECT_EQ(1001, camera->getCaptureFrameRate().denominator);
    EXPECT_EQ(manual, Bytes(camera->getAutoExposureMode()));
    EXPECT_EQ(5, camera->getGammaForCDL());
    EXPECT_EQ((std::vector<uint16_t>{0x3C00, 0xBC00}), camera->getASCCDL());
    EXPECT_FALSE(camera->hasCameraAttributes());
    EXPECT_EQ("Zoom 24-70", lens->getLensAttributes());
    EXPECT_EQ(kM7Identifier, Bytes(user->getUDAMSetIdentifier()));
    // Items the user set does not decode are its dark properties.
    EXPECT_EQ(U16(64), Bytes(user->getDarkProperty(zarkit::DarkPropertyKey(0xE105))));
    EXPECT_EQ("W-Log2", Bytes(user->getDarkProperty(zarkit::KLVKey(reinterpret_cast<const uint8_t*>(darkKey.data())))));
}

TEST(RealTimeSample, SetsTheKitCannotDecodeGiveNoObjects)
{
    const std::string camera = Set(0x02, Local(0x8118, U16(3200)));
    struct Case
    {
        std::string sets;
        size_t objects;
    };
    const Case cases[] = {
        {"", 0},                                                    // no sets area: the kit is not asked
        {Set(0x02, Local(0x8118, "\x0C")), 0},                      // a 16-bit value of one byte
        {Set(0x02, U16(0x8118) + U16(9) + U16(3200)), 0},           // an item past its set
        {Set(0x7F, Local(0, "short key")), 0},                      // a keyed item without its key
        {kKey + "\x02" + "\x33\x33" + camera, 1},                   // an unknown set is skipped
    };
    for (const Case& c : cases) {
        const std::string bytes = Sample(Item(0xF001, 16), c.sets);
        containertest::TempFile file(bytes);
        EXPECT_EQ(c.objects, RealTimeMetaParser::parse(file.Stream(), 0, 0).size()) << c.sets.size();
    }
}
