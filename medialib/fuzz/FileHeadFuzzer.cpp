// The head test of the reader choice on any bytes: it reads only the bytes
// it is given, and a head of 11 bytes or less is never refused.
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "fileio/CKuFileIOManager.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // A copy of exactly the bytes, so a read past them is caught.
    const std::vector<uint8_t> head(data, data + size);
    const bool refused = IsRefusedFileHead(head.data(), uint32_t(head.size()));
    if (size <= 11 && refused)
        std::abort();
    return 0;
}
