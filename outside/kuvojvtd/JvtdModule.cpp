// The H.264/MVC decoder library's entry points over libavcodec. Base-view
// NAL units are assembled into access units by libavcodec's parser and
// decoded; dependent-view units (subset SPS, slice extensions, the
// dependent view's delimiter) are taken and answered with
// kJvtdViewNotDecodable, as no library here decodes that view.
#include <cstring>
#include <deque>

extern "C" {
#include <libavcodec/avcodec.h>
}

#include "decoders/JvtdRecords.h"

#define JVTD_API extern "C" __attribute__((visibility("default")))

namespace {

constexpr uint32_t kFailed = 0x80004005;
constexpr uint32_t kNotImplemented = 0x80004001;

struct Instance
{
    AVCodecContext* context = nullptr;
    AVCodecParserContext* parser = nullptr;
    AVPacket* packet = nullptr;
    std::deque<AVFrame*> ready;
    AVFrame* handedOut = nullptr;
    uint32_t nextId = 1;
    bool drained = false;
};

void Receive(Instance* s)
{
    for (;;)
    {
        AVFrame* frame = av_frame_alloc();
        if (!frame || avcodec_receive_frame(s->context, frame) < 0)
        {
            av_frame_free(&frame);
            return;
        }
        s->ready.push_back(frame);
    }
}

void Send(Instance* s, const uint8_t* data, int size)
{
    av_packet_unref(s->packet);
    if (data)
    {
        if (av_new_packet(s->packet, size) < 0)
            return;
        memcpy(s->packet->data, data, size_t(size));
    }
    avcodec_send_packet(s->context, data ? s->packet : nullptr);
    Receive(s);
}

// Parses bytes into access units and decodes each one complete.
void Parse(Instance* s, const uint8_t* data, int size)
{
    while (size > 0 || !data)
    {
        uint8_t* unit = nullptr;
        int unitSize = 0;
        const int used = av_parser_parse2(s->parser, s->context, &unit, &unitSize, data, data ? size : 0,
                                          AV_NOPTS_VALUE, AV_NOPTS_VALUE, 0);
        if (unitSize > 0)
            Send(s, unit, unitSize);
        if (!data)
            return;
        if (used <= 0 && unitSize == 0)
            return;
        data += used;
        size -= used;
    }
}

int UnitType(const uint8_t* data, uint32_t count)
{
    uint32_t i = 0;
    while (i < count && data[i] == 0)
        ++i;
    return i + 1 < count && data[i] == 1 ? data[i + 1] & 0x1F : -1;
}

void ClearFrames(Instance* s)
{
    for (AVFrame*& f : s->ready)
        av_frame_free(&f);
    s->ready.clear();
    av_frame_free(&s->handedOut);
}

} // namespace

JVTD_API uint32_t AVCDecCreateInstanceEx(JvtdInstance* instance, uint32_t)
{
    if (!instance)
        return kFailed;
    *instance = new Instance();
    return 0;
}

JVTD_API uint32_t AVCDecInitialize(JvtdInstance instance)
{
    auto* s = static_cast<Instance*>(instance);
    if (!s || s->context)
        return kFailed;
    const AVCodec* codec = avcodec_find_decoder(AV_CODEC_ID_H264);
    s->context = codec ? avcodec_alloc_context3(codec) : nullptr;
    s->parser = av_parser_init(AV_CODEC_ID_H264);
    s->packet = av_packet_alloc();
    if (!s->context || !s->parser || !s->packet)
        return kFailed;
    s->context->thread_count = 1;
    return avcodec_open2(s->context, codec, nullptr) < 0 ? kFailed : 0;
}

JVTD_API uint32_t AVCDecSetLightModeBIT(JvtdInstance, uint32_t)
{
    return 0;
}

JVTD_API uint32_t AVCDecReleaseInstance(JvtdInstance* instance)
{
    if (!instance || !*instance)
        return kFailed;
    auto* s = static_cast<Instance*>(*instance);
    ClearFrames(s);
    av_parser_close(s->parser);
    avcodec_free_context(&s->context);
    av_packet_free(&s->packet);
    delete s;
    *instance = nullptr;
    return 0;
}

JVTD_API uint32_t AVCDecNALUnit(JvtdInstance instance, JvtdNalResult* result, const JvtdNalInput* input)
{
    auto* s = static_cast<Instance*>(instance);
    if (!s || !s->context || !result || !input || !input->data)
        return kFailed;
    const int type = UnitType(input->data, input->count);
    result->words[1] = input->count;
    if (type == 15 || type == 20 || type == 24)
        return kJvtdViewNotDecodable;
    const size_t before = s->ready.size();
    s->drained = false;
    Parse(s, input->data, int(input->count));
    return s->ready.size() > before ? kJvtdPictureReady : 0;
}

JVTD_API uint32_t AVCDecGetNumUnpullPicture(JvtdInstance instance, int32_t* count)
{
    auto* s = static_cast<Instance*>(instance);
    if (!s || !count)
        return kFailed;
    *count = int32_t(s->ready.size());
    return s->ready.empty() && s->drained ? kJvtdNoMorePictures : 0;
}

