#include "TsInfoHandlers.h"

#include <new>

#include "decoders/Ac3Decoder.h"
#include "decoders/AudioDecoders.h"
#include "fileio/KuResultCodes.h"
#include "model/BitstreamReader.h"
#include "model/H264Syntax.h"
#include "model/ReadBitStream.h"

HRESULT CreateTsAudioDecoder(int32_t kind, std::unique_ptr<IDecodeAudio>* decoder)
{
    IDecodeAudio* created = nullptr;
    switch (kind)
    {
    case kTsKindMpegAudio:
        created = new (std::nothrow) MP2Decoder();
        break;
    case kTsKindLpcm:
        created = new (std::nothrow) LPCMDecoder();
        break;
    case kTsKindAc3:
        created = new (std::nothrow) AC3Decoder();
        break;
    default:
        return KU_E_FAIL;
    }
    if (!created)
        return KU_E_OUTOFMEMORY;
    decoder->reset(created);
    return KU_S_OK;
}

HRESULT AudioInfoEventHandler::Reset()
{
    m_decoder.reset();
    m_kind = 0;
    m_pid = 0;
    m_path.clear();
    m_firstTimeTaken = false;
    m_complete = false;
    return KU_S_OK;
}

HRESULT AudioInfoEventHandler::Attach(const _KuString& path, PesReader*, int32_t kind, uint16_t pid)
{
    Reset();
    Store(path, kind, pid);
    return CreateTsAudioDecoder(kind, &m_decoder);
}

HRESULT AudioInfoEventHandler::OnPesStart(const TsPacketInfo& info, uint32_t)
{
    if (info.ptsFlag && !m_firstTimeTaken)
    {
        m_info.startTime = int64_t(info.pts);
        m_firstTimeTaken = true;
    }
    return KU_S_OK;
}

HRESULT AudioInfoEventHandler::OnPayload(uint32_t, bool unitStart, const uint8_t* data, uint32_t size)
{
    if (!m_decoder)
        return KU_E_UNEXPECTED;
    if (!unitStart || m_complete)
        return KU_S_OK;
    // Only the first piece of each PES packet is tried, until the decoder
    // can read its header.
    // A piece the decoder cannot read yet (a cut first unit) is not fatal:
    // the next PES start is tried.
    const HRESULT hr = m_decoder->Initialize(&m_info, data, size);
    m_complete = hr == 0;
    return hr < 0 ? KU_S_FALSE : hr;
}

HRESULT AudioInfoEventHandler::GetInfo(TsAudioInfo* out) const
{
    if (!m_complete)
        return KU_S_FALSE;
    if (out)
        *out = m_info;
    return KU_S_OK;
}

HRESULT VideoInfoEventHandler::Attach(const _KuString& path, PesReader*, int32_t kind, uint16_t pid)
{
    m_unit.clear();
    m_gatherState = 0;
    m_complete = false;
    m_firstTimeTaken = false;
    Store(path, kind, pid);
    return KU_S_OK;
}

HRESULT VideoInfoEventHandler::Reset()
{
    m_unit.clear();
    m_gatherState = 0;
    m_complete = false;
    m_firstTimeTaken = false;
    m_video = MakeTsVideoDescription();
    return KU_S_OK;
}

HRESULT VideoInfoEventHandler::OnPesStart(const TsPacketInfo& info, uint32_t)
{
    if (info.ptsFlag && (!m_firstTimeTaken || info.pts < m_video.startTime))
    {
        m_video.startTime = info.pts;
        m_firstTimeTaken = true;
    }
    return KU_S_OK;
}

HRESULT VideoInfoEventHandler::GetInfo(Mpeg2SequenceHeader* out) const
{
    if (!m_complete)
        return KU_S_FALSE;
    if (out)
        *out = m_video;
    return KU_S_OK;
}

namespace {

// Describes the video from one SPS; true when the field order must still
// come from a slice.
bool TakeSps(const H264NalInfo& sps, Mpeg2SequenceHeader& video)
{
    video.width = uint32_t(sps.width);
    uint32_t height = uint32_t(sps.height);
    if (sps.frame_cropping_flag)
    {
        // Only the bottom crop is applied (1088-line coding of 1080 lines).
        const uint32_t crop = 2 * (2 - sps.frame_mbs_only_flag) * sps.crop_bottom;
        height = crop < height ? height - crop : 0;
    }
    video.height = height;
    video.bitDepthLuma = uint32_t(sps.bit_depth_luma_minus8 + 8);
    video.bitDepthChroma = uint32_t(sps.bit_depth_chroma_minus8 + 8);
    if (sps.chroma_format_idc >= 1 && sps.chroma_format_idc <= 3)
        video.chromaFormat = sps.chroma_format_idc;
    video.codecKind = kTsKindAvc;
    video.progressive = sps.frame_mbs_only_flag;
    if (video.progressive)
        video.scan = 0;
    if (sps.num_units_in_tick && sps.time_scale)
    {
        video.frameDuration = int64_t(uint64_t(sps.num_units_in_tick) * 9000000ull * 2 / sps.time_scale);
        video.frameRate = double(sps.time_scale) / sps.num_units_in_tick * 0.5;
        video.frameRateNumerator = sps.time_scale;
        video.frameRateDenominator = 2 * sps.num_units_in_tick;
    }
    video.nominalBitRate = sps.peak_bit_rate;
    video.nominalAuthoritative = sps.cbr_flag ? 1 : 0;
    sps.GetSampleAspectRatio(video.aspectNumerator, video.aspectDenominator);
    return !video.progressive && sps.pic_struct_present_flag;
}

} // namespace

