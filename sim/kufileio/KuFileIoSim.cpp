// Frame 0 of a media file through FFmpeg, behind the entry points and the
// open / read-frame / buffer-release operations of the media file library.
// Every other operation answers "not offered" (-1).

#include "KuFileIo.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libswscale/swscale.h>
}

#include <cstring>
#include <new>
#include <string>
#include <vector>

namespace ku_fileio {

IKuFileIoBuf::~IKuFileIoBuf() = default;
IKuFileIo_BufferPtr::~IKuFileIo_BufferPtr() = default;
IRendererProxy::~IRendererProxy() = default;
IKuFileIo::~IKuFileIo() = default;

} // namespace ku_fileio

namespace {

using namespace ku_fileio;

// Largest picture handed out (8K); bigger streams are refused.
constexpr int kMaxSide = 8192;

class FrameBuffer : public IKuFileIoBuf {
public:
    FrameBuffer(std::vector<uint8_t> bytes, uint32_t width, uint32_t height)
        : m_bytes(std::move(bytes)), m_width(width), m_height(height) {}
    void Release() override { delete this; }
    int GetDesc(KuFileIoFrameDesc* desc) override
    {
        if (!desc)
            return -1;
        fill(desc);
        return 0;
    }
    void fill(KuFileIoFrameDesc* desc)
    {
        desc->buffer = this;
        desc->data = m_bytes.data();
        desc->width = m_width;
        desc->height = m_height;
        desc->pixelType = 256;
        desc->rowBytes = m_width * 4;
        desc->byteSize = uint32_t(m_bytes.size());
    }

private:
    std::vector<uint8_t> m_bytes;
    uint32_t m_width;
    uint32_t m_height;
};

std::string utf8(const char16_t* text)
{
    std::string out;
    for (const char16_t* p = text; *p; ++p) {
        uint32_t c = *p;
        if (c >= 0xD800 && c < 0xDC00 && p[1] >= 0xDC00 && p[1] < 0xE000) {
            c = 0x10000 + ((c - 0xD800) << 10) + (uint32_t(p[1]) - 0xDC00);
            ++p;
        }
        if (c < 0x80) {
            out += char(c);
        } else if (c < 0x800) {
            out += char(0xC0 | (c >> 6));
            out += char(0x80 | (c & 0x3F));
        } else if (c < 0x10000) {
            out += char(0xE0 | (c >> 12));
            out += char(0x80 | ((c >> 6) & 0x3F));
            out += char(0x80 | (c & 0x3F));
        } else {
            out += char(0xF0 | (c >> 18));
            out += char(0x80 | ((c >> 12) & 0x3F));
            out += char(0x80 | ((c >> 6) & 0x3F));
            out += char(0x80 | (c & 0x3F));
        }
    }
    return out;
}

// Decodes the first picture of path as bottom-up BGRA bytes.
bool decodeFirstFrame(const std::string& path, std::vector<uint8_t>* bytes, int* width, int* height)
{
    AVFormatContext* format = nullptr;
    if (avformat_open_input(&format, path.c_str(), nullptr, nullptr) < 0)
        return false;
    bool ok = false;
    AVCodecContext* codec = nullptr;
    AVPacket* packet = av_packet_alloc();
    AVFrame* frame = av_frame_alloc();
    SwsContext* scaler = nullptr;
    do {
        if (!packet || !frame || avformat_find_stream_info(format, nullptr) < 0)
            break;
        const AVCodec* decoder = nullptr;
        const int stream = av_find_best_stream(format, AVMEDIA_TYPE_VIDEO, -1, -1, &decoder, 0);
        if (stream < 0 || !decoder)
            break;
        codec = avcodec_alloc_context3(decoder);
        // One picture: decoder threads would only add start-up time.
        if (codec)
            codec->thread_count = 1;
        if (!codec || avcodec_parameters_to_context(codec, format->streams[stream]->codecpar) < 0
            || avcodec_open2(codec, decoder, nullptr) < 0)
            break;
        bool got = false;
        bool draining = false;
        // A one-frame file needs a handful of packets; the bound keeps a
        // broken file from reading forever.
        for (int reads = 0; !got && reads < 10000; ++reads) {
            if (!draining) {
                const int r = av_read_frame(format, packet);
                if (r < 0) {
                    draining = true;
                    avcodec_send_packet(codec, nullptr);
                } else {
                    if (packet->stream_index == stream)
                        avcodec_send_packet(codec, packet);
                    av_packet_unref(packet);
                }
            }
            const int r = avcodec_receive_frame(codec, frame);
            if (r == 0)
                got = true;
            else if (r == AVERROR_EOF || (draining && r != AVERROR(EAGAIN)))
                break;
        }
        if (!got || frame->width <= 0 || frame->height <= 0 || frame->width > kMaxSide || frame->height > kMaxSide)
            break;
        scaler = sws_getContext(frame->width, frame->height, AVPixelFormat(frame->format), frame->width,
                                frame->height, AV_PIX_FMT_BGRA, SWS_POINT, nullptr, nullptr, nullptr);
        if (!scaler)
            break;
        const int stride = frame->width * 4;
        bytes->assign(std::size_t(stride) * std::size_t(frame->height), 0);
        // Bottom-up: start at the last row and step back.
        uint8_t* planes[4] = {bytes->data() + std::size_t(stride) * std::size_t(frame->height - 1), nullptr,
                              nullptr, nullptr};
        int strides[4] = {-stride, 0, 0, 0};
        if (sws_scale(scaler, frame->data, frame->linesize, 0, frame->height, planes, strides) != frame->height)
            break;
        *width = frame->width;
        *height = frame->height;
        ok = true;
    } while (false);
    sws_freeContext(scaler);
    av_frame_free(&frame);
    av_packet_free(&packet);
    avcodec_free_context(&codec);
    avformat_close_input(&format);
    return ok;
}

class SimFileIo : public IKuFileIo {
public:
    int Open(const char16_t* path, int) override
    {
        m_bytes.clear();
        m_open = false;
        if (!path)
            return -1;
        if (!decodeFirstFrame(utf8(path), &m_bytes, &m_width, &m_height))
            return -1;
        m_open = true;
        return 1;
    }
    int OpenList(const KuFileIoClipEntry*, uint64_t, int) override { return -1; }
    int ReadFrame(int frame, int, KuFileIoFrameDesc* desc, KuFileIoTimecode* timecode, int*, int*) override
    {
        if (desc)
            std::memset(desc, 0, sizeof(*desc));
        if (timecode)
            std::memset(timecode, 0, sizeof(*timecode));
        if (!desc || frame < 0)
            return -1;
        if (!m_open)
            return -2;
        if (frame != 0)
            return -10;
        FrameBuffer* buffer = new (std::nothrow) FrameBuffer(m_bytes, uint32_t(m_width), uint32_t(m_height));
        if (!buffer)
            return -3;
        buffer->fill(desc);
        return 0;
    }
    int GetAudioInfo(KuFileIoAudioInfo*) override { return -1; }
    int ReadAudio(void*, uint64_t, int64_t, int64_t, int64_t*) override { return -1; }
    int ReadAudioForFrame(int, int16_t*, int) override { return -1; }
    int ReadAudioBuffer(int64_t, int64_t, IKuFileIo_BufferPtr**) override { return -1; }
    int ReadAudioBufferForFrame(int, IKuFileIo_BufferPtr**) override { return -1; }
    int GetVideoInfo(KuFileIoVideoInfo*) override { return -1; }
    int ReadAudioChannelsForFrame(int, void*, int, int64_t*, int, bool) override { return -1; }
    int ReadAudioChannels(void*, uint64_t, int64_t, int64_t, int, bool) override { return -1; }
    KuFileIoTimecode GetTimecode(int) override { return KuFileIoTimecode{}; }
    int32_t CreateRendererProxy(const RenderRequest&, RenderFrameCallback, RenderErrorCallback, uint64_t,
                                IRendererProxy**) override
    {
        return int32_t(0x80004001);
    }
    void ReleaseRendererProxy(IRendererProxy*) override {}

private:
    std::vector<uint8_t> m_bytes;
    int m_width = 0;
    int m_height = 0;
    bool m_open = false;
};

} // namespace

extern "C" KU_FILEIO_API int GetFileIOInstance(IKuFileIo** out)
{
    if (!out)
        return -1;
    *out = new (std::nothrow) SimFileIo;
    return *out ? 0 : -2;
}

extern "C" KU_FILEIO_API int ReleaseFileIOInstance(IKuFileIo* instance)
{
    if (!instance)
        return -1;
    delete instance;
    return 0;
}
