#include "KuvoXAVCEncoder.h"

#include <new>
#include <string>

#include "EncoderContext.h"

namespace kuvo_xavc_encoder {

namespace {

// Created when the library is loaded, destroyed when it is unloaded.
const std::string kVersion = "1.1.3.32";

} // namespace

const char* ResultName(int code)
{
    switch (code) {
    case 5: return "WARNING_GET_PPS_SPS_FOR_XAVC_S_ONLY";
    case 4: return "WARNING_REACHED_PARALLEL_ENC_LIMIT";
    case 3: return "WARNING_ENCODING_COMPLETE";
    case 2: return "WARNING_ENCODING_BUSY";
    case 1: return "WARNING";
    case 0: return "OK";
    case -1: return "ERROR_UNEXPECTED";
    case -2: return "ERROR_INVALID_ARGUMENT_FOR_ENCODER_INIT";
    case -3: return "ERROR_UNSUPPORTED_FORMAT";
    case -4: return "ERROR_ENCODER_NOT_CREATED";
    case -6: return "ERROR_FAILED_TO_CREATE_ENCODER";
    case -7: return "ERROR_FAILED_TO_CREATE_ENCODER_THREADS";
    case -8: return "ERROR_INVALID_FORMAT_FOR_ENCODER_INIT";
    case -9: return "ERROR_PRE_PROCESS";
    case -10: return "ERROR_OUTPUT_BUFFER_TOO_SMALL";
    case -11: return "ERROR_INSUFFICIENT_INPUT_VIDEO_DATA";
    case -12: return "ERROR_INVALID_INPUT_VIDEO_PARAMETERS";
    case -13: return "ERROR_NOT_MEET_MINIMUM_MACHINE_SPECIFICATION";
    case -14: return "ERROR_INVALID_INPUT_PIXEL_FORMAT";
    case -15: return "ERROR_NOT_ENOUGH_RESOURCES";
    case -16: return "ERROR_ENCODING_FRAME";
    case -17: return "ERROR_INVALID_INPUT_ALIGNMENT";
    case -18: return "ERROR_ENCODER_LIBRARY_NOT_LOADED";
    case -19: return "ERROR_INVALID_BITSTREAM_BUFFER_SIZE";
    case -20: return "ERROR_INVALID_PICTURE_PARAMETERS";
    case -27: return "ERROR_CALCULATING_MIN_RENDER_TICK";
    case -29: return "ERROR_INCORRECT_SMART_RENDERING_PARAMS";
    case -30: return "ERROR_INITIALISING_PPS_SPS_DATA";
    default: return "Unknown error";
    }
}

KuvoXAVCEncoder::KuvoXAVCEncoder() : m_context(new EncoderContext()) {}

KuvoXAVCEncoder::~KuvoXAVCEncoder()
{
    delete m_context;
}

int KuvoXAVCEncoder::Initialise(unsigned formatIndex, const BasicControl& control, unsigned& streamBufferSize,
                                unsigned& fixedPictureBytes)
{
    const int result = m_context->Initialise(formatIndex, &control, false, 0);
    streamBufferSize = m_context->streamBufferSize();
    fixedPictureBytes = m_context->fixedPictureBytes();
    return result;
}

bool KuvoXAVCEncoder::IsInitialised() const { return m_context->initialised(); }
int KuvoXAVCEncoder::GetAVCParameters(AVCParameters& p) const { return m_context->GetAVCParameters(p); }
void KuvoXAVCEncoder::DeInitialise() { m_context->DeInitialise(); }
bool KuvoXAVCEncoder::CanEncodePicture() const { return m_context->CanEncodePicture(); }
int KuvoXAVCEncoder::WaitUntilCanEncodePicture() { return m_context->WaitUntilCanEncodePicture(); }

int KuvoXAVCEncoder::EncodePicture(const void* luma, unsigned lumaSize, const void* cb, unsigned cbSize,
                                   const void* cr, unsigned crSize, bool lastPicture, void* output,
                                   unsigned& outputSize, PictureAttributes* attributes)
{
    return m_context->EncodePicture(luma, lumaSize, cb, cbSize, cr, crSize, lastPicture, output, outputSize,
                                    attributes);
}

int KuvoXAVCEncoder::SetLastPicture() { return m_context->SetLastPicture(); }
bool KuvoXAVCEncoder::IsEncodedPictureAvailable() const { return m_context->IsEncodedPictureAvailable(); }
int KuvoXAVCEncoder::WaitForEncodedPicture() { return m_context->WaitForEncodedPicture(2); }
int KuvoXAVCEncoder::GetEncodedPicture(void* output, unsigned& size)
{
    return m_context->GetEncodedPicture(output, size, false);
}
int KuvoXAVCEncoder::GetPictureParameters(AVCPictureParameters& p) const
{
    return m_context->GetPictureParameters(p);
}
int KuvoXAVCEncoder::GetMinimumRenderingDurationInTick(int32_t& ticks, int table, int rowCode, int c, int d,
                                                       int e, int f)
{
    return m_context->GetMinimumRenderingDurationInTick(ticks, table, rowCode, c, d, e, f);
}
int KuvoXAVCEncoder::GetSPSPPSDataset(SPSPPSset& sets) { return m_context->GetSPSPPSDataset(sets); }
const char* KuvoXAVCEncoder::GetVersion() const { return kVersion.c_str(); }
const char* KuvoXAVCEncoder::GetLastError() { return ResultName(m_context->lastResult()); }
const char* KuvoXAVCEncoder::GetError(int code) { return ResultName(code); }

} // namespace kuvo_xavc_encoder

extern "C" kuvo_xavc_encoder::KuvoXAVCEncoder* createKuvoXAVCEncoder()
{
    try {
        return new kuvo_xavc_encoder::KuvoXAVCEncoder();
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

extern "C" void destroyKuvoXAVCEncoder(kuvo_xavc_encoder::KuvoXAVCEncoder* encoder)
{
    delete encoder;
}
