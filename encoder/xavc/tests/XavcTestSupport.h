// Helpers of the XAVC library tests: a folder holding a copy of the library
// with the encoder libraries beside it, input pictures made by ffmpeg and
// output read back by ffprobe.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "KuvoXAVCEncoder.h"
#include "platform/SharedLibrary.h"

namespace xavc_test {

namespace fs = std::filesystem;

inline std::string RunCommand(const std::string& command)
{
    std::string out;
    FILE* p = popen((command + " 2>&1").c_str(), "r");
    if (!p)
        return out;
    char buffer[4096];
    size_t n;
    while ((n = fread(buffer, 1, sizeof buffer, p)) > 0)
        out.append(buffer, n);
    pclose(p);
    return out;
}

inline std::vector<uint8_t> ReadFile(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline void WriteFile(const fs::path& path, const std::vector<uint8_t>& bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

// Frames of testsrc2 in a raw pixel format.
inline std::vector<uint8_t> MakeFrames(const std::string& size, const std::string& rate, int frames,
                                       const std::string& format, const std::string& codec = "rawvideo")
{
    const fs::path file = fs::current_path() / ("src-" + size + "-" + format + ".raw");
    RunCommand("ffmpeg -loglevel error -y -f lavfi -i testsrc2=size=" + size + ":rate=" + rate + " -frames:v " +
               std::to_string(frames) + " -pix_fmt " + format + " -c:v " + codec + " -f rawvideo " + file.string());
    return ReadFile(file);
}

struct AlignedFree {
    void operator()(uint8_t* p) const { std::free(p); }
};
using Block = std::unique_ptr<uint8_t, AlignedFree>;

inline Block Aligned(const uint8_t* bytes, size_t n)
{
    Block b(static_cast<uint8_t*>(std::aligned_alloc(64, (n + 63) / 64 * 64 + 64)));
    if (bytes && n)
        std::memcpy(b.get(), bytes, n);
    return b;
}

// A folder with a copy of the library and, under the names it loads, the
// plain encoder library; the copy is loaded from there.
class LibraryFolder {
public:
    explicit LibraryFolder(bool withCore = true, bool withPlain = true)
    {
        folder = fs::current_path() / "encoders";
        fs::create_directories(folder);
        const fs::path built = XAVC_BUILD_LIB_DIR;
        fs::copy_file(built / "libKuvoXAVCEncoder.so", folder / "libKuvoXAVCEncoder.so",
                      fs::copy_options::overwrite_existing);
        if (withPlain)
            fs::copy_file(built / "libtvenc.so", folder / "libtvenc.so", fs::copy_options::overwrite_existing);
        if (withCore)
            fs::copy_file(built / "libtvenc.so", folder / "libtvcore.so", fs::copy_options::overwrite_existing);
    }
    bool Load()
    {
        if (!library.load((folder / "libKuvoXAVCEncoder.so").string()))
            return false;
        create = library.function<kuvo_xavc_encoder::KuvoXAVCEncoder* (*)()>("createKuvoXAVCEncoder");
        destroy = library.function<void (*)(kuvo_xavc_encoder::KuvoXAVCEncoder*)>("destroyKuvoXAVCEncoder");
        return create && destroy;
    }

    fs::path folder;
    platform::SharedLibrary library;
    kuvo_xavc_encoder::KuvoXAVCEncoder* (*create)() = nullptr;
    void (*destroy)(kuvo_xavc_encoder::KuvoXAVCEncoder*) = nullptr;
};

// A control block for planar pictures, without the look-ahead front.
inline kuvo_xavc_encoder::BasicControl PlanarControl(bool tenBit)
{
    kuvo_xavc_encoder::BasicControl c{};
    c.size = sizeof c;
    c.inputContainer = tenBit ? kuvo_xavc_encoder::INPUT_WORD16 : kuvo_xavc_encoder::INPUT_BYTE8;
    c.bitDepth = tenBit ? 10 : 8;
    c.lumaPitch = c.chromaPitch = 0xFFFFFFFFu;
    c.lumaStep = c.chromaStep = tenBit ? 2 : 1;
    c.useLookAhead = 0;
    c.threadCount = 2;
    c.smartRendering = kuvo_xavc_encoder::SmartRenderingBlock{40, -1, -1, -2, -2, -2, -2, -1000, 0};
    return c;
}

} // namespace xavc_test
