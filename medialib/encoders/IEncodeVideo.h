// The one interface through which render files drive every video encoder.
// The order of the operations is part of the interface; encoders come from
// factories as shared pointers made with their concrete type, so the
// interface declares no destructor of its own use.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "fileio/KuReadStream.h"
#include "fileio/KuResultCodes.h"
#include "params/ParamTypes.h"

class IParameterList;

using EncoderSettings = std::shared_ptr<IParameterList>;

// Results shared by the encoders.
constexpr HRESULT KU_E_ENCODER_NOT_OPEN = static_cast<HRESULT>(0x8004E009);
// Also: no compressed frame is available.
constexpr HRESULT KU_E_BUFFER_ALIGNMENT = static_cast<HRESULT>(0x8004E1F2);
constexpr HRESULT KU_E_NO_ENCODED_FRAME = KU_E_BUFFER_ALIGNMENT;
constexpr HRESULT KU_E_GROUP_QUEUE_FULL = static_cast<HRESULT>(0x8004E1F1);
constexpr HRESULT KU_E_BUFFER_QUEUE_FULL = static_cast<HRESULT>(0x8004E002);
constexpr HRESULT KU_E_PICTURE_REFUSED = static_cast<HRESULT>(0x8004E1DB);
constexpr HRESULT KU_E_WRONG_DELIVERY = static_cast<HRESULT>(0x8004E1DC);
constexpr HRESULT KU_E_NO_ENCODED_GROUP = static_cast<HRESULT>(0x8004E1D0);
constexpr HRESULT KU_E_FINISH_FAILED = static_cast<HRESULT>(0x8004E1F4);
constexpr HRESULT KU_E_ENCODER_SETUP = static_cast<HRESULT>(0x8004E1F0);
constexpr HRESULT KU_E_ENCODER_MODULE = static_cast<HRESULT>(0x8004E1D1);

// One compressed frame, or one output buffer handed back. The bytes lie in a
// buffer the caller queued; the record owns nothing.
struct EncodedFrame
{
    uint8_t* data = nullptr;
    uint32_t size = 0;
    uint64_t extraData = 0;
    uint32_t extraSize = 0;
    // 0 I (and any type not told), 1 P, 2 B.
    uint32_t pictureType = 0;
};

struct EncodeOptions
{
    // 1: frames are collected group by group.
    uint8_t groupDelivery = 0;
    uint32_t optionWord = 0;
};

class IEncodeVideo
{
public:
    virtual int GetEncoderType() = 0;
    virtual int GetCodecType() = 0;
    virtual HRESULT GetTemplates(std::vector<EncoderSettings>& templates) = 0;
    virtual HRESULT CheckSettings(const EncoderSettings& settings) = 0;
    virtual HRESULT NormalizeSettings(const EncoderSettings& settings) = 0;
    virtual HRESULT GetVideoFormat(const EncoderSettings& settings, VideoStreamFormat& format) = 0;
    virtual HRESULT FindTemplate(const std::vector<EncoderSettings>& templates, const VideoStreamFormat& format,
                                 int& index) = 0;
    virtual HRESULT GetEncodeOptions(EncodeOptions& options) = 0;
    virtual HRESULT Open(const EncodeOptions* options, const EncoderSettings& settings) = 0;
    // Default: count 2, size and alignment of GetOutputBufferSize.
    virtual HRESULT GetOutputBufferRequirements(uint32_t& size, uint32_t& alignment, uint32_t& count);
    virtual HRESULT GetOutputBufferSize(uint32_t& size, uint32_t& alignment) = 0;
    virtual HRESULT SetOutputBuffer(uint8_t* buffer, uint32_t size) = 0;
    virtual HRESULT AddOutputBuffer(uint8_t* buffer, uint32_t size) = 0;
    virtual HRESULT EncodePicture(const uint8_t* picture, uint32_t size) = 0;
    virtual bool HasEncodedFrame() = 0;
    // Default: the reserved fields zeroed, then GetEncodedFrameData.
    virtual HRESULT GetEncodedFrame(EncodedFrame& frame);
    virtual HRESULT GetEncodedFrameData(uint8_t*& data, int& size, int& pictureType) = 0;
    virtual bool HasEncodedGroup() = 0;
    virtual HRESULT GetEncodedGroup(std::vector<EncodedFrame>& group) = 0;
    virtual HRESULT Finish(bool abort) = 0;
    virtual HRESULT TakeOutputBuffers(std::vector<EncodedFrame>& buffers) = 0;
    virtual HRESULT EncodePictureDirect(const uint8_t* picture, uint32_t size, uint8_t** data, int* dataSize,
                                        bool deliver) = 0;
    virtual HRESULT SetOutputCallback(std::function<void(const uint8_t*, int)> callback) = 0;
    virtual HRESULT SetEventCallback(std::function<void(int)> callback) = 0;
    // Default: an empty text.
    virtual const char* GetPresetPrefix();
    // Defaults of the three: E_NOTIMPL.
    virtual HRESULT GetPresetGrammar(const EncoderSettings& templ, std::string& grammar);
    virtual HRESULT GetPresetName(const EncoderSettings& settings, std::string& name);
    virtual HRESULT FindPresetByName(const std::string& name, EncoderSettings& settings, int& templateIndex);

protected:
    IEncodeVideo() = default;
    ~IEncodeVideo() = default;
};

// The frame-rate label of a rate: fields per second with "i", frames per
// second with "p"; whole numbers without decimals, others with two.
std::string FrameRateLabel(double framesPerSecond, bool interlaced);
// A label read back: false when the text before the last character is not a
// number or the last character is neither "p" nor "i".
bool ParseFrameRateLabel(const std::string& label, double& framesPerSecond, bool& interlaced);
