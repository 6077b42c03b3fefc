#include "fileio/StreamAdaptors.h"

#include <new>

HRESULT TrimmedReadVideoStream::Init(std::shared_ptr<IKuReadVideoStream> wrapped, int64_t first, int64_t end)
{
    if (!wrapped)
        return KU_E_NOT_OFFERED;
    m_wrapped = std::move(wrapped);
    m_first = first;
    m_end = end;
    if (first < 0 || end < first)
        return KU_E_OUT_OF_RANGE;
    return m_wrapped->GetFrameCount() >= end ? KU_S_OK : KU_E_OUT_OF_RANGE;
}

HRESULT TrimmedReadAudioStream::Init(std::shared_ptr<IKuReadAudioStream> wrapped, int64_t first, int64_t end)
{
    if (!wrapped)
        return KU_E_NO_STREAM;
    m_wrapped = std::move(wrapped);
    m_first = first;
    m_end = end;
    if (first < 0 || end < first)
        return KU_E_OUT_OF_RANGE;
    return m_wrapped->GetSampleCount() >= end ? KU_S_OK : KU_E_OUT_OF_RANGE;
}

HRESULT SynthesizedReadVideoStream::Init(const std::vector<std::shared_ptr<IKuReadVideoStream>>& streams)
{
    if (streams.empty() || !streams.front())
        return KU_E_NOT_OFFERED;
    m_members.clear();
    m_total = 0;
    for (const auto& stream : streams) {
        if (!stream)
            continue;
        m_members.push_back(stream);
        m_total += stream->GetFrameCount();
    }
    return KU_S_OK;
}

IKuReadVideoStream* SynthesizedReadVideoStream::Locate(int64_t& frame)
{
    for (const auto& member : m_members) {
        const int64_t length = member->GetFrameCount();
        if (frame - length < 0)
            return member.get();
        frame -= length;
    }
    return nullptr;
}

HRESULT SynthesizedReadVideoStream::PrefetchFrame(int64_t frame)
{
    IKuReadVideoStream* member = Locate(frame);
    return member ? member->PrefetchFrame(frame) : KU_E_OUT_OF_RANGE;
}

HRESULT SynthesizedReadVideoStream::CancelPrefetch(int64_t frame)
{
    IKuReadVideoStream* member = Locate(frame);
    return member ? member->CancelPrefetch(frame) : KU_E_OUT_OF_RANGE;
}

HRESULT SynthesizedReadVideoStream::GetFrame(int64_t frame, std::shared_ptr<IImage>* image)
{
    IKuReadVideoStream* member = Locate(frame);
    return member ? member->GetFrame(frame, image) : KU_E_OUT_OF_RANGE;
}

HRESULT SynthesizedReadVideoStream::GetFrameWithMetadata(int64_t frame, std::shared_ptr<IImage>* image,
                                                         std::shared_ptr<IParameterList>* parameters)
{
    IKuReadVideoStream* member = Locate(frame);
    return member ? member->GetFrameWithMetadata(frame, image, parameters) : KU_E_OUT_OF_RANGE;
}

HRESULT SynthesizedReadVideoStream::ReadFrameData(int64_t frame, uint8_t fromFileStart, std::shared_ptr<IBuffer>* data,
                                                  KuFrameDataInfo* info)
{
    IKuReadVideoStream* member = Locate(frame);
    return member ? member->ReadFrameData(frame, fromFileStart, data, info) : KU_E_OUT_OF_RANGE;
}

HRESULT SynthesizedReadAudioStream::Init(const std::vector<std::shared_ptr<IKuReadAudioStream>>& streams)
{
    if (streams.empty() || !streams.front())
        return KU_E_NO_STREAM;
    m_members.clear();
    m_total = 0;
    for (const auto& stream : streams) {
        if (!stream)
            continue;
        m_members.push_back(stream);
        m_total += stream->GetSampleCount();
    }
    return KU_S_OK;
}

IKuReadAudioStream* SynthesizedReadAudioStream::Locate(int64_t& sample)
{
    for (const auto& member : m_members) {
        const int64_t length = member->GetSampleCount();
        if (sample - length < 0)
            return member.get();
        sample -= length;
    }
    return nullptr;
}

HRESULT SynthesizedReadAudioStream::ReadSamples(int64_t start, void* destination, int64_t frames, uint64_t* delivered)
{
    IKuReadAudioStream* member = Locate(start);
    return member ? member->ReadSamples(start, destination, frames, delivered) : KU_E_OUT_OF_RANGE;
}

HRESULT SynthesizedReadAudioStream::ReadNativeSamples(int64_t start, std::shared_ptr<IBuffer>* data, int64_t frames,
                                                      uint64_t* delivered)
{
    IKuReadAudioStream* member = Locate(start);
    return member ? member->ReadNativeSamples(start, data, frames, delivered) : KU_E_OUT_OF_RANGE;
}

namespace {

template <typename Adaptor, typename Stream, typename... Args>
HRESULT MakeAdaptor(std::shared_ptr<Stream>& out, Args&&... args)
{
    std::shared_ptr<Adaptor> adaptor;
    try {
        adaptor = std::make_shared<Adaptor>();
    } catch (const std::bad_alloc&) {
        return KU_E_OUTOFMEMORY;
    }
    const HRESULT result = adaptor->Init(std::forward<Args>(args)...);
    if (result >= 0)
        out = adaptor;
    return result;
}

} // namespace

HRESULT MakeTrimmedVideoStream(const std::shared_ptr<IKuReadVideoStream>& wrapped,
                               std::shared_ptr<IKuReadVideoStream>& out, const int64_t* first, const int64_t* end)
{
    if (!first || !end)
        return KU_E_POINTER;
    return MakeAdaptor<TrimmedReadVideoStream>(out, wrapped, *first, *end);
}

HRESULT MakeTrimmedAudioStream(const std::shared_ptr<IKuReadAudioStream>& wrapped,
                               std::shared_ptr<IKuReadAudioStream>& out, const int64_t* first, const int64_t* end)
{
    if (!first || !end)
        return KU_E_POINTER;
    return MakeAdaptor<TrimmedReadAudioStream>(out, wrapped, *first, *end);
}

HRESULT MakeSynthesizedVideoStream(const std::vector<std::shared_ptr<IKuReadVideoStream>>& streams,
                                   std::shared_ptr<IKuReadVideoStream>& out)
{
    return MakeAdaptor<SynthesizedReadVideoStream>(out, streams);
}

HRESULT MakeSynthesizedAudioStream(const std::vector<std::shared_ptr<IKuReadAudioStream>>& streams,
                                   std::shared_ptr<IKuReadAudioStream>& out)
{
    return MakeAdaptor<SynthesizedReadAudioStream>(out, streams);
}
