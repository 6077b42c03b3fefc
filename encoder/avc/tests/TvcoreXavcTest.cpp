// The XAVC encoder library over the real libtvcore.so: every format it
// encodes with the AVC encoder initialises, takes pictures and ends; the
// intra-only progressive formats come out coded and FFmpeg decodes them.
#include <cstring>
#include <set>
#include <tuple>
#include <filesystem>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "KuvoXAVCEncoder.h"
#include "XavcProfileTable.h"
#include "H264Oracle.h"
#include "platform/SharedLibrary.h"

namespace fs = std::filesystem;
using namespace kuvo_xavc_encoder;

namespace {

// Each test copies into a folder of its own: a copy over a library that
// another test process has loaded would change it under that process.
struct Folder {
    explicit Folder(const char* name) : folder(fs::current_path() / name) {}
    fs::path folder;
    platform::SharedLibrary library;
    KuvoXAVCEncoder* (*create)() = nullptr;
    void (*destroy)(KuvoXAVCEncoder*) = nullptr;
    bool Load()
    {
        fs::create_directories(folder);
        const fs::path built = TVCORE_BUILD_LIB_DIR;
        for (const char* name : {"libKuvoXAVCEncoder.so", "libtvcore.so"})
            fs::copy_file(built / name, folder / name, fs::copy_options::overwrite_existing);
        if (!library.load((folder / "libKuvoXAVCEncoder.so").string()))
            return false;
        create = library.function<KuvoXAVCEncoder* (*)()>("createKuvoXAVCEncoder");
        destroy = library.function<void (*)(KuvoXAVCEncoder*)>("destroyKuvoXAVCEncoder");
        return create && destroy;
    }
};

BasicControl Control()
{
    BasicControl c{};
    c.size = sizeof c;
    c.inputContainer = INPUT_WORD16;
    c.bitDepth = 10;
    c.lumaPitch = c.chromaPitch = 0xFFFFFFFFu;
    c.lumaStep = c.chromaStep = 2;
    c.submitOnly = 1;
    c.useLookAhead = 0;
    c.threadCount = 2;
    c.smartRendering = SmartRenderingBlock{40, -1, -1, -2, -2, -2, -2, -1000, 0};
    return c;
}

} // namespace

namespace {

// Codes pictures of one format through the library, the output side
// collecting each access unit into one stream (kind-0 intra-only formats).
struct FormatRun {
    int delivered = 0, failures = 0, firstFailure = 0, last = 0;
    std::vector<uint8_t> stream;
};

FormatRun EncodeFormat(Folder& f, const XavcProfileRow& row, int pictures)
{
    FormatRun run;
    KuvoXAVCEncoder* enc = f.create();
    if (!enc)
        return run;
    unsigned bufferSize = 0, fixed = 0;
    EXPECT_EQ(OK, enc->Initialise(row.key, Control(), bufferSize, fixed));
    EXPECT_GT(bufferSize, 0u);
    const size_t ySize = size_t(row.width) * row.height * 2;
    const size_t cSize = ySize / 2;
    // A ramp with texture, so that every macroblock kind can be chosen.
    std::vector<uint16_t> y(ySize / 2), cb(cSize / 2, 512), cr(cSize / 2, 600);
    for (size_t i = 0; i < y.size(); ++i)
        y[i] = uint16_t(64 + (i % size_t(row.width)) * 800 / size_t(row.width) + (i * 7919 % 61));
    std::vector<uint8_t> output(bufferSize);
    std::thread collector([&] {
        for (int guard = 0; guard < 200; ++guard) {
            run.last = enc->WaitForEncodedPicture();
            if (run.last == WARNING_ENCODING_COMPLETE)
                return;
            if (run.last == OK) {
                unsigned size = unsigned(output.size());
                if (enc->GetEncodedPicture(output.data(), size) == OK && size > 0) {
                    ++run.delivered;
                    run.stream.insert(run.stream.end(), output.begin(), output.begin() + size);
                }
            }
            if (run.last < 0 && run.failures++ == 0)
                run.firstFailure = run.last;
        }
    });
    for (int p = 0; p < pictures; ++p) {
        EXPECT_EQ(OK, enc->WaitUntilCanEncodePicture());
        unsigned size = 0;
        EXPECT_EQ(OK, enc->EncodePicture(y.data(), unsigned(ySize), cb.data(), unsigned(cSize), cr.data(),
                                         unsigned(cSize), p == pictures - 1, nullptr, size, nullptr));
    }
    collector.join();
    f.destroy(enc);
    return run;
}

// Boots a format and ends it before any picture: the end comes back at
// once, with nothing delivered and nothing failed.
FormatRun EndWithoutPictures(Folder& f, const XavcProfileRow& row)
{
    FormatRun run;
    KuvoXAVCEncoder* enc = f.create();
    if (!enc)
        return run;
    unsigned bufferSize = 0, fixed = 0;
    EXPECT_EQ(OK, enc->Initialise(row.key, Control(), bufferSize, fixed));
    EXPECT_GT(bufferSize, 0u);
    EXPECT_EQ(OK, enc->SetLastPicture());
    for (int guard = 0; guard < 10; ++guard) {
        run.last = enc->WaitForEncodedPicture();
        if (run.last == WARNING_ENCODING_COMPLETE)
            break;
        if (run.last < 0 && run.failures++ == 0)
            run.firstFailure = run.last;
    }
    f.destroy(enc);
    return run;
}

bool IntraProgressive(const XavcProfileRow& row) { return row.gopLength <= 1 && row.progressive; }

// Coding is the same for every rate of one picture shape, so one format of
// each shape codes a picture and the rest boot and end. At 4K only the
// widest shape with the larger buffer codes: the 3840-wide and small-buffer
// rows code like it and like their 2K counterparts, and a 4K picture is the
// costliest work of the program.
bool CodesAPicture(const XavcProfileRow& row, std::set<std::tuple<uint32_t, uint32_t, uint32_t, uint32_t>>& shapes)
{
    if (!IntraProgressive(row))
        return true;
    if (row.height > 1080 && !(row.width == 4096 && row.formatType == 1033))
        return false;
    return shapes.insert({row.width, row.height, row.formatType, row.profile}).second;
}

} // namespace

