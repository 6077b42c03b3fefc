// XAVC encoder library: one encoder object per encoded video stream.
//
// A caller loads libKuvoXAVCEncoder.so by name, binds createKuvoXAVCEncoder
// and destroyKuvoXAVCEncoder, and works through the object's virtual
// operations, whose order is part of the interface. Records begin with their
// size in bytes; a field is read or written only when that size covers it.
// Every int result is a code of ResultCode: 0 success, positive warnings,
// negative errors; GetError names them.
#pragma once

#include <cstddef>
#include <cstdint>

namespace kuvo_xavc_encoder {

enum ResultCode : int {
    WARNING_GET_PPS_SPS_FOR_XAVC_S_ONLY = 5,
    WARNING_REACHED_PARALLEL_ENC_LIMIT = 4,
    WARNING_ENCODING_COMPLETE = 3,
    WARNING_ENCODING_BUSY = 2,
    WARNING = 1,
    OK = 0,
    ERROR_UNEXPECTED = -1,
    ERROR_INVALID_ARGUMENT_FOR_ENCODER_INIT = -2,
    ERROR_UNSUPPORTED_FORMAT = -3,
    ERROR_ENCODER_NOT_CREATED = -4,
    ERROR_FAILED_TO_CREATE_ENCODER = -6,
    ERROR_FAILED_TO_CREATE_ENCODER_THREADS = -7,
    ERROR_INVALID_FORMAT_FOR_ENCODER_INIT = -8,
    ERROR_PRE_PROCESS = -9,
    ERROR_OUTPUT_BUFFER_TOO_SMALL = -10,
    ERROR_INSUFFICIENT_INPUT_VIDEO_DATA = -11,
    ERROR_INVALID_INPUT_VIDEO_PARAMETERS = -12,
    ERROR_NOT_MEET_MINIMUM_MACHINE_SPECIFICATION = -13,
    ERROR_INVALID_INPUT_PIXEL_FORMAT = -14,
    ERROR_NOT_ENOUGH_RESOURCES = -15,
    ERROR_ENCODING_FRAME = -16,
    ERROR_INVALID_INPUT_ALIGNMENT = -17,
    ERROR_ENCODER_LIBRARY_NOT_LOADED = -18,
    ERROR_INVALID_BITSTREAM_BUFFER_SIZE = -19,
    ERROR_INVALID_PICTURE_PARAMETERS = -20,
    ERROR_CALCULATING_MIN_RENDER_TICK = -27,
    ERROR_INCORRECT_SMART_RENDERING_PARAMS = -29,
    ERROR_INITIALISING_PPS_SPS_DATA = -30,
};

// How the caller's samples are stored (BasicControl::inputContainer).
enum SampleContainerCode : uint32_t {
    INPUT_WORD16 = 0, // one sample per 16-bit little-endian word
    INPUT_BYTE8 = 1,  // one sample per byte
    INPUT_V210 = 2,   // 10-bit 4:2:2, three samples per 32-bit word
};

struct SmartRenderingBlock {
    uint64_t size;                 // 40
    int32_t reencodeSeconds;       // -1 unset
    int32_t reencodeTicks;         // -1 unset; ticks of the format's time scale
    int32_t openingCpbDelayVcl;    // 90 kHz; -2 unset
    int32_t openingCpbDelayNal;
    int32_t followerCpbDelayVcl;
    int32_t followerCpbDelayNal;
    int32_t qp;                    // -1000 unset, -999 accepted
    int32_t reserved;
};

struct BasicControl {
    uint64_t size;                 // at least 48
    uint32_t inputContainer;       // SampleContainerCode
    uint32_t bitDepth;
    uint32_t lumaPitch;            // bytes, a multiple of 16, or 0xFFFFFFFF = derive
    uint32_t chromaPitch;
    uint32_t lumaStep;             // bytes between luma samples of a line
    uint32_t chromaStep;
    uint32_t lumaOffset;           // byte offsets inside a line of a packed picture
    uint32_t cbOffset;
    uint32_t crOffset;
    uint32_t submitOnly;           // non-zero: EncodePicture does not wait for output
    uint32_t colourDescription;    // 0 to 4
    uint8_t fullRange;
    uint8_t useLookAhead;          // default 1
    uint8_t parallelEncoding;
    uint8_t reserved0;
    uint32_t threadCount;          // default 2
    uint32_t reserved1;
    SmartRenderingBlock smartRendering;
};

struct AVCParameters {
    uint64_t size;
    uint8_t profileIdc;
    uint8_t levelIdc;
    uint8_t constraintFlags;
    uint8_t reserved0;
    uint32_t maxBitRate;
    uint32_t gopLength;
    uint32_t reserved1;
    const uint8_t* decoderConfiguration; // avcC box, or null
    uint32_t decoderConfigurationSize;
    uint32_t reserved2;
};

struct AVCPictureParameters {
    uint64_t size;
    int8_t temporalOffset;
    int8_t keyFrameOffset;
    uint8_t flags;
    uint8_t reserved;
    uint32_t pictureNumber;
};

struct PictureAttributes {
    uint64_t size;
    const void* const* seiPayloads;  // null-terminated
    const uint32_t* seiPayloadSizes; // same length, ended by 0
};

struct SPSPPSset {
    const uint8_t* spsData[256];
    uint32_t spsSize[256];
    uint8_t spsLastIndex;
    const uint8_t* ppsData[256];
    uint32_t ppsSize[256];
    uint8_t ppsLastIndex;
};

class EncoderContext;
class KuvoXAVCEncoder;

} // namespace kuvo_xavc_encoder

