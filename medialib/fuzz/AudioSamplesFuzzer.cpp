// Sample converters and mixers between any pair of types on any bytes:
// the first bytes choose the types, the gain, the strides and channels;
// every routine reads and writes only the samples it is given.
#include <cstdint>
#include <cstring>
#include <vector>

#include "audio/convert/SampleTypes.h"

namespace {

const uint32_t kTypes[] = {kPcm8Unsigned, kPcm8Signed, kPcm16, kPcm16BigEndian, kPcm24, kPcm24BigEndian, kPcm32,
                           kPcm32BigEndian, kPcm16RightAligned, kPcm24RightAligned, kPcm24Unpacked, kFloat,
                           kFloatBigEndian, kDouble, kDoubleBigEndian};
constexpr size_t kTypeCount = sizeof kTypes / sizeof kTypes[0];

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 8)
        return 0;
    const uint32_t to = kTypes[data[0] % kTypeCount];
    const uint32_t from = kTypes[data[1] % kTypeCount];
    float gain = 0;
    std::memcpy(&gain, data + 2, 4);
    const uint32_t destinationStride = 1 + data[6] % 4, sourceStride = 1 + data[7] % 4;
    const std::vector<uint8_t> source(data + 8, data + size);
    const int64_t count = int64_t(source.size() / SampleBytes(from));
    if (SampleConvertFn convert = GetSampleConverter(to, from)) {
        std::vector<uint8_t> out(size_t(count) * SampleBytes(to));
        convert(out.data(), uint64_t(count), source.data(), count, gain);
        // In place when the types are the same size.
        if (SampleBytes(to) == SampleBytes(from)) {
            std::vector<uint8_t> buffer = source;
            convert(buffer.data(), uint64_t(count), buffer.data(), count, gain);
        }
    }
    if (SampleMixFn mix = GetSampleMixer(to, from)) {
        const int64_t frames = count / sourceStride;
        std::vector<uint8_t> destination(size_t(frames) * destinationStride * SampleBytes(to), 0x5A);
        mix(destination.data(), destinationStride, destinationStride - 1, source.data(), sourceStride,
            sourceStride - 1, frames, gain);
    }
    return 0;
}
