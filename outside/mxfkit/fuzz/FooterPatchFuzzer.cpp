// A finished file's footer patch over the fuzzer's bytes: the random index
// pack and the partition offsets it names come from outside. A bad file must
// end in zarkit::Error with the bytes unchanged; anything else is a finding.
#include "ZarkitWriter.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <sstream>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const std::string bytes(reinterpret_cast<const char *>(data), size);
    std::stringstream file(bytes, std::ios::in | std::ios::out | std::ios::binary);
    try {
        zarkit::patchFooterOffsets(file);
    } catch (const zarkit::Error &) {
        if (file.str() != bytes)
            std::abort(); // refused, yet written
    }
    return 0;
}