extern "C" {
__attribute__((visibility("default"))) kuvo_xavc_encoder::KuvoXAVCEncoder* createKuvoXAVCEncoder();
__attribute__((visibility("default"))) void destroyKuvoXAVCEncoder(kuvo_xavc_encoder::KuvoXAVCEncoder* encoder);
}

namespace kuvo_xavc_encoder {

class __attribute__((visibility("default"))) KuvoXAVCEncoder {
public:
    virtual int Initialise(unsigned formatIndex, const BasicControl& control, unsigned& streamBufferSize,
                           unsigned& fixedPictureBytes);
    virtual bool IsInitialised() const;
    virtual int GetAVCParameters(AVCParameters& parameters) const;
    virtual void DeInitialise();
    virtual bool CanEncodePicture() const;
    virtual int WaitUntilCanEncodePicture();
    virtual int EncodePicture(const void* luma, unsigned lumaSize, const void* cb, unsigned cbSize, const void* cr,
                              unsigned crSize, bool lastPicture, void* output, unsigned& outputSize,
                              PictureAttributes* attributes);
    virtual int SetLastPicture();
    virtual bool IsEncodedPictureAvailable() const;
    virtual int WaitForEncodedPicture();
    virtual int GetEncodedPicture(void* output, unsigned& size);
    virtual int GetPictureParameters(AVCPictureParameters& parameters) const;
    // Ticks of 90 kHz; the count is a 32-bit value.
    virtual int GetMinimumRenderingDurationInTick(int32_t& ticks, int table, int rowCode, int c, int d, int e,
                                                  int f);
    virtual int GetSPSPPSDataset(SPSPPSset& sets);
    virtual const char* GetVersion() const;
    virtual const char* GetLastError();
    virtual const char* GetError(int code);

protected:
    KuvoXAVCEncoder();
    virtual ~KuvoXAVCEncoder();

private:
    KuvoXAVCEncoder(const KuvoXAVCEncoder&) = delete;
    KuvoXAVCEncoder& operator=(const KuvoXAVCEncoder&) = delete;
    friend KuvoXAVCEncoder* ::createKuvoXAVCEncoder();
    friend void ::destroyKuvoXAVCEncoder(KuvoXAVCEncoder*);

    EncoderContext* m_context;
};

static_assert(sizeof(SmartRenderingBlock) == 40, "smart-rendering block");
static_assert(sizeof(BasicControl) == 104, "control block");
static_assert(offsetof(BasicControl, submitOnly) == 44, "submit-only word");
static_assert(offsetof(BasicControl, fullRange) == 52, "full-range byte");
static_assert(offsetof(BasicControl, threadCount) == 56, "thread count");
static_assert(offsetof(BasicControl, smartRendering) == 64, "smart-rendering block");
static_assert(offsetof(AVCParameters, maxBitRate) == 12, "max bit rate");
static_assert(offsetof(AVCParameters, decoderConfiguration) == 24, "avcC pointer");
static_assert(offsetof(AVCParameters, decoderConfigurationSize) == 32, "avcC size");
static_assert(offsetof(AVCPictureParameters, pictureNumber) == 12, "picture number");

} // namespace kuvo_xavc_encoder
