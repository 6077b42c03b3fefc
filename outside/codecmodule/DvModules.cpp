// The DV decoder module and the DV demultiplexer module's audio side, over
// libavcodec's DV decoder and libavformat's DV demultiplexer.
#include <cstring>
#include <new>
#include <vector>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

#include "DvModules.h"
#include "PictureWriter.h"

namespace codecmodule {

struct DvDecoder
{
    AVCodecContext* context = nullptr;
    AVPacket* packet = nullptr;
    AVFrame* frame = nullptr;
};

void* NewDvDecoder()
{
    const AVCodec* codec = avcodec_find_decoder(AV_CODEC_ID_DVVIDEO);
    if (!codec)
        return nullptr;
    auto* decoder = new (std::nothrow) DvDecoder;
    if (!decoder)
        return nullptr;
    decoder->context = avcodec_alloc_context3(codec);
    decoder->packet = av_packet_alloc();
    decoder->frame = av_frame_alloc();
    if (!decoder->context || !decoder->packet || !decoder->frame || avcodec_open2(decoder->context, codec, nullptr) < 0)
    {
        DeleteDvDecoder(decoder);
        return nullptr;
    }
    return decoder;
}

void DeleteDvDecoder(void* handle)
{
    auto* decoder = static_cast<DvDecoder*>(handle);
    if (!decoder)
        return;
    avcodec_free_context(&decoder->context);
    av_packet_free(&decoder->packet);
    av_frame_free(&decoder->frame);
    delete decoder;
}

int32_t DecompressDv(void* handle, const uint8_t* frame, uint32_t length, uint8_t* destination, int32_t pitch,
                     int32_t width, int32_t height, uint32_t fourCC)
{
    auto* decoder = static_cast<DvDecoder*>(handle);
    if (!decoder || !frame || !destination || length == 0)
        return 0;
    std::vector<uint8_t> bytes(length + AV_INPUT_BUFFER_PADDING_SIZE, 0);
    std::memcpy(bytes.data(), frame, length);
    decoder->packet->data = bytes.data();
    decoder->packet->size = static_cast<int>(length);
    if (avcodec_send_packet(decoder->context, decoder->packet) < 0 ||
        avcodec_receive_frame(decoder->context, decoder->frame) < 0)
        return 0;
    if (decoder->frame->width != width || decoder->frame->height != height)
        return 0;
    OutputPlanes out;
    out.planes[0] = destination;
    out.strides[0] = pitch;
    return WritePicture(*decoder->frame, fourCC, out) ? 1 : 0;
}

namespace {

struct MemoryInput
{
    const uint8_t* data;
    size_t size;
    size_t at = 0;
};

int ReadMemory(void* opaque, uint8_t* buffer, int size)
{
    auto* in = static_cast<MemoryInput*>(opaque);
    const size_t n = std::min(static_cast<size_t>(size), in->size - in->at);
    if (n == 0)
        return AVERROR_EOF;
    std::memcpy(buffer, in->data + in->at, n);
    in->at += n;
    return static_cast<int>(n);
}

} // namespace

bool DemuxDvAudio(const uint8_t* frame, uint32_t size, std::vector<int16_t>* samples, DvAudioInformation* info)
{
    if (!frame || size == 0)
        return false;
    MemoryInput input{frame, size};
    const int bufferSize = 4096;
    auto* buffer = static_cast<uint8_t*>(av_malloc(bufferSize));
    AVIOContext* io = avio_alloc_context(buffer, bufferSize, 0, &input, &ReadMemory, nullptr, nullptr);
    AVFormatContext* format = avformat_alloc_context();
    bool ok = false;
    if (io && format)
    {
        format->pb = io;
        const AVInputFormat* dv = av_find_input_format("dv");
        if (avformat_open_input(&format, nullptr, dv, nullptr) >= 0)
        {
            AVPacket* packet = av_packet_alloc();
            while (av_read_frame(format, packet) >= 0)
            {
                const AVStream* stream = format->streams[packet->stream_index];
                if (stream->codecpar->codec_type == AVMEDIA_TYPE_AUDIO &&
                    stream->codecpar->codec_id == AV_CODEC_ID_PCM_S16LE)
                {
                    if (info)
                    {
                        info->channels = static_cast<uint32_t>(stream->codecpar->ch_layout.nb_channels);
                        info->sampleRate = static_cast<uint32_t>(stream->codecpar->sample_rate);
                        info->bitsPerSample = 16;
                    }
                    if (samples)
                    {
                        const auto* pcm = reinterpret_cast<const int16_t*>(packet->data);
                        samples->assign(pcm, pcm + packet->size / 2);
                    }
                    ok = true;
                    av_packet_unref(packet);
                    break;
                }
                av_packet_unref(packet);
            }
            av_packet_free(&packet);
            avformat_close_input(&format);
        }
    }
    if (format)
        avformat_free_context(format);
    if (io)
    {
        av_freep(&io->buffer);
        avio_context_free(&io);
    }
    else
        av_free(buffer);
    return ok;
}

} // namespace codecmodule
