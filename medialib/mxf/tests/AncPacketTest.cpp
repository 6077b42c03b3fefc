#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "core/util/Assert.h"
#include "core/util/VectorStream.h"
#include "mxf/AncPacket.h"
#include "mxf/ExternalValueReaders.h"

namespace {

using Bytes = std::vector<uint8_t>;

std::string FailureOf(const Bytes& bytes)
{
    std::vector<AncPacket> packets;
    try {
        DecodeAncPacketList(bytes, packets);
    } catch (const util::assertion_failure& e) {
        return e.what();
    }
    return "";
}

// One packet: line 9, frame wrapping, 8-bit coding, 3 samples, elements of
// the given length whose first bytes are "abc".
Bytes OnePacket(uint8_t elementLength)
{
    Bytes b = {0x00, 0x01, 0x00, 0x09, 0x01, 0x04, 0x00, 0x03,
               0x00, 0x00, 0x00, 0x03, 0x00, 0x00, 0x00, elementLength};
    for (char c : {'a', 'b', 'c'}) {
        b.push_back(static_cast<uint8_t>(c));
        for (int i = 1; i < elementLength; ++i)
            b.push_back(0);
    }
    return b;
}

TEST(ExternalValues, BigEndianIntegers)
{
    std::string bytes("\x12\x34\x00\x00\x01\x00\xFE", 7);
    std::istringstream in(bytes);
    uint16_t u16 = 0;
    uint32_t u32 = 0;
    uint8_t u8 = 0;
    ReadExternalUInt16(in, u16);
    ReadExternalUInt32(in, u32);
    ReadExternalUInt8(in, u8);
    EXPECT_EQ(u16, 0x1234);
    EXPECT_EQ(u32, 256u);
    EXPECT_EQ(u8, 0xFE);
    EXPECT_THROW(ReadExternalUInt8(in, u8), util::assertion_failure);
}

TEST(AncPacketList, DecodesPackets)
{
    for (uint8_t length : {1, 2}) {
        std::vector<AncPacket> packets;
        DecodeAncPacketList(OnePacket(length), packets);
        ASSERT_EQ(packets.size(), 1u) << int(length);
        EXPECT_EQ(packets[0].lineNumber, 9);
        EXPECT_EQ(packets[0].wrappingType, 1);
        EXPECT_EQ(packets[0].payloadSampleCoding, 4);
        EXPECT_EQ(packets[0].payloadSampleCount, 3);
        EXPECT_EQ(packets[0].payload, Bytes({'a', 'b', 'c'}));
    }
    for (const Bytes& empty : {Bytes{}, Bytes{0x00, 0x00}}) {
        std::vector<AncPacket> packets(2);
        DecodeAncPacketList(empty, packets);
        EXPECT_TRUE(packets.empty());
    }
}

TEST(AncPacketList, MalformedElementsFailWithTheirReason)
{
    Bytes trailing = OnePacket(1);
    trailing.push_back(0x00);
    Bytes cut = OnePacket(1);
    cut.pop_back();
    Bytes zeroLength = OnePacket(1);
    zeroLength[15] = 0;
    Bytes longElements = OnePacket(1);
    longElements[15] = 200;
    // A huge count with few bytes present fails without a huge allocation.
    Bytes hugeCount = OnePacket(1);
    hugeCount[8] = hugeCount[9] = hugeCount[10] = hugeCount[11] = 0xFF;
    Bytes manyPackets = {0xFF, 0xFF, 0x00};

    const struct
    {
        const char* name;
        const Bytes& bytes;
        const char* failure;
    } cases[] = {
        {"trailing byte", trailing, "assertion failure: valid external length"},
        {"cut short", cut, "assertion failure: successful get()"},
        {"element length 0", zeroLength, "assertion failure: valid external length"},
        {"element past the end", longElements, "assertion failure: successful seekg()"},
        {"huge element count", hugeCount, "assertion failure: successful get()"},
        {"many packets", manyPackets, "assertion failure: successful get()"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(FailureOf(c.bytes), c.failure) << c.name;
}

TEST(VectorStream, SeeksOnlyInsideTheRange)
{
    const char data[] = "abcdef";
    util::vector_istream<char> in(data, 6);
    in.seekg(6);
    EXPECT_TRUE(in.good());
    EXPECT_EQ(in.get(), std::char_traits<char>::eof());
    in.clear();
    in.seekg(-2, std::ios_base::end);
    EXPECT_EQ(in.get(), 'e');
    in.seekg(7);
    EXPECT_TRUE(in.fail());
    in.clear();
    EXPECT_EQ(in.tellg(), 5);
    in.seekg(-6, std::ios_base::cur);
    EXPECT_TRUE(in.fail());

    util::vector_istream<char> empty(data, 0);
    empty.seekg(0);
    EXPECT_TRUE(empty.fail());
}

} // namespace
