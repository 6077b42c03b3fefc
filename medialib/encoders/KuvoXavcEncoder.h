// XAVC encoders over the XAVC encoder library (libKuvoXAVCEncoder.so, loaded
// by name at Open). The caller's thread hands pictures to the library
// object; a worker takes encoded pictures back, copies each into a buffer
// the caller queued, groups them (a group starts at every I picture) and
// queues finished groups for the caller.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "core/KuSharedLibrary.h"
#include "encoders/IEncodeVideo.h"
#include "encoders/SpscRing.h"

namespace kuvo_xavc_encoder {
class KuvoXAVCEncoder;
}

// One data rate of a format list row: its label and the library's format id.
struct XavcRateEntry
{
    const char* label;
    int32_t formatId;
};

struct XavcFormatRow
{
    const char* resolution;
    const char* frameRate;
    std::vector<XavcRateEntry> rates;
};

// The group the worker is filling: its pictures lie one behind the other in
// one caller buffer.
struct XavcFrameGroup
{
    uint8_t* cursor = nullptr;
    uint8_t* base = nullptr;
    uint32_t capacity = 0;
    std::vector<EncodedFrame> frames;

    // Copies the bytes to the cursor when they end strictly before the end
    // of the buffer; the copy's address, or null (nothing changed).
    uint8_t* Append(const void* bytes, uint32_t length);
};

class KuvoXAVCEncoder : public IEncodeVideo
{
public:
    virtual ~KuvoXAVCEncoder() = default;
};

class KuvoXAVCEncoderImpl : public KuvoXAVCEncoder
{
public:
    using Library = kuvo_xavc_encoder::KuvoXAVCEncoder;
    using SubmitFunction = int (*)(KuvoXAVCEncoderImpl&, const uint8_t*, uint32_t, void**, uint32_t*);

    int GetEncoderType() override { return 0; }
    int GetCodecType() override { return 3; }
    HRESULT GetTemplates(std::vector<EncoderSettings>& templates) override;
    HRESULT CheckSettings(const EncoderSettings& settings) override;
    HRESULT NormalizeSettings(const EncoderSettings& settings) override { return CheckSettings(settings); }
    HRESULT GetVideoFormat(const EncoderSettings& settings, VideoStreamFormat& format) override;
    HRESULT FindTemplate(const std::vector<EncoderSettings>& templates, const VideoStreamFormat& format,
                         int& index) override;
    HRESULT GetEncodeOptions(EncodeOptions& options) override;
    HRESULT Open(const EncodeOptions* options, const EncoderSettings& settings) override;
    HRESULT GetOutputBufferRequirements(uint32_t& size, uint32_t& alignment, uint32_t& count) override;
    HRESULT GetOutputBufferSize(uint32_t& size, uint32_t& alignment) override;
    HRESULT SetOutputBuffer(uint8_t*, uint32_t) override { return KU_E_NOTIMPL; }
    HRESULT AddOutputBuffer(uint8_t* buffer, uint32_t size) override;
    HRESULT EncodePicture(const uint8_t* picture, uint32_t size) override;
    bool HasEncodedFrame() override;
    HRESULT GetEncodedFrame(EncodedFrame& frame) override;
    HRESULT GetEncodedFrameData(uint8_t*& data, int& size, int& pictureType) override;
    bool HasEncodedGroup() override;
    HRESULT GetEncodedGroup(std::vector<EncodedFrame>& group) override;
    HRESULT Finish(bool abort) override;
    HRESULT TakeOutputBuffers(std::vector<EncodedFrame>& buffers) override;
    HRESULT EncodePictureDirect(const uint8_t*, uint32_t, uint8_t**, int*, bool) override { return KU_E_NOTIMPL; }
    HRESULT SetOutputCallback(std::function<void(const uint8_t*, int)> callback) override;
    HRESULT SetEventCallback(std::function<void(int)> callback) override;
    ~KuvoXAVCEncoderImpl() override;

    virtual uint64_t GetMaxBitRate(int32_t formatId) = 0;

    HRESULT StopWorker();
    Library* LibraryObject() const { return m_library; }
    int32_t ProfileClass() const { return m_profileClass; }
    const std::vector<XavcFormatRow>& FormatList() const { return *m_formats; }

protected:
    KuvoXAVCEncoderImpl(int32_t mode, int32_t profileClass, const std::vector<XavcFormatRow>& formats);

