#include "ProResTestSupport.h"

#include <unistd.h>

#include <sys/stat.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace prorestest {

namespace {

std::string FixtureDir()
{
    const std::string dir = std::string(PRORES_FIXTURE_DIR);
    mkdir(dir.c_str(), 0755);
    return dir;
}

bool Exists(const std::string& path)
{
    struct stat info;
    return stat(path.c_str(), &info) == 0 && info.st_size > 0;
}

} // namespace

std::string RunCommand(const std::string& command, bool* ok)
{
    std::string out;
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe) {
        if (ok)
            *ok = false;
        return out;
    }
    char chunk[65536];
    size_t got;
    while ((got = fread(chunk, 1, sizeof chunk, pipe)) > 0)
        out.append(chunk, got);
    const int status = pclose(pipe);
    if (ok)
        *ok = status == 0;
    return out;
}

std::string Fixture(const std::string& name, const std::string& arguments)
{
    const std::string path = FixtureDir() + "/" + name;
    if (Exists(path))
        return path;
    // Test processes run side by side and may make the same clip at once:
    // each writes its own temporary file, and the first rename wins.
    const std::string temporary = FixtureDir() + "/tmp-" + std::to_string(::getpid()) + "-" + name;
    bool ok = false;
    RunCommand("ffmpeg -v error -y " + arguments + " '" + temporary + "' 2>&1", &ok);
    if (!ok || !Exists(temporary) || std::rename(temporary.c_str(), path.c_str()) != 0) {
        std::remove(temporary.c_str());
        return Exists(path) ? path : "";
    }
    return path;
}

std::vector<std::vector<uint8_t>> CodedFrames(const std::string& path)
{
    bool ok = false;
    const std::string raw = RunCommand("ffmpeg -v error -i '" + path + "' -map 0:v:0 -c:v copy -f rawvideo -", &ok);
    std::vector<std::vector<uint8_t>> frames;
    size_t at = 0;
    while (ok && at + 8 <= raw.size()) {
        const auto* p = reinterpret_cast<const uint8_t*>(raw.data() + at);
        const size_t size = (size_t(p[0]) << 24) | (size_t(p[1]) << 16) | (size_t(p[2]) << 8) | p[3];
        if (size < 8 || at + size > raw.size())
            break;
        frames.emplace_back(p, p + size);
        at += size;
    }
    return frames;
}

std::string FfmpegRaw(const std::string& path, const std::string& arguments)
{
    return RunCommand("ffmpeg -v error -i '" + path + "' -map 0:v:0 -frames:v 1 " + arguments + " -f rawvideo -");
}

double Psnr(const std::vector<int32_t>& a, const std::vector<int32_t>& b, double peak)
{
    if (a.size() != b.size() || a.empty())
        return 0.0;
    double sum = 0.0;
    for (size_t i = 0; i < a.size(); ++i) {
        const double d = double(a[i]) - double(b[i]);
        sum += d * d;
    }
    if (sum == 0.0)
        return 999.0;
    return 10.0 * std::log10(peak * peak * double(a.size()) / sum);
}

int32_t LargestError(const std::vector<int32_t>& a, const std::vector<int32_t>& b)
{
    int32_t largest = 0;
    for (size_t i = 0; i < a.size() && i < b.size(); ++i)
        largest = std::max(largest, std::abs(a[i] - b[i]));
    return largest;
}

void UnpackV210(const uint8_t* data, int32_t rowBytes, int32_t width, int32_t height, std::vector<int32_t>& y,
                std::vector<int32_t>& cb, std::vector<int32_t>& cr)
{
    y.assign(size_t(width) * height, 0);
    cb.assign(size_t((width + 1) / 2) * height, 0);
    cr.assign(cb.size(), 0);
    const int32_t half = (width + 1) / 2;
    for (int32_t r = 0; r < height; ++r) {
        const uint8_t* row = data + size_t(r) * rowBytes;
        // Samples in order Cb Y Cr Y ..., three per 32-bit word.
        int32_t sample = 0;
        const int32_t samples = 2 * width;
        for (int32_t w = 0; sample < samples; ++w) {
            const uint32_t word = uint32_t(row[4 * w]) | (uint32_t(row[4 * w + 1]) << 8) |
                                  (uint32_t(row[4 * w + 2]) << 16) | (uint32_t(row[4 * w + 3]) << 24);
            for (int k = 0; k < 3 && sample < samples; ++k, ++sample) {
                const int32_t v = (word >> (10 * k)) & 1023;
                const int32_t pair = sample / 4;
                switch (sample % 4) {
                case 0: cb[size_t(r) * half + pair] = v; break;
                case 1: y[size_t(r) * width + 2 * pair] = v; break;
                case 2: cr[size_t(r) * half + pair] = v; break;
                default:
                    if (2 * pair + 1 < width)
                        y[size_t(r) * width + 2 * pair + 1] = v;
                    break;
                }
            }
        }
    }
}

} // namespace prorestest
