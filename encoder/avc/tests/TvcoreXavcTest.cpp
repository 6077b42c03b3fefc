// The XAVC encoder library over the real libtvcore.so: every format it
// encodes with the AVC encoder initialises, takes pictures submit-only and
// ends.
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

struct Folder {
    fs::path folder = fs::current_path() / "encoders";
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

TEST(TvcoreXavc, EveryEncoderFormatInitialisesTakesPicturesAndEnds)
{
    Folder f;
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
        int last = 0;
        std::thread collector([&] {
            for (int guard = 0; guard < 200; ++guard) {
                last = enc->WaitForEncodedPicture();
                if (last == WARNING_ENCODING_COMPLETE || last < 0)
                    return;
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
        f.destroy(enc);
    }
    EXPECT_GT(formats, 10);
}
