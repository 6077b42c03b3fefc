// Firmware images and ".aum" records from a file: Intel HEX in each
// widening mode into a small buffer and as a size query, then the bytes as
// a run of ".aum" records.
#include "shell/ImageReaders.h"

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include <unistd.h>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // The readers take a path: the input goes to a file of this process in
    // the temporary folder.
    static const std::string name = "/tmp/fuzz-image-" + std::to_string(::getpid());
    FILE* f = std::fopen(name.c_str(), "wb");
    if (!f)
        return 0;
    std::fwrite(data, 1, size, f);
    std::fclose(f);
    std::vector<uint8_t> buffer(0x10000);
    for (int widen = 0; widen < 3; ++widen) {
        int32_t length = static_cast<int32_t>(buffer.size());
        int complete = 0;
        LoadIntelHexImage(buffer.data(), static_cast<uint32_t>(widen) * 0x100, &length, &complete, name.c_str(), widen);
        length = 0;
        LoadIntelHexImage(nullptr, 0, &length, nullptr, name.c_str(), widen);
    }
    std::vector<uint8_t> record(0x20000);
    if (FILE* in = std::fopen(name.c_str(), "rb")) {
        for (int k = 0; k < 64 && ReadAumRecord(in, record.data()) == 0; ++k) {
        }
        std::fclose(in);
    }
    return 0;
}
