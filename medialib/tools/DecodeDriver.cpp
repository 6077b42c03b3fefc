#include "tools/DecodeDriver.h"

#include <cstdio>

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
#include "params/IParameterList.h"
#include "params/ParamBuilder.h"
#include "pipeline/providers/StreamingDecoderThreadData.h"
#include "prores/ProResDecoder.h"

namespace {

std::u16string Widen(const std::string& text) { return std::u16string(text.begin(), text.end()); }

struct Source
{
    CMediaFile* file;
    CXMFMetaChannel* channel;
    CLumriFrameMap* map;
    std::vector<uint8_t> stored;

    // QuickTime AVC: NAL units behind length fields of this size, and the
    // parameter sets of the avcC box behind start codes.
    uint8_t lengthSize = 0;
    std::vector<uint8_t> startCodeConfig;
    std::vector<uint8_t> converted;

    // The coded bytes of the frame at a stream position, as an elementary
    // stream.
    bool Frame(uint32_t position, const uint8_t*& data, uint32_t& size)
    {
        CLumriFrameIndex index;
        if (!map->GetStreamIndex(position, index) || !file->ReadCodedFrame(channel, index, stored, data, size))
            return false;
        if (lengthSize == 0)
            return true;
        converted.clear();
        for (uint32_t at = 0; size - at > lengthSize;)
        {
            uint32_t n = 0;
            for (uint8_t i = 0; i < lengthSize; ++i)
                n = (n << 8) | data[at + i];
            if (n > size - at - lengthSize)
                break;
            converted.insert(converted.end(), {0, 0, 0, 1});
            converted.insert(converted.end(), data + at + lengthSize, data + at + lengthSize + n);
            at += lengthSize + n;
        }
        data = converted.data();
        size = static_cast<uint32_t>(converted.size());
        return true;
    }
};

// Sets up a source of QuickTime AVC (an avcC box in the codec data).
void UseAvcConfig(Source& source, const CLumriVideoFormat& format)
{
    std::vector<CodecConfigBox> boxes;
    uint32_t largest = 0;
    if (!CLumriVideoFormat::FindCodecConfigBoxes(format.GetCodecData(), format.GetCodecDataLength(), boxes, largest,
                                                 true) ||
        boxes.empty() || boxes[0].second < 13)
        return;
    source.lengthSize = static_cast<uint8_t>((boxes[0].first[12] & 3) + 1);
    source.startCodeConfig = StartCodeUnitsOfAvcc(boxes[0].first, boxes[0].second);
}

struct Run
{
    uint32_t wanted;
    const DecodeDriver::Sink& sink;
    std::string& message;
    std::string& layout;
    uint32_t written = 0;
    bool stopped = false;

