// WAV files made by ffmpeg, opened as callers open them.
#include <gtest/gtest.h>

#include "CLumriAudioFormat.h"
#include "CLumriSampleMap.h"
#include "CMediaFile.h"
#include "model/tests/ContainerFixtures.h"

using namespace containertest;

TEST(WavFixtures, SixteenBitPcmOpensAndExtensibleIsRefused)
{
    const std::string path = Make("pcm16.wav", "-vn -c:a pcm_s16le");
    ASSERT_FALSE(path.empty()) << "ffmpeg";
    CMediaFile* file = nullptr;
    ASSERT_EQ(CMediaFile::kOk, CMediaFile::OpenFile(std::u16string(path.begin(), path.end()), file));
    CLumriAudioFormat* format = nullptr;
    ASSERT_EQ(CMediaFile::kOk, file->GetAudioFormatAt(&format, 0));
    EXPECT_EQ(48000u, format->GetSamplesPerSecond());
    EXPECT_EQ(16u, format->GetBitsPerSample());
    EXPECT_EQ(1u, format->GetChannelCount());
    // ffprobe counts the data chunk; ffmpeg writes nothing after it here.
    const std::string samples = containertest::Run("ffprobe -v error -select_streams a:0 -show_entries stream=duration_ts -of "
                                    "default=nw=1:nk=1 '" + path + "'");
    EXPECT_EQ(std::stoull(samples), format->GetSampleCount());
    CMediaFile::CloseFile(file);

    // 24-bit PCM is written as WAVE_FORMAT_EXTENSIBLE, which is not taken.
    const std::string wide = Make("pcm24.wav", "-vn -c:a pcm_s24le");
    ASSERT_FALSE(wide.empty()) << "ffmpeg";
    ASSERT_EQ(CMediaFile::kOk, CMediaFile::OpenFile(std::u16string(wide.begin(), wide.end()), file));
    EXPECT_EQ(0, file->GetChannelCount());
    CMediaFile::CloseFile(file);
}
