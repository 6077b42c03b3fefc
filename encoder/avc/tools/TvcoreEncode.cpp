// tvcore-encode: encodes raw planar pictures of one XAVC format through the
// AVC encoder's exported calls, in their documented order, and writes the
// byte stream and, when asked, the encoder's local decoded pictures (which
// the XAVC library drops) as planar raw video of the same layout.
//
//   tvcore-encode FORMAT in.yuv out.h264 [--recon rec.yuv] [--threads N]
//                 [--exparam ID=VALUE]...
//
// Input: yuv422p10le or yuv420p10le (16-bit little-endian words) for the
// 10-bit formats, yuv420p for the 8-bit ones, at the format's picture size.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "EncoderContext.h"
#include "XavcProfileTable.h"
#include "tvenc.h"

extern "C" {
uint32_t tvencGetInstanceSize(int*);
uint32_t tvencCreateInstance(void*, uint32_t);
uint32_t tvencReleaseInstance(void*);
uint32_t tvencInitialize(void*, uint32_t, uint32_t);
uint32_t tvencGetBasicParam(void*, tagTVENC_BASIC_PARAM*);
uint32_t tvencSetBasicParam(void*, const tagTVENC_BASIC_PARAM*);
uint32_t tvencGetEncParam(void*, tagTVENC_ENC_PARAM*);
uint32_t tvencSetEncParam(void*, const tagTVENC_ENC_PARAM*);
uint32_t tvencGetExParam(void*, tagTVENC_EX_PARAM*, int);
uint32_t tvencSetExParam(void*, const tagTVENC_EX_PARAM*, int);
uint32_t tvencGetHeapSize(void*, int*);
uint32_t tvencBootup(void*, void*, uint32_t);
uint32_t tvencGetRuntimeInfo(void*, tagTVENC_RUNTIME_INFO*);
uint32_t tvencGetNumFrameForInput(void*, int*);
uint32_t tvencGetFrameForInput(void*, tagTVENC_INPUT_FRAME*, int);
uint32_t tvencSetEndPoint(void*);
uint32_t tvencFrameEncode(void*, tagTVENC_INPUT_FRAME*, tagTVENC_PIC_TIMING*, tagTVENC_PIC_OPTION*);
uint32_t tvencGetResult(void*, tagTVENC_RESULT*, int);
uint32_t tvencGetAuInfo(void*, tagTVENC_AU_INFO*);
uint32_t tvencGetStream(void*, tagTVENC_STREAM_BUFFER*);
uint32_t tvencGetLocalDecodedFrame(void*, tagTVENC_INPUT_FRAME*);
uint32_t tvencReleaseLocalDecodedFrame(void*, tagTVENC_INPUT_FRAME*);
}

using namespace kuvo_xavc_encoder;

