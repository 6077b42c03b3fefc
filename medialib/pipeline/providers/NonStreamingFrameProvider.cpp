#include "pipeline/providers/NonStreamingFrameProvider.h"

#include <cstring>

#include "CLumriFrameMap.h"
#include "CLumriSampleMap.h"
#include "CLumriVideoFormat.h"
#include "IpeByteStream.h"
#include "decoders/RawDecoder.h"
#include "decoders/VideoDecoder.h"
#include "imaging/Pools.h"
#include "pipeline/PipelineResults.h"
#include "pipeline/PipelineThread.h"
#include "pipeline/VideoDecoderPool.h"

IPENonStreamingReaderThreadData::IPENonStreamingReaderThreadData(
    const std::vector<VideoStreamEntry>* video, const std::shared_ptr<IBufferPool>* bufferPool,
    const std::shared_ptr<IPEPreReadBufferPool>* preRead, ProviderStatistics* statistics,
    const FrameProviderSettings* settings, const ReaderTimeOrigin* origin, const int32_t* providerNumber,
    FrameRequestTable* table, const _KuString* path, const std::vector<AudioStreamEntry>* audio)
    : IPEReaderThreadData(video, bufferPool, preRead, statistics, settings, origin, providerNumber), m_table(table),
      m_path(path), m_audio(audio)
{
}

HRESULT IPENonStreamingReaderThreadData::ReadFrame(uint64_t frame, std::shared_ptr<IBuffer>& holder)
{
    FrameRequestTable& table = *m_table;
    table.StartTimer(frame, 1);
    struct StopTimer1
    {
        FrameRequestTable& table;
        uint64_t frame;
        ~StopTimer1() { table.StopTimer(frame, 1); }
    } stopTimer{table, frame};

    const VideoStreamEntry& entry = (*m_video)[0];
    if (frame >= entry.frameMap->GetFrameCount())
        return KU_E_FAIL;
    CLumriFrameIndex index;
    if (!entry.frameMap->GetFrameIndex(frame, index))
        return KU_E_FAIL;
    const uint64_t offset = index.GetFrameStart();
    const uint32_t size = index.GetFrameSize();
    const std::shared_ptr<IBufferPool>& pool = *m_bufferPool;
    const std::shared_ptr<IPEPreReadBufferPool>& preRead = *m_preRead;

    if (m_settings->enable_integrated_AV_reads && !m_audio->empty() && (*m_audio)[0].sampleMap && preRead &&
        (*m_audio)[0].sampleMap->GetEntryCount() == entry.frameMap->GetEntryCount()) {
        ReadRequestOptions options;
        options.value = static_cast<uint16_t>((m_settings->log_disk_reads ? 1 : 0) | (1 << 8));
        options.useBufferPool = true;
        ReadRequest request(*m_path, m_fileHandle, pool, options, m_origin);
        if (preRead->ReadFrame(*m_video, *m_audio, int64_t(frame), int64_t(frame), &table.Timer(frame, 6), request)) {
            uint8_t* position = request.AddressOf(offset, size);
            if (!position) {
                table.SetState(frame, kFrameFinished, kPipeNoChunk);
                return kPipeNoChunk;
            }
            std::shared_ptr<IBuffer> buffer;
            std::shared_ptr<uint8_t> heap;
            uint8_t* address = nullptr;
            request.TakeRange(0, buffer, heap, address);
            const uint8_t* data = position;
            uint32_t length = size;
            if (!entry.format->UnwrapFrameData(data, length)) {
                if (buffer)
                    buffer->Unmap();
                return kPipeFrameRefused;
            }
            table.SetReadResult(frame, kFrameRead, 0, buffer, static_cast<uint32_t>(data - address), length);
            if (buffer)
                buffer->Unmap();
            table.QueueForDecode(frame);
            holder = buffer;
            return KU_S_OK;
        }
    }
    if (!pool)
        return KU_E_FAIL;
    std::shared_ptr<IBuffer> buffer = pool->Allocate(std::max(m_largestFrameSize, size));
    if (!buffer)
        return kPipeNoMemory;
    auto* start = static_cast<uint8_t*>(buffer->Map(kMapWrite));
    table.StartTimer(frame, 6);
    uint32_t delivered = 0;
    const bool read =
        start && IpeRead(m_fileHandle, start, offset, size, &delivered, nullptr) && delivered == size;
    table.StopTimer(frame, 6);
    if (!read) {
        buffer->Unmap();
        table.SetState(frame, kFrameFinished, kPipeReadFailed);
        return kPipeReadFailed;
    }
    const uint8_t* data = start;
    uint32_t length = size;
    if (!entry.format->UnwrapFrameData(data, length)) {
        buffer->Unmap();
        return kPipeFrameRefused;
    }
    table.SetReadResult(frame, kFrameRead, 0, buffer, static_cast<uint32_t>(data - start), length);
    buffer->Unmap();
    table.QueueForDecode(frame);
    holder = buffer;
    return KU_S_OK;
}

IPENonStreamingFrameProvider::IPENonStreamingFrameProvider(_KuString path, CMediaFile* file,
                                                           const ReaderTimeOrigin* origin)
    : IPEFrameProvider(std::move(path), file, origin)
{
}

