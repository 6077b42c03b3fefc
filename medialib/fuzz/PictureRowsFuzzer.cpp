// v210 and 16-bit ARGB pictures of any bytes: the first two bytes choose
// the width, the rest are the pixels. The vector conversions equal their
// plain twins and read no byte past the picture.
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "fileio/ColorConversion.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 2 || !HasSse2())
        return 0;
    const uint32_t width = 1 + (uint32_t(data[0]) | uint32_t(data[1] & 0x3) << 8);
    const std::vector<uint8_t> pixels(data + 2, data + size);

    const size_t argbRow = size_t(width) * 8;
    if (pixels.size() >= argbRow) {
        const uint32_t height = uint32_t(pixels.size() / argbRow);
        const std::vector<uint8_t> source(pixels.begin(), pixels.begin() + argbRow * height);
        std::vector<uint8_t> plain(size_t(width) * 4 * height), vector(plain.size());
        ConvertARGB16ToBGRA_Plain(plain.data(), source.data(), width, height);
        ConvertARGB16ToBGRA_SSE2(vector.data(), source.data(), width, height);
        if (plain != vector)
            std::abort();
    }
    const size_t v210Row = size_t(width + 47) / 48 * 128;
    if (pixels.size() >= v210Row) {
        const uint32_t height = uint32_t(pixels.size() / v210Row);
        const std::vector<uint8_t> source(pixels.begin(), pixels.begin() + v210Row * height);
        std::vector<uint8_t> plain(size_t(width) * 4 * height), vector(plain.size());
        const bool a = ConvertV210ToBGRA_Plain(plain.data(), source.data(), width, height);
        const bool b = ConvertV210ToBGRA_SSE2(vector.data(), source.data(), width, height);
        if (a != b || a == (width % 2 == 1) || plain != vector)
            std::abort();
    }
    return 0;
}