namespace {

int Usage()
{
    std::fprintf(stderr, "usage: tvcore-encode FORMAT in.yuv out.h264 [--recon rec.yuv] [--threads N] "
                         "[--exparam ID=VALUE]...\n");
    return 2;
}

tagTVENC_EX_PARAM Entry(uint32_t id, uint64_t value)
{
    tagTVENC_EX_PARAM e{};
    e.id = id;
    e.value = value;
    return e;
}

struct Shape {
    uint32_t width, height, chromaWidth, chromaHeight, bytesPerSample;
    size_t PictureBytes() const
    {
        return (size_t(width) * height + 2 * size_t(chromaWidth) * chromaHeight) * bytesPerSample;
    }
};

uint16_t Sample(const uint8_t* p, uint32_t bytes) { return bytes == 2 ? uint16_t(p[0] | (p[1] << 8)) : p[0]; }

// Copies one planar picture into the encoder's input frame (16-bit words,
// chroma interleaved, or three 8-bit planes).
bool FillInput(const tagTVENC_INPUT_FRAME& f, const uint8_t* in, const Shape& s)
{
    const bool words = (f.format & TVENC_FRAME_TWO_BYTES) != 0;
    const bool interleaved = (f.format & TVENC_FRAME_TWO_PLANES) != 0;
    if (uint32_t(f.width) < s.width || uint32_t(f.height) < s.height || words != (s.bytesPerSample == 2))
        return false;
    const uint8_t* cb = in + size_t(s.width) * s.height * s.bytesPerSample;
    const uint8_t* cr = cb + size_t(s.chromaWidth) * s.chromaHeight * s.bytesPerSample;
    for (uint32_t y = 0; y < s.height; ++y)
        for (uint32_t x = 0; x < s.width; ++x) {
            const uint16_t v = Sample(in + (size_t(y) * s.width + x) * s.bytesPerSample, s.bytesPerSample);
            if (words)
                static_cast<uint16_t*>(f.plane0)[size_t(y) * f.pitch0 + x] = v;
            else
                static_cast<uint8_t*>(f.plane0)[size_t(y) * f.pitch0 + x] = uint8_t(v);
        }
    for (uint32_t y = 0; y < s.chromaHeight; ++y)
        for (uint32_t x = 0; x < s.chromaWidth; ++x) {
            const size_t at = (size_t(y) * s.chromaWidth + x) * s.bytesPerSample;
            const uint16_t u = Sample(cb + at, s.bytesPerSample), v = Sample(cr + at, s.bytesPerSample);
            if (words && interleaved) {
                uint16_t* row = static_cast<uint16_t*>(f.plane1) + size_t(y) * f.pitch1;
                row[2 * x] = u;
                row[2 * x + 1] = v;
            } else if (!words && !interleaved) {
                static_cast<uint8_t*>(f.plane1)[size_t(y) * f.pitch1 + x] = uint8_t(u);
                static_cast<uint8_t*>(f.plane2)[size_t(y) * f.pitch1 + x] = uint8_t(v);
            } else {
                return false;
            }
        }
    return true;
}

// Writes a local decoded picture, cropped to the picture size, as planar
// raw video of the input's layout.
void WriteRecon(FILE* out, const tagTVENC_INPUT_FRAME& f, const Shape& s)
{
    std::vector<uint8_t> bytes(s.PictureBytes());
    uint8_t* at = bytes.data();
    auto put = [&](uint16_t v) {
        *at++ = uint8_t(v);
        if (s.bytesPerSample == 2)
            *at++ = uint8_t(v >> 8);
    };
    const bool words = (f.format & TVENC_FRAME_TWO_BYTES) != 0;
    const bool interleaved = (f.format & TVENC_FRAME_TWO_PLANES) != 0;
    auto sample = [&](const void* plane, int pitch, uint32_t x, uint32_t y) -> uint16_t {
        return words ? static_cast<const uint16_t*>(plane)[size_t(y) * pitch + x]
                     : static_cast<const uint8_t*>(plane)[size_t(y) * pitch + x];
    };
    for (uint32_t y = 0; y < s.height; ++y)
        for (uint32_t x = 0; x < s.width; ++x)
            put(sample(f.plane0, f.pitch0, x, y));
    for (int c = 0; c < 2; ++c)
        for (uint32_t y = 0; y < s.chromaHeight; ++y)
            for (uint32_t x = 0; x < s.chromaWidth; ++x)
                put(interleaved ? sample(f.plane1, f.pitch1, 2 * x + c, y)
                                : sample(c ? f.plane2 : f.plane1, f.pitch1, x, y));
    std::fwrite(bytes.data(), 1, bytes.size(), out);
}

struct Encoder {
    std::vector<uint64_t> instance;
    std::vector<uint8_t> heap;
    void* h() { return instance.data(); }
    ~Encoder()
    {
        if (!instance.empty())
            tvencReleaseInstance(h());
    }
};

} // namespace

