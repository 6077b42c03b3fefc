// ANC frame elements of any bytes read as the MXF reader reads a frame's
// acquisition metadata: the packets joined in sequence, decoded by the kit,
// then the camera values and the RAW camera taken from the sets. Broken
// input ends in an exception of the readers or the kit, never anything else.
#include <cstdint>
#include <exception>
#include <vector>

#include "mxf/AcquisitionMetadataReaders.h"
#include "mxf/AncPacket.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::vector<uint8_t> bytes(data, data + size);
    std::vector<AncPacket> packets;
    try {
        DecodeAncPacketList(bytes, packets);
        static const auto parser = zarkit::createMXFAcquisitionMetadataModelParser();
        const auto objects = ParseAncAcquisitionMetadata(packets, parser);
        const std::vector<boost::any> items(objects.begin(), objects.end());
        BuildCameraAttributeMap(items);
        RawCodecFromAcquisitionSets(items);
    } catch (const std::exception&) {
    }
    return 0;
}
