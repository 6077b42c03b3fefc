#include "H264Oracle.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/log.h>
#include <libavutil/motion_vector.h>
}

namespace tvcore::test {

namespace {

std::mutex logMutex;
std::string* logSink = nullptr;

void CaptureLog(void* avcl, int level, const char* fmt, va_list args)
{
    if (level > AV_LOG_ERROR)
        return;
    char line[1024];
    int prefix = 1;
    av_log_format_line(avcl, level, fmt, args, line, sizeof line, &prefix);
    std::lock_guard<std::mutex> lock(logMutex);
    if (logSink)
        *logSink += line;
}

// Access units of an Annex B stream: after a slice, a unit begins at a
// delimiter, parameter set, SEI or first slice (first_mb_in_slice 0); what
// comes before the first slice belongs to the first unit.
std::vector<std::vector<uint8_t>> SplitAccessUnits(const std::vector<uint8_t>& s)
{
    std::vector<size_t> starts; // positions of the start codes
    for (size_t i = 0; i + 3 <= s.size(); ++i)
        if (s[i] == 0 && s[i + 1] == 0 && s[i + 2] == 1) {
            starts.push_back(i > 0 && s[i - 1] == 0 ? i - 1 : i);
            i += 2;
        }
    std::vector<std::vector<uint8_t>> units;
    size_t auStart = 0;
    bool haveSlice = false;
    for (size_t k = 0; k < starts.size(); ++k) {
        const size_t code = starts[k];
        size_t header = code + 2;
        while (s[header] != 1)
            ++header;
        ++header;
        if (header >= s.size())
            break;
        const int type = s[header] & 31;
        const bool slice = type == 1 || type == 5;
        const bool firstSlice = slice && header + 1 < s.size() && (s[header + 1] & 0x80);
        const bool opens = haveSlice && (type == 9 || type == 6 || type == 7 || type == 8 || firstSlice);
        if (opens && code > auStart) {
            units.emplace_back(s.begin() + std::ptrdiff_t(auStart), s.begin() + std::ptrdiff_t(code));
            auStart = code;
            haveSlice = false;
        }
        haveSlice |= slice;
    }
    if (auStart < s.size())
        units.emplace_back(s.begin() + std::ptrdiff_t(auStart), s.end());
    return units;
}

void TakeFrame(const AVFrame* f, DecodeResult& r)
{
    DecodedFrame d;
    d.width = f->width;
    d.height = f->height;
    const AVPixelFormat fmt = AVPixelFormat(f->format);
    const bool wide = fmt == AV_PIX_FMT_YUV420P10LE || fmt == AV_PIX_FMT_YUV422P10LE;
    const bool c422 = fmt == AV_PIX_FMT_YUV422P || fmt == AV_PIX_FMT_YUV422P10LE;
    d.chromaWidth = (f->width + 1) / 2;
    d.chromaHeight = c422 ? f->height : (f->height + 1) / 2;
    for (int p = 0; p < 3; ++p) {
        const int w = p ? d.chromaWidth : d.width, h = p ? d.chromaHeight : d.height;
        d.planes[p].resize(size_t(w) * h);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                const uint8_t* row = f->data[p] + ptrdiff_t(y) * f->linesize[p];
                d.planes[p][size_t(y) * w + x] = wide ? reinterpret_cast<const uint16_t*>(row)[x] : row[x];
            }
    }
    if (const AVFrameSideData* sd = av_frame_get_side_data(f, AV_FRAME_DATA_MOTION_VECTORS)) {
        const auto* mv = reinterpret_cast<const AVMotionVector*>(sd->data);
        const size_t n = sd->size / sizeof(AVMotionVector);
        for (size_t i = 0; i < n; ++i) {
            const int scale = mv[i].motion_scale ? mv[i].motion_scale : 4;
            d.mvs.push_back({mv[i].source, mv[i].w, mv[i].h, mv[i].dst_x, mv[i].dst_y, mv[i].motion_x * 4 / scale,
                             mv[i].motion_y * 4 / scale});
        }
    }
    r.frames.push_back(std::move(d));
}

} // namespace

DecodeResult DecodeH264(const std::vector<uint8_t>& stream, bool exportMvs)
{
    DecodeResult r;
    {
        std::lock_guard<std::mutex> lock(logMutex);
        logSink = &r.errors;
    }
    av_log_set_callback(CaptureLog);
    const AVCodec* codec = avcodec_find_decoder(AV_CODEC_ID_H264);
    AVCodecContext* ctx = avcodec_alloc_context3(codec);
    AVPacket* pkt = av_packet_alloc();
    AVFrame* frame = av_frame_alloc();
    ctx->thread_count = 1;
    ctx->err_recognition = AV_EF_EXPLODE | AV_EF_BITSTREAM | AV_EF_BUFFER;
    if (exportMvs)
        ctx->export_side_data |= AV_CODEC_EXPORT_DATA_MVS;
    bool failed = avcodec_open2(ctx, codec, nullptr) < 0;
    auto drain = [&] {
        for (;;) {
            const int ret = avcodec_receive_frame(ctx, frame);
            if (ret == AVERROR(EAGAIN) || ret == AVERROR_EOF)
                return;
            if (ret < 0) {
                failed = true;
                r.errors += "receive_frame failed\n";
                return;
            }
            TakeFrame(frame, r);
            av_frame_unref(frame);
        }
    };
    for (const std::vector<uint8_t>& au : SplitAccessUnits(stream)) {
        if (failed)
            break;
        pkt->data = const_cast<uint8_t*>(au.data());
        pkt->size = int(au.size());
        if (avcodec_send_packet(ctx, pkt) < 0) {
            failed = true;
            r.errors += "send_packet failed\n";
        }
        drain();
    }
    if (!failed) {
        avcodec_send_packet(ctx, nullptr);
        drain();
    }
    av_frame_free(&frame);
    av_packet_free(&pkt);
    avcodec_free_context(&ctx);
    av_log_set_callback(av_log_default_callback);
    {
        std::lock_guard<std::mutex> lock(logMutex);
        logSink = nullptr;
    }
    r.ok = !failed && r.errors.empty();
    return r;
}

int RunCommand(const std::string& command, std::string* out)
{
    FILE* p = popen((command + " 2>&1").c_str(), "r");
    if (!p)
        return -1;
    char buffer[4096];
    size_t n;
    while ((n = fread(buffer, 1, sizeof buffer, p)) > 0)
        if (out)
            out->append(buffer, n);
    const int status = pclose(p);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::string TempPath(const std::string& name)
{
    // One folder per test program, removed when it ends.
    struct Folder {
        std::string path;
        Folder()
        {
            char pattern[] = "/tmp/tvcore-bits-XXXXXX";
            const char* made = mkdtemp(pattern);
            path = made ? made : "";
        }
        ~Folder()
        {
            std::error_code ec;
            if (!path.empty())
                std::filesystem::remove_all(path, ec);
        }
    };
    static Folder folder;
    return folder.path + "/" + name;
}

void WriteFile(const std::string& path, const std::vector<uint8_t>& bytes)
{
    std::ofstream f(path, std::ios::binary);
    f.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

} // namespace tvcore::test
