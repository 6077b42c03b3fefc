#include "pipeline/providers/StreamingDecoderThreadData.h"

#include <cstring>
#include <new>

#include "CLumriFrameMap.h"
#include "IpeByteStream.h"
#include "decoders/AvcDecoder.h"
#include "decoders/Mpeg2Decoder.h"
#include "prores/ProResDecoder.h"
#include "imaging/Pools.h"
#include "params/IParameterList.h"
#include "params/ParamBuilder.h"
#include "pipeline/PipelineResults.h"
#include "pipeline/providers/FieldBasedFrameMap.h"
#include "pipeline/providers/StreamingFrameProvider.h"
#include "render/AvcConfigBoxes.h"

namespace {

const uint8_t kStartCode[4] = {0, 0, 0, 1};

uint32_t ReadBe(const uint8_t* p, uint32_t n)
{
    uint32_t v = 0;
    for (uint32_t i = 0; i < n; ++i)
        v = (v << 8) | p[i];
    return v;
}

bool BeginsWithStartCode(const uint8_t* data, uint32_t length)
{
    return data && length >= 4 && std::memcmp(data, kStartCode, 4) == 0;
}

void AppendUnit(std::vector<uint8_t>& out, const uint8_t* unit, uint32_t length)
{
    out.insert(out.end(), kStartCode, kStartCode + 4);
    out.insert(out.end(), unit, unit + length);
}

// The first "hvcC" or "avcC" box type from byte 4 on; its start or null.
const uint8_t* FindBoxType(const uint8_t* box, uint32_t size)
{
    for (uint32_t i = 4; i + 4 <= size; ++i)
        if (std::memcmp(box + i, "hvcC", 4) == 0 || std::memcmp(box + i, "avcC", 4) == 0)
            return box + i - 4;
    return nullptr;
}

} // namespace

std::vector<uint8_t> StartCodeUnitsOfHvcc(const uint8_t* box, uint32_t size)
{
    std::vector<uint8_t> out;
    const uint8_t* start = FindBoxType(box, size);
    if (!start)
        return out;
    const uint32_t available = static_cast<uint32_t>(box + size - start);
    if (available < 31)
        return out;
    const uint32_t arrays = start[30];
    uint32_t at = 31;
    for (uint32_t a = 0; a < arrays; ++a) {
        if (at + 3 > available)
            break;
        const uint32_t units = ReadBe(start + at + 1, 2);
        at += 3;
        for (uint32_t u = 0; u < units; ++u) {
            if (at + 2 > available)
                return out;
            const uint32_t length = ReadBe(start + at, 2);
            at += 2;
            if (at + length > available)
                return out;
            AppendUnit(out, start + at, length);
            at += length;
        }
    }
    return out;
}

std::vector<uint8_t> StartCodeUnitsOfAvcc(const uint8_t* box, uint32_t size)
{
    std::vector<uint8_t> out;
    std::vector<ParameterSetBytes> sps, pps;
    FindAvcCParameterSets(box, size, sps, pps);
    for (const ParameterSetBytes& s : sps)
        AppendUnit(out, s.first, s.second);
    for (const ParameterSetBytes& p : pps)
        AppendUnit(out, p.first, p.second);
    return out;
}

uint32_t LengthPrefixesToStartCodes(uint8_t* data, uint32_t size, uint32_t fieldSize, uint8_t* out,
                                    uint32_t outCapacity)
{
    if (fieldSize == 0 || fieldSize > 4)
        return size;
    if (fieldSize == 4) {
        uint32_t at = 0;
        while (at + 4 <= size) {
            const uint32_t length = ReadBe(data + at, 4);
            // A unit that runs past the frame, or one of length 0, ends the
            // conversion.
            if (length == 0 || uint64_t(at) + 4 + length > size)
                break;
            std::memcpy(data + at, kStartCode, 4);
            at += 4 + length;
        }
        return size;
    }
    uint32_t at = 0, written = 0;
    while (at + fieldSize <= size) {
        const uint32_t length = ReadBe(data + at, fieldSize);
        if (length == 0 || uint64_t(at) + fieldSize + length > size || uint64_t(written) + 4 + length > outCapacity)
            break;
        std::memcpy(out + written, kStartCode, 4);
        std::memcpy(out + written + 4, data + at + fieldSize, length);
        written += 4 + length;
        at += fieldSize + length;
    }
    return written;
}

