#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <unistd.h>

#include "fileio/AudioFormats.h"
#include "fileio/SharedByteStreams.h"
#include "audio/PeakFile.h"

namespace fs = std::filesystem;

TEST(AudioFormats, FourCharacterCodes)
{
    EXPECT_EQ(AudioFormat_LinearPCM, 0x6C70636Du);
    EXPECT_EQ(AudioFile_FLAC, 0x464C4143u);
    EXPECT_EQ(FourCCToString(AudioFormat_LinearPCM), u"mcpl");
    EXPECT_EQ(FourCCToString(AudioFile_WAVE), u"EVAW");
    _KuString name;
    EXPECT_EQ(NotDoneOnWindows(name), 0);
    EXPECT_EQ(name, u"Not done on windows.");
}

TEST(AudioFormats, SampleTypeOfDescriptions)
{
    struct Case { uint32_t channels, bits, bytesPerFrame, flags, sampleType; };
    const Case cases[] = {
        {2, 16, 4, 0, 0x20000},
        {2, 16, 4, 2, 0x20001},
        // The container does not match a packed layout.
        {2, 16, 8, 0, 0},
        {1, 24, 4, 8, 0x40004},
        {1, 24, 4, 16, 0x40000},
        {1, 24, 4, 8 | 2, 0},
        {1, 24, 3, 0, 0x30000},
        {2, 24, 6, 2, 0x30001},
        {1, 16, 4, 16, 0x40000},
        {1, 16, 4, 8, 0},
        {2, 8, 2, 4, 0x10000},
        {2, 8, 2, 0, 0x10001},
        {2, 16, 4, 4, 0},
        {2, 32, 8, 1, 0x40005},
        {2, 32, 8, 1 | 2, 0x40006},
        {2, 64, 16, 1, 0x80000},
        {2, 64, 16, 1 | 2, 0x80001},
        {2, 16, 4, 1, 0},
        {2, 32, 8, 0, 0x40000},
        {2, 32, 8, 2, 0x40001},
        {2, 20, 5, 0, 0},
        {0, 16, 0, 0, 0},
    };
    for (const Case& c : cases) {
        KuAudioStreamDesc desc;
        desc.channelCount = c.channels;
        desc.bitsPerSample = c.bits;
        desc.bytesPerFrame = c.bytesPerFrame;
        desc.formatFlags = c.flags;
        EXPECT_EQ(SampleTypeOfDesc(desc), c.sampleType)
            << c.channels << " x " << c.bits << " bits, " << c.bytesPerFrame << " bytes, flags " << c.flags;
    }
}

TEST(AudioFormats, DescriptionsOfSampleTypesRoundTrip)
{
    for (uint32_t type : {0x10000u, 0x10001u, 0x20000u, 0x20001u, 0x30000u, 0x30001u, 0x40000u, 0x40001u, 0x40004u,
                          0x40005u, 0x40006u, 0x80000u, 0x80001u}) {
        KuAudioStreamDesc desc;
        ASSERT_TRUE(MakeLpcmDescFromSampleType(desc, type, 48000, 2, 3)) << std::hex << type;
        EXPECT_EQ(desc.formatId, AudioFormat_LinearPCM);
        EXPECT_EQ(desc.bytesPerFrame, 2 * (type >> 16));
        EXPECT_EQ(desc.bytesPerPacket, desc.bytesPerFrame);
        EXPECT_EQ(desc.framesPerPacket, 1u);
        EXPECT_EQ(desc.channelFlags, 3u);
        EXPECT_EQ(SampleTypeOfDesc(desc), type) << std::hex << type;
    }

    KuAudioStreamDesc desc;
    ASSERT_TRUE(MakeLpcmDescFromSampleType(desc, 0x40005, 48000, 2, 0));
    EXPECT_EQ(desc.formatFlags, 1u);
    EXPECT_EQ(desc.bitsPerSample, 32u);
    EXPECT_EQ(desc.bytesPerFrame, 8u);
    EXPECT_EQ(desc.sampleRate, 48000.0);
    for (uint32_t type : {0x40002u, 0x40003u, 0u, 0x12345u}) {
        EXPECT_FALSE(MakeLpcmDescFromSampleType(desc, type, 48000, 2, 0));
        EXPECT_TRUE(AudioDescEqual(desc, KuAudioStreamDesc()));
    }
}

