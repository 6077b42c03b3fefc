// kufileio-decode FILE N OUT: decodes the first N pictures of a media file's
// video (MXF) with the library's decoders, in the decoder's own layout, and
// writes them one after the other to OUT. Prints the layout, size and
// count to standard output.
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "CLumriFrameIndex.h"
#include "CLumriFrameMap.h"
#include "CLumriVideoFormat.h"
#include "CMediaFile.h"
#include "constants/PixelTypes.h"
#include "decoders/AvcDecoder.h"
#include "decoders/DnxhdDecoder.h"
#include "decoders/DvDecoder.h"
#include "decoders/Mpeg2Decoder.h"
#include "imaging/Pools.h"
#include "params/ParamBuilder.h"
#include "params/IParameterList.h"

namespace {

std::u16string Widen(const std::string& text) { return std::u16string(text.begin(), text.end()); }

struct Source
{
    CMediaFile* file = nullptr;
    CXMFMetaChannel* channel = nullptr;
    CLumriFrameMap* map = nullptr;
    std::vector<uint8_t> stored;

    // The coded bytes of the frame at a stream position.
    bool Frame(uint32_t position, const uint8_t*& data, uint32_t& size)
    {
        CLumriFrameIndex index;
        return map->GetStreamIndex(position, index) && file->ReadCodedFrame(channel, index, stored, data, size);
    }
};

class Sink
{
public:
    Sink(FILE* out, uint32_t wanted) : m_out(out), m_wanted(wanted) {}
    bool Full() const { return m_written >= m_wanted; }
    uint32_t Written() const { return m_written; }
    bool Write(const std::shared_ptr<IImage>& image)
    {
        ImageMapGuard guard(image, kMapRead);
        if (!guard.Data())
            return false;
        const uint32_t bytes = image->GetAttributes()->GetImageSize();
        if (std::fwrite(guard.Data(), 1, bytes, m_out) != bytes)
            return false;
        ++m_written;
        return true;
    }

private:
    FILE* m_out;
    uint32_t m_wanted;
    uint32_t m_written = 0;
};

int Fail(const char* what, HRESULT hr)
{
    std::fprintf(stderr, "kufileio-decode: %s failed (0x%08X)\n", what, static_cast<unsigned>(hr));
    return 1;
}

int DecodeStreaming(IDecodeVideo& decoder, Source& source, const CLumriVideoFormat& format, Sink& sink)
{
    DecoderFormatSettings settings;
    settings.nativeOutput = 1;
    settings.pixelType = 0;
    const uint8_t* first = nullptr;
    uint32_t firstSize = 0;
    if (!source.Frame(0, first, firstSize))
        return Fail("reading the first frame", KU_E_FAIL);
    const std::vector<uint8_t> firstFrame(first, first + firstSize);
    HRESULT hr = decoder.Open(&settings, nullptr, nullptr, format.GetCodecData(), format.GetCodecDataLength(),
                              firstFrame.data(), static_cast<int32_t>(firstFrame.size()));
    if (hr < 0)
        return Fail("open", hr);
    DecoderInputFlags flags;
    decoder.GetInputFlags(&flags);
    int32_t width = 0, height = 0;
    if ((hr = decoder.GetFrameSize(&width, &height)) < 0)
        return Fail("frame size", hr);
    // The decoder's own layout, from its first picture.
    uint8_t ready = 0;
    int32_t consumed = 0;
    decoder.PutData(firstFrame.data(), static_cast<uint32_t>(firstFrame.size()), &consumed);
    decoder.QueryStatus(&ready);
    if (!ready)
    {
        decoder.PutData(nullptr, 0, &consumed);
        decoder.QueryStatus(&ready);
    }
    if ((hr = decoder.GetDecodedFrame(nullptr, nullptr)) < 0)
        return Fail("native type", hr);
    decoder.ApplyOptions();
    const int32_t pixelType = decoder.GetPixelType();
    decoder.GetFrameSize(&width, &height);
    std::printf("layout %s %dx%d\n", PixelTypeName(pixelType).c_str(), width, height);

    auto pool = MakeImagePool();
    auto drain = [&]() -> HRESULT {
        for (int n = 0; n < 64; ++n)
        {
            uint8_t isReady = 0;
            decoder.QueryStatus(&isReady);
            if (!isReady)
                return KU_S_OK;
            if (sink.Full())
            {
                decoder.SkipFrame();
                continue;
            }
            std::shared_ptr<IImage> image = pool->CreateImage(MakeImageAttributes(width, height, uint32_t(pixelType)));
            const HRESULT got = decoder.GetDecodedFrame(&image, nullptr);
            if (got < 0)
                return got;
            if (!sink.Write(image))
                return KU_E_FAIL;
        }
        return KU_S_OK;
    };
    const uint32_t frames = source.map->GetFrameCount();
    for (uint32_t i = 0; i < frames && !sink.Full(); ++i)
    {
        const uint8_t* data = nullptr;
        uint32_t size = 0;
        if (!source.Frame(i, data, size))
            return Fail("reading a frame", KU_E_FAIL);
        uint32_t at = 0;
        while (at < size)
        {
            decoder.PutData(data + at, size - at, &consumed);
            if (consumed <= 0)
                return Fail("feeding", KU_E_FAIL);
            at += static_cast<uint32_t>(consumed);
            if ((hr = drain()) < 0)
                return Fail("decoding", hr);
        }
    }
    for (int n = 0; n < 64 && !sink.Full(); ++n)
    {
        decoder.PutData(nullptr, 0, &consumed);
        const uint32_t before = sink.Written();
        if ((hr = drain()) < 0)
            return Fail("decoding", hr);
        if (sink.Written() == before)
            break;
    }
    return 0;
}

int DecodeWhole(IDecodeVideoNonStreaming& decoder, Source& source, const CLumriVideoFormat& format, Sink& sink)
{
    DecoderFormatSettings settings;
    settings.nativeOutput = 1;
    std::shared_ptr<IParameterList> parameters = CreateParameterList();
    param_builder::int_param(parameters, u"decoder.param.height").set_value(static_cast<int32_t>(format.GetContentSizeY()));
    param_builder::int_param(parameters, u"decoder.param.width").set_value(static_cast<int32_t>(format.GetContentSizeX()));
    const uint8_t* first = nullptr;
    uint32_t firstSize = 0;
    if (!source.Frame(0, first, firstSize))
        return Fail("reading the first frame", KU_E_FAIL);
    const std::vector<uint8_t> firstFrame(first, first + firstSize);
    const bool hasCodecData = format.GetCodecDataLength() > 0;
    HRESULT hr = decoder.Open(&settings, nullptr, &parameters,
                              hasCodecData ? format.GetCodecData() : firstFrame.data(),
                              hasCodecData ? format.GetCodecDataLength() : static_cast<uint32_t>(firstFrame.size()),
                              firstFrame.data(), static_cast<int32_t>(firstFrame.size()));
    if (hr < 0)
        return Fail("open", hr);
    const int32_t pixelType = decoder.GetPixelType();
    int32_t width = 0, height = 0;
    if ((hr = decoder.GetFrameSize(&width, &height)) < 0)
        return Fail("frame size", hr);
    std::printf("layout %s %dx%d\n", PixelTypeName(pixelType).c_str(), width, height);
    auto pool = MakeImagePool();
    const uint32_t frames = source.map->GetFrameCount();
    for (uint32_t i = 0; i < frames && !sink.Full(); ++i)
    {
        const uint8_t* data = nullptr;
        uint32_t size = 0;
        if (!source.Frame(i, data, size))
            return Fail("reading a frame", KU_E_FAIL);
        std::shared_ptr<IImage> image = pool->CreateImage(MakeImageAttributes(width, height, uint32_t(pixelType)));
        {
            ImageMapGuard guard(image, kMapWrite);
            hr = decoder.DecodeFrame(data, size, static_cast<uint8_t*>(guard.Data()),
                                     static_cast<int32_t>(image->GetAttributes()->GetImageSize()), pixelType);
        }
        if (hr < 0)
            return Fail("decoding", hr);
        if (!sink.Write(image))
            return Fail("writing", KU_E_FAIL);
    }
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 4)
    {
        std::fprintf(stderr, "usage: kufileio-decode FILE N OUT\n");
        return 2;
    }
    const long wanted = std::strtol(argv[2], nullptr, 10);
    if (wanted <= 0)
    {
        std::fprintf(stderr, "kufileio-decode: N must be a positive count\n");
        return 2;
    }
    Source source;
    if (CMediaFile::OpenFile(Widen(argv[1]), source.file) != CMediaFile::kOk || !source.file)
    {
        std::fprintf(stderr, "kufileio-decode: %s: cannot open\n", argv[1]);
        return 1;
    }
    struct Closer
    {
        ~Closer() { CMediaFile::CloseFile(file); }
        CMediaFile* file;
    } closer{source.file};
    uint16_t index = 0;
    if (source.file->FindNextVideoChannel(index) != CMediaFile::kOk ||
        source.file->GetChannel(&source.channel, index) != CMediaFile::kOk || !source.channel ||
        !(source.map = source.channel->GetFrameMap()) || !source.channel->GetVideoFormat())
    {
        std::fprintf(stderr, "kufileio-decode: %s: no video\n", argv[1]);
        return 1;
    }
    const CLumriVideoFormat& format = *source.channel->GetVideoFormat();
    FILE* out = std::fopen(argv[3], "wb");
    if (!out)
    {
        std::fprintf(stderr, "kufileio-decode: %s: cannot write\n", argv[3]);
        return 1;
    }
    Sink sink(out, static_cast<uint32_t>(wanted));
    int rc = 0;
    switch (format.GetCodec())
    {
    case CLumriVideoFormat::kCodecXavc: {
        XAVCDecoder decoder;
        rc = DecodeStreaming(decoder, source, format, sink);
        break;
    }
    case CLumriVideoFormat::kCodecAvc: {
        AVCDecoder decoder;
        rc = DecodeStreaming(decoder, source, format, sink);
        break;
    }
    case CLumriVideoFormat::kCodecMpeg2Lgop:
    case CLumriVideoFormat::kCodecPlenar30:
    case CLumriVideoFormat::kCodecPlenar40:
    case CLumriVideoFormat::kCodecPlenar50: {
        MPEG2Decoder decoder;
        rc = DecodeStreaming(decoder, source, format, sink);
        break;
    }
    case CLumriVideoFormat::kCodecDnxhd: {
        DNxHDDecoder decoder;
        rc = DecodeWhole(decoder, source, format, sink);
        break;
    }
    case CLumriVideoFormat::kCodecDv25:
    case CLumriVideoFormat::kCodecDv50: {
        DVDecoder decoder;
        rc = DecodeWhole(decoder, source, format, sink);
        break;
    }
    default:
        std::fprintf(stderr, "kufileio-decode: no decoder for codec %u\n", static_cast<unsigned>(format.GetCodec()));
        rc = 1;
    }
    if (std::fclose(out) != 0)
        rc = 1;
    std::printf("frames %u\n", sink.Written());
    return rc;
}
