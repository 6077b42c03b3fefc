// The XAVC Intra encoder through the XAVC library, with the plain libx264
// library copied into the core's place beside the XAVC library.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <unistd.h>

#include "core/KuSharedLibrary.h"
#include "encoders/KuvoXavcEncoder.h"
#include "params/IParameterList.h"

namespace fs = std::filesystem;

namespace {

fs::path MakeLibraryFolder(const char* tag, const char* coreFile)
{
    const fs::path folder = fs::temp_directory_path() / (std::string("xavc-enc-") + tag + "-" + std::to_string(::getpid()));
    fs::create_directories(folder);
    const fs::path built = KUVO_BUILD_LIB_DIR;
    fs::copy_file(built / "libKuvoXAVCEncoder.so", folder / "libKuvoXAVCEncoder.so", fs::copy_options::overwrite_existing);
    fs::copy_file(built / "libtvenc.so", folder / "libtvenc.so", fs::copy_options::overwrite_existing);
    fs::copy_file(built / coreFile, folder / "libtvcore.so", fs::copy_options::overwrite_existing);
    return folder;
}

// The 1080p25 Intra template with v210 input.
EncoderSettings HdTemplate(IEncodeVideo& e)
{
    std::vector<EncoderSettings> templates;
    e.GetTemplates(templates);
    VideoStreamFormat f;
    f.imageAttributes = MakeImageAttributes(1920, 1080, 4098);
    f.frameRate = 25;
    int index = -1;
    EXPECT_EQ(e.FindTemplate(templates, f, index), 0);
    EXPECT_EQ(index, 18);
    return templates.at(static_cast<std::size_t>(index));
}

// A v210 picture of a horizontal ramp: 1920 wide rows are 5120 bytes.
std::vector<uint8_t> RampPicture(int shift)
{
    std::vector<uint8_t> p(5120u * 1080u);
    for (std::size_t row = 0; row < 1080; ++row)
        for (std::size_t w = 0; w < 1280; ++w) {
            const uint32_t v = static_cast<uint32_t>((w * 3 + row + shift * 40) % 900 + 64);
            const uint32_t word = v | (v << 10) | (v << 20);
            std::memcpy(&p[row * 5120 + w * 4], &word, 4);
        }
    return p;
}

struct AlignedBuffers
{
    std::vector<std::unique_ptr<uint8_t[]>> blocks;
    uint8_t* Take(std::size_t size)
    {
        blocks.emplace_back(new uint8_t[size + 64]);
        auto address = reinterpret_cast<uintptr_t>(blocks.back().get());
        return reinterpret_cast<uint8_t*>((address + 63) & ~uintptr_t(63));
    }
};

std::string RunCommand(const std::string& command)
{
    std::string out;
    if (FILE* pipe = ::popen(command.c_str(), "r")) {
        char buf[4096];
        size_t n;
        while ((n = std::fread(buf, 1, sizeof buf, pipe)) > 0)
            out.append(buf, n);
        ::pclose(pipe);
    }
    return out;
}

class XavcIntraEncoding : public ::testing::Test
{
protected:
    static void SetUpTestSuite() { s_folder = MakeLibraryFolder("x264", "libtvenc.so"); }
    static void TearDownTestSuite()
    {
        KuSharedLibrary::SetPathMode(0, "");
        std::error_code ec;
        fs::remove_all(s_folder, ec);
    }
    void SetUp() override { KuSharedLibrary::SetPathMode(2, s_folder.string()); }
    static fs::path s_folder;
};
fs::path XavcIntraEncoding::s_folder;

} // namespace