int main(int argc, char** argv)
{
    std::string reconPath;
    uint32_t threads = 0;
    std::vector<tagTVENC_EX_PARAM> extra;
    std::vector<std::string> args;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--recon" && i + 1 < argc) {
            reconPath = argv[++i];
        } else if (a == "--threads" && i + 1 < argc) {
            threads = uint32_t(std::strtoul(argv[++i], nullptr, 10));
        } else if (a == "--exparam" && i + 1 < argc) {
            const std::string v = argv[++i];
            const size_t eq = v.find('=');
            if (eq == std::string::npos || eq == 0)
                return Usage();
            extra.push_back(Entry(uint32_t(std::strtoul(v.substr(0, eq).c_str(), nullptr, 10)),
                                  uint64_t(std::strtoll(v.substr(eq + 1).c_str(), nullptr, 10))));
        } else if (!a.empty() && a[0] == '-') {
            return Usage();
        } else {
            args.push_back(a);
        }
    }
    if (args.size() != 3)
        return Usage();
    const XavcProfileRow* row = FindXavcProfile(uint32_t(std::strtoul(args[0].c_str(), nullptr, 10)));
    if (!row || row->libraryKind != 0) {
        std::fprintf(stderr, "tvcore-encode: %s is not a format of this encoder\n", args[0].c_str());
        return 2;
    }
    if (!row->progressive) {
        std::fprintf(stderr, "tvcore-encode: field formats are not read by this tool\n");
        return 2;
    }
    const bool tenBit = row->formatType != 786 && row->formatType != 787;
    const bool chroma422 = tenBit && row->formatType != 1030;
    const Shape shape{row->width, row->height, (row->width + 1) / 2, chroma422 ? row->height : row->height / 2,
                      tenBit ? 2u : 1u};

    FILE* in = std::fopen(args[1].c_str(), "rb");
    if (!in) {
        std::fprintf(stderr, "tvcore-encode: cannot read %s\n", args[1].c_str());
        return 1;
    }
    FILE* out = std::fopen(args[2].c_str(), "wb");
    FILE* recon = reconPath.empty() ? nullptr : std::fopen(reconPath.c_str(), "wb");
    if (!out || (!reconPath.empty() && !recon)) {
        std::fprintf(stderr, "tvcore-encode: cannot write the output\n");
        return 1;
    }

    Encoder enc;
    int instanceSize = 0;
    if (tvencGetInstanceSize(&instanceSize) != 0 || instanceSize <= 0)
        return 1;
    enc.instance.resize((size_t(instanceSize) + 7) / 8);
    auto fail = [](const char* step, uint32_t code) {
        std::fprintf(stderr, "tvcore-encode: %s failed: 0x%08X\n", step, code);
        return 1;
    };
    uint32_t rc = tvencCreateInstance(enc.h(), uint32_t(instanceSize));
    if (rc)
        return fail("tvencCreateInstance", rc);
    if ((rc = tvencInitialize(enc.h(), row->formatType, row->formatVariant)))
        return fail("tvencInitialize", rc);
    tagTVENC_BASIC_PARAM basic{};
    tvencGetBasicParam(enc.h(), &basic);
    basic.width = int32_t(row->width);
    basic.height = int32_t(row->height);
    basic.frameDuration = int32_t(row->rateDenominator);
    basic.timeScale = int32_t(row->rateNumerator);
    const uint32_t variant = row->formatVariant;
    if (variant == 545 || variant == 546 || variant == 593 || (variant == 547 && row->bitRate == 60000000))
        basic.bitRate = int32_t(row->bitRate);
    if ((rc = tvencSetBasicParam(enc.h(), &basic)))
        return fail("tvencSetBasicParam", rc);
    tagTVENC_ENC_PARAM encParam{};
    tvencGetEncParam(enc.h(), &encParam);
    if ((rc = tvencSetEncParam(enc.h(), &encParam)))
        return fail("tvencSetEncParam", rc);

    // The XAVC library's set-up: level, smart-rendering defaults, threads,
    // SEI groups; then the caller's own values, which win.
    std::vector<tagTVENC_EX_PARAM> entries;
    entries.push_back(Entry(TVENC_EXP_LEVEL_IDC, row->level));
    if (AppendSmartRendering(DefaultSmartRendering, row->rateNumerator, tenBit ? 10 : 8, entries) != OK)
        return fail("smart-rendering set-up", 0);
    // The worker threads are the first word of the runtime group.
    int32_t runtimeGroup[24] = {};
    if (threads > 0) {
        tagTVENC_EX_PARAM group = Entry(TVENC_EXP_2572, uint64_t(reinterpret_cast<uintptr_t>(runtimeGroup)));
        if ((rc = tvencGetExParam(enc.h(), &group, 1)))
            return fail("tvencGetExParam", rc);
        runtimeGroup[0] = int32_t(threads);
        entries.push_back(group);
    }
    entries.push_back(Entry(TVENC_EXP_47024, 1));
    entries.insert(entries.end(), extra.begin(), extra.end());
    if ((rc = tvencSetExParam(enc.h(), entries.data(), int(entries.size()))))
        return fail("tvencSetExParam", rc);
    int heapSize = 0;
    if ((rc = tvencGetHeapSize(enc.h(), &heapSize)) || heapSize < 0)
        return fail("tvencGetHeapSize", rc);
    enc.heap.resize(size_t(heapSize));
    if ((rc = tvencBootup(enc.h(), heapSize ? enc.heap.data() : nullptr, uint32_t(heapSize))))
        return fail("tvencBootup", rc);
    tagTVENC_RUNTIME_INFO info{};
    if ((rc = tvencGetRuntimeInfo(enc.h(), &info)))
        return fail("tvencGetRuntimeInfo", rc);
    std::vector<uint8_t> au(info.streamBufferBytes ? info.streamBufferBytes : 1);

    int pictures = 0, delivered = 0, failed = 0;
    // Takes every result that is ready (or, with wait, the next one).
    auto collect = [&](int wait) -> bool {
        tagTVENC_RESULT r{};
        const uint32_t code = tvencGetResult(enc.h(), &r, wait);
        if (code == TVENC_ERR_NOT_NOW)
            return false;
        if (code != 0) {
            std::fprintf(stderr, "tvcore-encode: picture %d not coded: 0x%08X\n", delivered + failed, code);
            ++failed;
            return true;
        }
        if (r.status == 2)
            return false;
        if (r.auInfoCount > 0) {
            tagTVENC_AU_INFO ai{};
            tvencGetAuInfo(enc.h(), &ai);
        }
        if (r.streamCount > 0) {
            tagTVENC_STREAM_BUFFER b{au.data(), uint32_t(au.size())};
            if ((rc = tvencGetStream(enc.h(), &b)) == 0) {
                std::fwrite(au.data(), 1, b.size, out);
                ++delivered;
            } else {
                ++failed;
            }
        }
        if (r.localDecodedCount > 0) {
            tagTVENC_INPUT_FRAME f{};
            if (tvencGetLocalDecodedFrame(enc.h(), &f) == 0) {
                if (recon)
                    WriteRecon(recon, f, shape);
                tvencReleaseLocalDecodedFrame(enc.h(), &f);
            }
        }
        return r.auInfoCount + r.streamCount + r.localDecodedCount > 0 || wait;
    };

    std::vector<uint8_t> picture(shape.PictureBytes());
    while (std::fread(picture.data(), 1, picture.size(), in) == picture.size()) {
        // Input frames come back through the results: wait for one while
        // none is free, rather than for a frame that only a result frees.
        int freeFrames = 0;
        for (int guard = 0; guard < 1000 && tvencGetNumFrameForInput(enc.h(), &freeFrames) == 0 && freeFrames < 1;
             ++guard)
            collect(1);
        tagTVENC_INPUT_FRAME f{};
        if ((rc = tvencGetFrameForInput(enc.h(), &f, 1)))
            return fail("tvencGetFrameForInput", rc);
        if (!FillInput(f, picture.data(), shape)) {
            std::fprintf(stderr, "tvcore-encode: the input frame layout 0x%08X is not handled\n", f.format);
            return 1;
        }
        tagTVENC_PIC_TIMING timing{};
        const uint64_t ticks = uint64_t(pictures) * row->rateDenominator;
        timing.seconds0 = uint32_t(ticks / row->rateNumerator);
        timing.ticks0 = uint32_t(ticks % row->rateNumerator);
        timing.timeScale0 = row->rateNumerator;
        timing.pictureNumber[0] = uint32_t(pictures);
        tagTVENC_PIC_OPTION options{};
        options.qp = options.qp1 = -999;
        if ((rc = tvencFrameEncode(enc.h(), &f, &timing, &options)))
            return fail("tvencFrameEncode", rc);
        ++pictures;
        while (collect(0) && delivered + failed < pictures) {
        }
    }
    if ((rc = tvencSetEndPoint(enc.h())))
        return fail("tvencSetEndPoint", rc);
    // Every picture answers once; the end status follows. Bounded: one
    // answer per picture and a few empty ones.
    for (int guard = 0; guard < 4 * pictures + 16 && collect(1);) {
        if (delivered + failed >= pictures)
            ++guard;
    }
    std::fclose(in);
    std::fclose(out);
    if (recon)
        std::fclose(recon);
    std::fprintf(stderr, "tvcore-encode: %d pictures in, %d coded, %d failed\n", pictures, delivered, failed);
    return failed == 0 && delivered == pictures ? 0 : 1;
}
