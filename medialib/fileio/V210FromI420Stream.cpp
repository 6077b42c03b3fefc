#include "fileio/V210FromI420Stream.h"

#include <cstring>

#include "imaging/ImageBuffers.h"
#include "imaging/Pools.h"

namespace {

// Samples widened to 10 bits, each chroma row serving two picture rows.
class V210FromI420 : public IKuReadVideoStream
{
public:
    V210FromI420(std::shared_ptr<IKuReadVideoStream> source, std::shared_ptr<IImagePool> pool)
        : m_source(std::move(source)), m_pool(std::move(pool))
    {
    }
    std::shared_ptr<IKuReadFile> GetFile() override { return m_source->GetFile(); }
    int32_t GetMediaType() override { return m_source->GetMediaType(); }
    int32_t GetStreamId() override { return m_source->GetStreamId(); }
    int64_t GetDuration() override { return m_source->GetDuration(); }
    HRESULT GetMetadata(KuPropertyMap* m) override { return m_source->GetMetadata(m); }
    HRESULT GetStreamInfo(KuPropertyMap* i) override { return m_source->GetStreamInfo(i); }
    int64_t GetFrameCount() override { return m_source->GetFrameCount(); }
    HRESULT GetFormat(VideoStreamFormat* format) override
    {
        const HRESULT hr = m_source->GetFormat(format);
        if (hr >= 0 && format->imageAttributes)
            format->imageAttributes = MakeImageAttributes(format->imageAttributes->GetWidth(),
                                                          format->imageAttributes->GetHeight(), 4098);
        return hr;
    }
    HRESULT GetCodecData(KuCodecData* d) override { return m_source->GetCodecData(d); }
    HRESULT PrefetchFrame(int64_t f) override { return m_source->PrefetchFrame(f); }
    HRESULT CancelPrefetch(int64_t f) override { return m_source->CancelPrefetch(f); }
    HRESULT GetFrame(int64_t frame, std::shared_ptr<IImage>* image) override
    {
        std::shared_ptr<IImage> planar;
        const HRESULT hr = m_source->GetFrame(frame, &planar);
        return hr < 0 ? hr : Pack(planar, image);
    }
    // The source's frame metadata (colour space, timecode) passes through.
    HRESULT GetFrameWithMetadata(int64_t frame, std::shared_ptr<IImage>* image,
                                 std::shared_ptr<IParameterList>* metadata) override
    {
        std::shared_ptr<IImage> planar;
        const HRESULT hr = m_source->GetFrameWithMetadata(frame, &planar, metadata);
        return hr < 0 ? hr : Pack(planar, image);
    }
    HRESULT GetFrameAtPosition(int64_t, int64_t*, std::shared_ptr<IImage>*) override { return KU_E_NOTIMPL; }
    HRESULT ReadFrameData(int64_t f, uint8_t s, std::shared_ptr<IBuffer>* d, KuFrameDataInfo* i) override
    {
        return m_source->ReadFrameData(f, s, d, i);
    }
    HRESULT GetFrameDataInfo(int64_t f, uint8_t s, KuFrameDataInfo* i) override
    {
        return m_source->GetFrameDataInfo(f, s, i);
    }
    HRESULT GetDecodeOptions(StreamDecodeOptions* o) override { return m_source->GetDecodeOptions(o); }

private:
    HRESULT Pack(const std::shared_ptr<IImage>& planar, std::shared_ptr<IImage>* image)
    {
        if (!planar)
            return KU_E_UNEXPECTED;
        VideoStreamFormat format;
        GetFormat(&format);
        const uint32_t w = uint32_t(format.imageAttributes->GetWidth());
        const uint32_t h = uint32_t(format.imageAttributes->GetHeight());
        if (w < 2 || h < 2)
            return KU_E_UNEXPECTED;
        *image = m_pool->CreateImage(MakeImageAttributes(int32_t(w), int32_t(h), 4098));
        if (!*image)
            return KU_E_OUTOFMEMORY;
        const auto* in = static_cast<const uint8_t*>(planar->Map(1));
        auto* out = static_cast<uint8_t*>((*image)->Map(2));
        const uint32_t groups = (w + 5) / 6;
        const uint32_t pitch = (*image)->GetSize() / h;
        if (!in || !out || planar->GetSize() < w * h + 2 * (w / 2) * (h / 2) || pitch < groups * 16) {
            planar->Unmap();
            (*image)->Unmap();
            return KU_E_UNEXPECTED;
        }
        const uint8_t* cb = in + w * h;
        const uint8_t* cr = cb + (w / 2) * (h / 2);
        const uint32_t chromaWidth = w / 2;
        for (uint32_t y = 0; y < h; ++y) {
            const uint8_t* luma = in + y * w;
            const uint8_t* u = cb + (y / 2) * chromaWidth;
            const uint8_t* v = cr + (y / 2) * chromaWidth;
            // A last group past the picture's width repeats its last samples.
            const auto Y = [&](uint32_t x) { return uint32_t(luma[x < w ? x : w - 1]) << 2; };
            const auto U = [&](uint32_t c) { return uint32_t(u[c < chromaWidth ? c : chromaWidth - 1]) << 2; };
            const auto V = [&](uint32_t c) { return uint32_t(v[c < chromaWidth ? c : chromaWidth - 1]) << 2; };
            auto* row = reinterpret_cast<uint32_t*>(out + y * pitch);
            std::memset(row, 0, pitch);
            // Six pixels in four words: Cb Y Cr, Y Cb Y, Cr Y Cb, Y Cr Y.
            for (uint32_t g = 0; g < groups; ++g) {
                const uint32_t x = g * 6, c = x / 2;
                uint32_t* word = row + g * 4;
                word[0] = U(c) | Y(x) << 10 | V(c) << 20;
                word[1] = Y(x + 1) | U(c + 1) << 10 | Y(x + 2) << 20;
                word[2] = V(c + 1) | Y(x + 3) << 10 | U(c + 2) << 20;
                word[3] = Y(x + 4) | V(c + 2) << 10 | Y(x + 5) << 20;
            }
        }
        planar->Unmap();
        (*image)->Unmap();
        return 0;
    }

    std::shared_ptr<IKuReadVideoStream> m_source;
    std::shared_ptr<IImagePool> m_pool;
};

} // namespace

std::shared_ptr<IKuReadVideoStream> MakeV210FromI420Stream(std::shared_ptr<IKuReadVideoStream> source,
                                                           std::shared_ptr<IImagePool> pool)
{
    return std::make_shared<V210FromI420>(std::move(source), std::move(pool));
}
