#include "model/riff/WavFile.h"

#include "CLumriAudioFormat.h"
#include "CLumriSampleMap.h"

namespace {

constexpr uint32_t kPcm = 1;

uint32_t Le32(const uint8_t* p) { return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24); }

} // namespace

bool IsWavStream(CIpeByteStream& stream)
{
    const int64_t remembered = stream.tellg();
    uint8_t head[12] = {};
    stream.read(head, 4, false);
    bool answer = false;
    if (!stream.fail() && stream.gcount() == 4 && Le32(head) == RiffId("RIFF"))
    {
        stream.read(head + 4, 8, false);
        answer = !stream.fail() && stream.gcount() == 8 &&
                 Le32(head + 8) == RiffId("WAVE");
    }
    stream.clear();
    stream.seekg(remembered);
    return answer;
}

CZtLumriWavFile::CZtLumriWavFile(std::shared_ptr<CIpeByteStream> stream) : CMediaFile(std::move(stream)) {}

CZtLumriWavFile::~CZtLumriWavFile() { DeleteChildren(); }

int CZtLumriWavFile::ThreadParse()
{
    if (ParseStreams() == kOk)
        BuildSampleMap();
    m_parseDone.Set();
    DeleteChildren();
    return 0;
}

uint32_t CZtLumriWavFile::ParseStreams()
{
    if (GetChildren().empty())
        return kNoChunks;
    auto* fmt = dynamic_cast<CZtLumriWavFmtElement*>(FindChild(RiffId("fmt ")));
    if (!fmt)
        return kNoFormatChunk;
    fmt->GetChildren();
    const RiffFormat& f = fmt->GetFormat();
    if (f.formatTag != kPcm)
        return kNotPcm;
    CXMFMetaChannel* channel = AddChannel();
    SetChannelId(1, channel);
    auto* format = new CLumriAudioFormat();
    format->SetSampleTypeFlag(0x200);
    format->SetAudioCodecFlag(CLumriAudioFormat::kCodecPcm);
    format->SetChannelCount(f.channels);
    format->SetBitsPerSample(f.bitsPerSample);
    format->SetSamplesPerPack(f.channels);
    format->SetBytesPerPack(f.blockAlign);
    format->SetSamplesPerSecond(f.samplesPerSecond);
    format->SetFourCC(f.formatTag);
    format->SetSampleBitPitch(uint32_t(f.bitsPerSample) * f.channels);
    const uint32_t rc = SetChannelAudioFormat(format, channel);
    if (rc != kOk)
        delete format;
    return rc;
}

uint32_t CZtLumriWavFile::BuildSampleMap()
{
    CXMFMetaChannel* channel = nullptr;
    uint32_t rc = GetChannelById(&channel, 1);
    if (rc != kOk)
        return rc;
    CLumriAudioFormat* format = nullptr;
    rc = GetChannelAudioFormat(&format, channel);
    if (rc != kOk || !format)
        return rc;
    CLumriSampleMap* base = nullptr;
    GetChannelSampleMap(&base, channel);
    if (!base)
    {
        base = new CLumriVariableSamplePacketSizeMap(1);
        rc = SetChannelSampleMap(base, channel);
        if (rc != kOk)
        {
            delete base;
            return rc;
        }
    }
    auto* map = dynamic_cast<CLumriVariableSamplePacketSizeMap*>(base);
    if (!map)
        return kOk;
    const int64_t counted = static_cast<int64_t>(format->GetSampleCount());
    int64_t start = 0;
    if (counted > 0)
    {
        CLumriPacketIndex last;
        if (map->GetFirstPacketForSamples(*format, counted - 1, counted, last))
            start = last.GetPacketStart() + last.GetPacketSize();
    }
    else
    {
        CZtLumriWavFileElement* data = FindChild(RiffId("data"));
        if (!data)
        {
            AddReport("No \"DATA\" node found.  No samples parsed.");
            format->SetAudioIsValid(false);
            m_stop.Set();
            return kNoDataChunk;
        }
        start = static_cast<int64_t>(data->GetPayloadOffset());
    }
    const std::shared_ptr<CIpeByteStream> stream = GetByteStream();
    const int64_t remaining = (stream ? stream->getStreamSize() : 0) - start;
    if (remaining < 0)
    {
        map->Reset();
        format->SetSampleCount(0);
    }
    else if (remaining > 0)
    {
        // A format without a block size has no whole samples to count.
        const uint32_t block = format->GetBlockAlign();
        const int64_t count = block ? remaining / block : 0;
        if (count > 0)
        {
            map->AddSamples(counted, start, count, remaining, false);
            format->SetSampleCount(uint64_t(counted + count));
        }
    }
    return kOk;
}
