#include "render/MxfVideoEncThreadRenderFile.h"

#include "imaging/ImageBuffers.h"
#include "params/IParameterList.h"

QueueImagePtr::~QueueImagePtr()
{
    for (;;) {
        std::shared_ptr<IImage> oldest;
        {
            std::lock_guard<std::mutex> hold(m_mutex);
            if (m_images.empty())
                return;
            oldest = std::move(m_images.front());
            m_images.pop_front();
        }
        oldest->Unmap();
    }
}

const uint8_t* QueueImagePtr::Push(std::shared_ptr<IImage> image)
{
    if (!image)
        return nullptr;
    const auto* pixels = static_cast<const uint8_t*>(image->Map(1));
    if (!pixels) {
        image->Unmap();
        return nullptr;
    }
    std::lock_guard<std::mutex> hold(m_mutex);
    m_images.push_back(std::move(image));
    return pixels;
}

void QueueImagePtr::ReleaseOldest()
{
    std::shared_ptr<IImage> oldest;
    {
        std::lock_guard<std::mutex> hold(m_mutex);
        if (m_images.empty())
            return;
        oldest = std::move(m_images.front());
        m_images.pop_front();
    }
    oldest->Unmap();
}

std::size_t QueueImagePtr::Size()
{
    std::lock_guard<std::mutex> hold(m_mutex);
    return m_images.size();
}

HRESULT MxfVideoEncThreadRenderFile::InitVideoEncoder()
{
    const HRESULT hr = MxfVideoEncRenderFile::InitVideoEncoder();
    if (hr < 0)
        return hr;
    m_images = std::make_shared<QueueImagePtr>();
    return 0;
}

HRESULT MxfVideoEncThreadRenderFile::InitializeEncoder(EncodeOptions options, EncoderSettings* settings)
{
    if (!m_encoder)
        return KU_E_FAIL;
    HRESULT hr = m_encoder->Open(&options, settings ? *settings : nullptr);
    if (hr < 0)
        return hr;
    hr = m_encoder->GetOutputBufferSize(m_maxUnitSize, m_secondEncoderValue);
    if (hr < 0)
        return hr;
    PrepareRDD18Meta();
    return m_encoder->SetOutputCallback([this](const uint8_t* data, int size) { Encoded(data, size); });
}

HRESULT MxfVideoEncThreadRenderFile::EncodeFrame(int64_t frame)
{
    std::shared_ptr<IImage> image;
    std::shared_ptr<IParameterList> metadata = CreateParameterList();
    HRESULT hr = m_video->GetFrameWithMetadata(frame, &image, &metadata);
    if (hr < 0) {
        metadata = CreateParameterList();
        hr = m_video->GetFrame(frame, &image);
        if (hr < 0)
            return hr;
    }
    if (!image)
        return KU_E_UNEXPECTED;
    const uint32_t size = image->GetSize();
    const uint8_t* pixels = m_images->Push(image);
    if (!pixels)
        return hr < 0 ? hr : KU_E_UNEXPECTED;
    uint8_t* output = m_videoQueue->Acquire(m_maxUnitSize);
    if (!output) {
        m_images->ReleaseOldest();
        return KU_E_OUTOFMEMORY;
    }
    {
        std::lock_guard<std::mutex> hold(m_metadataMutex);
        m_waitingMetadata.push_back(metadata ? metadata : CreateParameterList());
        m_outputSlots.emplace_back(output, static_cast<int>(m_maxUnitSize));
        // Slots the encoder has answered for are no longer read.
        while (m_outputSlots.size() > m_waitingMetadata.size() + 1)
            m_outputSlots.pop_front();
    }
    std::pair<uint8_t*, int>& slot = m_outputSlots.back();
    return m_encoder->EncodePictureDirect(pixels, size, &slot.first, &slot.second, true);
}

void MxfVideoEncThreadRenderFile::Encoded(const uint8_t* data, int size)
{
    if (m_status->IsStopped())
        return;
    m_images->ReleaseOldest();
    std::shared_ptr<IParameterList> metadata;
    {
        std::lock_guard<std::mutex> hold(m_metadataMutex);
        if (!m_waitingMetadata.empty()) {
            metadata = std::move(m_waitingMetadata.front());
            m_waitingMetadata.pop_front();
        }
    }
    HRESULT hr = WriteFrameMetadata(metadata);
    if (hr >= 0) {
        MuxUnit unit;
        unit.data = data;
        unit.size = static_cast<uint32_t>(size);
        hr = WriteUnit(0, unit);
    }
    if (hr < 0)
        m_status->Fail(hr);
}