TEST(AudioFormats, PackedLinearPcmDescriptions)
{
    KuAudioStreamDesc desc;
    EXPECT_FALSE(MakeLpcmDesc(desc, 0, 48000, 20, 2, 0));
    EXPECT_TRUE(AudioDescEqual(desc, KuAudioStreamDesc()));

    ASSERT_TRUE(MakeLpcmDesc(desc, 10, 48000, 24, 6, 0x3F));
    EXPECT_EQ(desc.formatFlags, 2u);
    EXPECT_EQ(desc.bytesPerFrame, 18u);
    EXPECT_EQ(desc.bytesPerPacket, 18u);
    EXPECT_EQ(desc.framesPerPacket, 1u);

    KuAudioStreamDesc other = desc;
    EXPECT_TRUE(AudioDescEqual(desc, other));
    other.channelFlags = 0;
    EXPECT_FALSE(AudioDescEqual(desc, other));
    other = desc;
    other.sampleRate = 48000.5;
    EXPECT_FALSE(AudioDescEqual(desc, other));
}

namespace {

class TempFolder : public testing::Test
{
protected:
    void SetUp() override
    {
        m_folder = fs::temp_directory_path() / ("kufileio-audio-" + std::to_string(::getpid()));
        fs::create_directories(m_folder);
    }
    void TearDown() override { fs::remove_all(m_folder); }
    fs::path Write(const std::string& name, const std::string& text)
    {
        std::ofstream(m_folder / name) << text;
        return m_folder / name;
    }
    fs::path m_folder;
};

} // namespace

using MoveWithSidecars = TempFolder;

TEST_F(MoveWithSidecars, MovesTheFileAndTheSidecarsThatExist)
{
    Write("take.wav", "audio");
    Write("take.wav.spk", "peaks");
    const _KuString source = (m_folder / "take.wav").u16string();
    const _KuString target = (m_folder / "renamed.wav").u16string();
    EXPECT_EQ(PeakFilePath(source), source + u".spk");
    EXPECT_EQ(MoveFileWithSidecars(source, target), 0);
    EXPECT_FALSE(fs::exists(m_folder / "take.wav"));
    EXPECT_FALSE(fs::exists(m_folder / "take.wav.spk"));
    EXPECT_TRUE(fs::exists(m_folder / "renamed.wav"));
    EXPECT_TRUE(fs::exists(m_folder / "renamed.wav.spk"));
    EXPECT_FALSE(fs::exists(m_folder / "renamed.wav.zyl"));
}

TEST_F(MoveWithSidecars, AFailedMoveOfTheFileMovesNothing)
{
    Write("take.wav.zyl", "markers");
    const _KuString source = (m_folder / "take.wav").u16string();
    EXPECT_LT(MoveFileWithSidecars(source, (m_folder / "renamed.wav").u16string()), 0);
    EXPECT_TRUE(fs::exists(m_folder / "take.wav.zyl"));
    EXPECT_FALSE(fs::exists(m_folder / "renamed.wav.zyl"));
}

using SharedByteStreamCache = TempFolder;

TEST_F(SharedByteStreamCache, OneStreamPerPathWhileHeld)
{
    const _KuString path = Write("clip.mxf", "0123456789").u16string();
    const _KuString upper = Write("CLIP.mxf", "abc").u16string();

    auto first = OpenSharedByteStream(path.c_str());
    auto second = OpenSharedByteStream(path.c_str());
    ASSERT_TRUE(first->is_open());
    EXPECT_EQ(first, second);
    // Paths that differ in case are other files.
    auto other = OpenSharedByteStream(upper.c_str());
    EXPECT_NE(other, first);
    EXPECT_EQ(other->getStreamSize(), 3);

    // Once every holder let go, the next open makes a new stream.
    first.reset();
    second.reset();
    auto again = OpenSharedByteStream(path.c_str());
    ASSERT_NE(again, nullptr);
    EXPECT_TRUE(again->is_open());
    EXPECT_EQ(again->getStreamSize(), 10);
}

TEST_F(SharedByteStreamCache, UnopenablePathYieldsAClosedStreamShared)
{
    const _KuString missing = (m_folder / "missing.mxf").u16string();
    auto first = OpenSharedByteStream(missing.c_str());
    ASSERT_NE(first, nullptr);
    EXPECT_FALSE(first->is_open());
    // Created now, but the held stream is handed out without a new open.
    Write("missing.mxf", "now here");
    auto second = OpenSharedByteStream(missing.c_str());
    EXPECT_EQ(second, first);
    EXPECT_FALSE(second->is_open());
}
