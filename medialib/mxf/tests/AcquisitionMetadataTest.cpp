// Acquisition metadata of a frame: the packets' sequence and lengths, the
// camera attribute values taken from the decoded sets, and the RAW camera
// a user set names.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "core/util/Assert.h"
#include "mxf/AcquisitionMetadataReaders.h"

using zarkit::CameraUnitMetadata;
using zarkit::KLVKey;
using zarkit::UserDefinedAcquisitionMetadata;

namespace {

// A camera set of 126 bytes: key, 4-byte BER length, one attributes item
// of 102 characters.
std::vector<uint8_t> CameraSetOf126Bytes(std::string& attributes)
{
    attributes.clear();
    for (int i = 0; i < 102; ++i)
        attributes += char('a' + i % 26);
    const std::string set = std::string("\x06\x0E\x2B\x34\x02\x53\x01\x01\x0C\x02\x01\x02\0\0\0\0"
                                        "\x83\0\0\x6A\x81\x13\0\x66", 24) +
                            attributes;
    return std::vector<uint8_t>(set.begin(), set.end());
}

AncPacket Packet(uint8_t coding, std::vector<uint8_t> payload)
{
    AncPacket packet;
    packet.lineNumber = 11;
    packet.wrappingType = 1;
    packet.payloadSampleCoding = coding;
    packet.payloadSampleCount = uint16_t(payload.size());
    packet.payload = std::move(payload);
    return packet;
}

// An acquisition packet: DID, SDID, DC = bytes + 1, the sequence number,
// the bytes.
AncPacket Acquisition(uint8_t sequence, const std::vector<uint8_t>& bytes, uint8_t coding = 4)
{
    std::vector<uint8_t> payload = {0x43, 0x05, uint8_t(bytes.size() + 1), sequence};
    payload.insert(payload.end(), bytes.begin(), bytes.end());
    return Packet(coding, payload);
}

std::vector<uint8_t> Slice(const std::vector<uint8_t>& v, size_t from, size_t count)
{
    return std::vector<uint8_t>(v.begin() + from, v.begin() + from + count);
}

std::string ErrorOf(const std::vector<AncPacket>& packets)
{
    try {
        ParseAncAcquisitionMetadata(packets, zarkit::createMXFAcquisitionMetadataModelParser());
    } catch (const util::assertion_failure& e) {
        return e.what();
    }
    return "";
}

boost::any Any(const std::shared_ptr<zarkit::AcquisitionMetadataObject>& object) { return boost::any(object); }

const KLVKey kManualExposure{0x06, 0x0E, 0x2B, 0x34, 0x04, 0x01, 0x01, 0x0B,
                             0x05, 0x10, 0x01, 0x01, 0x01, 0x01, 0x00, 0x00};

} // namespace

TEST(AncAcquisitionMetadata, PacketsJoinInSequence)
{
    std::string attributes;
    const std::vector<uint8_t> set = CameraSetOf126Bytes(attributes);
    // DC 0x40 twice: 63 bytes of the set from each packet. Packets of other
    // data, 10-bit acquisition packets and empty ones do not count.
    const std::vector<AncPacket> packets = {
        Packet(4, {0x41, 0x07, 0x02, 0x01, 0x00}),
        Acquisition(1, std::vector<uint8_t>(20, 0xFF), 7),
        Packet(4, {0x43, 0x05, 0x00, 0x01, 0x00}),
        Acquisition(1, Slice(set, 0, 63)),
        Acquisition(2, Slice(set, 63, 63)),
    };
    ASSERT_EQ(0x40, packets[3].payload[2]);
    const auto objects = ParseAncAcquisitionMetadata(packets, zarkit::createMXFAcquisitionMetadataModelParser());
    ASSERT_EQ(1u, objects.size());
    const auto camera = std::dynamic_pointer_cast<CameraUnitMetadata>(objects[0]);
    ASSERT_TRUE(camera);
    EXPECT_EQ(attributes, camera->getCameraAttributes());

    // No acquisition packet: the kit's parser (here none) is not asked.
    EXPECT_TRUE(ParseAncAcquisitionMetadata({packets[0], packets[1], packets[2]}, nullptr).empty());
}

