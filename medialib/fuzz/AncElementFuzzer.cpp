// ANC frame elements of any bytes: each either decodes or is refused with
// an assertion failure; no other outcome, no read outside the bytes.
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "core/util/Assert.h"
#include "mxf/AncPacket.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::vector<uint8_t> bytes(data, data + size);
    std::vector<AncPacket> packets;
    try {
        DecodeAncPacketList(bytes, packets);
    } catch (const util::assertion_failure&) {
        return 0;
    }
    // A decoded element holds at least its count and 14 bytes per packet.
    if (!packets.empty() && size < 2 + 14 * packets.size())
        std::abort();
    return 0;
}
