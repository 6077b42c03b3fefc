// Encoding speed through the XAVC encoder library (collecting, and
// submit-only with a second thread) against libx264 driven directly with the
// settings the plain encoder library gives it. Prints frames per second (the
// best of three runs) and what the library adds, in percent.
//
//   build/bench/XavcEncodeBench [pictures]      (default 100)
//   build/bench/XavcEncodeBench --conversion    picture conversion only
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

#include "FigureArgs.h"
#include "KuvoXAVCEncoder.h"
#include "PictureConversion.h"
#include "X264Settings.h"
#include "XavcProfileTable.h"
#include "platform/SharedLibrary.h"

using namespace kuvo_xavc_encoder;
namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

constexpr int kRuns = 3;

struct AlignedFree {
    void operator()(uint8_t* p) const { std::free(p); }
};
using Block = std::unique_ptr<uint8_t, AlignedFree>;

Block Aligned(const uint8_t* bytes, size_t n)
{
    Block b(static_cast<uint8_t*>(std::aligned_alloc(64, (n + 63) / 64 * 64)));
    std::memcpy(b.get(), bytes, n);
    return b;
}

struct Source {
    std::vector<Block> y, cb, cr;
    size_t ySize = 0, cSize = 0;
};

// A few distinct pictures, used in turn.
Source MakeSource(const XavcProfileRow& row, bool tenBit, bool chroma422, const fs::path& folder)
{
    Source s;
    const uint32_t w = row.width, h = row.height;
    s.ySize = size_t(w) * h * (tenBit ? 2 : 1);
    s.cSize = size_t(w / 2) * (chroma422 ? h : h / 2) * (tenBit ? 2 : 1);
    const fs::path file = folder / "source.raw";
    const std::string format = tenBit ? (chroma422 ? "yuv422p10le" : "yuv420p10le") : "yuv420p";
    const std::string command = "ffmpeg -loglevel error -y -f lavfi -i testsrc2=size=" + std::to_string(w) + "x" +
                                std::to_string(h) + ":rate=25 -frames:v 8 -pix_fmt " + format + " -f rawvideo " +
                                file.string();
    if (std::system(command.c_str()) != 0)
        return s;
    std::ifstream in(file, std::ios::binary);
    std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const size_t frame = s.ySize + 2 * s.cSize;
    for (size_t at = 0; at + frame <= bytes.size(); at += frame) {
        s.y.push_back(Aligned(bytes.data() + at, s.ySize));
        s.cb.push_back(Aligned(bytes.data() + at + s.ySize, s.cSize));
        s.cr.push_back(Aligned(bytes.data() + at + s.ySize + s.cSize, s.cSize));
    }
    return s;
}

BasicControl Control(bool tenBit, bool submitOnly)
{
    BasicControl c{};
    c.size = sizeof c;
    c.inputContainer = tenBit ? INPUT_WORD16 : INPUT_BYTE8;
    c.bitDepth = tenBit ? 10 : 8;
    c.lumaPitch = c.chromaPitch = 0xFFFFFFFFu;
    c.lumaStep = c.chromaStep = tenBit ? 2 : 1;
    c.submitOnly = submitOnly;
    c.useLookAhead = 0;
    c.threadCount = 2;
    c.smartRendering = SmartRenderingBlock{40, -1, -1, -2, -2, -2, -2, -1000, 0};
    return c;
}

// Seconds for `pictures` pictures through the library; 0 on failure.
double ThroughLibrary(platform::SharedLibrary& lib, const XavcProfileRow& row, const Source& src, bool tenBit,
                      bool submitOnly, unsigned pictures)
{
    auto create = lib.function<KuvoXAVCEncoder* (*)()>("createKuvoXAVCEncoder");
    auto destroy = lib.function<void (*)(KuvoXAVCEncoder*)>("destroyKuvoXAVCEncoder");
    KuvoXAVCEncoder* enc = create();
    unsigned bufferSize = 0, fixed = 0;
    if (enc->Initialise(row.key, Control(tenBit, submitOnly), bufferSize, fixed) != OK) {
        std::fprintf(stderr, "Initialise %u: %s\n", row.key, enc->GetLastError());
        destroy(enc);
        return 0;
    }
    unsigned delivered = 0;
    std::vector<uint8_t> output(bufferSize);
    auto drain = [&](std::vector<uint8_t>& out) {
        while (enc->WaitForEncodedPicture() == OK) {
            unsigned size = unsigned(out.size());
            if (enc->GetEncodedPicture(out.data(), size) == OK)
                ++delivered;
        }
    };
    const auto start = Clock::now();
    std::thread collector;
    std::vector<uint8_t> collectorOutput(bufferSize);
    if (submitOnly)
        collector = std::thread([&] { drain(collectorOutput); });
    for (unsigned i = 0; i < pictures; ++i) {
        const size_t k = i % src.y.size();
        enc->WaitUntilCanEncodePicture();
        unsigned size = bufferSize;
        const int rc = enc->EncodePicture(src.y[k].get(), unsigned(src.ySize), src.cb[k].get(), unsigned(src.cSize),
                                          src.cr[k].get(), unsigned(src.cSize), i + 1 == pictures,
                                          submitOnly ? nullptr : output.data(), size, nullptr);
        if (!submitOnly && rc == OK)
            ++delivered;
    }
    if (submitOnly)
        collector.join();
    else
        drain(output);
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    destroy(enc);
    return delivered == pictures ? seconds : 0;
}

