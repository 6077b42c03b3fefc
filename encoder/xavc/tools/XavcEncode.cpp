// xavc-encode: encodes raw pictures into an XAVC byte stream through the XAVC
// encoder library, loaded by name like the media file library loads it.
//
//   xavc-encode [options] FORMAT in.raw out.h264
//     --layout planar|v210|uyvy   input layout (planar: 16-bit words for the
//                                 10-bit formats, bytes for the 8-bit ones)
//     --submit-only               feed from this thread, collect from another
//     --look-ahead                use the look-ahead front
//     --colour N                  colour description choice 0 to 4
//     --library PATH              the library file (default: by name)
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "KuvoXAVCEncoder.h"
#include "XavcProfileTable.h"
#include "platform/SharedLibrary.h"

using namespace kuvo_xavc_encoder;

namespace {

struct AlignedFree {
    void operator()(uint8_t* p) const { std::free(p); }
};
using Block = std::unique_ptr<uint8_t, AlignedFree>;

Block Allocate(size_t n)
{
    return Block(static_cast<uint8_t*>(std::aligned_alloc(64, (n + 63) / 64 * 64)));
}

int Usage()
{
    std::fprintf(stderr, "usage: xavc-encode [--layout planar|v210|uyvy] [--submit-only] [--look-ahead] "
                         "[--colour N] [--library PATH] FORMAT in.raw out.h264\n");
    return 2;
}

// Writes one picture's output as a byte stream: long-GOP S output comes as
// length-prefixed NAL units and becomes start-code prefixed.
void WritePicture(FILE* out, const uint8_t* data, unsigned size, bool lengthPrefixed)
{
    if (!lengthPrefixed) {
        std::fwrite(data, 1, size, out);
        return;
    }
    static const uint8_t startCode[4] = {0, 0, 0, 1};
    unsigned at = 0;
    while (at + 4 <= size) {
        const uint32_t n = (uint32_t(data[at]) << 24) | (uint32_t(data[at + 1]) << 16) |
                           (uint32_t(data[at + 2]) << 8) | data[at + 3];
        if (n > size - at - 4)
            break;
        std::fwrite(startCode, 1, 4, out);
        std::fwrite(data + at + 4, 1, n, out);
        at += 4 + n;
    }
}

} // namespace