TEST(AncAcquisitionMetadata, BrokenSequencesAreRefused)
{
    const std::vector<uint8_t> bytes(10, 0x00);
    AncPacket shortPacket = Acquisition(1, bytes);
    shortPacket.payload.resize(12); // DC 11 claims 14 bytes
    struct Case
    {
        std::vector<AncPacket> packets;
        const char* error;
    };
    const Case cases[] = {
        {{Acquisition(2, bytes)}, "assertion failure: correct packet sequence number"},
        {{Acquisition(1, bytes), Acquisition(1, bytes)}, "assertion failure: correct packet sequence number"},
        {{shortPacket}, "assertion failure: correct dataCount"},
        {{Acquisition(1, bytes, 13)}, "assertion failure: valid payloadSampleCoding"},
        {{Packet(3, {0x00, 0x00, 0x00, 0x00, 0x00})}, "assertion failure: valid payloadSampleCoding"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.error, ErrorOf(c.packets)) << c.error;
}

TEST(CameraAttributeMap, ValuesOfTheCameraSets)
{
    auto first = CameraUnitMetadata::create();
    first->setWhiteBalance(3200);
    first->setISOSensitivity(800);
    first->setCaptureFrameRate({24000, 1001});
    auto second = CameraUnitMetadata::create();
    second->setWhiteBalance(5600);
    KLVKey manualOtherVersion = kManualExposure;
    manualOtherVersion[7] = 0x0D;
    second->setAutoExposureMode(manualOtherVersion);
    second->setExposureIndexOfPhotoMeter(640);
    second->setGammaForCDL(5);
    second->setAutoWhiteBalanceMode(2);
    second->setCameraAttributes("F65");
    second->setCaptureGammaEquation(
        {0x06, 0x0E, 0x2B, 0x34, 0x04, 0x01, 0x01, 0x0D, 0x0E, 0x06, 0x04, 0x01, 0x01, 0x01, 0x06, 0x05});
    second->setASCCDL({0x3C00, 0xBC00, 0x0001, 0x0000, 0x8000, 0x7C00, 0xFC00, 0x7E00, 0x3555});
    auto lens = zarkit::LensUnitMetadata::create();
    lens->setLensAttributes("Zoom");

    const auto map = BuildCameraAttributeMap({Any(first), boost::any(7), Any(lens), Any(second)});
    EXPECT_EQ(5600, boost::any_cast<uint16_t>(map.at("WhiteBalance")));
    EXPECT_EQ(800, boost::any_cast<uint16_t>(map.at("ISOSensitivity")));
    EXPECT_EQ(640, boost::any_cast<uint16_t>(map.at("ExposureIndex")));
    EXPECT_EQ(4u, boost::any_cast<uint32_t>(map.at("AutoExposureMode")));
    EXPECT_EQ(5, boost::any_cast<uint8_t>(map.at("GammaForCDL")));
    EXPECT_EQ(2, boost::any_cast<uint8_t>(map.at("AutoWhiteBalanceMode")));
    EXPECT_EQ("F65", boost::any_cast<std::string>(map.at("CameraAttributes")));
    using RatePair = std::pair<int32_t, int32_t>;
    using BytePair = std::pair<uint8_t, uint8_t>;
    EXPECT_EQ(RatePair(24000, 1001), boost::any_cast<RatePair>(map.at("CaptureFrameRate")));
    EXPECT_EQ(BytePair(0x06, 0x05), boost::any_cast<BytePair>(map.at("CaptureGammaEquation")));

    const auto cdl = boost::any_cast<std::vector<float>>(map.at("ASC_CDL"));
    ASSERT_EQ(9u, cdl.size());
    EXPECT_EQ(1.0f, cdl[0]);
    EXPECT_EQ(-1.0f, cdl[1]);
    EXPECT_EQ(std::ldexp(1.0f, -24), cdl[2]) << "a subnormal half";
    EXPECT_EQ(0.0f, cdl[3]);
    EXPECT_TRUE(std::signbit(cdl[4]) && cdl[4] == 0.0f);
    EXPECT_EQ(std::numeric_limits<float>::infinity(), cdl[5]);
    EXPECT_EQ(-std::numeric_limits<float>::infinity(), cdl[6]);
    EXPECT_TRUE(std::isnan(cdl[7]));
    EXPECT_EQ(0.333251953125f, cdl[8]); // 0.25 x (1 + 341/1024)

    EXPECT_TRUE(BuildCameraAttributeMap({Any(lens), boost::any(std::string("x"))}).empty());
}

TEST(CameraAttributeMap, ValuesLeftOut)
{
    struct Case
    {
        const char* what;
        KLVKey exposure;
        KLVKey gamma;
        bool exposureKept;
        std::pair<uint8_t, uint8_t> gammaPair;
    };
    const KLVKey unknown{0x06, 0x0E, 0x2B, 0x34, 0x04, 0x01, 0x01, 0x0B, 0x05, 0x10, 0x01, 0x01, 0x01, 0x06, 0x00, 0x00};
    KLVKey fixedOtherVersion{0x06, 0x0E, 0x2B, 0x34, 0x04, 0x01, 0x01, 0x01,
                             0x04, 0x01, 0x01, 0x01, 0x01, 0x03, 0x00, 0x00};
    fixedOtherVersion[7] = 0x09;
    const Case cases[] = {
        {"known labels", kManualExposure, fixedOtherVersion, true, {0x01, 0x04}},
        {"unknown labels", unknown, unknown, false, {0, 0}},
    };
    for (const Case& c : cases) {
        auto set = CameraUnitMetadata::create();
        set->setAutoExposureMode(c.exposure);
        set->setCaptureGammaEquation(c.gamma);
        set->setCaptureFrameRate({24000, 0});
        const auto map = BuildCameraAttributeMap({Any(set)});
        EXPECT_EQ(0u, map.count("CaptureFrameRate")) << c.what;
        EXPECT_EQ(c.exposureKept, map.count("AutoExposureMode") == 1) << c.what;
        using BytePair = std::pair<uint8_t, uint8_t>;
        if (c.gammaPair.first) {
            EXPECT_EQ(c.gammaPair, boost::any_cast<BytePair>(map.at("CaptureGammaEquation"))) << c.what;
        } else {
            EXPECT_EQ(0u, map.count("CaptureGammaEquation")) << c.what;
        }
    }
}

TEST(RawCodecFromAcquisitionSets, FirstKnownUserSetNamesTheCamera)
{
    const auto user = [](KLVKey identifier) {
        auto set = UserDefinedAcquisitionMetadata::create();
        set->setUDAMSetIdentifier(identifier);
        return Any(set);
    };
    KLVKey m7{0x96, 0x69, 0x08, 0x00, 0x46, 0x78, 0x03, 0x1C, 0x20, 0x50, 0x00, 0x01, 0xF0, 0xC0, 0x11, 0x81};
    KLVKey mx900 = m7;
    mx900[11] = 0x03;
    KLVKey other = m7;
    other[11] = 0x07;
    KLVKey m7OtherVersion = m7;
    m7OtherVersion[7] = 0x01;
    const boost::any camera = Any(CameraUnitMetadata::create());
    struct Case
    {
        std::vector<boost::any> sets;
        uint32_t codec;
    };
    const Case cases[] = {
        {{user(m7)}, 0xD8},
        {{camera, user(other), user(mx900), user(m7)}, 0xE0},
        {{user(m7OtherVersion)}, 0xD8},
        {{user(other), camera}, 0},
        {{}, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.codec, RawCodecFromAcquisitionSets(c.sets));
}