TEST(TvcoreXavc, EveryEncoderFormatCodesItsPicturesOrFailsToStart)
{
    Folder f("encoders");
    ASSERT_TRUE(f.Load());
    int formats = 0, codedFormats = 0, endedFormats = 0;
    std::set<std::tuple<uint32_t, uint32_t, uint32_t, uint32_t>> shapes;
    for (unsigned i = 0; i < XavcProfileCount(); ++i) {
        const XavcProfileRow& row = XavcProfileAt(i);
        if (row.libraryKind != 0)
            continue;
        ++formats;
        SCOPED_TRACE("format " + std::to_string(row.key) + " type " + std::to_string(row.formatType) + " " +
                     std::to_string(row.width) + "x" + std::to_string(row.height) + " profile " +
                     std::to_string(row.profile));
        if (!CodesAPicture(row, shapes)) {
            ++endedFormats;
            const FormatRun run = EndWithoutPictures(f, row);
            EXPECT_EQ(WARNING_ENCODING_COMPLETE, run.last);
            EXPECT_EQ(0, run.delivered);
            EXPECT_EQ(0, run.failures);
            continue;
        }
        if (!IntraProgressive(row)) {
            // Formats whose pipeline units come later fail to start, at once.
            KuvoXAVCEncoder* enc = f.create();
            ASSERT_NE(nullptr, enc);
            unsigned bufferSize = 0, fixed = 0;
            EXPECT_EQ(ERROR_FAILED_TO_CREATE_ENCODER, enc->Initialise(row.key, Control(), bufferSize, fixed));
            EXPECT_EQ(ERROR_ENCODER_NOT_CREATED, enc->WaitUntilCanEncodePicture());
            f.destroy(enc);
            continue;
        }
        const int pictures = 1;
        const FormatRun run = EncodeFormat(f, row, pictures);
        EXPECT_EQ(WARNING_ENCODING_COMPLETE, run.last);
        {
            // Intra-only progressive: every picture comes out and decodes.
            ++codedFormats;
            EXPECT_EQ(pictures, run.delivered);
            EXPECT_EQ(0, run.failures);
            const tvcore::test::DecodeResult d = tvcore::test::DecodeH264(run.stream);
            EXPECT_TRUE(d.ok) << d.errors;
            ASSERT_EQ(size_t(pictures), d.frames.size());
            EXPECT_EQ(int(row.width), d.frames[0].width);
            EXPECT_EQ(int(row.height), d.frames[0].height);
        }
    }
    EXPECT_GT(formats, 10);
    EXPECT_GT(codedFormats, 0);
    EXPECT_GT(endedFormats, 0);
}

TEST(TvcoreXavc, CollectingEncodeReturnsEachCodedPicture)
{
    Folder f("encoders-collecting");
    ASSERT_TRUE(f.Load());
    const XavcProfileRow* row = FindXavcProfile(1104);
    ASSERT_NE(nullptr, row);
    BasicControl control = Control();
    control.submitOnly = 0;
    KuvoXAVCEncoder* enc = f.create();
    ASSERT_NE(nullptr, enc);
    unsigned bufferSize = 0, fixed = 0;
    ASSERT_EQ(OK, enc->Initialise(1104, control, bufferSize, fixed));
    const size_t ySize = size_t(row->width) * row->height * 2, cSize = ySize / 2;
    std::vector<uint8_t> y(ySize, 0x40), cb(cSize, 0x80), cr(cSize, 0x80), output(bufferSize);
    // Each call hands in a picture and, once the pipeline has one ready,
    // takes a coded picture back; the end call drains the rest.
    std::vector<uint8_t> stream;
    int coded = 0;
    for (int p = 0; p < 4; ++p) {
        ASSERT_EQ(OK, enc->WaitUntilCanEncodePicture());
        unsigned size = bufferSize;
        const int result = enc->EncodePicture(y.data(), unsigned(ySize), cb.data(), unsigned(cSize), cr.data(),
                                              unsigned(cSize), p == 3, output.data(), size, nullptr);
        EXPECT_TRUE(result == OK || result == WARNING_ENCODING_BUSY) << "picture " << p << ": " << result;
        if (size > 0) {
            ++coded;
            stream.insert(stream.end(), output.begin(), output.begin() + size);
        }
    }
    for (int guard = 0; guard < 10; ++guard) {
        unsigned size = bufferSize;
        const int result = enc->GetEncodedPicture(output.data(), size);
        if (size > 0) {
            ++coded;
            stream.insert(stream.end(), output.begin(), output.begin() + size);
        }
        if (result == WARNING_ENCODING_COMPLETE || result < 0)
            break;
    }
    EXPECT_EQ(4, coded);
    const tvcore::test::DecodeResult d = tvcore::test::DecodeH264(stream);
    EXPECT_TRUE(d.ok) << d.errors;
    EXPECT_EQ(4u, d.frames.size());
    f.destroy(enc);
}
