// Narrow texts of any bytes decode without overrunning the buffer, and
// what decodes re-encodes within its buffer.
#include <cstdint>
#include <vector>

#include "core/Utf8Text.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > 1 << 16)
        return 0;
    const int n = static_cast<int>(size);
    std::vector<char16_t> wide(size + 1);
    Utf8ToWideBuffer(wide.data(), n, reinterpret_cast<const char*>(data), n);
    const std::u16string text(wide.data());
    std::vector<char> narrow(4 * text.size() + 5);
    WideToUtf8Buffer(narrow.data(), static_cast<int>(4 * text.size() + 4), text.data(), static_cast<int>(text.size()));
    return 0;
}
