// The MPEG import module: opens a program stream, reports its video and
// audio in the info block, decodes any picture (in display order) into the
// caller's output frame, and delivers decoded 16-bit samples from any
// position. One scan at open lists the packets, so seeks are exact.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <new>
#include <vector>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libswscale/swscale.h>
}

#include "ModuleStream.h"
#include "pipeline/mpegps/MpegInRecords.h"

using namespace mpegin;

namespace {

// Packets are known again after a seek by their decode time (video) or
// presentation time (audio): a program stream gives neither a position nor
// a presentation time to every picture.
struct VideoPacket
{
    int64_t dts;
    int64_t display; // index in display order
    bool key;
};

struct AudioPacket
{
    int64_t pts, firstSample;
};

struct State
{
    AVFormatContext* format = nullptr;
    AVCodecContext* video = nullptr;
    AVCodecContext* audio = nullptr;
    SwsContext* scaler = nullptr;
    AVPacket* packet = nullptr;
    AVFrame* frame = nullptr;
    int videoIndex = -1, audioIndex = -1;
    std::vector<VideoPacket> videoPackets; // decode order
    std::vector<AudioPacket> audioPackets; // file order
    int64_t startDts = AV_NOPTS_VALUE;     // the key packet decoding starts from
    bool feeding = false;                  // that packet was met
    int64_t sampleCount = 0;
    int channels = 0, outChannels = 0;
    // Which kind the demultiplexer position was last used for: a switch seeks.
    enum { kNone, kVideo, kAudio } position = kNone;
    bool videoDrained = false;
    int64_t lastDisplay = -2;
    std::vector<int16_t> pending; // decoded interleaved samples
    int64_t pendingStart = 0;     // sample of pending[0]
    int64_t nextSample = 0;
    bool audioEnded = false;
    bool audioFed = false;
};

constexpr size_t kStateOffset = kInfoSize; // a pointer after the info block

State* StateOf(void* instance) { return Get<State*>(instance, kStateOffset); }

void CloseState(State& s)
{
    sws_freeContext(s.scaler);
    avcodec_free_context(&s.video);
    avcodec_free_context(&s.audio);
    av_packet_free(&s.packet);
    av_frame_free(&s.frame);
    avformat_close_input(&s.format);
    s = State();
}

AVCodecContext* OpenDecoder(const AVStream* stream)
{
    const AVCodec* codec = avcodec_find_decoder(stream->codecpar->codec_id);
    AVCodecContext* context = codec ? avcodec_alloc_context3(codec) : nullptr;
    if (!context)
        return nullptr;
    if (avcodec_parameters_to_context(context, stream->codecpar) < 0 || avcodec_open2(context, codec, nullptr) < 0)
        avcodec_free_context(&context);
    return context;
}

int32_t RateCode(AVRational rate)
{
    static const struct
    {
        int num, den;
    } kRates[] = {{24000, 1001}, {24, 1}, {25, 1}, {30000, 1001}, {30, 1}, {50, 1}, {60000, 1001}, {60, 1}};
    for (int i = 0; i < 8; ++i)
        if (int64_t(rate.num) * kRates[i].den == int64_t(rate.den) * kRates[i].num)
            return i + 1;
    return 0;
}

int32_t AspectCode(const AVCodecParameters& p)
{
    const AVRational sar = p.sample_aspect_ratio.num > 0 ? p.sample_aspect_ratio : AVRational{1, 1};
    if (sar.num == sar.den)
        return 1;
    const double display = double(p.width) * sar.num / (double(p.height) * sar.den);
    if (std::fabs(display - 4.0 / 3) < 0.02)
        return 2;
    if (std::fabs(display - 16.0 / 9) < 0.02)
        return 3;
    if (std::fabs(display - 2.21) < 0.02)
        return 4;
    return 1;
}

int32_t CodingType(AVCodecID id)
{
    switch (id)
    {
    case AV_CODEC_ID_MP1: return 1;
    case AV_CODEC_ID_MP2: return 2;
    case AV_CODEC_ID_MP3: return 3;
    case AV_CODEC_ID_PCM_DVD: case AV_CODEC_ID_PCM_S16BE: case AV_CODEC_ID_PCM_S16LE: return 4;
    case AV_CODEC_ID_AC3: return 5;
    case AV_CODEC_ID_AAC: return 6;
    default: return 0;
    }
}

// The temporal reference of the first picture header in the data; -1
// without one.
int TemporalReference(const uint8_t* data, int size)
{
    for (int i = 0; i + 5 < size; ++i)
        if (data[i] == 0 && data[i + 1] == 0 && data[i + 2] == 1 && data[i + 3] == 0)
            return (data[i + 4] << 2) | (data[i + 5] >> 6);
    return -1;
}

// Lists every packet of the file once, then rewinds. A picture's place in
// display order is the count of pictures in the groups before its own plus
// its temporal reference.
bool Scan(State& s)
{
    int64_t groupStart = 0;
    while (av_read_frame(s.format, s.packet) >= 0)
    {
        if (s.packet->stream_index == s.videoIndex)
        {
            const bool key = (s.packet->flags & AV_PKT_FLAG_KEY) != 0;
            if (key)
                groupStart = int64_t(s.videoPackets.size());
            const int reference = TemporalReference(s.packet->data, s.packet->size);
            if (s.packet->dts == AV_NOPTS_VALUE || reference < 0)
                return av_packet_unref(s.packet), false;
            s.videoPackets.push_back({s.packet->dts, groupStart + reference, key});
        }
        else if (s.packet->stream_index == s.audioIndex)
        {
            const int samples = av_get_audio_frame_duration2(s.format->streams[s.audioIndex]->codecpar,
                                                             s.packet->size);
            if (s.packet->pts != AV_NOPTS_VALUE)
                s.audioPackets.push_back({s.packet->pts, s.sampleCount});
            s.sampleCount += std::max(samples, 0);
        }
        av_packet_unref(s.packet);
    }
    // Every display place taken once.
    std::vector<bool> seen(s.videoPackets.size(), false);
    for (const VideoPacket& p : s.videoPackets)
    {
        if (p.display < 0 || p.display >= int64_t(seen.size()) || seen[size_t(p.display)])
            return false;
        seen[size_t(p.display)] = true;
    }
    return true;
}

const VideoPacket* FindVideo(const State& s, int64_t dts)
{
    const auto at = std::lower_bound(s.videoPackets.begin(), s.videoPackets.end(), dts,
                                     [](const VideoPacket& p, int64_t v) { return p.dts < v; });
    return at != s.videoPackets.end() && at->dts == dts ? &*at : nullptr;
}

bool SeekBytes(State& s, int64_t pos)
{
    return av_seek_frame(s.format, -1, pos, AVSEEK_FLAG_BYTE) >= 0;
}

// The next decoded picture; false at the end of the data or on an error.
bool NextPicture(State& s)
{
    for (;;)
    {
        const int got = avcodec_receive_frame(s.video, s.frame);
        if (got == 0)
            return true;
        if (got != AVERROR(EAGAIN) || s.videoDrained)
            return false;
        const int read = av_read_frame(s.format, s.packet);
        if (read < 0)
        {
            s.videoDrained = true;
            avcodec_send_packet(s.video, nullptr);
            continue;
        }
        if (s.packet->stream_index == s.videoIndex)
        {
            const VideoPacket* known = s.packet->dts == AV_NOPTS_VALUE ? nullptr : FindVideo(s, s.packet->dts);
            if (!s.feeding && known && known->dts == s.startDts)
                s.feeding = true;
            if (s.feeding && known)
            {
                s.packet->pts = known->display;
                s.packet->dts = AV_NOPTS_VALUE;
                avcodec_send_packet(s.video, s.packet);
            }
        }
        av_packet_unref(s.packet);
    }
}

bool WritePicture(State& s, void* instance)
{
    uint8_t* out = Get<uint8_t*>(instance, kFrameOut);
    if (!out)
        return false;
    const int width = int(Get<uint32_t>(out, kOutWidth)), height = int(Get<uint32_t>(out, kOutHeight));
    uint8_t* planes[4] = {Get<uint8_t*>(out, kOutPlane0), Get<uint8_t*>(out, kOutPlane1),
                          Get<uint8_t*>(out, kOutPlane2), nullptr};
    int strides[4] = {Get<int32_t>(out, kOutStride0), Get<int32_t>(out, kOutStride1),
                      Get<int32_t>(out, kOutStride2), 0};
    if (!planes[0] || !planes[1] || !planes[2])
        return false;
    s.scaler = sws_getCachedContext(s.scaler, s.frame->width, s.frame->height, AVPixelFormat(s.frame->format), width,
                                    height, AV_PIX_FMT_YUV420P, SWS_BICUBIC, nullptr, nullptr, nullptr);
    if (!s.scaler)
        return false;
    sws_scale(s.scaler, s.frame->data, s.frame->linesize, 0, s.frame->height, planes, strides);
    return true;
}

int32_t DecodeDisplay(void* instance, int64_t wanted)
{
    State* s = StateOf(instance);
    if (!s || !s->video || wanted < 0 || wanted >= int64_t(s->videoPackets.size()))
        return -1;
    const bool onward = s->position == State::kVideo && wanted > s->lastDisplay && wanted - s->lastDisplay <= 8;
    if (!onward)
    {
        // From the key picture before the one that precedes the wanted
        // picture in decode order, so that an open group's references are
        // whole.
        size_t at = 0;
        while (at < s->videoPackets.size() && s->videoPackets[at].display != wanted)
            ++at;
        size_t start = 0, previous = 0;
        for (size_t i = 0; i <= at && i < s->videoPackets.size(); ++i)
            if (s->videoPackets[i].key)
                previous = start, start = i;
        s->startDts = s->videoPackets[previous].dts;
        // The demultiplexer lands at or before that time; the packets up to
        // the start are passed over.
        if (av_seek_frame(s->format, s->videoIndex, s->startDts, AVSEEK_FLAG_BACKWARD) < 0 && !SeekBytes(*s, 0))
            return -1;
        avcodec_flush_buffers(s->video);
        s->videoDrained = false;
        s->feeding = false;
        s->position = State::kVideo;
        s->lastDisplay = -2;
    }
    for (;;)
    {
        if (!NextPicture(*s))
            return -1;
        const int64_t index = s->frame->pts;
        if (index == AV_NOPTS_VALUE || index < 0)
        {
            av_frame_unref(s->frame);
            continue;
        }
        s->lastDisplay = index;
        if (index < wanted)
        {
            av_frame_unref(s->frame);
            continue;
        }
        if (index > wanted)
        {
            av_frame_unref(s->frame);
            return -1; // passed it: the picture is not decodable
        }
        const bool written = WritePicture(*s, instance);
        av_frame_unref(s->frame);
        return written ? 0 : -1;
    }
}

void AppendSamples(State& s)
{
    const AVFrame& f = *s.frame;
    const int in = s.channels, out = s.outChannels;
    const auto fmt = AVSampleFormat(f.format);
    const bool planar = av_sample_fmt_is_planar(fmt);
    for (int i = 0; i < f.nb_samples; ++i)
        for (int c = 0; c < out; ++c)
        {
            const int ch = std::min(c, in - 1);
            const int at = planar ? i : i * in + ch;
            const uint8_t* data = f.extended_data[planar ? ch : 0];
            int v = 0;
            switch (fmt)
            {
            case AV_SAMPLE_FMT_S16: case AV_SAMPLE_FMT_S16P: v = reinterpret_cast<const int16_t*>(data)[at]; break;
            case AV_SAMPLE_FMT_S32: case AV_SAMPLE_FMT_S32P: v = reinterpret_cast<const int32_t*>(data)[at] >> 16; break;
            case AV_SAMPLE_FMT_FLT: case AV_SAMPLE_FMT_FLTP:
                v = int(lrintf(reinterpret_cast<const float*>(data)[at] * 32768.0f));
                break;
            case AV_SAMPLE_FMT_DBL: case AV_SAMPLE_FMT_DBLP:
                v = int(lrint(reinterpret_cast<const double*>(data)[at] * 32768.0));
                break;
            default: break;
            }
            s.pending.push_back(int16_t(std::clamp(v, -32768, 32767)));
        }
}

// Decodes more samples into pending; false at the end.
bool MoreSamples(State& s)
{
    for (;;)
    {
        if (avcodec_receive_frame(s.audio, s.frame) == 0)
        {
            const int64_t start = s.frame->pts;
            if (start != AV_NOPTS_VALUE &&
                (s.pending.empty() || s.pendingStart + int64_t(s.pending.size()) / s.outChannels != start))
            {
                s.pending.clear();
                s.pendingStart = start;
            }
            AppendSamples(s);
            av_frame_unref(s.frame);
            return true;
        }
        if (s.audioEnded)
            return false;
        if (av_read_frame(s.format, s.packet) < 0)
        {
            s.audioEnded = true;
            avcodec_send_packet(s.audio, nullptr);
            continue;
        }
        if (s.packet->stream_index == s.audioIndex)
        {
            // A packet's first sample rides on it through the decoder, so a
            // packet that fails to decode (cut by a seek) shifts nothing;
            // packets before a known one are passed over.
            const auto at = std::lower_bound(
                s.audioPackets.begin(), s.audioPackets.end(), s.packet->pts,
                [](const AudioPacket& p, int64_t pts) { return p.pts < pts; });
            const bool known = s.packet->pts != AV_NOPTS_VALUE && at != s.audioPackets.end() &&
                               at->pts == s.packet->pts;
            s.packet->pts = known ? at->firstSample : AV_NOPTS_VALUE;
            s.packet->dts = AV_NOPTS_VALUE;
            if (known || s.audioFed)
            {
                s.audioFed = true;
                avcodec_send_packet(s.audio, s.packet);
            }
        }
        av_packet_unref(s.packet);
    }
}

bool SeekSamples(State& s, int64_t sample)
{
    auto at = std::upper_bound(s.audioPackets.begin(), s.audioPackets.end(), sample,
                               [](int64_t v, const AudioPacket& p) { return v < p.firstSample; });
    size_t index = at == s.audioPackets.begin() ? 0 : size_t(at - s.audioPackets.begin()) - 1;
    // A few units before: the first packet after a seek may be cut, and a
    // decoder's filters need whole units before the wanted one.
    index -= std::min<size_t>(index, 4);
    if (s.audioPackets.empty() ||
        (av_seek_frame(s.format, s.audioIndex, s.audioPackets[index].pts, AVSEEK_FLAG_BACKWARD) < 0 &&
         !SeekBytes(s, 0)))
        return false;
    s.audioFed = false;
    avcodec_flush_buffers(s.audio);
    s.pending.clear();
    s.pendingStart = s.audioPackets[index].firstSample;
    s.audioEnded = false;
    s.position = State::kAudio;
    s.nextSample = sample;
    return true;
}

} // namespace