int main(int argc, char** argv)
{
    std::string layout = "planar", library = "libKuvoXAVCEncoder.so";
    bool submitOnly = false, lookAhead = false;
    unsigned colour = 0;
    std::vector<std::string> args;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--layout" && i + 1 < argc)
            layout = argv[++i];
        else if (a == "--library" && i + 1 < argc)
            library = argv[++i];
        else if (a == "--colour" && i + 1 < argc)
            colour = unsigned(std::atoi(argv[++i]));
        else if (a == "--submit-only")
            submitOnly = true;
        else if (a == "--look-ahead")
            lookAhead = true;
        else
            args.push_back(a);
    }
    if (args.size() != 3)
        return Usage();
    const unsigned format = unsigned(std::strtoul(args[0].c_str(), nullptr, 10));
    const XavcProfileRow* row = FindXavcProfile(format);
    if (!row) {
        std::fprintf(stderr, "xavc-encode: unknown format %u\n", format);
        return 2;
    }

    platform::SharedLibrary lib;
    if (!lib.load(library)) {
        std::fprintf(stderr, "xavc-encode: %s\n", lib.lastError().c_str());
        return 1;
    }
    auto create = lib.function<KuvoXAVCEncoder* (*)()>("createKuvoXAVCEncoder");
    auto destroy = lib.function<void (*)(KuvoXAVCEncoder*)>("destroyKuvoXAVCEncoder");
    if (!create || !destroy) {
        std::fprintf(stderr, "xavc-encode: %s\n", lib.lastError().c_str());
        return 1;
    }

    const bool tenBit = row->formatType != 786 && row->formatType != 787;
    const bool chroma422 = tenBit && row->formatType != 1030;
    const uint32_t w = row->width, h = row->height;
    const uint32_t cw = (w + 1) / 2, ch = chroma422 ? h : h / 2;
    BasicControl control{};
    control.size = sizeof control;
    control.lumaPitch = control.chromaPitch = 0xFFFFFFFFu;
    control.submitOnly = submitOnly ? 1 : 0;
    control.colourDescription = colour;
    control.useLookAhead = lookAhead ? 1 : 0;
    control.threadCount = 2;
    control.smartRendering = SmartRenderingBlock{40, -1, -1, -2, -2, -2, -2, -1000, 0};
    size_t lumaBytes = 0, chromaBytes = 0;
    if (layout == "planar") {
        const uint32_t b = tenBit ? 2 : 1;
        control.inputContainer = tenBit ? INPUT_WORD16 : INPUT_BYTE8;
        control.bitDepth = tenBit ? 10 : 8;
        control.lumaStep = control.chromaStep = b;
        lumaBytes = size_t(w) * h * b;
        chromaBytes = size_t(cw) * ch * b;
    } else if (layout == "v210") {
        control.inputContainer = INPUT_V210;
        control.bitDepth = 10;
        lumaBytes = size_t((w + 47) / 48 * 128) * h;
    } else if (layout == "uyvy") {
        control.inputContainer = INPUT_BYTE8;
        control.bitDepth = 8;
        control.lumaOffset = 1;
        control.cbOffset = 0;
        control.crOffset = 2;
        control.lumaStep = 2;
        control.chromaStep = 4;
        lumaBytes = size_t(w) * 2 * h;
    } else {
        return Usage();
    }

    FILE* in = std::fopen(args[1].c_str(), "rb");
    FILE* out = std::fopen(args[2].c_str(), "wb");
    if (!in || !out) {
        std::fprintf(stderr, "xavc-encode: cannot open %s\n", !in ? args[1].c_str() : args[2].c_str());
        return 1;
    }

    KuvoXAVCEncoder* encoder = create();
    unsigned bufferSize = 0, fixedBytes = 0;
    int rc = encoder->Initialise(format, control, bufferSize, fixedBytes);
    if (rc != OK) {
        std::fprintf(stderr, "xavc-encode: Initialise: %s\n", encoder->GetError(rc));
        destroy(encoder);
        return 1;
    }
    const bool lengthPrefixed = row->formatType == 786;
    if (lengthPrefixed) {
        // Parameter sets go first: the pictures of this family carry none.
        SPSPPSset sets{};
        rc = encoder->GetSPSPPSDataset(sets);
        if (rc != OK) {
            std::fprintf(stderr, "xavc-encode: GetSPSPPSDataset: %s\n", encoder->GetError(rc));
            destroy(encoder);
            return 1;
        }
        static const uint8_t startCode[4] = {0, 0, 0, 1};
        for (unsigned i = 0; i <= sets.spsLastIndex; ++i) {
            std::fwrite(startCode, 1, 4, out);
            std::fwrite(sets.spsData[i], 1, sets.spsSize[i], out);
        }
        for (unsigned i = 0; i <= sets.ppsLastIndex; ++i) {
            std::fwrite(startCode, 1, 4, out);
            std::fwrite(sets.ppsData[i], 1, sets.ppsSize[i], out);
        }
    }

    Block luma = Allocate(lumaBytes), cb = Allocate(chromaBytes ? chromaBytes : 1),
          cr = Allocate(chromaBytes ? chromaBytes : 1);
    std::vector<uint8_t> output(bufferSize);
    // Written by the collecting thread and read by the feeding one.
    std::atomic<int> failure{0};
    std::atomic<unsigned> written{0};
    auto fail = [&](int rc) {
        int none = 0;
        failure.compare_exchange_strong(none, rc);
    };
    auto drain = [&] {
        // After a failure the remaining results are still taken, unwritten,
        // so the frames they hold come back and the feeding side can end;
        // bounded in case the library never reports the end.
        for (int afterFailure = 0; afterFailure < 4096;) {
            if (failure.load() != 0)
                ++afterFailure;
            const int waited = encoder->WaitForEncodedPicture();
            if (waited == WARNING_ENCODING_COMPLETE)
                return;
            if (waited == WARNING_ENCODING_BUSY)
                continue;
            if (waited != OK) {
                fail(waited);
                continue;
            }
            unsigned size = unsigned(output.size());
            const int got = encoder->GetEncodedPicture(output.data(), size);
            if (got != OK && got != WARNING_ENCODING_COMPLETE) {
                fail(got);
                continue;
            }
            if (failure.load() == 0 && size > 0) {
                WritePicture(out, output.data(), size, lengthPrefixed);
                ++written;
            }
        }
    };
    std::thread collector;
    if (submitOnly)
        collector = std::thread(drain);

    std::vector<uint8_t> next(lumaBytes + 2 * chromaBytes);
    bool have = std::fread(next.data(), 1, next.size(), in) == next.size();
    unsigned pictures = 0;
    while (have && failure.load() == 0) {
        std::memcpy(luma.get(), next.data(), lumaBytes);
        std::memcpy(cb.get(), next.data() + lumaBytes, chromaBytes);
        std::memcpy(cr.get(), next.data() + lumaBytes + chromaBytes, chromaBytes);
        have = std::fread(next.data(), 1, next.size(), in) == next.size();
        rc = encoder->WaitUntilCanEncodePicture();
        if (rc != OK) {
            fail(rc);
            break;
        }
        unsigned size = unsigned(output.size());
        const bool planes = chromaBytes != 0;
        rc = encoder->EncodePicture(luma.get(), unsigned(lumaBytes), planes ? cb.get() : nullptr,
                                    unsigned(chromaBytes), planes ? cr.get() : nullptr, unsigned(chromaBytes), !have,
                                    submitOnly ? nullptr : output.data(), size, nullptr);
        ++pictures;
        if (rc < 0) {
            fail(rc);
            break;
        }
        if (!submitOnly && rc == OK && size > 0) {
            WritePicture(out, output.data(), size, lengthPrefixed);
            ++written;
        }
    }
    if (pictures == 0 || failure.load() != 0)
        encoder->SetLastPicture();
    if (submitOnly)
        collector.join();
    else if (failure.load() == 0)
        drain();
    int status = 0;
    if (failure.load() != 0) {
        std::fprintf(stderr, "xavc-encode: encoding failed: %s after %u pictures\n",
                     encoder->GetError(failure.load()), pictures);
        status = 1;
    } else if (pictures == 0) {
        std::fprintf(stderr, "xavc-encode: no picture in %s\n", args[1].c_str());
        status = 1;
    } else if (written.load() < pictures) {
        // The encoder took the pictures but some never came back coded.
        std::fprintf(stderr, "xavc-encode: %u pictures fed, %u written\n", pictures, written.load());
        status = 1;
    }
    destroy(encoder);
    std::fclose(in);
    std::fclose(out);
    return status;
}