IPENonStreamingFrameProvider::~IPENonStreamingFrameProvider()
{
    if (m_opened)
        Close();
    else
        m_table.Stop();
}

bool IPENonStreamingFrameProvider::IsRaw() const
{
    return !m_video.empty() && codec::IsRaw(m_video[0].format->GetCodec());
}

uint32_t IPENonStreamingFrameProvider::GetWidth()
{
    return IsRaw() || m_decodedWidth ? m_decodedWidth : IPEFrameProvider::GetWidth();
}

uint32_t IPENonStreamingFrameProvider::GetHeight()
{
    return IsRaw() || m_decodedHeight ? m_decodedHeight : IPEFrameProvider::GetHeight();
}

uint32_t IPENonStreamingFrameProvider::GetSourceX()
{
    return IsRaw() ? 0 : IPEFrameProvider::GetSourceX();
}

uint32_t IPENonStreamingFrameProvider::GetSourceY()
{
    return IsRaw() ? 0 : IPEFrameProvider::GetSourceY();
}

HRESULT IPENonStreamingFrameProvider::Initialize(std::shared_ptr<IBufferPool> bufferPool,
                                                 std::shared_ptr<IPEPreReadBufferPool> preRead,
                                                 std::shared_ptr<IImagePool> imagePool,
                                                 std::shared_ptr<IPEVideoDecoderPool> decoders,
                                                 const FrameDecodeParams* options,
                                                 const FrameProviderSettings* settings, int32_t threads)
{
    if (settings)
        m_settings = *settings;
    return Open(std::move(bufferPool), std::move(preRead), std::move(imagePool), std::move(decoders), options,
                threads);
}

HRESULT IPENonStreamingFrameProvider::Open(std::shared_ptr<IBufferPool> bufferPool,
                                           std::shared_ptr<IPEPreReadBufferPool> preRead,
                                           std::shared_ptr<IImagePool> imagePool,
                                           std::shared_ptr<IPEVideoDecoderPool> decoders,
                                           const FrameDecodeParams* options, int32_t threads)
{
    HRESULT result = IPEFrameProvider::Open(std::move(bufferPool), std::move(preRead), std::move(imagePool),
                                            std::move(decoders), options, threads);
    if (result < 0)
        return result;
    FrameDecodeParams params = options ? *options : FrameDecodeParams();
    if (!params.nativeOutput && params.pixelType != 8192)
        return kPipeNoPixelType;
    for (int32_t t = 0; t < std::max(threads, 1); ++t) {
        auto reader = std::make_unique<IPENonStreamingReaderThreadData>(
            &m_video, &m_bufferPool, &m_preRead, &m_statistics, &m_settings, &m_origin, &m_providerNumber, &m_table,
            &m_path, &m_audio);
        result = reader->Open(m_path);
        if (result < 0) {
            reader->Close();
            Close();
            return result;
        }
        IPENonStreamingReaderThreadData* readerRaw = reader.get();
        m_readerData.push_back(std::move(reader));
        m_readerThreads.push_back(std::make_unique<PipelineThread>(
            "KuFileIO:IPENonStreamingFrameProvider:ReaderThread", [this, readerRaw] { ReaderThread(readerRaw); }));

        auto decoder = std::make_unique<IPENonStreamingDecoderThreadData>(
            &m_video, &m_decoderPool, &m_imagePool, &m_statistics, &m_settings, m_origin, &m_providerNumber,
            &m_table);
        result = decoder->Init(this, m_path, &params);
        if (result < 0) {
            decoder->Release();
            decoder.reset();
            Close();
            return result;
        }
        m_options = params;
        m_outputPixelType = decoder->m_pixelType;
        m_decodedWidth = decoder->m_decodedWidth;
        m_decodedHeight = decoder->m_decodedHeight;
        IPENonStreamingDecoderThreadData* decoderRaw = decoder.get();
        m_decoderData.push_back(std::move(decoder));
        m_decoderThreads.push_back(std::make_unique<PipelineThread>(
            "KuFileIO:IPENonStreamingFrameProvider:DecoderThread", [this, decoderRaw] { DecoderThread(decoderRaw); }));
    }
    m_opened = true;
    return result;
}

HRESULT IPENonStreamingFrameProvider::Close()
{
    m_table.Stop();
    for (auto& thread : m_readerThreads)
        thread->Join();
    m_readerThreads.clear();
    for (auto& data : m_readerData)
        data->Close();
    m_readerData.clear();
    for (auto& thread : m_decoderThreads)
        thread->Join();
    m_decoderThreads.clear();
    for (auto& data : m_decoderData)
        data->Release();
    m_decoderData.clear();
    BaseClose();
    m_opened = false;
    return KU_S_OK;
}

HRESULT IPENonStreamingFrameProvider::RequestFrameEx(int64_t frame, bool)
{
    KuCriticalSectionLock hold(m_lock);
    if (frame < 0 || frame >= static_cast<int64_t>(GetFrameCount()))
        return KU_E_FAIL;
    ++m_statistics.counters[0];
    const uint64_t a = static_cast<uint64_t>(frame + FirstFrame());
    m_table.StartTimer(a, 5);
    m_table.StartTimer(a, 3);
    m_table.Request(a);
    m_table.StopTimer(a, 3);
    return KU_S_OK;
}