CODEC_MODULE_API void* mpegInNew(void*, void*)
{
    void* block = std::calloc(1, kInfoSize + sizeof(State*));
    return block;
}

CODEC_MODULE_API void mpegInClose(void* instance)
{
    if (State* s = instance ? StateOf(instance) : nullptr)
    {
        CloseState(*s);
        delete s;
        Put<State*>(instance, kStateOffset, nullptr);
    }
}

CODEC_MODULE_API void mpegInFree(void* instance)
{
    mpegInClose(instance);
    std::free(instance);
}

CODEC_MODULE_API int32_t mpegInOpen(void* instance, const char* fileName)
{
    if (!instance || !fileName || StateOf(instance))
        return -1;
    auto* s = new (std::nothrow) State();
    if (!s)
        return -1;
    Put<State*>(instance, kStateOffset, s);
    if (avformat_open_input(&s->format, fileName, av_find_input_format("mpeg"), nullptr) < 0 ||
        avformat_find_stream_info(s->format, nullptr) < 0)
        return mpegInClose(instance), -1;
    s->packet = av_packet_alloc();
    s->frame = av_frame_alloc();
    if (!s->packet || !s->frame)
        return mpegInClose(instance), -1;
    s->videoIndex = av_find_best_stream(s->format, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
    s->audioIndex = av_find_best_stream(s->format, AVMEDIA_TYPE_AUDIO, -1, -1, nullptr, 0);
    int videoStreams = 0, audioStreams = 0;
    for (unsigned i = 0; i < s->format->nb_streams; ++i)
    {
        const AVMediaType type = s->format->streams[i]->codecpar->codec_type;
        videoStreams += type == AVMEDIA_TYPE_VIDEO;
        audioStreams += type == AVMEDIA_TYPE_AUDIO;
    }
    Put<int32_t>(instance, kVideoStreams, videoStreams);
    Put<int32_t>(instance, kAudioStreams1, audioStreams);
    if (s->videoIndex < 0)
    {
        Put<int32_t>(instance, kVideoPresent, 0);
        return 0; // the reader refuses a file without video
    }
    if (!Scan(*s) || !SeekBytes(*s, 0))
        return mpegInClose(instance), -1;
    const AVStream* vs = s->format->streams[s->videoIndex];
    if (!(s->video = OpenDecoder(vs)))
        return mpegInClose(instance), -1;
    const AVCodecParameters& vp = *vs->codecpar;
    const AVRational rate = vs->avg_frame_rate.num ? vs->avg_frame_rate : vs->r_frame_rate;
    Put<int32_t>(instance, kVideoPresent, 1);
    Put<int32_t>(instance, kFrameCount, int32_t(s->videoPackets.size()));
    Put<uint32_t>(instance, kWidth, uint32_t(vp.width));
    Put<uint32_t>(instance, kHeight, uint32_t(vp.height));
    Put<double>(instance, kVideoBitRate, double(vp.bit_rate));
    Put<double>(instance, kFrameRate, rate.den ? av_q2d(rate) : 0.0);
    Put<int32_t>(instance, kAspectCode, AspectCode(vp));
    Put<int32_t>(instance, kRateCode, RateCode(rate));
    const AVPixelFormat pix = AVPixelFormat(vp.format);
    Put<int32_t>(instance, kChromaCode,
                 pix == AV_PIX_FMT_YUV422P ? 2 : pix == AV_PIX_FMT_YUV444P ? 3 : 1);
    const bool progressive = vp.field_order == AV_FIELD_PROGRESSIVE || vp.field_order == AV_FIELD_UNKNOWN;
    Put<int32_t>(instance, kProgressive, progressive ? 1 : 0);
    Put<int32_t>(instance, kTopFieldFirst, vp.field_order == AV_FIELD_TT || vp.field_order == AV_FIELD_TB);
    const int64_t toClock = 300; // 90 kHz to 27 MHz
    if (vs->start_time != AV_NOPTS_VALUE && !s->videoPackets.empty())
    {
        const int64_t step = rate.num ? int64_t(90000) * rate.den / rate.num : 0;
        const int64_t last = vs->start_time + step * int64_t(s->videoPackets.size() - 1);
        Put<int64_t>(instance, kFirstVideoTime, vs->start_time * toClock);
        Put<int64_t>(instance, kLastVideoTime, last * toClock);
    }
    if (s->audioIndex >= 0)
    {
        const AVStream* as = s->format->streams[s->audioIndex];
        if (!(s->audio = OpenDecoder(as)))
            return mpegInClose(instance), -1;
        s->channels = std::max(1, as->codecpar->ch_layout.nb_channels);
        s->outChannels = s->channels >= 2 ? 2 : 1;
        Put<int32_t>(instance, kAudioPresent, 1);
        Put<uint32_t>(instance, kAudioSamples, uint32_t(s->sampleCount));
        Put<uint32_t>(instance, kAudioRate, uint32_t(as->codecpar->sample_rate));
        Put<int32_t>(instance, kAudioTwoChannel, s->outChannels == 2);
        Put<uint32_t>(instance, kAudioBits, 16);
        Put<uint32_t>(instance, kAudioKbps, uint32_t(as->codecpar->bit_rate / 1000));
        Put<uint32_t>(instance, kAudioChannels, uint32_t(s->channels));
        Put<int32_t>(instance, kAudioCoding, CodingType(as->codecpar->codec_id));
        if (as->start_time != AV_NOPTS_VALUE)
        {
            Put<int64_t>(instance, kFirstAudioTime, as->start_time * toClock);
            const int64_t span = as->codecpar->sample_rate ? s->sampleCount * 90000 / as->codecpar->sample_rate : 0;
            Put<int64_t>(instance, kLastAudioTime, (as->start_time + span) * toClock);
        }
    }
    return 0;
}

CODEC_MODULE_API int32_t mpegInSeekFrame(void* instance, int32_t frame)
{
    State* s = instance ? StateOf(instance) : nullptr;
    if (!s)
        return -1;
    s->position = State::kNone; // a seek always starts afresh
    return DecodeDisplay(instance, frame);
}

CODEC_MODULE_API int32_t mpegInGetNextFrame(void* instance)
{
    State* s = instance ? StateOf(instance) : nullptr;
    return s ? DecodeDisplay(instance, s->lastDisplay + 1) : -1;
}

CODEC_MODULE_API int32_t mpegInSeekSample64(void* instance, int32_t, int32_t sample, int32_t)
{
    State* s = instance ? StateOf(instance) : nullptr;
    return s && s->audio && sample >= 0 && SeekSamples(*s, sample) ? 0 : -1;
}

CODEC_MODULE_API int32_t mpegInGetNextSample(void* instance, void* buffer, int32_t count)
{
    State* s = instance ? StateOf(instance) : nullptr;
    if (!s || !s->audio || !buffer || count <= 0)
        return 0;
    if (s->position != State::kAudio && !SeekSamples(*s, s->nextSample))
        return 0;
    auto* out = static_cast<int16_t*>(buffer);
    const int ch = s->outChannels;
    int32_t delivered = 0;
    while (delivered < count)
    {
        const int64_t have = int64_t(s->pending.size()) / ch;
        const int64_t skip = s->nextSample - s->pendingStart;
        if (skip >= have)
        {
            // Nothing wanted in what is decoded: drop it and decode on.
            s->pendingStart += have;
            s->pending.clear();
            if (!MoreSamples(*s))
                break;
            continue;
        }
        if (skip < 0)
            break; // the stream jumped back: cannot deliver this position
        const int64_t n = std::min<int64_t>(have - skip, count - delivered);
        std::copy_n(s->pending.begin() + skip * ch, n * ch, out + int64_t(delivered) * ch);
        delivered += int32_t(n);
        s->nextSample += n;
        s->pending.erase(s->pending.begin(), s->pending.begin() + (skip + n) * ch);
        s->pendingStart = s->nextSample;
    }
    return delivered;
}

// Bound by the reader, never called: each answers "not supported".
#define UNUSED_ENTRY(name) \
    CODEC_MODULE_API int32_t name(void*) { return -1; }
UNUSED_ENTRY(mpegInCloseSecondary)
UNUSED_ENTRY(mpegInOpenMPEGIdx)
UNUSED_ENTRY(mpegInOpenSecondary)
UNUSED_ENTRY(mpegInSaveIdx)
UNUSED_ENTRY(mpegInSleepFiles)
UNUSED_ENTRY(mpegInVideoAuxinfo)
UNUSED_ENTRY(mpegInWakeFiles)
