// ProResDecodeBench: frames per second of the library's ProRes frame
// decoder on 1920x1080 422 HQ and 4444 clips, with one and with eight
// worker threads, into v210 and BGRA, beside `ffmpeg -threads N -benchmark
// -i F -f null -` on the same clip in the same run, and the load average.
// The clips are made by ffmpeg into a temporary folder that is removed.
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "prores/ProResFrameDecoder.h"
#include "FigureStats.h"

namespace {

std::string Run(const std::string& command)
{
    std::string out;
    if (FILE* pipe = popen(command.c_str(), "r")) {
        char chunk[65536];
        size_t got;
        while ((got = fread(chunk, 1, sizeof chunk, pipe)) > 0)
            out.append(chunk, got);
        pclose(pipe);
    }
    return out;
}

std::vector<std::vector<uint8_t>> Frames(const std::string& path)
{
    const std::string raw = Run("ffmpeg -v error -i '" + path + "' -map 0:v:0 -c:v copy -f rawvideo -");
    std::vector<std::vector<uint8_t>> frames;
    for (size_t at = 0; at + 8 <= raw.size();) {
        const auto* p = reinterpret_cast<const uint8_t*>(raw.data() + at);
        const size_t size = (size_t(p[0]) << 24) | (size_t(p[1]) << 16) | (size_t(p[2]) << 8) | p[3];
        if (size < 8 || at + size > raw.size())
            break;
        frames.emplace_back(p, p + size);
        at += size;
    }
    return frames;
}

double OurRate(const std::vector<std::vector<uint8_t>>& frames, int threads, uint32_t format)
{
    ProResFrameDecoderHandle* decoder = ProResFrameDecoderOpen(threads, nullptr);
    if (!decoder || frames.empty())
        return 0;
    ProResPixelBuffer buffer;
    buffer.rowBytes = int32_t(ProResBytesPerRow(1920, format, 0));
    buffer.width = 1920;
    buffer.height = 1080;
    buffer.pixelFormat = format;
    std::vector<uint8_t> picture(size_t(buffer.rowBytes) * 1080 + 64);
    buffer.base = picture.data() + (64 - reinterpret_cast<uintptr_t>(picture.data()) % 64) % 64;
    const int rounds = 4;
    int decoded = 0;
    const auto start = std::chrono::steady_clock::now();
    for (int r = 0; r < rounds; ++r)
        for (const auto& f : frames)
            decoded += ProResFrameDecoderDecode(decoder, f.data(), int32_t(f.size()), &buffer, 0, 0) > 0;
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    ProResFrameDecoderClose(decoder);
    return seconds > 0 ? decoded / seconds : 0;
}

double FfmpegRate(const std::string& path, int threads, size_t frames)
{
    const std::string out = Run("ffmpeg -nostdin -threads " + std::to_string(threads) + " -benchmark -i '" + path +
                                "' -map 0:v:0 -f null - 2>&1");
    const size_t at = out.find("rtime=");
    if (at == std::string::npos)
        return 0;
    const double seconds = std::strtod(out.c_str() + at + 6, nullptr);
    return seconds > 0 ? double(frames) / seconds : 0;
}

} // namespace

int main()
{
    char folder[] = "/tmp/prores-bench-XXXXXX";
    if (!mkdtemp(folder))
        return 1;
    const std::string dir = folder;
    const std::string source = "-f lavfi -i testsrc2=size=1920x1080:rate=25 -frames:v 25 ";
    struct Clip
    {
        const char* label;
        std::string file;
        std::string arguments;
    } clips[] = {
        {"422 HQ", dir + "/hq.mov", source + "-c:v prores -profile:v 3 -pix_fmt yuv422p10le"},
        {"4444", dir + "/4444.mov", source + "-c:v prores_ks -profile:v 4 -pix_fmt yuva444p10le"},
    };
    std::printf("load average before: %s\n", kuvobench::LoadAverage().c_str());
    std::printf("%-8s %-5s %10s %10s %10s %10s %10s %10s\n", "clip", "out", "ours x1", "ffmpeg -1", "ratio", "ours x8",
                "ffmpeg -8", "ratio");
    for (const Clip& clip : clips) {
        Run("ffmpeg -v error -y " + clip.arguments + " '" + clip.file + "'");
        const auto frames = Frames(clip.file);
        const double theirs1 = FfmpegRate(clip.file, 1, frames.size());
        const double theirs8 = FfmpegRate(clip.file, 8, frames.size());
        for (uint32_t format : {prores_format::kV210, prores_format::kBgra}) {
            const double one = OurRate(frames, 1, format);
            const double eight = OurRate(frames, 8, format);
            std::printf("%-8s %-5s %10.1f %10.1f %10.2f %10.1f %10.1f %10.2f\n", clip.label,
                        format == prores_format::kV210 ? "v210" : "BGRA", one, theirs1,
                        theirs1 > 0 ? one / theirs1 : 0.0, eight, theirs8, theirs8 > 0 ? eight / theirs8 : 0.0);
        }
        std::remove(clip.file.c_str());
    }
    rmdir(folder);
    std::printf("load average after: %s\n", kuvobench::LoadAverage().c_str());
    return 0;
}
