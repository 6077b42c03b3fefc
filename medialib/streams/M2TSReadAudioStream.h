// The audio stream of an open transport-stream file: a demultiplexer of
// its own wired for audio decoding; samples come out as 32-bit floats.
#pragma once

#include <memory>

#include "fileio/KuReadStream.h"
#include "streams/TsDescriptions.h"

class BufferedFileReaderCache;
class M2TSReadFile;
class TsDemuxer;
class TsProbeCache;
struct TsAudioIndex;

// The four-character code of an audio kind; 0 for kinds the reader does
// not name.
uint32_t TsAudioFormatCode(uint32_t kind);

class M2TSReadAudioStream : public IKuReadAudioStream
{
public:
    M2TSReadAudioStream(std::shared_ptr<M2TSReadFile> file, const _KuString& path, BufferedFileReaderCache* readers,
                        TsProbeCache* probes);
    ~M2TSReadAudioStream();
    M2TSReadAudioStream(const M2TSReadAudioStream&) = delete;
    M2TSReadAudioStream& operator=(const M2TSReadAudioStream&) = delete;

    HRESULT Setup(std::shared_ptr<TsAudioIndex> audioIndex);

    std::shared_ptr<IKuReadFile> GetFile() override;
    int32_t GetMediaType() override { return kMediaAudio; }
    int32_t GetStreamId() override { return 0; }
    int64_t GetDuration() override;
    HRESULT GetMetadata(KuPropertyMap*) override { return KU_S_OK; }
    HRESULT GetStreamInfo(KuPropertyMap* info) override;
    int32_t GetReserved() override { return 0; }
    int64_t GetSampleCount() override;
    HRESULT GetFormat(KuAudioStreamDesc* format) override;
    HRESULT GetNativeFormat(KuAudioStreamDesc* format) override;
    HRESULT ReadSamples(int64_t start, void* destination, int64_t frames, uint64_t* delivered) override;
    HRESULT ReadNativeSamples(int64_t, std::shared_ptr<IBuffer>*, int64_t, uint64_t*) override
    {
        return KU_E_NOTIMPL;
    }

private:
    HRESULT GetAudioInfo(TsAudioInfo* info) const;
    HRESULT FillFormat(KuAudioStreamDesc* format, bool native) const;

    std::weak_ptr<M2TSReadFile> m_file;
    BufferedFileReaderCache* m_readers;
    TsProbeCache* m_probes;
    std::unique_ptr<TsDemuxer> m_demuxer;
    std::shared_ptr<TsAudioIndex> m_audioIndex;
    _KuString m_path;
    bool m_opened = false;
};
