// The state of one encoder object: its profile row, control values, the
// bound encoder library and instance, the picture clock, the parameter sets
// seen in the output and the attributes of the last delivered picture.
#pragma once

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <vector>

#include "BasicBuffer.h"
#include "KuvoXAVCEncoder.h"
#include "PictureConversion.h"
#include "PictureIndex.h"
#include "TVENCLib.h"
#include "XavcProfileTable.h"

namespace kuvo_xavc_encoder {

class ParameterSetStore;
struct ParameterSetKey;

struct RawBuffer {
    uint64_t size = 0;
    void* memory = nullptr;
    // Keeps memory whose size matches; false when the allocation fails.
    bool Resize(uint64_t n);
    void Free();
};

extern const SmartRenderingBlock DefaultSmartRendering;

// The extended parameters of smart rendering, or -29 for values out of range.
// Nothing is added unless every field is set.
int AppendSmartRendering(const SmartRenderingBlock& block, uint32_t timeScale, uint32_t bitDepth,
                         std::vector<tagTVENC_EX_PARAM>& entries);

// The worker-thread parameter: 0 with or without an entry, or -3 when
// parallel encoding is asked of a long-GOP type that cannot have it.
int AppendThreadCount(bool parallelEncoding, unsigned processors, uint32_t formatType, uint32_t& threadCount,
                      std::vector<tagTVENC_EX_PARAM>& entries);

// The avcC box of a stream with these parameter sets, in ascending id order.
void BuildDecoderConfigurationBox(uint8_t profile, uint8_t constraint, uint8_t level,
                                  const std::map<uint32_t, std::shared_ptr<util::byte_buffer>>& sps,
                                  const std::map<uint32_t, std::shared_ptr<util::byte_buffer>>& pps,
                                  util::byte_buffer& box);

// Exp-Golomb ue(v) from byte `start`, most significant bit first; -1 when
// the bytes run out.
int64_t ReadUnsignedExpGolomb(const uint8_t* bytes, size_t length, size_t start);

// Bit-rate class of the smart-rendering payload.
uint8_t BitRateClassCode(uint32_t bitRate, uint32_t profileIdc);

extern const uint8_t SmartRenderingPayloadUuid[16];

// The name of a result code; "Unknown error" for codes without one.
const char* ResultName(int code);

class EncoderContext {
public:
    EncoderContext();
    ~EncoderContext();
    EncoderContext(const EncoderContext&) = delete;
    EncoderContext& operator=(const EncoderContext&) = delete;

    int Initialise(uint32_t formatIndex, const BasicControl* control, bool reinitialise, int passNumber);
    void DeInitialise();

    bool CanEncodePicture();
    int WaitUntilCanEncodePicture();
    int EncodePicture(const void* luma, unsigned lumaSize, const void* cb, unsigned cbSize, const void* cr,
                      unsigned crSize, bool lastPicture, void* output, unsigned& outputSize,
                      PictureAttributes* attributes);
    int SetLastPicture();
    bool IsEncodedPictureAvailable();
    int WaitForEncodedPicture(int mode);
    int GetEncodedPicture(void* output, unsigned& size, bool collecting);

    int GetAVCParameters(AVCParameters& parameters);
    int GetPictureParameters(AVCPictureParameters& parameters);
    int GetMinimumRenderingDurationInTick(int32_t& ticks, int table, int rowCode, int c, int d, int e, int f);
    int GetSPSPPSDataset(SPSPPSset& sets);

    bool initialised() const { return m_initialised; }
    int lastResult() const { return m_lastResult; }
    uint32_t streamBufferSize() const { return m_maxAccessUnitBytes * (m_profile.progressive ? 1 : 2); }
    uint32_t fixedPictureBytes() const { return m_profile.fixedPictureBytes; }

private:
    int Fail(int code) { m_lastResult = code; return code; }
    void* Handle() const { return m_instance.memory; }
    uint64_t ControlSize() const;
    int SubmitPicture(const void* luma, unsigned lumaSize, const void* cb, unsigned cbSize, const void* cr,
                      unsigned crSize, PictureAttributes* attributes);
    int TakeInputFrame();
    void HandBackInputFrame();
    int CollectSeiPayloads(PictureAttributes* attributes, std::vector<tagTVENC_SEI_PAYLOAD>& records);
    int CopyAccessUnit(const tagTVENC_RESULT& record, uint8_t* output, uint32_t& bytes, bool firstUnit,
                       bool collecting, ParameterSetStore* store);
    int SetEndPointStep();
    int PrimeParameterSets(ParameterSetStore& store);
    ParameterSetKey CacheKey() const;
    void ReleaseInstance();

    std::shared_ptr<TVENCLib> m_library;
    RawBuffer m_instance;
    RawBuffer m_heap;
    uint32_t m_clockSeconds = 0, m_clockTicks = 0;
    uint32_t m_ticksPerSecond = 0, m_secondsStep = 0, m_ticksStep = 0;
    uint32_t m_frameDuration[4] = {};
    uint32_t m_maxAccessUnitBytes = 0;
    uint32_t m_picturesSubmitted = 0;
    std::atomic<uint32_t> m_picturesDelivered{0};
    uint32_t m_formatIndex = 0;
    uint8_t m_control[sizeof(BasicControl)];
    XavcProfileRow m_profile{};
    bool m_isLongGopS = false;
    bool m_useLookAhead = true;
    bool m_parallelEncoding = false;
    uint32_t m_threadCount = 2;
    SmartRenderingBlock m_smartRendering;
    std::map<uint32_t, std::shared_ptr<util::byte_buffer>> m_spsById;
    std::map<uint32_t, std::shared_ptr<util::byte_buffer>> m_ppsById;
    std::shared_ptr<util::byte_buffer> m_decoderConfig;
    std::atomic<bool> m_initialised{false};
    bool m_endPointSet = false;
    bool m_inputFrameHeld = false;
    tagTVENC_INPUT_FRAME m_inputFrame{};
    std::atomic<int> m_lastResult{ERROR_ENCODER_NOT_CREATED};
    InputLayout m_layout;
    uint32_t m_submitOnly = 0;
    uint32_t m_resultPending = 1;
    tagTVENC_RESULT m_result{};
    PictureIndexState m_pictureIndexState;
    uint8_t m_temporalOffset = 0, m_keyFrameOffset = 0, m_pictureFlags = 0;
    uint32_t m_pictureNumber = 0;
};

} // namespace kuvo_xavc_encoder
