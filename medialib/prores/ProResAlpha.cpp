#include "prores/ProResAlpha.h"

#include <cstring>

#include "prores/ProResTypes.h"

namespace fmt = prores_format;

namespace {

enum class AlphaForm { kFullByte, kVideoByte, kWord, kFloat };

struct VideoRangeTable
{
    uint8_t values[256];
    VideoRangeTable()
    {
        for (int a = 0; a < 256; ++a)
            values[a] = static_cast<uint8_t>(16 + (219 * a + 127) / 255);
    }
};

const VideoRangeTable& VideoRange()
{
    static const VideoRangeTable table;
    return table;
}

template <bool Sixteen, AlphaForm Form>
inline void StoreSample(uint8_t* at, uint32_t v)
{
    switch (Form) {
    case AlphaForm::kFullByte: *at = static_cast<uint8_t>(Sixteen ? (v * 65281u + 8388608u) >> 24 : v); break;
    case AlphaForm::kVideoByte:
        *at = Sixteen ? static_cast<uint8_t>(((v * 56065u + 8388608u) >> 24) + 16) : VideoRange().values[v];
        break;
    case AlphaForm::kWord: {
        const uint32_t w = Sixteen ? v : v * 257u;
        at[0] = static_cast<uint8_t>(w);
        at[1] = static_cast<uint8_t>(w >> 8);
        break;
    }
    case AlphaForm::kFloat: {
        const float f = static_cast<float>(v * (Sixteen ? 1.0 / 65535.0 : 1.0 / 255.0));
        std::memcpy(at, &f, 4);
        break;
    }
    }
}

template <bool Sixteen, AlphaForm Form>
int DecodeAlpha(ProResBitReader& reader, uint8_t* plane, int32_t stride, int32_t samplesPerRow, int32_t rows)
{
    constexpr int kBytes = Form == AlphaForm::kWord ? 2 : (Form == AlphaForm::kFloat ? 4 : 1);
    constexpr uint32_t kMax = Sixteen ? 65535u : 255u;
    constexpr int kValueBits = Sixteen ? 16 : 8;
    constexpr int kDifferenceBits = Sixteen ? 7 : 4;
    if (samplesPerRow <= 0 || rows <= 0)
        return 1;
    const int64_t total = int64_t(samplesPerRow) * rows;
    int64_t index = 0;
    int32_t column = 0;
    uint8_t* rowStart = plane;
    bool opaque = true;
    auto store = [&](uint32_t value) {
        StoreSample<Sixteen, Form>(rowStart + column * kBytes, value);
        if (++column == samplesPerRow) {
            column = 0;
            rowStart += stride;
        }
        ++index;
    };
    uint32_t value = kMax;
    while (index < total) {
        if (reader.Read(1)) {
            // A full-width field is a difference too, taken modulo the range.
            value = (value + reader.Read(kValueBits)) & kMax;
        } else {
            const uint32_t code = reader.Read(kDifferenceBits);
            const uint32_t magnitude = code / 2 + 1;
            value = ((code & 1) ? value - magnitude : value + magnitude) & kMax;
        }
        if (value != kMax)
            opaque = false;
        store(value);
        if (index >= total)
            break;
        if (reader.Read(1) == 0) {
            uint32_t run = reader.Read(4);
            if (run == 0)
                run = reader.Read(11);
            while (run > 0 && index < total) {
                store(value);
                --run;
            }
        }
    }
    return opaque ? 1 : 0;
}

template <AlphaForm Form>
ProResAlphaDecode DecoderFor(uint32_t alphaType)
{
    if (alphaType == 1)
        return DecodeAlpha<false, Form>;
    if (alphaType == 2)
        return DecodeAlpha<true, Form>;
    return nullptr;
}

} // namespace

ProResAlphaDecoder ProResChooseAlphaDecoder(uint32_t alphaType, uint32_t pixelFormat, bool discard)
{
    ProResAlphaDecoder decoder;
    decoder.alphaType = alphaType;
    if (discard)
        return decoder;
    switch (pixelFormat) {
    case fmt::kArgb:
    case fmt::kBgra:
    case fmt::kR408:
    case fmt::kY408:
        decoder.bytesPerSample = 1;
        decoder.decode = DecoderFor<AlphaForm::kFullByte>(alphaType);
        break;
    case fmt::kV408:
        decoder.bytesPerSample = 1;
        decoder.decode = DecoderFor<AlphaForm::kVideoByte>(alphaType);
        break;
    case fmt::kB64a:
    case fmt::kY416:
        decoder.bytesPerSample = 2;
        decoder.decode = DecoderFor<AlphaForm::kWord>(alphaType);
        break;
    case fmt::kR4fl:
        decoder.bytesPerSample = 4;
        decoder.decode = DecoderFor<AlphaForm::kFloat>(alphaType);
        break;
    default: break;
    }
    return decoder;
}