// Seconds for the same pictures given to libx264 directly, already in its layout.
double DirectX264(const XavcProfileRow& row, const Source& src, bool tenBit, unsigned pictures)
{
    using namespace tvenc_plain;
    EncoderSettings s;
    if (!LookUpFormat(row.formatType, row.formatVariant, s.format))
        return 0;
    s.width = int(row.width);
    s.height = int(row.height);
    s.frameDuration = row.rateDenominator;
    s.timeScale = row.rateNumerator;
    const bool setsRate = row.formatVariant == 545 || row.formatVariant == 546 || row.formatVariant == 593 ||
                          (row.formatVariant == 547 && row.bitRate == 60000000);
    s.bitRate = setsRate ? row.bitRate : 0;
    const uint32_t gopTicks = (row.rateNumerator / row.rateDenominator == 25 || row.rateNumerator / row.rateDenominator == 50) &&
                                      row.rateNumerator % row.rateDenominator == 0
                                  ? 115200
                                  : 120120;
    s.gopLength = row.gopLength == 1 ? 1 : int((gopTicks + s.frameDuration / 2) / s.frameDuration);
    s.level = int(row.level);
    s.threads = int(std::max(1u, std::thread::hardware_concurrency()));
    const uint32_t signal[6] = {0, 0, 0, 0, 0, 0};
    std::copy(signal, signal + 6, s.videoSignal);
    x264_param_t param;
    if (!MakeX264Param(s, param))
        return 0;
    x264_t* h = x264_encoder_open(&param);
    if (!h)
        return 0;
    // The library's input frames: semi-planar 16-bit for the 10-bit formats, three 8-bit planes otherwise.
    std::vector<std::vector<uint16_t>> nv;
    for (size_t k = 0; k < src.y.size() && tenBit; ++k) {
        std::vector<uint16_t> frame(src.ySize / 2 + src.cSize);
        std::memcpy(frame.data(), src.y[k].get(), src.ySize);
        const uint16_t* cb = reinterpret_cast<const uint16_t*>(src.cb[k].get());
        const uint16_t* cr = reinterpret_cast<const uint16_t*>(src.cr[k].get());
        for (size_t j = 0; j < src.cSize / 2; ++j) {
            frame[src.ySize / 2 + 2 * j] = cb[j];
            frame[src.ySize / 2 + 2 * j + 1] = cr[j];
        }
        nv.push_back(std::move(frame));
    }
    unsigned delivered = 0;
    x264_nal_t* nals;
    int count;
    x264_picture_t out;
    const auto start = Clock::now();
    for (unsigned i = 0; i < pictures; ++i) {
        const size_t k = i % src.y.size();
        x264_picture_t pic;
        x264_picture_init(&pic);
        pic.img.i_csp = InputColourSpace(s.format);
        if (tenBit) {
            pic.img.i_plane = 2;
            pic.img.plane[0] = reinterpret_cast<uint8_t*>(nv[k].data());
            pic.img.plane[1] = reinterpret_cast<uint8_t*>(nv[k].data() + src.ySize / 2);
            pic.img.i_stride[0] = pic.img.i_stride[1] = int(row.width) * 2;
        } else {
            pic.img.i_plane = 3;
            pic.img.plane[0] = src.y[k].get();
            pic.img.plane[1] = src.cb[k].get();
            pic.img.plane[2] = src.cr[k].get();
            pic.img.i_stride[0] = int(row.width);
            pic.img.i_stride[1] = pic.img.i_stride[2] = int(row.width / 2);
        }
        pic.i_pts = i;
        if (x264_encoder_encode(h, &nals, &count, &pic, &out) > 0)
            ++delivered;
    }
    while (x264_encoder_delayed_frames(h) > 0)
        if (x264_encoder_encode(h, &nals, &count, nullptr, &out) > 0)
            ++delivered;
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    x264_encoder_close(h);
    return delivered == pictures ? seconds : 0;
}