    uint32_t StagingSize() const { return static_cast<uint32_t>(m_staging.size()); }
    uint32_t PicturesPerGroup() const;
    uint64_t NominalBitRate() const { return m_nominalBitRate; }
    void SetBufferSize(uint32_t size) { m_bufferSize = size; }

private:
    struct QueuedBuffer
    {
        uint8_t* base = nullptr;
        uint8_t* write = nullptr;
        uint32_t size = 0;
    };
    using EncodedGroup = XavcFrameGroup;

    void Worker();
    bool TakeGroupBuffer(EncodedGroup& group);
    void RaiseEvent(int event);
    void WorkerEnded();

    KuSharedLibrary m_loader;
    Library* (*m_create)() = nullptr;
    void (*m_destroy)(Library*) = nullptr;
    Library* m_library = nullptr;
    SubmitFunction m_submit = nullptr;
    std::vector<uint8_t> m_staging;
    std::vector<uint8_t> m_avcParameters; // the library's 40-byte record
    std::function<void(int)> m_eventCallback;
    int32_t m_mode;
    int32_t m_profileClass;
    std::thread m_worker;
    std::atomic<bool> m_stop{false};
    bool m_groupDelivery = true;
    std::atomic<bool> m_finished{false};
    std::atomic<bool> m_workerEnded{false};
    std::atomic<uint64_t> m_inFlight{0};
    std::mutex m_mutex;
    std::condition_variable m_pictureReady;
    std::condition_variable m_drained;
    uint32_t m_bufferSize = 0;
    uint64_t m_nominalBitRate = 0;
    SpscRing<QueuedBuffer> m_buffers{128};
    // Room for every picture the library may hold: Finish waits for the
    // worker to take them all back before the caller can collect any, so a
    // smaller ring would end the worker with pictures lost.
    SpscRing<std::vector<EncodedFrame>> m_groups{128};
    // Frames of a popped group still to hand out one by one.
    std::vector<EncodedFrame> m_pendingFrames;
    std::unique_ptr<EncodedGroup> m_current;
    // Buffers of groups that found none of the caller's queued.
    std::vector<std::unique_ptr<uint8_t[]>> m_ownBuffers;
    const std::vector<XavcFormatRow>* m_formats;
};

class Kuvo_Intra_XAVC_Encoder : public KuvoXAVCEncoderImpl
{
public:
    Kuvo_Intra_XAVC_Encoder();
    HRESULT GetTemplates(std::vector<EncoderSettings>& templates) override;
    HRESULT GetOutputBufferRequirements(uint32_t& size, uint32_t& alignment, uint32_t& count) override;
    ~Kuvo_Intra_XAVC_Encoder() override = default;
    uint64_t GetMaxBitRate(int32_t formatId) override;
};

class Kuvo_LongGOP_XAVC_Encoder : public KuvoXAVCEncoderImpl
{
public:
    Kuvo_LongGOP_XAVC_Encoder();
    HRESULT GetTemplates(std::vector<EncoderSettings>& templates) override;
    HRESULT GetOutputBufferRequirements(uint32_t& size, uint32_t& alignment, uint32_t& count) override;
    ~Kuvo_LongGOP_XAVC_Encoder() override = default;
    uint64_t GetMaxBitRate(int32_t formatId) override;
};

class Kuvo_XAVCS_Encoder : public KuvoXAVCEncoderImpl
{
public:
    Kuvo_XAVCS_Encoder();
    HRESULT GetTemplates(std::vector<EncoderSettings>& templates) override;
    HRESULT GetOutputBufferRequirements(uint32_t& size, uint32_t& alignment, uint32_t& count) override;
    ~Kuvo_XAVCS_Encoder() override = default;
    uint64_t GetMaxBitRate(int32_t formatId) override;
};

std::shared_ptr<IEncodeVideo> MakeKuvoIntraXavcEncoder();
std::shared_ptr<IEncodeVideo> MakeKuvoLongGopXavcEncoder();
std::shared_ptr<IEncodeVideo> MakeKuvoXavcSEncoder();

// Template helpers shared by the three classes.
// Appends one template; an unknown resolution appends nothing.
void AddXavcPreset(IEncodeVideo& encoder, std::vector<EncoderSettings>& templates, const char* resolution,
                          const char* frameRate, const std::vector<XavcRateEntry>& rates);
// The format id of the selected "EncoderDataRate" label; -1 when missing.
int32_t GetXavcDataRateCode(const EncoderSettings& settings);
// The picture type of the library's picture record (its byte 10).
uint32_t PictureTypeFromParameters(const void* pictureParameters);

const std::vector<XavcFormatRow>& IntraXavcFormats();
const std::vector<XavcFormatRow>& LongGopXavcFormats();
const std::vector<XavcFormatRow>& XavcSFormats();
