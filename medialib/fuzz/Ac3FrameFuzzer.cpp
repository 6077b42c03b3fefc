// AC-3 syncframes of any bytes: the header read, whole frames decoded by
// the decoder class (in either byte order), and the decoding core driven
// with every output mode, dual-mono, stereo and compression mode, custom
// and karaoke levels. Every sample stays in [-1, 1) and nothing is written
// outside the caller's buffers.
#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

#include "decoders/Ac3Core.h"
#include "decoders/Ac3Decoder.h"

namespace {

void CheckSamples(const double* samples, size_t count)
{
    for (size_t i = 0; i < count; ++i)
        if (!(samples[i] >= -1.0 && samples[i] < 1.0))
            __builtin_trap();
}

// The decoder class on the input cut into frames of the header's size.
void DecodeFrames(const uint8_t* data, size_t size)
{
    AC3Decoder decoder;
    AudioCodecHeader header;
    if (decoder.Initialize(&header, data, uint32_t(size)) < 0)
        return;
    const size_t count = 1536 * size_t(header.channelCount);
    std::vector<double> out(count + 1, 0.0);
    out[count] = 2.0; // guard
    size_t pos = 0;
    for (int frame = 0; frame < 4 && pos < size; ++frame)
    {
        const size_t bytes = std::min<size_t>(header.frameSize ? header.frameSize : size, size - pos);
        std::vector<uint8_t> copy(data + pos, data + pos + bytes);
        uint32_t consumed = 0;
        decoder.Decode(out.data(), uint32_t(count), copy.data(), uint32_t(copy.size()), &consumed);
        if (consumed != bytes || out[count] != 2.0)
            __builtin_trap();
        CheckSamples(out.data(), count);
        pos += bytes;
    }
}

// The core with settings taken from the last three bytes, on a frame
// buffer padded to the largest frame.
void DriveCore(const uint8_t* data, size_t size)
{
    if (size < 4)
        return;
    const uint8_t mode = data[size - 3], options = data[size - 2], extra = data[size - 1];
    std::vector<uint16_t> frame(1920 + 16, 0);
    std::memcpy(frame.data(), data, std::min(size, frame.size() * 2));
    // Host-order words as the core reads them.
    for (uint16_t& w : frame)
        w = uint16_t((w >> 8) | (w << 8));
    std::vector<double> out(6 * 1536 + 1, 0.0);
    out.back() = 2.0;
    double* slots[6];
    int16_t strides[6];
    const int16_t zeros[6] = {};
    for (int i = 0; i < 6; ++i)
    {
        slots[i] = out.data() + i;
        strides[i] = 6;
    }
    const double custom[36] = {0.5, 0.25, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0.5, 0.25, 0, 0,
                               0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 1};
    const double karaoke[6] = {0.8, -0.5, 0.6, 0.7, 1.0, 0.0};
    ac3::Ac3Core core;
    for (uint16_t block = 0; block < 6; ++block)
    {
        ac3::Ac3Settings settings;
        settings.frame = frame.data();
        settings.outputs = slots;
        settings.strides = strides;
        settings.third = zeros;
        settings.control = uint16_t((mode & 0x0F) | ((options & 0x3F) << 8));
        settings.block = block;
        settings.cutScale = (extra & 3) / 2.0;
        settings.boostScale = ((extra >> 2) & 3) / 2.0;
        settings.repeatLimit = uint16_t((extra >> 4) & 3);
        settings.customMatrix = (extra & 0x40) ? custom : nullptr;
        settings.karaokeParameters = (extra & 0x80) ? karaoke : nullptr;
        ac3::Ac3CallRecord call;
        call.errorIndicator = int16_t((mode >> 4) == 1 ? -1 : (mode >> 4) == 2 ? 1 : 0);
        call.settings = &settings;
        ac3::Ac3BlockResult result;
        ac3::ac3_dec(&result, core.State(), &call);
        if (result.marker != 0x0701 || out.back() != 2.0)
            __builtin_trap();
        for (double*& s : slots)
            s += 6 * 256;
    }
    CheckSamples(out.data(), out.size() - 1);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    DecodeFrames(data, size);
    DriveCore(data, size);
    return 0;
}
