// The XAVC encoder library over the real libtvcore.so: every format it
// encodes with the AVC encoder initialises, takes pictures and ends. No
// access unit is coded yet, and the caller is told so.
#include <cstring>
#include <filesystem>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "KuvoXAVCEncoder.h"
#include "XavcProfileTable.h"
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

TEST(TvcoreXavc, EveryEncoderFormatTakesPicturesReportsThemUncodedAndEnds)
{
    Folder f("encoders");
    ASSERT_TRUE(f.Load());
    int formats = 0;
    // The largest picture of the table, 16-bit 4:2:2, shared by every format.
    const size_t yMax = size_t(4096) * 2160 * 2;
    std::vector<uint8_t> y(yMax, 0x40), cb(yMax / 2, 0x80), cr(yMax / 2, 0x80);
    for (unsigned i = 0; i < XavcProfileCount(); ++i) {
        const XavcProfileRow& row = XavcProfileAt(i);
        if (row.libraryKind != 0)
            continue;
        ++formats;
        SCOPED_TRACE("format " + std::to_string(row.key));
        KuvoXAVCEncoder* enc = f.create();
        ASSERT_NE(nullptr, enc);
        unsigned bufferSize = 0, fixed = 0;
        ASSERT_EQ(OK, enc->Initialise(row.key, Control(), bufferSize, fixed));
        EXPECT_GT(bufferSize, 0u);
        const size_t ySize = size_t(row.width) * row.height * 2;
        const size_t cSize = ySize / 2;
        // The output side keeps taking results after a failure, so the
        // frames come back and the input side can go on to the end.
        int last = 0, failures = 0, delivered = 0, firstFailure = 0;
        std::thread collector([&] {
            for (int guard = 0; guard < 200; ++guard) {
                last = enc->WaitForEncodedPicture();
                if (last == WARNING_ENCODING_COMPLETE)
                    return;
                if (last == OK)
                    ++delivered;
                if (last < 0 && failures++ == 0)
                    firstFailure = last;
            }
        });
        for (int p = 0; p < 10; ++p) {
            ASSERT_EQ(OK, enc->WaitUntilCanEncodePicture());
            unsigned size = 0;
            EXPECT_EQ(OK, enc->EncodePicture(y.data(), unsigned(ySize), cb.data(), unsigned(cSize), cr.data(),
                                             unsigned(cSize), p == 9, nullptr, size, nullptr));
        }
        collector.join();
        EXPECT_EQ(WARNING_ENCODING_COMPLETE, last);
        EXPECT_EQ(0, delivered);
        EXPECT_EQ(ERROR_ENCODING_FRAME, firstFailure);
        EXPECT_GE(failures, 1);
        f.destroy(enc);
    }
    EXPECT_GT(formats, 10);
}

TEST(TvcoreXavc, CollectingEncodeReportsThePictureItCannotCode)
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
    // Pictures are accepted until the first comes back uncoded; that
    // picture's call fails, and nothing is ever delivered as coded.
    int result = OK, p = 0;
    for (; p < 10; ++p) {
        ASSERT_EQ(OK, enc->WaitUntilCanEncodePicture());
        unsigned size = bufferSize;
        result = enc->EncodePicture(y.data(), unsigned(ySize), cb.data(), unsigned(cSize), cr.data(), unsigned(cSize),
                                    p == 9, output.data(), size, nullptr);
        EXPECT_EQ(0u, size);
        if (result != WARNING_ENCODING_BUSY)
            break;
    }
    EXPECT_EQ(ERROR_ENCODING_FRAME, result) << "picture " << p;
    EXPECT_STREQ("ERROR_ENCODING_FRAME", enc->GetLastError());
    f.destroy(enc);
}
