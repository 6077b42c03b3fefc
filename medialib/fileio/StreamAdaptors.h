// Stream adaptors of clip lists: a trimmed stream shows the range
// [first, end) of one stream as a stream from 0; a joined stream plays
// streams one after the other as one.
#pragma once

#include <memory>
#include <vector>

#include "fileio/KuReadStream.h"

// A range outside its stream, or a position past the joined streams.
constexpr HRESULT KU_E_OUT_OF_RANGE = static_cast<HRESULT>(0x8004E005);

class TrimmedReadVideoStream final : public IKuReadVideoStream
{
public:
    HRESULT Init(std::shared_ptr<IKuReadVideoStream> wrapped, int64_t first, int64_t end);

    std::shared_ptr<IKuReadFile> GetFile() override { return m_wrapped->GetFile(); }
    int32_t GetMediaType() override { return m_wrapped->GetMediaType(); }
    int32_t GetStreamId() override { return m_wrapped->GetStreamId(); }
    int64_t GetDuration() override { return m_wrapped->GetDuration(); }
    HRESULT GetMetadata(KuPropertyMap* metadata) override { return m_wrapped->GetMetadata(metadata); }
    HRESULT GetStreamInfo(KuPropertyMap* info) override { return m_wrapped->GetStreamInfo(info); }
    int64_t GetFrameCount() override { return m_end - m_first; }
    HRESULT GetFormat(VideoStreamFormat* format) override { return m_wrapped->GetFormat(format); }
    HRESULT GetCodecData(KuCodecData* data) override { return m_wrapped->GetCodecData(data); }
    HRESULT PrefetchFrame(int64_t) override { return KU_E_NOTIMPL; }
    HRESULT CancelPrefetch(int64_t) override { return KU_E_NOTIMPL; }
    HRESULT GetFrame(int64_t frame, std::shared_ptr<IImage>* image) override
    {
        return m_wrapped->GetFrame(frame + m_first, image);
    }
    HRESULT GetFrameWithMetadata(int64_t, std::shared_ptr<IImage>*, std::shared_ptr<IParameterList>*) override
    {
        return KU_E_NOTIMPL;
    }
    HRESULT GetFrameAtPosition(int64_t, int64_t*, std::shared_ptr<IImage>*) override { return KU_E_NOTIMPL; }
    HRESULT ReadFrameData(int64_t, uint8_t, std::shared_ptr<IBuffer>*, KuFrameDataInfo*) override
    {
        return KU_E_NOTIMPL;
    }
    HRESULT GetFrameDataInfo(int64_t, uint8_t, KuFrameDataInfo*) override { return KU_E_NOTIMPL; }
    HRESULT GetDecodeOptions(StreamDecodeOptions*) override { return KU_E_NOTIMPL; }

private:
    std::shared_ptr<IKuReadVideoStream> m_wrapped;
    int64_t m_first = 0;
    int64_t m_end = 0;
};

class TrimmedReadAudioStream final : public IKuReadAudioStream
{
public:
    HRESULT Init(std::shared_ptr<IKuReadAudioStream> wrapped, int64_t first, int64_t end);

    std::shared_ptr<IKuReadFile> GetFile() override { return m_wrapped->GetFile(); }
    int32_t GetMediaType() override { return m_wrapped->GetMediaType(); }
    int32_t GetStreamId() override { return m_wrapped->GetStreamId(); }
    int64_t GetDuration() override { return m_wrapped->GetDuration(); }
    HRESULT GetMetadata(KuPropertyMap* metadata) override { return m_wrapped->GetMetadata(metadata); }
    HRESULT GetStreamInfo(KuPropertyMap* info) override { return m_wrapped->GetStreamInfo(info); }
    int32_t GetReserved() override { return m_wrapped->GetReserved(); }
    int64_t GetSampleCount() override { return m_end - m_first; }
    HRESULT GetFormat(KuAudioStreamDesc* format) override { return m_wrapped->GetFormat(format); }
    HRESULT GetNativeFormat(KuAudioStreamDesc* format) override { return m_wrapped->GetNativeFormat(format); }
    HRESULT ReadSamples(int64_t start, void* destination, int64_t frames, uint64_t* delivered) override
    {
        return m_wrapped->ReadSamples(start + m_first, destination, frames, delivered);
    }
    HRESULT ReadNativeSamples(int64_t, std::shared_ptr<IBuffer>*, int64_t, uint64_t*) override
    {
        return KU_E_NOTIMPL;
    }

private:
    std::shared_ptr<IKuReadAudioStream> m_wrapped;
    int64_t m_first = 0;
    int64_t m_end = 0;
};