// Milliseconds to convert one 1920x1080 4:2:2 picture into a 10-bit frame.
void ConversionFigures()
{
    const uint32_t w = 1920, h = 1080;
    std::vector<uint8_t> frameY(size_t(w) * h * 2), frameC(size_t(w) * h * 2 + 2);
    PictureDescriptor dst;
    dst.container = SampleContainer::Word16;
    dst.bitDepth = 10;
    dst.y = PlaneRef{frameY.data(), frameY.size()};
    dst.cb = PlaneRef{frameC.data(), frameC.size() - 2};
    dst.cr = PlaneRef{frameC.data() + 2, frameC.size() - 2};
    dst.stepY = 2;
    dst.stepC = 4;
    dst.pitchY = dst.pitchC = w * 2;
    std::vector<uint8_t> a(size_t(w) * h * 2, 0x21), b(size_t(w) * h, 0x32), c(size_t(w) * h, 0x13);
    struct Layout {
        const char* name;
        PictureDescriptor src;
    };
    PictureDescriptor planar16;
    planar16.container = SampleContainer::Word16;
    planar16.bitDepth = 10;
    planar16.y = PlaneRef{a.data(), a.size()};
    planar16.cb = PlaneRef{b.data(), b.size()};
    planar16.cr = PlaneRef{c.data(), c.size()};
    planar16.stepY = planar16.stepC = 2;
    planar16.pitchY = planar16.pitchC = kDerivePitch;
    PictureDescriptor v210;
    v210.container = SampleContainer::V210;
    v210.bitDepth = 10;
    v210.y = PlaneRef{a.data(), size_t(5120) * h};
    v210.pitchY = kDerivePitch;
    PictureDescriptor uyvy;
    uyvy.container = SampleContainer::Byte8;
    uyvy.bitDepth = 8;
    uyvy.y = PlaneRef{a.data(), size_t(w) * 2 * h};
    uyvy.offsetY = 1;
    uyvy.offsetCr = 2;
    uyvy.stepY = 2;
    uyvy.stepC = 4;
    uyvy.pitchY = kDerivePitch;
    const Layout layouts[] = {{"16-bit planar", planar16}, {"V210", v210}, {"8-bit UYVY", uyvy}};
    std::printf("\n%-14s %14s %14s\n", "1080 4:2:2 in", "vector paths", "sample rule");
    for (const Layout& l : layouts) {
        double best[2] = {1e9, 1e9};
        for (int paths = 0; paths < 2; ++paths)
            for (int run = 0; run < 10; ++run) {
                const auto start = Clock::now();
                ConvertPicture(2, w, h, l.src, dst, paths == 0);
                best[paths] = std::min(best[paths], std::chrono::duration<double>(Clock::now() - start).count());
            }
        std::printf("%-14s %11.2f ms %11.2f ms\n", l.name, best[0] * 1000, best[1] * 1000);
    }
}

} // namespace

int main(int argc, char** argv)
{
    long picturesArg = 100;
    bool conversionOnly = false;
    kuvobench::FigureArgs("XavcEncodeBench [PICTURES] [--conversion]\n"
                          "  pictures per second through the XAVC library against libx264 driven directly\n"
                          "  (PICTURES per run, default 100); --conversion: picture conversion only.\n")
        .count(&picturesArg, 1, 1000000)
        .flag("--conversion", &conversionOnly)
        .parse(argc, argv);
    if (conversionOnly) {
        ConversionFigures();
        return 0;
    }
    const unsigned pictures = unsigned(picturesArg);
    const fs::path folder = fs::temp_directory_path() / ("xavc-bench-" + std::to_string(::getpid()));
    fs::create_directories(folder);
    const fs::path built = XAVC_BUILD_LIB_DIR;
    fs::copy_file(built / "libKuvoXAVCEncoder.so", folder / "libKuvoXAVCEncoder.so");
    fs::copy_file(built / "libtvenc.so", folder / "libtvenc.so");
    fs::copy_file(built / "libtvenc.so", folder / "libtvcore.so"); // the plain library in the core's place
    platform::SharedLibrary lib;
    if (!lib.load((folder / "libKuvoXAVCEncoder.so").string())) {
        std::fprintf(stderr, "%s\n", lib.lastError().c_str());
        return 1;
    }
    std::printf("%-6s %-10s %10s %10s %10s %12s %12s\n", "format", "size", "direct", "collect", "submit",
                "collect +%", "submit +%");
    for (unsigned format : {1104u, 4002u, 1502u}) {
        const XavcProfileRow* row = FindXavcProfile(format);
        const bool tenBit = row->formatType != 786 && row->formatType != 787;
        const bool chroma422 = tenBit && row->formatType != 1030;
        const Source src = MakeSource(*row, tenBit, chroma422, folder);
        if (src.y.empty())
            return 1;
        const unsigned n = row->width > 1920 ? pictures / 4 : pictures; // 4K: a quarter of the pictures
        // The best of a few runs: the machine is shared, and the best run is
        // the one least disturbed.
        double direct = 1e9, collect = 1e9, submit = 1e9;
        for (int run = 0; run < kRuns; ++run) {
            direct = std::min(direct, DirectX264(*row, src, tenBit, n));
            collect = std::min(collect, ThroughLibrary(lib, *row, src, tenBit, false, n));
            submit = std::min(submit, ThroughLibrary(lib, *row, src, tenBit, true, n));
        }
        if (direct <= 0 || collect <= 0 || submit <= 0) {
            std::fprintf(stderr, "format %u failed\n", format);
            return 1;
        }
        std::printf("%-6u %4ux%-5u %8.1f/s %8.1f/s %8.1f/s %11.1f%% %11.1f%%   (%u pictures)\n", format, row->width,
                    row->height, n / direct, n / collect, n / submit, (collect / direct - 1) * 100,
                    (submit / direct - 1) * 100, n);
    }
    fs::remove_all(folder);
    ConversionFigures();
    return 0;
}
