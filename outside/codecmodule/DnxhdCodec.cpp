#include "DnxhdCodec.h"

#include <cstdio>
#include <cstring>
#include <new>
#include <vector>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libswscale/swscale.h>
}

#include "PictureWriter.h"

namespace codecmodule {

namespace {

// Output layouts by the parameter record's values 1 and 5.
enum class Output { Unknown, V210, Yuyv8, Rgba16, Bgra8 };

class DnxhdCodec final : public DNxHDCodecObject
{
public:
    DnxhdCodec()
    {
        const AVCodec* codec = avcodec_find_decoder(AV_CODEC_ID_DNXHD);
        if (!codec)
            return;
        m_context = avcodec_alloc_context3(codec);
        m_packet = av_packet_alloc();
        m_frame = av_frame_alloc();
        if (m_context && avcodec_open2(m_context, codec, nullptr) < 0)
            avcodec_free_context(&m_context);
    }
    ~DnxhdCodec()
    {
        avcodec_free_context(&m_context);
        av_packet_free(&m_packet);
        av_frame_free(&m_frame);
    }

    int32_t Reserved0() override { return 0; }
    int32_t Reserved1() override { return 0; }
    int32_t Reserved2() override { return 0; }
    int32_t Reserved3() override { return 0; }
    int32_t Reserved7() override { return 0; }
    int32_t Reserved10() override { return 0; }
    int32_t Reserved11() override { return 0; }
    int32_t Reserved12() override { return 0; }

    int32_t SetCompressionId(int32_t id) override
    {
        m_id = id;
        return 0;
    }
    int32_t SetParameters(const int32_t* record, int32_t) override
    {
        if (!record)
            return -1;
        const int32_t kind = record[1], unit = record[5];
        m_output = kind == 2 && unit == 1024  ? Output::V210
                   : kind == 1 && unit == 1   ? Output::Yuyv8
                   : kind == 8 && unit == 16  ? Output::Rgba16
                   : kind == 8 && unit == 1   ? Output::Bgra8
                                              : Output::Unknown;
        return m_output == Output::Unknown ? -1 : 0;
    }
    int32_t SetRowBytes(int32_t rowBytes) override
    {
        m_rowBytes = rowBytes;
        return 0;
    }
    int32_t SetUnit(int32_t unit) override
    {
        m_unit = unit;
        return 0;
    }
    int32_t GetErrorText(int32_t answer, char* text, int32_t capacity) override
    {
        if (text && capacity > 0)
            std::snprintf(text, static_cast<size_t>(capacity), "DNxHD decoding failed (%d)", answer);
        return 0;
    }

    int32_t DecodeFrame(const uint8_t* frame, uint8_t* destination, uint32_t length, int32_t destinationSize) override
    {
        if (!m_context || !frame || !destination || length == 0 || m_output == Output::Unknown || m_rowBytes <= 0)
            return -1;
        std::vector<uint8_t> bytes(length + AV_INPUT_BUFFER_PADDING_SIZE, 0);
        std::memcpy(bytes.data(), frame, length);
        m_packet->data = bytes.data();
        m_packet->size = static_cast<int>(length);
        if (avcodec_send_packet(m_context, m_packet) < 0 || avcodec_receive_frame(m_context, m_frame) < 0)
            return -2;
        // The destination must hold every row at the row bytes given.
        if (static_cast<int64_t>(m_rowBytes) * m_frame->height > destinationSize)
            return -3;
        OutputPlanes out;
        out.planes[0] = destination;
        out.strides[0] = m_rowBytes;
        switch (m_output)
        {
        case Output::V210: return WritePicture(*m_frame, McFourCC("v210"), out) ? 0 : -4;
        case Output::Yuyv8: return WritePicture(*m_frame, McFourCC("YUYV"), out) ? 0 : -4;
        case Output::Bgra8: return WritePicture(*m_frame, McFourCC("BGRA"), out) ? 0 : -4;
        case Output::Rgba16: return Write16(out) ? 0 : -4;
        default: return -1;
        }
    }

private:
    // 16-bit B, G, R, A little-endian from the decoded 4:4:4 picture.
    bool Write16(const OutputPlanes& out)
    {
        SwsContext* sws = sws_getContext(m_frame->width, m_frame->height, static_cast<AVPixelFormat>(m_frame->format),
                                         m_frame->width, m_frame->height, AV_PIX_FMT_BGRA64LE, SWS_BICUBIC, nullptr,
                                         nullptr, nullptr);
        if (!sws)
            return false;
        uint8_t* data[4] = {out.planes[0], nullptr, nullptr, nullptr};
        int lines[4] = {out.strides[0], 0, 0, 0};
        sws_scale(sws, m_frame->data, m_frame->linesize, 0, m_frame->height, data, lines);
        sws_freeContext(sws);
        return true;
    }

    AVCodecContext* m_context = nullptr;
    AVPacket* m_packet = nullptr;
    AVFrame* m_frame = nullptr;
    int32_t m_id = 0;
    Output m_output = Output::Unknown;
    int32_t m_rowBytes = 0;
    int32_t m_unit = 0;
};

} // namespace

DNxHDCodecObject* NewDnxhdCodec() { return new (std::nothrow) DnxhdCodec; }

void DeleteDnxhdCodec(DNxHDCodecObject* codec) { delete static_cast<DnxhdCodec*>(codec); }

} // namespace codecmodule