HRESULT IPENonStreamingFrameProvider::PrefetchFrame(int64_t frame)
{
    return RequestFrameEx(frame);
}

HRESULT IPENonStreamingFrameProvider::ReleaseFrame(int64_t frame)
{
    KuCriticalSectionLock hold(m_lock);
    ++m_statistics.counters[2];
    m_table.Remove(static_cast<uint64_t>(frame + FirstFrame()));
    return KU_S_OK;
}

HRESULT IPENonStreamingFrameProvider::FetchFrameWithStats(int64_t frame, std::shared_ptr<IImage>* image,
                                                          FrameTimes* times)
{
    KuCriticalSectionLock hold(m_lock);
    const int64_t key = frame + FirstFrame();
    const uint64_t a = static_cast<uint64_t>(key);
    if (!m_imagePool)
        return KU_E_FAIL;
    ++m_statistics.counters[1];
    m_table.StartTimer(a, 4);
    auto finish = [&] {
        m_table.StopTimer(a, 4);
        m_table.StopTimer(a, 5);
        if (times)
            m_table.GetTimings(a, *times);
        m_table.Remove(a);
    };
    if (std::shared_ptr<IImage> cached = m_imagePool->Get(&key)) {
        ++m_statistics.counters[3];
        if (image)
            *image = cached;
        finish();
        return KU_S_OK;
    }
    if (!m_table.Contains(a)) {
        const HRESULT requested = RequestFrameEx(frame);
        if (requested < 0)
            return requested;
    }
    if (!m_table.WaitForState(a, kFrameFinished))
        return KU_E_FAIL;
    int32_t state = 0, status = 0;
    std::shared_ptr<IImage> done;
    m_table.GetDecodedResult(a, state, status, done);
    if (status == 0 && image)
        *image = done;
    finish();
    return status;
}

HRESULT IPENonStreamingFrameProvider::FetchFrame(int64_t frame, std::shared_ptr<IImage>* image)
{
    FrameTimes scratch;
    return FetchFrameWithStats(frame, image, &scratch);
}

void IPENonStreamingFrameProvider::ReaderThread(IPENonStreamingReaderThreadData* data)
{
    uint64_t frame = 0;
    while (m_table.NextToRead(frame) && m_bufferPool) {
        std::shared_ptr<IBuffer> holder;
        const HRESULT result = data->ReadFrame(frame, holder);
        if (result < 0)
            m_table.SetState(frame, kFrameFinished, result);
    }
}

void IPENonStreamingFrameProvider::DecoderThread(IPENonStreamingDecoderThreadData* data)
{
    uint64_t frame = 0;
    while (m_table.NextToDecode(frame) && m_imagePool) {
        std::shared_ptr<IImage> image;
        const HRESULT result = data->DecodeFrame(frame, image);
        if (result < 0)
            m_table.SetState(frame, kFrameFinished, result);
        else
            m_table.SetDecodedResult(frame, kFrameFinished, 0, image);
    }
}

HRESULT IPENonStreamingDecoderThreadData::DecodeFrame(uint64_t frame, std::shared_ptr<IImage>& holder)
{
    FrameRequestTable& table = *m_table;
    table.StartTimer(frame, 2);
    struct StopTimer2
    {
        FrameRequestTable& table;
        uint64_t frame;
        ~StopTimer2() { table.StopTimer(frame, 2); }
    } stopTimer{table, frame};
    int32_t state = 0, status = 0;
    std::shared_ptr<IBuffer> data;
    uint32_t offset = 0, size = 0;
    if (!table.GetReadResult(frame, state, status, data, offset, size) || !data)
        return KU_E_FAIL;
    const std::shared_ptr<IImagePool>& pool = *m_imagePool;
    if (!pool || !m_decoder)
        return KU_E_FAIL;
    auto* source = static_cast<const uint8_t*>(data->Map(kMapRead));
    std::shared_ptr<IImage> image = pool->CreateImage(m_outputAttributes);
    if (!source || !image) {
        data->Unmap();
        return kPipeNoMemory;
    }
    void* destination = m_deviceOutput ? static_cast<void*>(image->MapForDevice(2)) : image->Map(kMapWrite);
    const uint32_t capacity = image->GetSize();
    table.StartTimer(frame, 7);
    HRESULT result = destination ? m_decoder->DecodeFrame(source + offset, size, static_cast<uint8_t*>(destination),
                                                          static_cast<int32_t>(capacity),
                                                          static_cast<int32_t>(image->GetPixelType()))
                                 : kPipeNoMemory;
    table.StopTimer(frame, 7);
    image->Unmap();
    data->Unmap();
    if (result >= 0) {
        table.SetDecodedResult(frame, kFrameFinished, 0, image);
        const int64_t key = static_cast<int64_t>(frame);
        pool->Put(image, &key);
    } else {
        table.SetState(frame, kFrameFinished, result);
    }
    holder = image;
    return result;
}
