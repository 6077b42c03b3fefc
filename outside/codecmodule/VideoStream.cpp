#include "VideoStream.h"

#include <algorithm>
#include <cstring>

extern "C" {
#include <libavutil/pixdesc.h>
}

#include "PictureWriter.h"

namespace codecmodule {

namespace {

constexpr size_t kPictureTimingBytes = 80;
constexpr size_t kUserDataBytes = 820;

// H.264 pic_struct of a decoded frame.
int32_t PicStruct(const AVFrame& frame)
{
    if (!frame.interlaced_frame)
        return frame.repeat_pict == 2 ? 7 : frame.repeat_pict == 4 ? 8 : 0;
    if (frame.repeat_pict == 1)
        return frame.top_field_first ? 5 : 6;
    return frame.top_field_first ? 3 : 4;
}

} // namespace

VideoStream::VideoStream(AVCodecID codec, HeaderFinder findHeader) : m_codecId(codec), m_findHeader(findHeader)
{
    m_packet = av_packet_alloc();
    Open();
}

VideoStream::~VideoStream()
{
    Close();
    av_packet_free(&m_packet);
}

bool VideoStream::Open()
{
    m_codec = avcodec_find_decoder(m_codecId);
    if (!m_codec)
        return false;
    m_context = avcodec_alloc_context3(m_codec);
    if (!m_context)
        return false;
    m_context->thread_count = 1;
    // Cameras' user-data messages (their metadata packs) come with the
    // pictures only when asked for.
    AVDictionary* options = nullptr;
    if (m_codecId == AV_CODEC_ID_H264)
        av_dict_set(&options, "udu_sei", "1", 0);
    const int opened = avcodec_open2(m_context, m_codec, &options);
    av_dict_free(&options);
    if (opened < 0)
    {
        avcodec_free_context(&m_context);
        return false;
    }
    m_parser = av_parser_init(m_codecId);
    return m_parser != nullptr;
}

void VideoStream::Close()
{
    for (AVFrame* frame : m_frames)
        av_frame_free(&frame);
    m_frames.clear();
    av_frame_free(&m_ready);
    if (m_parser)
        av_parser_close(m_parser);
    m_parser = nullptr;
    avcodec_free_context(&m_context);
}

void VideoStream::Restart()
{
    // Parsing starts afresh: no bytes and no pictures are kept, but the
    // decoder learns the headers among the bytes dropped (parameter sets
    // fed for a probe), as it keeps those it has seen.
    for (AVFrame* frame : m_frames)
        av_frame_free(&frame);
    m_frames.clear();
    av_frame_free(&m_ready);
    m_readyReported = false;
    if (m_context)
    {
        avcodec_flush_buffers(m_context);
        const size_t headers = HeadersLength(m_input.data() + m_inputUsed, m_input.size() - m_inputUsed);
        if (headers > 0)
        {
            m_packet->data = m_input.data() + m_inputUsed;
            m_packet->size = static_cast<int>(headers);
            // Headers alone make no picture, which a decoder skipping
            // every picture takes without complaint.
            m_context->skip_frame = AVDISCARD_ALL;
            avcodec_send_packet(m_context, m_packet);
            m_context->skip_frame = AVDISCARD_DEFAULT;
            Receive();
            for (AVFrame* frame : m_frames)
                av_frame_free(&frame);
            m_frames.clear();
            avcodec_flush_buffers(m_context);
        }
    }
    if (m_parser)
        av_parser_close(m_parser);
    m_parser = av_parser_init(m_codecId);
    m_input.clear();
    m_inputUsed = 0;
    m_end = m_drained = m_fed = false;
    m_references = 0;
}

size_t VideoStream::HeadersLength(const uint8_t* data, size_t size) const
{
    // The bytes before the first coded picture: the picture data of a
    // probe is mostly cut short, and decoding it only logs errors.
    for (size_t i = 0; i + 3 < size; ++i)
    {
        if (data[i] != 0 || data[i + 1] != 0 || data[i + 2] != 1)
            continue;
        const uint8_t code = data[i + 3];
        const bool picture = m_codecId == AV_CODEC_ID_H264 ? ((code & 0x1F) >= 1 && (code & 0x1F) <= 5)
                                                           : m_codecId == AV_CODEC_ID_MPEG2VIDEO && code == 0;
        if (picture)
            return i;
    }
    return size;
}

void VideoStream::NoteHeaders(const uint8_t* data, size_t size)
{
    const SequenceHeader header = m_findHeader(data, size);
    if (!header.found)
        return;
    if (!m_sequenceKnown || header.width != m_header.width || header.height != m_header.height)
        m_newSequence = true;
    m_sequenceKnown = true;
    m_header = header;
    m_sequence.width = header.width;
    m_sequence.height = header.height;
    m_sequence.frameRateNumerator = header.frameRateNumerator;
    m_sequence.frameRateDenominator = header.frameRateDenominator;
    m_parameters.width = header.width;
    m_parameters.height = header.height;
    m_parameters.aspectCode = header.aspectCode;
    m_parameters.frameRateCode = header.frameRateCode;
}

uint32_t VideoStream::Copy(const uint8_t* data, uint32_t length)
{
    if (!data || length == 0)
    {
        // The end of the data: non-zero while pictures may still come out.
        m_end = true;
        const bool pending = (m_fed && !m_drained) || !m_frames.empty() || (m_ready && !m_readyReported);
        return pending ? 1 : 0;
    }
    m_fed = true;
    // Data after the end of the data starts a new stretch: the decoder
    // and the parser leave their end state (pictures not taken are gone).
    if (m_drained)
    {
        if (m_context)
            avcodec_flush_buffers(m_context);
        if (m_parser)
            av_parser_close(m_parser);
        m_parser = av_parser_init(m_codecId);
        m_input.clear();
        m_inputUsed = 0;
        m_references = 0;
    }
    // Bytes already parsed are dropped before new ones are kept.
    if (m_inputUsed > 0)
    {
        m_input.erase(m_input.begin(), m_input.begin() + static_cast<ptrdiff_t>(m_inputUsed));
        m_inputUsed = 0;
    }
    m_input.insert(m_input.end(), data, data + length);
    if (!m_sequenceKnown)
        NoteHeaders(data, length);
    m_end = false;
    m_drained = false;
    return length;
}

void VideoStream::Receive()
{
    for (;;)
    {
        AVFrame* frame = av_frame_alloc();
        if (avcodec_receive_frame(m_context, frame) < 0)
        {
            av_frame_free(&frame);
            return;
        }
        m_frames.push_back(frame);
    }
}

bool VideoStream::NextPicture()
{
    if (!m_context || !m_parser)
        return false;
    while (m_frames.empty())
    {
        if (m_inputUsed < m_input.size())
        {
            uint8_t* out = nullptr;
            int outSize = 0;
            const int used =
                av_parser_parse2(m_parser, m_context, &out, &outSize, m_input.data() + m_inputUsed,
                                 static_cast<int>(m_input.size() - m_inputUsed), AV_NOPTS_VALUE, AV_NOPTS_VALUE, 0);
            if (used < 0)
                return false;
            m_inputUsed += static_cast<size_t>(used);
            if (outSize > 0)
            {
                NoteHeaders(out, static_cast<size_t>(outSize));
                NotePicture(out, static_cast<size_t>(outSize));
                m_packet->data = out;
                m_packet->size = outSize;
                if (avcodec_send_packet(m_context, m_packet) == AVERROR(EAGAIN))
                {
                    Receive();
                    avcodec_send_packet(m_context, m_packet);
                }
                Receive();
                if (m_standInDue)
                    AddStandIn();
            }
            continue;
        }
        if (!m_end || m_drained)
            return false;
        // The end of the data: the parser's last picture, then the decoder's.
        uint8_t* out = nullptr;
        int outSize = 0;
        av_parser_parse2(m_parser, m_context, &out, &outSize, nullptr, 0, AV_NOPTS_VALUE, AV_NOPTS_VALUE, 0);
        if (outSize > 0)
        {
            NoteHeaders(out, static_cast<size_t>(outSize));
            NotePicture(out, static_cast<size_t>(outSize));
            m_packet->data = out;
            m_packet->size = outSize;
            avcodec_send_packet(m_context, m_packet);
            Receive();
            if (m_standInDue)
                AddStandIn();
        }
        avcodec_send_packet(m_context, nullptr);
        Receive();
        m_drained = true;
        m_fed = false;
    }
    return true;
}

void VideoStream::NotePicture(const uint8_t* data, size_t size)
{
    m_standInDue = false;
    if (m_codecId != AV_CODEC_ID_MPEG2VIDEO)
        return;
    for (size_t i = 0; i + 6 <= size; ++i)
    {
        if (data[i] != 0 || data[i + 1] != 0 || data[i + 2] != 1)
            continue;
        const uint8_t code = data[i + 3];
        if (code == 0xB8 && i + 8 <= size)
            m_closedGop = (data[i + 7] & 0x40) != 0;
        if (code == 0x00)
        {
            const int type = (data[i + 5] >> 3) & 7;
            if (type == 1 || type == 2)
                ++m_references;
            else if (type == 3 && m_references < 2 && !m_closedGop)
                m_standInDue = true;
            return;
        }
    }
}

void VideoStream::AddStandIn()
{
    m_standInDue = false;
    if (!m_context || m_context->width <= 0 || m_context->height <= 0 || m_context->pix_fmt == AV_PIX_FMT_NONE)
        return;
    AVFrame* frame = av_frame_alloc();
    frame->format = m_context->pix_fmt;
    frame->width = m_context->width;
    frame->height = m_context->height;
    if (av_frame_get_buffer(frame, 0) < 0)
    {
        av_frame_free(&frame);
        return;
    }
    const AVPixFmtDescriptor* d = av_pix_fmt_desc_get(static_cast<AVPixelFormat>(frame->format));
    for (int p = 0; p < 4 && frame->data[p]; ++p)
    {
        const int h = p == 0 ? frame->height : AV_CEIL_RSHIFT(frame->height, d ? d->log2_chroma_h : 0);
        std::memset(frame->data[p], 128, static_cast<size_t>(frame->linesize[p]) * static_cast<size_t>(h));
    }
    frame->pict_type = AV_PICTURE_TYPE_B;
    m_frames.push_back(frame);
}

void VideoStream::CollectSupplemental(const AVFrame& frame)
{
    m_supplemental.clear();
    m_pictureTiming.assign(kPictureTimingBytes, 0);
    const int32_t picStruct = PicStruct(frame);
    std::memcpy(m_pictureTiming.data() + 8, &picStruct, sizeof picStruct);
    m_supplemental.push_back(McSupplementalEntry{m_pictureTiming.data(), 1, 0});
    // The camera packs' message when the picture has one (encoders add
    // messages of their own), else the first user-data message.
    static const uint8_t kCameraPacks[16] = {0x17, 0xEE, 0x8C, 0x60, 0xF8, 0x4D, 0x11, 0xD9,
                                             0x8C, 0xD6, 0x08, 0x00, 0x20, 0x0C, 0x9A, 0x66};
    const AVFrameSideData* sei = nullptr;
    for (int i = 0; i < frame.nb_side_data; ++i)
    {
        const AVFrameSideData* entry = frame.side_data[i];
        if (entry->type != AV_FRAME_DATA_SEI_UNREGISTERED)
            continue;
        if (!sei || (entry->size >= 16 && std::memcmp(entry->data, kCameraPacks, 16) == 0))
            sei = entry;
    }
    if (sei)
    {
        m_userData.assign(kUserDataBytes, 0);
        std::memcpy(m_userData.data(), sei->data, std::min<size_t>(sei->size, kUserDataBytes));
        // The entry points at a record whose pointer at byte 16 leads to the data.
        m_userDataHolder.assign(24, 0);
        const void* address = m_userData.data();
        std::memcpy(m_userDataHolder.data() + 16, &address, sizeof address);
        m_supplemental.push_back(McSupplementalEntry{m_userDataHolder.data(), 5, 0});
    }
    m_supplemental.push_back(McSupplementalEntry{nullptr, -1, 0});
}

uint32_t VideoStream::WritePicture(McFrameRecord* record)
{
    if (!record || !m_ready)
        return 1;
    if (record->fourCC == 0)
    {
        record->fourCC = NativeFourCC(m_ready->format);
        record->width = static_cast<uint32_t>(m_ready->width);
        record->height = static_cast<uint32_t>(m_ready->height);
        return record->fourCC ? 0 : 1;
    }
    if (record->width != static_cast<uint32_t>(m_ready->width) ||
        record->height != static_cast<uint32_t>(m_ready->height))
        return 1;
    OutputPlanes out;
    for (int i = 0; i < 3; ++i)
        out.planes[i] = record->planes[i], out.strides[i] = record->strides[i];
    return codecmodule::WritePicture(*m_ready, record->fourCC, out) ? 0 : 1;
}

uint32_t VideoStream::Request(uint64_t value, uint32_t request, void* pointer, uint32_t size)
{
    switch (request)
    {
    case kMcRestart: Restart(); return 0;
    case kMcOptionWord: m_optionWord = value; return 0;
    case kMcCommitOptions: return m_context ? 0 : 1;
    case kMcState: {
        // The picture reported ready last time is gone now.
        if (m_readyReported)
        {
            av_frame_free(&m_ready);
            m_readyReported = false;
        }
        if (m_newSequence)
        {
            m_newSequence = false;
            return kMcNewSequence | kMcHeaderSeen;
        }
        if (!m_ready)
        {
            // Without a picture the bytes fed may still hold a header.
            if (!m_sequenceKnown && m_inputUsed < m_input.size())
                NoteHeaders(m_input.data() + m_inputUsed, m_input.size() - m_inputUsed);
            if (m_newSequence)
            {
                m_newSequence = false;
                return kMcNewSequence | kMcHeaderSeen;
            }
            if (!NextPicture())
                return m_newSequence ? (m_newSequence = false, kMcNewSequence | kMcHeaderSeen) : 0;
            m_ready = m_frames.front();
            m_frames.pop_front();
            CollectSupplemental(*m_ready);
        }
        uint32_t flags = kMcNewPicture | kMcPictureReady | kMcSupplemental;
        if (m_newSequence)
            flags |= kMcNewSequence, m_newSequence = false;
        if (m_ready->top_field_first)
            flags |= kMcTopFieldEvent;
        m_readyReported = true;
        return flags;
    }
    case kMcFeedHeaders:
        if (m_inputUsed < m_input.size())
            NoteHeaders(m_input.data() + m_inputUsed, m_input.size() - m_inputUsed);
        return m_sequenceKnown ? (kMcNewSequence | kMcHeaderSeen) : 0;
    case kMcSequenceInformation:
        return m_sequenceKnown ? AnswerRecord(&m_sequence, sizeof m_sequence, pointer, size) : 1;
    case kMcSequenceParameters:
        return m_sequenceKnown ? AnswerRecord(&m_parameters, sizeof m_parameters, pointer, size) : 1;
    case kMcPictureInformation: {
        if (!m_ready)
            return 1;
        std::memset(&m_picture, 0, sizeof m_picture);
        const int32_t values[4] = {m_ready->pict_type == AV_PICTURE_TYPE_I ? 1 : m_ready->pict_type == AV_PICTURE_TYPE_P ? 2 : 3,
                                   m_ready->top_field_first, m_ready->interlaced_frame, m_ready->repeat_pict};
        std::memcpy(m_picture.bytes + 4, &values[0], 4);
        std::memcpy(m_picture.bytes + 56, &values[1], 4);
        std::memcpy(m_picture.bytes + 80, &values[2], 4);
        std::memcpy(m_picture.bytes + 88, &values[3], 4);
        return AnswerRecord(&m_picture, sizeof m_picture, pointer, size);
    }
    case kMcSupplementalList:
        if (m_supplemental.empty())
            return 1;
        return AnswerRecord(m_supplemental.data(), sizeof(McSupplementalEntry) * m_supplemental.size(), pointer,
                            size);
    case kMcWritePicture: return WritePicture(static_cast<McFrameRecord*>(pointer));
    case kMcEndProbe: return 0;
    default: return 0;
    }
}

} // namespace codecmodule