IPEStreamingDecoderThreadData::IPEStreamingDecoderThreadData(const StreamingThreadParts& parts)
    : IPEDecoderThreadData(parts.video, parts.decoderPool, parts.imagePool, parts.statistics, parts.settings,
                           parts.origin, parts.providerNumber),
      m_parts(parts)
{
}

IPEStreamingDecoderThreadData::~IPEStreamingDecoderThreadData()
{
    m_decoder.reset();
}

bool IPEStreamingDecoderThreadData::ToStartCodes(uint8_t*& data, uint32_t& size, uint32_t capacity)
{
    if (m_lengthFieldSize == 0 || !m_inputFlags.startCodes)
        return true;
    if (m_lengthFieldSize == 4) {
        size = LengthPrefixesToStartCodes(data, size, 4, nullptr, 0);
        return true;
    }
    (void)capacity;
    size = LengthPrefixesToStartCodes(data, size, m_lengthFieldSize, m_conversion.data(),
                                      static_cast<uint32_t>(m_conversion.size()));
    data = m_conversion.data();
    return true;
}

HRESULT IPEStreamingDecoderThreadData::Initialize(IPEFrameProvider* provider, const _KuString& path,
                                                  FrameDecodeParams* options, uint32_t* width, uint32_t* height,
                                                  bool* fieldBased)
{
    if (!m_fileHandle) {
        m_fileHandle = IpeOpen(path.c_str(), false);
        if (!m_fileHandle)
            return KU_E_FAIL;
    }
    VideoStreamEntry& first = (*m_parts.video)[0];
    if (m_readBuffer.empty()) {
        const uint32_t size = first.frameMap->GetLargestFrameSize() + 2048;
        try {
            m_readBuffer.assign(size, 0);
        } catch (const std::bad_alloc&) {
            return kPipeNoMemory;
        }
        m_readBufferSize = size;
    }
    const CLumriVideoFormat& format = *first.format;
    const uint8_t* codecData = format.GetCodecData();
    const uint32_t codecLength = format.GetCodecDataLength();

    CLumriFrameIndex firstI;
    bool refine = false;
    first.frameMap->GetFirstIFrameIndex(firstI, refine);
    const uint32_t storedSize = firstI.GetFrameSize();
    uint32_t delivered = 0;
    if (storedSize > m_readBuffer.size() ||
        !IpeRead(m_fileHandle, m_readBuffer.data(), firstI.GetFrameStart(), storedSize, &delivered, nullptr) ||
        delivered != storedSize)
        return kPipeReadFailed;
    const uint8_t* unwrapped = m_readBuffer.data();
    uint32_t firstSize = storedSize;
    if (!format.UnwrapFrameData(unwrapped, firstSize))
        return kPipeFrameRefused;
    // The first frame as the decoder is given it (start codes).
    std::vector<uint8_t> firstFrame(unwrapped, unwrapped + firstSize);

    std::shared_ptr<IParameterList> parameters = CreateParameterList();
    param_builder::int_param(parameters, u"decoder.maxReadBufferSize").set_value(static_cast<int32_t>(m_readBufferSize));

    const uint64_t code = format.GetCodec();
    const uint32_t maxGop = first.frameMap->GetMaxGOPLength();
    const bool avcRow = code == codec::kAvc || code == codec::kXavcS || code == codec::kHevc ||
                        (code == codec::kXavc && maxGop > 1);
    m_hevc = code == codec::kHevc;
    HRESULT result = KU_S_OK;
    if (!m_decoder) {
        const uint8_t* openCodecData = nullptr;
        uint32_t openCodecLength = 0;
        const uint8_t* openFirst = nullptr;
        uint32_t openFirstLength = 0;
        IDecodeVideo* made = nullptr;
        if (code == codec::kPlenar30 || code == codec::kPlenar40 || code == codec::kPlenar50 ||
            code == codec::kMpeg2Lgop) {
            made = new (std::nothrow) MPEG2Decoder();
            openCodecData = codecData;
            openCodecLength = codecLength;
        } else if (avcRow) {
            // No hardware decoder on this platform: HEVC has none at all.
            if (m_hevc)
                return KU_E_INVALIDARG;
            if (codecLength >= 4 && !BeginsWithStartCode(codecData, codecLength)) {
                uint32_t largest = 0;
                CLumriVideoFormat::FindCodecConfigBoxes(codecData, codecLength, m_parameterSetTable, largest, !m_hevc);
                m_lengthFieldSize = FindNalLengthSize(codecData, codecLength);
                if (m_lengthFieldSize != 4)
                    m_conversion.assign(m_readBufferSize + 3072, 0);
                if (!m_parameterSetTable.empty()) {
                    const CodecConfigBox& box = m_parameterSetTable[0];
                    m_startCodeParameterSets = m_hevc ? StartCodeUnitsOfHvcc(box.first, box.second)
                                                      : StartCodeUnitsOfAvcc(box.first, box.second);
                }
                openCodecData = m_startCodeParameterSets.data();
                openCodecLength = static_cast<uint32_t>(m_startCodeParameterSets.size());
            } else if (codecLength >= 4) {
                openCodecData = codecData;
                openCodecLength = codecLength;
            }
            made = new (std::nothrow) AVCDecoder();
        } else if (code == codec::kXavc) {
            made = new (std::nothrow) XAVCDecoder();
        } else if (code == codec::kMpeg4) {
            made = new (std::nothrow) MPEG4Decoder();
            openCodecData = codecData;
            openCodecLength = codecLength;
        } else if (code == codec::kProRes) {
            made = new (std::nothrow) ProResDecoder();
        } else {
            return kPipeNoDecoder;
        }
        if (!made)
            return kPipeNoMemory;
        m_decoder.reset(made);
        // Frames of length-prefixed streams reach the decoder with start codes.
        if (code == codec::kProRes) {
            // Whole frames, each starting with its own size.
            openFirst = firstFrame.data();
            openFirstLength = static_cast<uint32_t>(firstFrame.size());
        } else if (code != codec::kPlenar30 && code != codec::kPlenar40 && code != codec::kPlenar50 &&
                   code != codec::kMpeg2Lgop && code != codec::kMpeg4) {
            uint8_t* bytes = firstFrame.data();
            uint32_t size = static_cast<uint32_t>(firstFrame.size());
            if (m_lengthFieldSize && m_lengthFieldSize != 4)
                m_conversion.resize(std::max<size_t>(m_conversion.size(), size + 3072));
            ToStartCodes(bytes, size, size);
            firstFrame.assign(bytes, bytes + size);
            openFirst = firstFrame.data();
            openFirstLength = size;
        }
        DecoderFormatSettings settings = *options;
        result = m_decoder->Open(&settings, nullptr, &parameters, openCodecData, openCodecLength, openFirst,
                                 static_cast<int32_t>(openFirstLength));
        if (result < 0) {
            m_decoder.reset();
            return result;
        }
        if (avcRow && !m_startCodeParameterSets.empty()) {
            uint32_t at = 0;
            while (at < m_startCodeParameterSets.size()) {
                int32_t consumed = 0;
                const HRESULT fed = m_decoder->PutData(m_startCodeParameterSets.data() + at,
                                                       static_cast<uint32_t>(m_startCodeParameterSets.size() - at),
                                                       &consumed);
                if (fed < 0)
                    return fed;
                if (consumed <= 0)
                    break;
                at += static_cast<uint32_t>(consumed);
            }
            m_lastParameterSet = 0;
        }
    } else if (m_lengthFieldSize) {
        uint8_t* bytes = firstFrame.data();
        uint32_t size = static_cast<uint32_t>(firstFrame.size());
        ToStartCodes(bytes, size, size);
        firstFrame.assign(bytes, bytes + size);
    }

    options->scale = 1.0;
    m_decoder->GetInputFlags(&m_inputFlags);
    int32_t w = 0, h = 0;
    if (m_decoder->GetFrameSize(&w, &h) < 0)
        return kPipeDecoderFailed;
    if (width)
        *width = static_cast<uint32_t>(w);
    if (height)
        *height = static_cast<uint32_t>(h);

    if (format.GetFieldBasedIndex() && m_fieldMaps.empty()) {
        for (VideoStreamEntry& entry : *m_parts.video) {
            const uint64_t scan = entry.format->GetScan();
            if (scan != 1 && scan != 2)
                continue;
            auto paired = std::make_unique<CLumriFieldBasedFrameMap>(entry.frameMap);
            m_replacedMaps.push_back(entry.frameMap);
            entry.frameMap = paired.get();
            entry.frameCount = entry.format->GetFrameCount() / 2;
            entry.firstFrame = static_cast<uint32_t>(entry.format->GetStartOffset() / 2);
            entry.frameRate = RateOf(entry.format->GetFPSNumerator(), entry.format->GetFPSDenominator()) * 0.5;
            entry.frameCountFixed = true;
            if (fieldBased)
                *fieldBased = true;
            const uint32_t size = paired->GetLargestFrameSize();
            try {
                m_readBuffer.assign(size, 0);
                m_readBufferSize = size;
            } catch (const std::bad_alloc&) {
                result = kPipeNoMemory;
            }
            m_fieldMaps.push_back(std::move(paired));
        }
    }

    const bool hardware = m_decoder->GetDecoderKind() == 2;
    if (options->nativeOutput && options->pixelType == 0 && !hardware) {
        if (code != codec::kAvc && code != codec::kMpeg4) {
            uint32_t at = 0;
            uint8_t ready = 0;
            while (at < firstFrame.size() && !ready) {
                int32_t consumed = 0;
                if (m_decoder->PutData(firstFrame.data() + at, static_cast<uint32_t>(firstFrame.size() - at),
                                       &consumed) < 0 ||
                    consumed <= 0)
                    break;
                at += static_cast<uint32_t>(consumed);
                m_decoder->QueryStatus(&ready);
            }
            if (!ready) {
                int32_t pending = 0;
                m_decoder->PutData(nullptr, 0, &pending);
                m_decoder->QueryStatus(&ready);
            }
            if (ready) {
                std::shared_ptr<IImage> empty;
                m_decoder->GetDecodedFrame(&empty, nullptr);
            }
        }
        result = m_decoder->ApplyOptions();
    } else if (options->pixelType != 0) {
        result = m_decoder->SetPixelType(options->pixelType);
    }
    if (result >= 0) {
        m_pixelType = static_cast<uint32_t>(m_decoder->GetPixelType());
        options->pixelType = static_cast<int32_t>(m_pixelType);
        options->hardware = hardware ? 1 : 0;
    }
    if (result < 0)
        return result;
    if (m_pixelType == 0)
        return kPipeNoPixelType;
    m_outputAttributes = MakeImageAttributes(
        static_cast<int32_t>(provider->GetWidth()), static_cast<int32_t>(provider->GetHeight()),
        static_cast<int32_t>(provider->GetSourceY()), static_cast<int32_t>(provider->GetSourceX()),
        static_cast<int32_t>(provider->GetSourceWidth()), static_cast<int32_t>(provider->GetSourceHeight()),
        OutputAttributesFlag(m_pixelType), m_pixelType);
    return result;
}

HRESULT IPEStreamingDecoderThreadData::Close(bool fieldBased)
{
    if (fieldBased) {
        // The media model's own maps come back into the entries.
        size_t replaced = 0;
        for (VideoStreamEntry& entry : *m_parts.video) {
            for (size_t i = 0; i < m_fieldMaps.size(); ++i)
                if (entry.frameMap == m_fieldMaps[i].get() && replaced < m_replacedMaps.size())
                    entry.frameMap = m_replacedMaps[i], ++replaced;
        }
        m_fieldMaps.clear();
        m_replacedMaps.clear();
    }
    std::vector<uint8_t>().swap(m_conversion);
    m_decoder.reset();
    IPEDecoderThreadData::Close();
    return KU_S_OK;
}