class SynthesizedReadVideoStream final : public IKuReadVideoStream
{
public:
    HRESULT Init(const std::vector<std::shared_ptr<IKuReadVideoStream>>& streams);

    std::shared_ptr<IKuReadFile> GetFile() override { return First().GetFile(); }
    int32_t GetMediaType() override { return First().GetMediaType(); }
    int32_t GetStreamId() override { return First().GetStreamId(); }
    int64_t GetDuration() override { return First().GetDuration(); }
    HRESULT GetMetadata(KuPropertyMap* metadata) override { return First().GetMetadata(metadata); }
    HRESULT GetStreamInfo(KuPropertyMap* info) override { return First().GetStreamInfo(info); }
    int64_t GetFrameCount() override { return m_total; }
    HRESULT GetFormat(VideoStreamFormat* format) override { return First().GetFormat(format); }
    HRESULT GetCodecData(KuCodecData* data) override { return First().GetCodecData(data); }
    HRESULT PrefetchFrame(int64_t frame) override;
    HRESULT CancelPrefetch(int64_t frame) override;
    HRESULT GetFrame(int64_t frame, std::shared_ptr<IImage>* image) override;
    HRESULT GetFrameWithMetadata(int64_t frame, std::shared_ptr<IImage>* image,
                                 std::shared_ptr<IParameterList>* parameters) override;
    HRESULT GetFrameAtPosition(int64_t, int64_t*, std::shared_ptr<IImage>*) override { return KU_E_NOTIMPL; }
    HRESULT ReadFrameData(int64_t frame, uint8_t fromFileStart, std::shared_ptr<IBuffer>* data,
                          KuFrameDataInfo* info) override;
    HRESULT GetFrameDataInfo(int64_t, uint8_t, KuFrameDataInfo*) override { return KU_E_NOTIMPL; }
    HRESULT GetDecodeOptions(StreamDecodeOptions* options) override { return First().GetDecodeOptions(options); }

private:
    IKuReadVideoStream& First() { return *m_members.front(); }
    // The member holding the frame and the frame inside it; null past the
    // end.
    IKuReadVideoStream* Locate(int64_t& frame);

    std::vector<std::shared_ptr<IKuReadVideoStream>> m_members;
    int64_t m_total = 0;
};

class SynthesizedReadAudioStream final : public IKuReadAudioStream
{
public:
    HRESULT Init(const std::vector<std::shared_ptr<IKuReadAudioStream>>& streams);

    std::shared_ptr<IKuReadFile> GetFile() override { return First().GetFile(); }
    int32_t GetMediaType() override { return First().GetMediaType(); }
    int32_t GetStreamId() override { return First().GetStreamId(); }
    int64_t GetDuration() override { return First().GetDuration(); }
    HRESULT GetMetadata(KuPropertyMap* metadata) override { return First().GetMetadata(metadata); }
    HRESULT GetStreamInfo(KuPropertyMap* info) override { return First().GetStreamInfo(info); }
    int32_t GetReserved() override { return First().GetReserved(); }
    int64_t GetSampleCount() override { return m_total; }
    HRESULT GetFormat(KuAudioStreamDesc* format) override { return First().GetFormat(format); }
    HRESULT GetNativeFormat(KuAudioStreamDesc* format) override { return First().GetNativeFormat(format); }
    HRESULT ReadSamples(int64_t start, void* destination, int64_t frames, uint64_t* delivered) override;
    HRESULT ReadNativeSamples(int64_t start, std::shared_ptr<IBuffer>* data, int64_t frames,
                              uint64_t* delivered) override;

private:
    IKuReadAudioStream& First() { return *m_members.front(); }
    IKuReadAudioStream* Locate(int64_t& sample);

    std::vector<std::shared_ptr<IKuReadAudioStream>> m_members;
    int64_t m_total = 0;
};

// Each makes the adaptor and runs its Init; on success out holds it, on
// failure out is left as it was.
HRESULT MakeTrimmedVideoStream(const std::shared_ptr<IKuReadVideoStream>& wrapped,
                               std::shared_ptr<IKuReadVideoStream>& out, const int64_t* first, const int64_t* end);
HRESULT MakeTrimmedAudioStream(const std::shared_ptr<IKuReadAudioStream>& wrapped,
                               std::shared_ptr<IKuReadAudioStream>& out, const int64_t* first, const int64_t* end);
HRESULT MakeSynthesizedVideoStream(const std::vector<std::shared_ptr<IKuReadVideoStream>>& streams,
                                   std::shared_ptr<IKuReadVideoStream>& out);
HRESULT MakeSynthesizedAudioStream(const std::vector<std::shared_ptr<IKuReadAudioStream>>& streams,
                                   std::shared_ptr<IKuReadAudioStream>& out);