    bool Full() const { return written >= wanted || stopped; }
    void Deliver(const std::shared_ptr<IImage>& image)
    {
        if (!sink(image))
            stopped = true;
        ++written;
    }
    int Fail(const char* what, HRESULT hr)
    {
        char text[96];
        std::snprintf(text, sizeof text, "%s failed (0x%08X)", what, static_cast<unsigned>(hr));
        message = text;
        return 1;
    }
    void NoteLayout(int32_t pixelType, int32_t width, int32_t height)
    {
        layout = PixelTypeName(pixelType) + " " + std::to_string(width) + "x" + std::to_string(height);
    }
};

int DecodeStreaming(IDecodeVideo& decoder, Source& source, const CLumriVideoFormat& format, Run& run)
{
    DecoderFormatSettings settings;
    settings.nativeOutput = 1;
    settings.pixelType = 0;
    const uint8_t* first = nullptr;
    uint32_t firstSize = 0;
    if (!source.Frame(0, first, firstSize))
        return run.Fail("reading the first frame", KU_E_FAIL);
    const std::vector<uint8_t> firstFrame(first, first + firstSize);
    const bool startCodes = !source.startCodeConfig.empty();
    HRESULT hr = decoder.Open(&settings, nullptr, nullptr,
                              startCodes ? source.startCodeConfig.data() : format.GetCodecData(),
                              startCodes ? static_cast<uint32_t>(source.startCodeConfig.size())
                                         : format.GetCodecDataLength(),
                              firstFrame.data(), static_cast<int32_t>(firstFrame.size()));
    if (hr < 0)
        return run.Fail("open", hr);
    DecoderInputFlags flags;
    decoder.GetInputFlags(&flags);
    int32_t width = 0, height = 0;
    if ((hr = decoder.GetFrameSize(&width, &height)) < 0)
        return run.Fail("frame size", hr);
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
        return run.Fail("native type", hr);
    decoder.ApplyOptions();
    const int32_t pixelType = decoder.GetPixelType();
    decoder.GetFrameSize(&width, &height);
    run.NoteLayout(pixelType, width, height);

    auto pool = MakeImagePool();
    auto drain = [&]() -> HRESULT {
        for (int n = 0; n < 64; ++n)
        {
            uint8_t isReady = 0;
            decoder.QueryStatus(&isReady);
            if (!isReady)
                return KU_S_OK;
            if (run.Full())
            {
                decoder.SkipFrame();
                continue;
            }
            std::shared_ptr<IImage> image = pool->CreateImage(MakeImageAttributes(width, height, uint32_t(pixelType)));
            const HRESULT got = decoder.GetDecodedFrame(&image, nullptr);
            if (got < 0)
                return got;
            run.Deliver(image);
        }
        return KU_S_OK;
    };
    const uint32_t frames = source.map->GetFrameCount();
    for (uint32_t i = 0; i < frames && !run.Full(); ++i)
    {
        const uint8_t* data = nullptr;
        uint32_t size = 0;
        if (!source.Frame(i, data, size))
            return run.Fail("reading a frame", KU_E_FAIL);
        uint32_t at = 0;
        while (at < size)
        {
            decoder.PutData(data + at, size - at, &consumed);
            if (consumed <= 0)
                return run.Fail("feeding", KU_E_FAIL);
            at += static_cast<uint32_t>(consumed);
            if ((hr = drain()) < 0)
                return run.Fail("decoding", hr);
        }
    }
    for (int n = 0; n < 64 && !run.Full(); ++n)
    {
        decoder.PutData(nullptr, 0, &consumed);
        const uint32_t before = run.written;
        if ((hr = drain()) < 0)
            return run.Fail("decoding", hr);
        if (run.written == before)
            break;
    }
    return 0;
}

int DecodeWhole(IDecodeVideoNonStreaming& decoder, Source& source, const CLumriVideoFormat& format, Run& run)
{
    DecoderFormatSettings settings;
    settings.nativeOutput = 1;
    std::shared_ptr<IParameterList> parameters = CreateParameterList();
    param_builder::int_param(parameters, u"decoder.param.height").set_value(static_cast<int32_t>(format.GetContentSizeY()));
    param_builder::int_param(parameters, u"decoder.param.width").set_value(static_cast<int32_t>(format.GetContentSizeX()));
    const uint8_t* first = nullptr;
    uint32_t firstSize = 0;
    if (!source.Frame(0, first, firstSize))
        return run.Fail("reading the first frame", KU_E_FAIL);
    const std::vector<uint8_t> firstFrame(first, first + firstSize);
    const bool hasCodecData = format.GetCodecDataLength() > 0;
    HRESULT hr = decoder.Open(&settings, nullptr, &parameters,
                              hasCodecData ? format.GetCodecData() : firstFrame.data(),
                              hasCodecData ? format.GetCodecDataLength() : static_cast<uint32_t>(firstFrame.size()),
                              firstFrame.data(), static_cast<int32_t>(firstFrame.size()));
    if (hr < 0)
        return run.Fail("open", hr);
    const int32_t pixelType = decoder.GetPixelType();
    int32_t width = 0, height = 0;
    if ((hr = decoder.GetFrameSize(&width, &height)) < 0)
        return run.Fail("frame size", hr);
    run.NoteLayout(pixelType, width, height);
    auto pool = MakeImagePool();
    const uint32_t frames = source.map->GetFrameCount();
    for (uint32_t i = 0; i < frames && !run.Full(); ++i)
    {
        const uint8_t* data = nullptr;
        uint32_t size = 0;
        if (!source.Frame(i, data, size))
            return run.Fail("reading a frame", KU_E_FAIL);
        std::shared_ptr<IImage> image = pool->CreateImage(MakeImageAttributes(width, height, uint32_t(pixelType)));
        {
            ImageMapGuard guard(image, kMapWrite);
            hr = decoder.DecodeFrame(data, size, static_cast<uint8_t*>(guard.Data()),
                                     static_cast<int32_t>(image->GetAttributes()->GetImageSize()), pixelType);
        }
        if (hr < 0)
            return run.Fail("decoding", hr);
        run.Deliver(image);
    }
    return 0;
}

} // namespace

DecodeDriver::~DecodeDriver() { CMediaFile::CloseFile(m_file); }

bool DecodeDriver::Open(const std::string& path, std::string& message)
{
    if (CMediaFile::OpenFile(Widen(path), m_file) != CMediaFile::kOk || !m_file)
    {
        message = path + ": cannot open";
        return false;
    }
    uint16_t index = 0;
    if (m_file->FindNextVideoChannel(index) != CMediaFile::kOk ||
        m_file->GetChannel(&m_channel, index) != CMediaFile::kOk || !m_channel ||
        !(m_map = m_channel->GetFrameMap()) || !m_channel->GetVideoFormat())
    {
        message = path + ": no video";
        return false;
    }
    return true;
}

uint32_t DecodeDriver::FrameCount() const { return m_map ? m_map->GetFrameCount() : 0; }

int DecodeDriver::Decode(uint32_t wanted, const Sink& sink, std::string& message)
{
    if (!m_channel)
    {
        message = "nothing open";
        return 1;
    }
    const CLumriVideoFormat& format = *m_channel->GetVideoFormat();
    Source source{m_file, m_channel, m_map, {}, 0, {}, {}};
    Run run{wanted, sink, message, m_layout};
    switch (format.GetCodec())
    {
    case CLumriVideoFormat::kCodecXavc: {
        XAVCDecoder decoder;
        return DecodeStreaming(decoder, source, format, run);
    }
    case CLumriVideoFormat::kCodecAvc: {
        UseAvcConfig(source, format);
        AVCDecoder decoder;
        return DecodeStreaming(decoder, source, format, run);
    }
    case CLumriVideoFormat::kCodecMpeg2Lgop:
    case CLumriVideoFormat::kCodecPlenar30:
    case CLumriVideoFormat::kCodecPlenar40:
    case CLumriVideoFormat::kCodecPlenar50: {
        MPEG2Decoder decoder;
        return DecodeStreaming(decoder, source, format, run);
    }
    case CLumriVideoFormat::kCodecProRes: {
        ProResDecoder decoder;
        return DecodeStreaming(decoder, source, format, run);
    }
    case CLumriVideoFormat::kCodecDnxhd: {
        DNxHDDecoder decoder;
        return DecodeWhole(decoder, source, format, run);
    }
    case CLumriVideoFormat::kCodecDv25:
    case CLumriVideoFormat::kCodecDv50: {
        DVDecoder decoder;
        return DecodeWhole(decoder, source, format, run);
    }
    default:
        message = "no decoder for codec " + std::to_string(format.GetCodec());
        return 1;
    }
}