TEST_F(XavcIntraEncoding, FramesByFrameDecodeAsHigh422Intra)
{
    auto e = MakeKuvoIntraXavcEncoder();
    EncoderSettings settings = HdTemplate(*e);
    EncodeOptions options;
    options.groupDelivery = 0;
    std::vector<int> events;
    ASSERT_EQ(e->Open(&options, settings), 0);
    e->SetEventCallback([&events](int ev) { events.push_back(ev); });

    uint32_t size = 0, alignment = 0, count = 0;
    ASSERT_EQ(e->GetOutputBufferRequirements(size, alignment, count), 0);
    EXPECT_EQ(alignment, 16u);
    EXPECT_EQ(count, 3u);
    ASSERT_GT(size, 0u);
    AlignedBuffers buffers;
    // Buffer rules: one byte short, 8 but not 16 aligned.
    uint8_t* probe = buffers.Take(size + 8);
    EXPECT_EQ(e->AddOutputBuffer(probe, size - 1), KU_E_BUFFER_TOO_SMALL);
    EXPECT_EQ(e->AddOutputBuffer(probe + 8, size), KU_E_BUFFER_ALIGNMENT);
    std::vector<uint8_t*> queued;
    auto queue = [&] {
        queued.push_back(buffers.Take(size));
        return e->AddOutputBuffer(queued.back(), size);
    };
    for (uint32_t i = 0; i < count; ++i)
        ASSERT_EQ(queue(), 0);

    // Wrong delivery mode.
    std::vector<EncodedFrame> group;
    EXPECT_EQ(e->GetEncodedGroup(group), KU_E_NO_ENCODED_FRAME);

    const int pictures = 4;
    std::vector<EncodedFrame> frames;
    std::string stream;
    auto collect = [&] {
        while (e->HasEncodedFrame()) {
            uint8_t* data = nullptr;
            int bytes = 0, type = -1;
            ASSERT_EQ(e->GetEncodedFrameData(data, bytes, type), 0);
            ASSERT_NE(data, nullptr);
            EXPECT_EQ(type, 0);
            stream.append(reinterpret_cast<char*>(data), static_cast<std::size_t>(bytes));
            frames.push_back(EncodedFrame{data, static_cast<uint32_t>(bytes), 0, 0, 0});
            ASSERT_EQ(queue(), 0);
        }
    };
    for (int i = 0; i < pictures; ++i) {
        auto picture = RampPicture(i);
        ASSERT_EQ(e->EncodePicture(picture.data(), static_cast<uint32_t>(picture.size())), 0);
        collect();
    }
    ASSERT_EQ(e->Finish(false), 0);
    collect();
    EXPECT_EQ(static_cast<int>(frames.size()), pictures);
    EncodedFrame none;
    EXPECT_EQ(e->GetEncodedFrame(none), KU_E_NO_ENCODED_FRAME);
    std::vector<EncodedFrame> unused;
    EXPECT_EQ(e->TakeOutputBuffers(unused), 0);
    // Every queued buffer either holds one frame or comes back unused.
    std::size_t inCallerBuffers = 0;
    for (const auto& f : frames)
        for (uint8_t* b : queued)
            if (f.data >= b && f.data < b + size)
                ++inCallerBuffers;
    EXPECT_EQ(unused.size() + inCallerBuffers, queued.size());
    for (const auto& b : unused) {
        EXPECT_EQ(b.size, size);
        EXPECT_NE(std::find(queued.begin(), queued.end(), b.data), queued.end());
    }

    // Events: 2 then 3 for the first picture, then 2, 1, 3 for each later one,
    // and 2, 1, 4 at the end.
    std::vector<int> expected = {2, 3};
    for (int i = 1; i < pictures; ++i)
        expected.insert(expected.end(), {2, 1, 3});
    expected.insert(expected.end(), {2, 1, 4});
    EXPECT_EQ(events, expected);

    const fs::path out = s_folder / "frames.h264";
    std::ofstream(out, std::ios::binary).write(stream.data(), static_cast<std::streamsize>(stream.size()));
    const std::string probeText = RunCommand("ffprobe -v error -select_streams v:0 -show_entries "
                                      "stream=codec_name,profile,width,height,pix_fmt -of default=nw=1 '" +
                                      out.string() + "' 2>&1");
    EXPECT_NE(probeText.find("codec_name=h264"), std::string::npos) << probeText;
    EXPECT_NE(probeText.find("profile=High 4:2:2 Intra"), std::string::npos) << probeText;
    EXPECT_NE(probeText.find("width=1920"), std::string::npos) << probeText;
    EXPECT_NE(probeText.find("height=1080"), std::string::npos) << probeText;
    EXPECT_NE(probeText.find("pix_fmt=yuv422p10le"), std::string::npos) << probeText;
    const std::string packets = RunCommand("ffprobe -v error -count_frames -select_streams v:0 -show_entries "
                                    "stream=nb_read_frames -of csv=p=0 '" + out.string() + "' 2>&1");
    EXPECT_EQ(std::atoi(packets.c_str()), pictures) << packets;
}

