// The streaming decoder of stereoscopic (MVC) H.264 in transport streams,
// over the outside library "kuvojvtd": NAL units in decoding order go to
// the library one by one, what it does not take yet waits in a queue, and
// each picture it hands out is copied into an I420 image (or a caller's
// planes) at the display offset it reports, margins filled with 128.
#pragma once

#include <list>
#include <vector>

#include "decoders/JvtdLibrary.h"
#include "decoders/VideoDecoder.h"

// Planes a caller lends for one picture.
class IMvcPictureTarget
{
public:
    virtual ~IMvcPictureTarget() = default;
    virtual void GetSize(int32_t* width, int32_t* height) = 0;
    virtual void GetPlanes(uint8_t** y, uint8_t** u, uint8_t** v, int32_t* lumaPitch, int32_t* chromaPitch) = 0;
};

class MVCDecoder : public IDecodeVideo
{
public:
    MVCDecoder() = default;
    ~MVCDecoder() override;

    int32_t GetDecoderKind() override { return kDecoderBuffering; }
    int32_t GetCodecId() override { return kCodecIdMvc; }
    HRESULT Open(const DecoderFormatSettings*, GpuDecodeContext*, const std::shared_ptr<IParameterList>*,
                 const uint8_t*, uint32_t, const uint8_t*, int32_t) override
    {
        return KU_E_FAIL;
    }
    HRESULT Configure(const DecoderFormatSettings* settings) override;
    HRESULT ApplyOptions() override;
    int32_t GetPixelType() override { return kPixelI420; }
    HRESULT SetPixelType(int32_t) override { return KU_S_OK; }
    HRESULT QueryStatus(uint8_t* ready) override;
    HRESULT SkipFrame() override;
    HRESULT GetDecodedFrame(std::shared_ptr<IImage>* image, DecodedFrameInfo* info) override;
    HRESULT PutData(const uint8_t* data, uint32_t length, int32_t* consumed) override;
    HRESULT GetMetadata(KuPropertyMap*) override { return KU_S_OK; }
    // The picture size is never learnt.
    HRESULT GetFrameSize(int32_t*, int32_t*) override { return KU_E_UNEXPECTED; }
    HRESULT GetDecodedFrameToTarget(IMvcPictureTarget* target, DecodedFrameInfo* info);

    void SetSkipDamaged(bool skip) { m_skipDamaged = skip; }
    size_t QueuedBuffers() const { return m_queue.size(); }
    // Wait between the restart's rounds while the library has no picture ready.
    static void SetRestartWait(uint32_t milliseconds);

private:
    struct Plane
    {
        uint8_t* data;
        int32_t width, height, pitch;
    };

    HRESULT FeedBytes(const uint8_t* data, uint32_t length, uint32_t* taken, bool* ready);
    HRESULT FeedQueue(bool* ready);
    HRESULT Restart();
    HRESULT Deliver(IImage* image, IMvcPictureTarget* target);
    HRESULT CopyPicture(const JvtdPicture& picture, Plane destination[3]);
    void ReadSideInfo(uint32_t id, uint32_t kinds);

    JvtdInstance m_instance = nullptr;
    int32_t m_width = 0, m_height = 0;
    bool m_skipDamaged = false;
    bool m_damaged = false;
    int32_t m_offsetX = 0, m_offsetY = 0, m_further[2] = {0, 0};
    std::list<std::vector<uint8_t>> m_queue;
    DecoderFormatSettings m_settings;
    int32_t m_outputPixelType = kPixelI420;
};
