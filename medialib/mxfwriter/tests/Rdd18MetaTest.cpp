// Camera metadata of a frame as ANC packets: how coded items are cut into
// packets, how the packet list is stored, and which colour spaces give one.
#include <gtest/gtest.h>

#include "ZarkitAcquisitionMetadata.h"
#include "imaging/ImageBuffers.h"
#include "mxf/AcquisitionMetadataReaders.h"
#include "mxfwriter/Rdd18Meta.h"
#include "params/IParameterList.h"
#include "params/ParamTypes.h"

namespace {

std::vector<uint8_t> Item(size_t size, uint8_t fill)
{
    return std::vector<uint8_t>(size, fill);
}

// Packets as a frame's ANC element stores them, read back as the MXF reader
// does.
std::vector<std::shared_ptr<zarkit::AcquisitionMetadataObject>> ReadBack(const std::vector<AncPacket>& packets)
{
    std::vector<uint8_t> element;
    ExternalizeAncPackets(packets, element);
    std::vector<AncPacket> read;
    DecodeAncPacketList(element, read);
    return ParseAncAcquisitionMetadata(read, zarkit::createMXFAcquisitionMetadataModelParser());
}

} // namespace

TEST(Rdd18Packets, ItemsAreCutIntoPacketsOfAtMost254Bytes)
{
    struct Case
    {
        const char* what;
        std::vector<size_t> items;
        std::vector<size_t> packetData;
    } cases[] = {
        {"two that fit apart", {100, 200}, {100, 200}},
        {"one too large", {300}, {254, 46}},
        {"exact fill stays open", {254, 10}, {254, 10}},
        {"small ones share", {50, 60, 70}, {180}},
        {"an item that would reach 254 starts a packet", {200, 54, 10}, {200, 64}},
        {"253 bytes stay together", {200, 53, 10}, {253, 10}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<std::vector<uint8_t>> items;
        for (size_t i = 0; i < c.items.size(); ++i)
            items.push_back(Item(c.items[i], uint8_t(i + 1)));
        const std::vector<AncPacket> packets = MakeRdd18AncPackets(items, 11, 1, 4);
        ASSERT_EQ(packets.size(), c.packetData.size());
        for (size_t i = 0; i < packets.size(); ++i) {
            const AncPacket& p = packets[i];
            EXPECT_EQ(p.lineNumber, 11);
            EXPECT_EQ(p.payloadSampleCount, c.packetData[i] + 4);
            EXPECT_EQ(p.payload.size() % 4, 0u);
            EXPECT_GE(p.payload.size(), c.packetData[i] + 4);
            EXPECT_EQ(p.payload[0], 0x43);
            EXPECT_EQ(p.payload[1], 0x05);
            EXPECT_EQ(p.payload[2], uint8_t(c.packetData[i] + 1));
            EXPECT_EQ(p.payload[3], uint8_t(i + 1));
        }
    }
    // 300 bytes: the first packet's 258 samples lie in a 260-byte array
    // ending in two zero bytes.
    const std::vector<AncPacket> big = MakeRdd18AncPackets({Item(300, 7)}, 11, 1, 4);
    EXPECT_EQ(big[0].payload.size(), 260u);
    EXPECT_EQ(big[0].payload[2], 255);
    EXPECT_EQ(big[0].payload[257], 7);
    EXPECT_EQ(big[0].payload[258], 0);
    EXPECT_EQ(big[0].payload[259], 0);
    EXPECT_THROW(MakeRdd18AncPackets({Item(4, 0)}, 11, 5, 4), std::runtime_error);
    EXPECT_THROW(MakeRdd18AncPackets({Item(4, 0)}, 11, 1, 7), std::runtime_error); // 10-bit coding
    EXPECT_THROW(PayloadSampleCodingBits(3), std::runtime_error);
    EXPECT_EQ(PayloadArrayByteCount(7, 6), 8u);
}

TEST(Rdd18Packets, StoredPacketList)
{
    std::vector<uint8_t> out = {1, 2, 3};
    ExternalizeAncPackets({}, out);
    EXPECT_TRUE(out.empty());
    const std::vector<AncPacket> packets = MakeRdd18AncPackets({Item(4, 9)}, 11, 4, 4);
    ExternalizeAncPackets(packets, out);
    const std::vector<uint8_t> expected = {0, 1,   0, 11, 4, 4, 0, 8, // count, line, wrapping, coding, samples
                                           0, 0,   0, 8,              // array: 8 elements
                                           0, 0,   0, 1,              // of 1 byte
                                           0x43, 5, 5, 1, 9, 9, 9, 9};
    EXPECT_EQ(out, expected);
}

TEST(Rdd18Meta, ColourSpacesWrappingAndCamera)
{
    auto settings = CreateParameterList();
    VideoStreamFormat format;
    format.SetTiming(60000.0 / 1001, 0, 1.0);
    format.imageAttributes = MakeImageAttributes(1920, 1080, 4098);
    XavcRDD18Meta meta;
    EXPECT_FALSE(meta.Prepare(nullptr, format));
    ASSERT_TRUE(meta.Prepare(settings, format));
    std::vector<uint8_t> bytes;
    meta.Set(0); // no row, no packets before
    meta.AppendTo(bytes);
    EXPECT_TRUE(bytes.empty());
    meta.Set(0x1000);
    ASSERT_FALSE(meta.Packets().empty());
    EXPECT_EQ(meta.Packets()[0].wrappingType, 4); // 59.94 frames per second
    meta.AppendTo(bytes);
    const std::string text(bytes.begin(), bytes.end());
    EXPECT_NE(text.find("W-Log2"), std::string::npos);
    // A colour space without a row repeats the previous packets.
    const std::vector<uint8_t> before = bytes;
    meta.Set(5);
    meta.AppendTo(bytes);
    EXPECT_EQ(bytes, before);
    meta.Set(0x10000);
    meta.AppendTo(bytes);
    EXPECT_NE(std::string(bytes.begin(), bytes.end()).find("W-Log3/W-Gamut3.Cine"), std::string::npos);

    format.SetTiming(30000.0 / 1001, 0, 1.0);
    format.imageAttributes = MakeImageAttributes(1920, 1080, 4098);
    XavcRDD18Meta hd;
    ASSERT_TRUE(hd.Prepare(settings, format));
    hd.Set(0x1000);
    EXPECT_EQ(hd.Packets()[0].wrappingType, 1);
    EXPECT_EQ(hd.Packets()[0].lineNumber, 11);

    // The RAW camera's set identifier, matched with letter case.
    const std::vector<uint8_t> m80 = {0x96, 0x69, 0x08, 0x00, 0x46, 0x78, 0x03, 0x1C,
                                      0x20, 0x50, 0x00, 0x00, 0xF0, 0xC0, 0x11, 0x81};
    for (const char16_t* codec : {u"M80RAW", u"m80raw"}) {
        auto camera = CreateParameterList();
        ParameterHandle p = nullptr;
        camera->AddParameter(kParameterTypeString, u"VideoCodec", &p);
        camera->SetStringValue(p, codec);
        XavcRDD18Meta raw;
        ASSERT_TRUE(raw.Prepare(camera, format));
        raw.Set(0x1000);
        raw.AppendTo(bytes);
        const bool found = std::search(bytes.begin(), bytes.end(), m80.begin(), m80.end()) != bytes.end();
        EXPECT_EQ(found, codec[0] == u'M');
    }
}

TEST(Rdd18Meta, CodedSetsReadBackThroughTheKit)
{
    // What a rendered file carries per frame is what the readers decode.
    auto settings = CreateParameterList();
    for (const auto& value : {std::make_pair(u"ISOSensitivity", 800), std::make_pair(u"WhiteBalance", 5600),
                              std::make_pair(u"ExposureIndexOfPhotoMeter", 400)}) {
        ParameterHandle p = nullptr;
        settings->AddParameter(kParameterTypeInt, value.first, &p);
        settings->SetIntValue(p, value.second);
    }
    VideoStreamFormat format;
    format.SetTiming(25.0, 0, 1.0);
    format.imageAttributes = MakeImageAttributes(1920, 1080, 4098);
    XavcRDD18Meta meta;
    ASSERT_TRUE(meta.Prepare(settings, format));
    meta.Set(0x1000);

    const auto objects = ReadBack(meta.Packets());
    ASSERT_EQ(2u, objects.size());
    const auto camera = std::dynamic_pointer_cast<zarkit::CameraUnitMetadata>(objects[0]);
    const auto user = std::dynamic_pointer_cast<zarkit::UserDefinedAcquisitionMetadata>(objects[1]);
    ASSERT_TRUE(camera && user);
    EXPECT_EQ(800, camera->getISOSensitivity());
    EXPECT_EQ(5600, camera->getWhiteBalance());
    EXPECT_EQ(400, camera->getExposureIndexOfPhotoMeter());
    EXPECT_EQ(4, camera->getGammaForCDL());
    EXPECT_EQ(zarkit::KLVKey({0x06, 0x0E, 0x2B, 0x34, 0x04, 0x01, 0x01, 0x06, 0x0E, 0x06, 0x04, 0x01, 0x01, 0x01, 0x05,
                              0x08}),
              camera->getCaptureGammaEquation());
    const zarkit::KLVKey colourName{0x9C, 0xEF, 0x38, 0xE7, 0xD8, 0x04, 0x25, 0xC1,
                                    0xC3, 0xD1, 0xE1, 0x09, 0x9C, 0xAD, 0x11, 0xE0};
    const std::vector<uint8_t> name = user->getDarkProperty(colourName);
    EXPECT_EQ("W-Log2", std::string(name.begin(), name.end()));
    EXPECT_TRUE(user->hasUDAMSetIdentifier());
}

TEST(Rdd18Meta, GammaForCdlAndTheUserSetsCodeValuesKeepTheirTags)
{
    // A camera set's gamma for CDL and a user set's RAW black, grey and
    // white code values (items E105 to E107) in one frame: each comes back
    // where it was written.
    const auto set = [](uint8_t kind, const std::vector<uint8_t>& items) {
        std::vector<uint8_t> out = {0x06, 0x0E, 0x2B, 0x34, 0x02, 0x53, 0x01, 0x01, 0x0C, 0x02, 0x01, kind, 0, 0, 0, 0,
                                    0x83, 0, uint8_t(items.size() >> 8), uint8_t(items.size())};
        out.insert(out.end(), items.begin(), items.end());
        return out;
    };
    const auto local = [](uint16_t tag, std::vector<uint8_t> value) {
        std::vector<uint8_t> out = {uint8_t(tag >> 8), uint8_t(tag), 0, uint8_t(value.size())};
        out.insert(out.end(), value.begin(), value.end());
        return out;
    };
    const auto join = [](std::initializer_list<std::vector<uint8_t>> parts) {
        std::vector<uint8_t> out;
        for (const auto& part : parts)
            out.insert(out.end(), part.begin(), part.end());
        return out;
    };
    const std::vector<uint8_t> m80 = {0x96, 0x69, 0x08, 0x00, 0x46, 0x78, 0x03, 0x1C,
                                      0x20, 0x50, 0x00, 0x00, 0xF0, 0xC0, 0x11, 0x81};
    // A black code value that a camera put into its camera set stays a value
    // of its own there too.
    const std::vector<uint8_t> camera = set(0x02, join({local(zarkit::kTagGammaForCDL, {5}), local(0xE105, {0x00, 0x40}),
                                                        local(zarkit::kTagWhiteBalance, {0x15, 0xE0})}));
    const std::vector<uint8_t> user = set(0x7F, join({local(zarkit::kTagUDAMSetIdentifier, m80),
                                                      local(0xE105, {0x00, 0x40}), local(0xE106, {0x01, 0x9A}),
                                                      local(0xE107, {0x03, 0xAC})}));

    const auto objects = ReadBack(MakeRdd18AncPackets({camera, user}, 11, 1, 4));
    ASSERT_EQ(2u, objects.size());
    const auto cameraSet = std::dynamic_pointer_cast<zarkit::CameraUnitMetadata>(objects[0]);
    const auto userSet = std::dynamic_pointer_cast<zarkit::UserDefinedAcquisitionMetadata>(objects[1]);
    ASSERT_TRUE(cameraSet && userSet);
    EXPECT_EQ(5, cameraSet->getGammaForCDL());
    EXPECT_EQ((std::vector<uint8_t>{0x00, 0x40}), cameraSet->getDarkProperty(zarkit::DarkPropertyKey(0xE105)));
    const std::pair<uint16_t, std::vector<uint8_t>> codeValues[] = {
        {0xE105, {0x00, 0x40}}, {0xE106, {0x01, 0x9A}}, {0xE107, {0x03, 0xAC}}};
    for (const auto& value : codeValues)
        EXPECT_EQ(value.second, userSet->getDarkProperty(zarkit::DarkPropertyKey(value.first))) << value.first;

    std::vector<boost::any> items;
    for (const auto& object : objects)
        items.emplace_back(object);
    const auto values = BuildCameraAttributeMap(items);
    EXPECT_EQ(5, boost::any_cast<uint8_t>(values.at("GammaForCDL")));
    EXPECT_EQ(5600, boost::any_cast<uint16_t>(values.at("WhiteBalance")));
    EXPECT_EQ(0xC0u, RawCodecFromAcquisitionSets(items));
}