JVTD_API uint32_t AVCDecGetPicture(JvtdInstance instance, JvtdPictureInfo* info, JvtdPicture* picture, void*)
{
    auto* s = static_cast<Instance*>(instance);
    if (!s || !info || !picture || s->ready.empty() || s->handedOut)
        return kFailed;
    AVFrame* frame = s->ready.front();
    if (frame->format != AV_PIX_FMT_YUV420P && frame->format != AV_PIX_FMT_YUVJ420P)
        return kFailed;
    s->ready.pop_front();
    s->handedOut = frame;
    info->words[0] = 0x10;
    info->words[1] = s->nextId++;
    picture->y = frame->data[0];
    picture->u = frame->data[1];
    picture->v = frame->data[2];
    picture->flags = kJvtdWholeFrame;
#if LIBAVUTIL_VERSION_MAJOR >= 58
    const bool interlaced = frame->flags & AV_FRAME_FLAG_INTERLACED;
    const bool topFirst = frame->flags & AV_FRAME_FLAG_TOP_FIELD_FIRST;
#else
    const bool interlaced = frame->interlaced_frame;
    const bool topFirst = frame->top_field_first;
#endif
    if (interlaced)
        picture->flags |= topFirst ? 0x10 : 0x1010;
    picture->width = uint32_t(frame->width);
    picture->height = uint32_t(frame->height);
    picture->lumaPitch = uint32_t(frame->linesize[0]);
    picture->chromaPitch = uint32_t(frame->linesize[1]);
    return 0;
}

JVTD_API uint32_t AVCDecReleasePicture(JvtdInstance instance)
{
    auto* s = static_cast<Instance*>(instance);
    if (!s || !s->handedOut)
        return kFailed;
    av_frame_free(&s->handedOut);
    return 0;
}

JVTD_API uint32_t AVCDecGetSideInfo(JvtdInstance instance, uint32_t, uint32_t type, void* out, uint32_t size)
{
    auto* s = static_cast<Instance*>(instance);
    if (!s || !out)
        return kFailed;
    memset(out, 0, size);
    if (type == kJvtdSideDisplay && size >= 24)
    {
        auto* words = static_cast<uint32_t*>(out);
        words[0] = 1;
        words[5] = s->handedOut && s->handedOut->decode_error_flags ? 1 : 0;
    }
    return 0;
}

JVTD_API uint32_t AVCDecGetSideInfoEx(JvtdInstance, uint32_t, uint32_t, void*, uint32_t)
{
    return 0;
}

JVTD_API uint32_t AVCDecFinalizePicture(JvtdInstance instance)
{
    auto* s = static_cast<Instance*>(instance);
    if (!s || !s->context)
        return kFailed;
    Parse(s, nullptr, 0);
    Send(s, nullptr, 0);
    return 0;
}

JVTD_API uint32_t AVCDecFlushPicture(JvtdInstance instance, void*)
{
    auto* s = static_cast<Instance*>(instance);
    if (!s)
        return kFailed;
    s->drained = true;
    return 0;
}

JVTD_API uint32_t AVCDecDiscontinue(JvtdInstance instance)
{
    auto* s = static_cast<Instance*>(instance);
    if (!s || !s->context)
        return kFailed;
    ClearFrames(s);
    avcodec_flush_buffers(s->context);
    av_parser_close(s->parser);
    s->parser = av_parser_init(AV_CODEC_ID_H264);
    s->drained = false;
    return s->parser ? 0 : kFailed;
}

// Entry points this stand-in does not offer.
#define JVTD_NOT_OFFERED(name)                                                                                         \
    JVTD_API uint32_t name() { return kNotImplemented; }
JVTD_NOT_OFFERED(AVCDecCreateInstance)
JVTD_NOT_OFFERED(AVCDecCancelDecode)
JVTD_NOT_OFFERED(AVCDecNALUnit2)
JVTD_NOT_OFFERED(AVCDecGetNumTotalPicture)
JVTD_NOT_OFFERED(AVCDecGetDecodeRatio)
JVTD_NOT_OFFERED(AVCDecAttachExtTimeStamp)
JVTD_NOT_OFFERED(AVCDecSetAuxData)
JVTD_NOT_OFFERED(AVCDecSignalCurrentTimeStamp)
JVTD_NOT_OFFERED(AVCDecGetFrameMemorySize)
JVTD_NOT_OFFERED(AVCDecAssignFrameMemory)
JVTD_NOT_OFFERED(AVCDecAccessUnit)
JVTD_NOT_OFFERED(AVCDecConfigurationRecord)
JVTD_NOT_OFFERED(AVCDecSetNalLenSize)
JVTD_NOT_OFFERED(AVCDecSuspend)
JVTD_NOT_OFFERED(AVCDecResume)
JVTD_NOT_OFFERED(AVCDecWaitAll)
JVTD_NOT_OFFERED(AVCDecGetHugeMemorySize)
JVTD_NOT_OFFERED(AVCDecAssignHugeMemory)
JVTD_NOT_OFFERED(AVCDecDebugDump)
JVTD_NOT_OFFERED(AVCDecGetCoreBufDump)
JVTD_NOT_OFFERED(AVCDecGetVersionID)
JVTD_NOT_OFFERED(AVCDecCreateInstanceEx2)
JVTD_NOT_OFFERED(AVCDecCreateInstanceEx3)
JVTD_NOT_OFFERED(AVCDecReserveFrameID)
JVTD_NOT_OFFERED(AVCDecCreateInstanceGPU)
JVTD_NOT_OFFERED(AVCDecAssignHugeMemoryStatus)
JVTD_NOT_OFFERED(AVCDecSetLightMode)
JVTD_NOT_OFFERED(AVCDecGetDropPInfo)
JVTD_NOT_OFFERED(AVCDecGetLightModeBIT)
JVTD_NOT_OFFERED(JVTSeqHdrPreParse)
JVTD_NOT_OFFERED(JVTSeqHdrPreParse2)
JVTD_NOT_OFFERED(JVTGetStreamType)