TEST_F(XavcIntraEncoding, GroupDeliveryAndQueueLimits)
{
    auto e = MakeKuvoIntraXavcEncoder();
    EncodeOptions options;
    options.groupDelivery = 1;
    ASSERT_EQ(e->Open(&options, HdTemplate(*e)), 0);
    EncodedFrame frame;
    EXPECT_EQ(e->GetEncodedFrame(frame), KU_E_WRONG_DELIVERY);
    std::vector<EncodedFrame> group;
    EXPECT_EQ(e->GetEncodedGroup(group), KU_E_NO_ENCODED_FRAME);

    uint32_t size = 0, alignment = 0;
    ASSERT_EQ(e->GetOutputBufferSize(size, alignment), 0);
    AlignedBuffers buffers;
    uint8_t* one = buffers.Take(size);
    for (int i = 0; i < 128; ++i)
        ASSERT_EQ(e->AddOutputBuffer(one, size), 0) << i;
    EXPECT_EQ(e->AddOutputBuffer(one, size), KU_E_BUFFER_QUEUE_FULL);

    // No picture: Finish pushes nothing.
    ASSERT_EQ(e->Finish(false), 0);
    EXPECT_FALSE(e->HasEncodedGroup());
    EXPECT_FALSE(e->HasEncodedFrame());
    std::vector<EncodedFrame> unused;
    e->TakeOutputBuffers(unused);
    EXPECT_EQ(unused.size(), 128u);
}

TEST_F(XavcIntraEncoding, SettingsRefusedAtOpen)
{
    auto e = MakeKuvoIntraXavcEncoder();
    // I420 has a control row but the HD format needs 4:2:2; a pixel type
    // without a control row is refused before the library is set up.
    EncoderSettings settings = HdTemplate(*e);
    IParameterList& list = *settings;
    ParameterHandle pixel = list.FindParameter(u"EncoderPixelType");
    list.SetStringAttribute(pixel, kAttrChoiceLabel, u"256", 0);
    EncodeOptions options;
    EXPECT_EQ(e->Open(&options, settings), KU_E_INVALIDARG);

    auto f = MakeKuvoIntraXavcEncoder();
    EncoderSettings noPixel = HdTemplate(*f);
    noPixel->RemoveParameter(noPixel->FindParameter(u"EncoderPixelType"));
    EXPECT_EQ(f->Open(&options, noPixel), KU_E_ENCODER_SETUP);
}

TEST(XavcIntraLibraryMissing, OpenFailsWithModuleError)
{
    KuSharedLibrary::SetPathMode(2, "/nonexistent-xavc-folder");
    auto e = MakeKuvoIntraXavcEncoder();
    EncodeOptions options;
    EXPECT_EQ(e->Open(&options, HdTemplate(*e)), KU_E_ENCODER_MODULE);
    KuSharedLibrary::SetPathMode(0, "");
}

// The real core library codes the intra pictures: one picture in, one
// frame out.
TEST(XavcIntraRealCore, CodesAPicture)
{
    const fs::path folder = MakeLibraryFolder("core", "libtvcore.so");
    KuSharedLibrary::SetPathMode(2, folder.string());
    {
        auto e = MakeKuvoIntraXavcEncoder();
        EncodeOptions options;
        ASSERT_EQ(e->Open(&options, HdTemplate(*e)), 0);
        uint32_t size = 0, alignment = 0, count = 0;
        ASSERT_EQ(e->GetOutputBufferRequirements(size, alignment, count), 0);
        AlignedBuffers buffers;
        for (uint32_t i = 0; i < count; ++i)
            ASSERT_EQ(e->AddOutputBuffer(buffers.Take(size), size), 0);
        auto picture = RampPicture(0);
        ASSERT_EQ(e->EncodePicture(picture.data(), static_cast<uint32_t>(picture.size())), 0);
        ASSERT_EQ(e->Finish(false), 0);
        ASSERT_TRUE(e->HasEncodedFrame());
        uint8_t* data = nullptr;
        int bytes = 0, type = -1;
        ASSERT_EQ(e->GetEncodedFrameData(data, bytes, type), 0);
        ASSERT_NE(data, nullptr);
        EXPECT_GT(bytes, 1000);
        EXPECT_FALSE(e->HasEncodedFrame());
    }
    KuSharedLibrary::SetPathMode(0, "");
    std::error_code ec;
    fs::remove_all(folder, ec);
}