HRESULT AVCInfoEventHandler::ParseAccessUnit(const uint8_t* data, uint32_t size, Mpeg2SequenceHeader& video)
{
    H264NalInfo info;
    bool spsSeen = false;
    uint32_t at = 0;
    while (at < size)
    {
        uint32_t offset = 0;
        if (FindStartCodeOffset(data + at, size - at, &offset) != 0)
            break;
        const uint32_t begin = at + offset + 3;
        uint32_t length = size - begin;
        uint32_t nextOffset = 0;
        if (begin < size && FindStartCodeOffset(data + begin, size - begin, &nextOffset) == 0)
            length = nextOffset;
        at = begin + length;
        if (length < 2)
            continue;
        const uint8_t type = data[begin] & 0x1F;
        BitstreamReader reader(data + begin + 1, length - 1, true);
        if (type == 7)
        {
            if (!ParseH264Sps(info, reader))
                continue; // an SPS that does not parse is passed over
            info.initialised = 1;
            spsSeen = true;
            if (!TakeSps(info, video))
                return KU_S_OK;
        }
        else if (type == 8)
        {
            ParseH264Pps(info, reader);
        }
        else if ((type == 1 || type == 5) && spsSeen)
        {
            info.nal_unit_type = type;
            if (!ParseH264SliceHeader(info, reader))
                return KU_S_OK;
            if (video.progressive)
            {
                video.scan = -1;
                continue;
            }
            switch (info.GetPictureStructure())
            {
            case 0:
                video.progressive = 1;
                video.scan = 0;
                break;
            case 1:
                video.scan = 1;
                break;
            case 2:
                video.scan = 2;
                break;
            default:
                video.scan = -1;
                break;
            }
            if (video.scan != -1)
                return KU_S_OK;
        }
    }
    return spsSeen ? KU_S_OK : KU_S_FALSE;
}

HRESULT AVCInfoEventHandler::OnPayload(uint32_t, bool unitStart, const uint8_t* data, uint32_t size)
{
    if (unitStart && !m_complete)
    {
        if (m_gatherState == 2)
            return KU_E_FAIL; // an earlier unit failed to parse
        if (m_gatherState == 0)
            m_gatherState = 1;
        else
        {
            m_gatherState = 2;
            const HRESULT hr = ParseAccessUnit(m_unit.data(), uint32_t(m_unit.size()), m_video);
            if (hr < 0)
                return hr;
            m_complete = hr == 0;
            if (hr == 1)
            {
                m_gatherState = 1;
                m_unit.clear();
            }
        }
    }
    if (m_gatherState == 1 && !m_complete)
    {
        if (size > MuxStreamEventHandler::kMaxUnitSize - m_unit.size())
            return KU_E_FAIL;
        m_unit.insert(m_unit.end(), data, data + size);
    }
    return KU_S_OK;
}

HRESULT MPEG2InfoEventHandler::OnPayload(uint32_t, bool unitStart, const uint8_t* data, uint32_t size)
{
    if (unitStart && !m_complete)
    {
        if (m_gatherState == 0)
            m_gatherState = 1;
        else if (m_gatherState == 1)
        {
            m_gatherState = 2;
            const HRESULT hr = m_video.Parse(m_unit.data(), uint32_t(m_unit.size()));
            if (hr == 0)
                m_complete = true;
            else
            {
                m_gatherState = 1;
                m_unit.clear();
            }
        }
    }
    if (m_gatherState == 1 && !m_complete)
    {
        if (size > MuxStreamEventHandler::kMaxUnitSize - m_unit.size())
            return KU_E_FAIL;
        m_unit.insert(m_unit.end(), data, data + size);
    }
    return KU_S_OK;
}

HRESULT DependentInfoEventHandler::Attach(const _KuString& path, PesReader*, int32_t kind, uint16_t pid)
{
    m_seen = false;
    Store(path, kind, pid);
    return KU_S_OK;
}

HRESULT DependentInfoEventHandler::GetInfo(Mpeg2SequenceHeader* out) const
{
    if (!m_seen)
        return KU_S_FALSE;
    if (out)
        out->dependentViewCount = 1;
    return KU_S_OK;
}
