// First coded frames of any bytes: the MPEG-2 header scan answers positions
// inside the buffer, and the refinement setters read only within it; every
// decoder opens on the bytes (as codec data or first frame) and decodes them,
// the audio decoders take them as a frame, and the MPEG-2 sequence header
// and LPCM header parsers read them.
#include <dlfcn.h>

#include <cstdint>
#include <cstdlib>
#include <optional>

#include "CLumriVideoFormat.h"
#include "core/KuSharedLibrary.h"
#include "decoders/AudioDecoder.h"
#include "decoders/AudioDecoders.h"
#include "decoders/AvcDecoder.h"
#include "decoders/DnxhdDecoder.h"
#include "decoders/DvDecoder.h"
#include "decoders/Mpeg2Decoder.h"
#include "decoders/Mpeg2SequenceHeader.h"
#include "imaging/Pools.h"
#include "params/IParameterList.h"
#include "params/ParamBuilder.h"
#include "model/Mpeg2HeaderScanner.h"

namespace {

// Opens a streaming decoder on the bytes, feeds them and takes what comes.
void Stream(IDecodeVideo& decoder, const uint8_t* data, size_t size)
{
    DecoderFormatSettings settings;
    const auto n = static_cast<uint32_t>(size);
    if (decoder.Open(&settings, nullptr, nullptr, data, n, data, static_cast<int32_t>(n)) < 0)
        return;
    int32_t width = 0, height = 0;
    if (decoder.GetFrameSize(&width, &height) < 0)
        return;
    int32_t consumed = 0;
    decoder.PutData(data, n, &consumed);
    decoder.PutData(nullptr, 0, &consumed);
    auto pool = MakeImagePool();
    for (int i = 0; i < 4; ++i)
    {
        uint8_t ready = 0;
        decoder.QueryStatus(&ready);
        if (!ready)
            break;
        auto image = pool->CreateImage(MakeImageAttributes(width, height, uint32_t(decoder.GetPixelType())));
        decoder.GetDecodedFrame(&image, nullptr);
    }
}

// Opens an audio decoder on the bytes and decodes them as one frame, into
// doubles and into 16-bit samples.
void Audio(IDecodeAudio& decoder, const uint8_t* data, size_t size)
{
    const auto n = static_cast<uint32_t>(size);
    AudioCodecHeader header;
    if (decoder.Initialize(&header, data, n) < 0)
        return;
    std::vector<double> samples(8 * 4096);
    uint32_t consumed = 0;
    decoder.Decode(samples.data(), static_cast<uint32_t>(samples.size()), data, n, &consumed);
    std::vector<int16_t> shorts(8 * 4096);
    uint32_t length = static_cast<uint32_t>(shorts.size() * 2);
    decoder.DecodeInt16(shorts.data(), &length, data, n, &consumed);
}

} // namespace

// The decoders load their codec modules per object and unload them when the
// last one goes. libFuzzer keeps the coverage counters of every instrumented
// module it has seen and clears them before each input, so a module unloaded
// between inputs would leave it writing to unmapped memory: each module is
// loaded once here and stays for the whole run.
extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    for (const char* name : {"mc_bc_dec_avc", "mc_dec_mp2v", "mc_dec_mp4v", "mc_dec_dv", "mc_demux_dv",
                             "mc_dec_aac", "mc_dec_mpa", "DNxHDCodec"})
        dlopen(KuSharedLibrary().BuildFileName(name).c_str(), RTLD_NOW | RTLD_NODELETE);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::optional<size_t> found[6];
    const uint32_t result = FindMpeg2Headers(data, size, &found[0], &found[1], &found[2],
                                             &found[3], &found[4], &found[5]);
    for (const auto& f : found) {
        if (f && (result != kMpeg2ScanFound || *f + 4 > size))
            std::abort();
    }
    CLumriVideoFormat format;
    format.SetCodec(CLumriVideoFormat::kCodecMpeg2Lgop);
    format.SetScan(CLumriVideoFormat::kScanProgressive);
    format.SetDataFromMPEGFrame(data, static_cast<uint32_t>(size));
    format.SetDataFromDNxHDFrame(data, static_cast<uint32_t>(size));
    std::vector<CodecConfigBox> boxes;
    uint32_t largest = 0;
    CLumriVideoFormat::FindCodecConfigBoxes(data, static_cast<uint32_t>(size), boxes, largest, true);
    for (const auto& box : boxes) {
        if (box.first < data || box.first + box.second > data + size)
            std::abort();
    }
    XAVCDecoder xavc;
    Stream(xavc, data, size);
    AVCDecoder avc;
    Stream(avc, data, size);
    MPEG2Decoder mpeg2;
    Stream(mpeg2, data, size);
    DNxHDDecoder dnxhd;
    DecoderFormatSettings settings;
    if (dnxhd.Open(&settings, nullptr, nullptr, data, static_cast<uint32_t>(size), nullptr, 0) >= 0)
    {
        std::vector<uint8_t> picture(1920 * 1080 * 3 / 2);
        dnxhd.DecodeFrame(data, static_cast<uint32_t>(size), picture.data(), static_cast<int32_t>(picture.size()),
                          kPixelI420);
    }
    MPEG4Decoder mpeg4;
    Stream(mpeg4, data, size);
    // A DV frame of the PAL size decoded to its own layout and to 4:2:0.
    {
        DVDecoder dv;
        auto parameters = CreateParameterList();
        dv.DescribeParameters(parameters);
        param_builder::int_param(parameters, u"decoder.param.height").set_value(576);
        if (dv.Open(&settings, nullptr, &parameters, nullptr, 0, nullptr, 0) >= 0) {
            std::vector<uint8_t> picture(720 * 576 * 2);
            dv.DecodeFrame(data, static_cast<uint32_t>(size), picture.data(), static_cast<int32_t>(picture.size()),
                           kPixelI420);
        }
    }
    AACDecoder aac;
    Audio(aac, data, size);
    MP2Decoder mp2;
    Audio(mp2, data, size);
    DvAudioDecoder dvAudio;
    Audio(dvAudio, data, size);
    ALawDecoder alaw;
    Audio(alaw, data, size);
    Mpeg2SequenceHeader header;
    header.Parse(data, static_cast<uint32_t>(size));
    LPCMDecoder lpcm;
    AudioCodecHeader audio;
    if (lpcm.Initialize(&audio, data, static_cast<uint32_t>(size)) >= 0)
    {
        std::vector<double> samples(size / 2 + 1);
        uint32_t consumed = 0;
        lpcm.Decode(samples.data(), static_cast<uint32_t>(samples.size()), data, static_cast<uint32_t>(size),
                    &consumed);
    }
    return 0;
}
