#include "mxf/AncPacket.h"

#include <algorithm>

#include "core/util/Assert.h"
#include "core/util/VectorStream.h"
#include "mxf/ExternalValueReaders.h"

namespace {

// Line, wrapping, coding, sample count, element count and length.
constexpr uint64_t kSmallestPacket = 14;

} // namespace

void ReadAncPacket(std::istream& stream, AncPacket& packet)
{
    ReadExternalUInt16(stream, packet.lineNumber);
    ReadExternalUInt8(stream, packet.wrappingType);
    ReadExternalUInt8(stream, packet.payloadSampleCoding);
    ReadExternalUInt16(stream, packet.payloadSampleCount);
    ReadExternalByteArray(stream, packet.payload);
}

void ReadAncPacketList(std::istream& stream, std::vector<AncPacket>& packets)
{
    const std::streamsize available = stream.rdbuf() ? stream.rdbuf()->in_avail() : 0;
    if (available <= 0) {
        packets.clear();
        return;
    }
    uint16_t count = 0;
    ReadExternalUInt16(stream, count);
    packets.clear();
    packets.reserve(std::min<uint64_t>(count, uint64_t(available) / kSmallestPacket));
    for (uint16_t i = 0; i < count; ++i) {
        packets.emplace_back();
        ReadAncPacket(stream, packets.back());
    }
}

void DecodeAncPacketList(const std::vector<uint8_t>& bytes, std::vector<AncPacket>& packets)
{
    util::vector_istream<char> stream(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    ReadAncPacketList(stream, packets);
    util::Assert(stream.rdbuf()->in_avail() <= 0, "valid external length");
}
