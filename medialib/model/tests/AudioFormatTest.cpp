#include <gtest/gtest.h>

#include "CLumriAudioFormat.h"

namespace {

CLumriAudioFormat StereoPcm()
{
    CLumriAudioFormat f;
    f.SetAudioCodecFlag(CLumriAudioFormat::kCodecPcm);
    f.SetChannelCount(2);
    f.SetBitsPerSample(24);
    f.SetSamplesPerPack(1);
    f.SetBytesPerPack(6);
    f.SetSamplesPerSecond(48000);
    f.SetSampleBitPitch(48);
    f.SetSampleCount(96000);
    f.SetFourCC(0x6C706370);
    return f;
}

TEST(AudioFormat, DefaultsAndCodecTexts)
{
    CLumriAudioFormat f;
    EXPECT_EQ(f.GetInternalCodecString(), "Unknown");
    EXPECT_EQ(f.GetCodecString(), " ");
    EXPECT_EQ(f.GetFourCC(), 0x2D2D2D2Du);
    EXPECT_EQ(f.GetVersion(), 5u);
    EXPECT_EQ(f.GetStructureSize(), 80u);
    EXPECT_TRUE(f.GetAudioIsValid());

    const struct
    {
        uint64_t codec;
        const char* internal;
        const char* outside;
    } cases[] = {{0x1000, "PCM", "PCM"},     {0x2000, "muLAW", "muLAW"}, {0x5000, "TWOS", "PCM"},
                 {0x6000, "SOWT", "PCM"},    {0x8000, "DV", "PCM"},       {0xA000, "AAC", "AAC"},
                 {0xB000, "FLOAT", "PCM (FLOAT)"}, {0x9000, "invalid", " "}};
    for (const auto& c : cases) {
        f.SetAudioCodecFlag(c.codec);
        EXPECT_EQ(f.GetInternalCodecString(), c.internal) << c.codec;
        EXPECT_EQ(f.GetCodecString(), c.outside) << c.codec;
    }
    // Setting one group leaves the other.
    f.SetSampleTypeFlag(0x4FF);
    f.SetAudioCodecFlag(0x1234567);
    EXPECT_EQ(f.GetFlags(), 0x400u | (0x1234567u & 0x1F000u));
}

TEST(AudioFormat, DurationAndEquality)
{
    CLumriAudioFormat f = StereoPcm();
    EXPECT_FLOAT_EQ(f.GetDuration(), 2.0f);
    f.SetStartOffset(48000);
    EXPECT_FLOAT_EQ(f.GetDuration(), 1.0f);
    f.SetSamplesPerSecond(0);
    EXPECT_FLOAT_EQ(f.GetDuration(), 0.0f);

    CLumriAudioFormat a = StereoPcm();
    CLumriAudioFormat b = StereoPcm();
    b.SetChannelCount(8);
    EXPECT_TRUE(a.IsEqual(&b));
    EXPECT_FALSE(a.IsEqual(nullptr));
    const uint8_t config[] = {0x12, 0x10};
    b.SetAudioCodecData(config, sizeof config);
    EXPECT_FALSE(a.IsEqual(&b));
    a.SetAudioCodecData(config, sizeof config);
    EXPECT_TRUE(a.IsEqual(&b));

    uint8_t out[1] = {0};
    uint32_t room = 1;
    EXPECT_EQ(a.GetAudioCodecData(out, &room), 2u);
    EXPECT_EQ(out[0], 0x12);
    EXPECT_EQ(room, 1u);
    EXPECT_EQ(a.GetAudioCodecData(nullptr, &room), 2u);
}

TEST(AudioFormat, OverridesViewWithEmptyMaskAsksTheDelegate)
{
    CLumriAudioFormat plain = StereoPcm();
    plain.SetAudioIsValid(false);
    plain.SetStartOffset(7);
    CLumriAudioFormatOverrides view(&plain, 0);
    EXPECT_EQ(view.GetChannelCount(), 2u);
    EXPECT_EQ(view.GetSamplesPerSecond(), 48000u);
    EXPECT_EQ(view.GetAudioCodecFlag(), CLumriAudioFormat::kCodecPcm);
    EXPECT_FALSE(view.GetAudioIsValid());
    EXPECT_EQ(view.GetFourCC(), plain.GetFourCC());
    EXPECT_EQ(view.GetBlockAlign(), 6u);
    // These four are always the view's own.
    EXPECT_EQ(view.GetStartOffset(), 0);
    EXPECT_EQ(view.GetVersion(), 5u);

    view.SetChannelCount(1);
    EXPECT_EQ(view.GetChannelCount(), 2u);
    EXPECT_EQ(plain.GetChannelCount(), 2u);
    const uint8_t config[] = {1, 2, 3};
    view.SetAudioCodecData(config, sizeof config);
    EXPECT_EQ(plain.GetAudioCodecDataLength(), 3u);
}

TEST(AudioFormat, SingleChannelViewAndCopies)
{
    CLumriAudioFormat plain = StereoPcm();
    CLumriAudioFormatOverrides view(&plain, CLumriAudioFormatOverrides::kSingleChannelMask);
    view.SetChannelCount(1);
    view.SetSamplesPerPack(1);
    view.SetFirstSampleBitOffset(24);
    view.SetSampleCount(5);   // not covered by the mask: ignored
    EXPECT_EQ(view.GetChannelCount(), 1u);
    EXPECT_EQ(view.GetFirstSampleBitOffset(), 24u);
    EXPECT_EQ(view.GetSampleCount(), 96000u);
    EXPECT_EQ(view.GetSamplesPerSecond(), 48000u);
    EXPECT_FALSE(view.IsEqual(&plain));
    EXPECT_TRUE(view.IsEqual(&view));

    // The mask is read at every call.
    CLumriAudioFormatOverrides wide(&plain, 0);
    EXPECT_EQ(wide.GetChannelCount(), 2u);

    // A copy takes the view's effective values.
    const CLumriAudioFormat copied(view);
    EXPECT_EQ(copied.GetChannelCount(), 1u);
    EXPECT_EQ(copied.GetSampleCount(), 96000u);
    // Assignment takes the view's own stored sample count, 0 here.
    CLumriAudioFormat assigned = StereoPcm();
    assigned = view;
    EXPECT_EQ(assigned.GetChannelCount(), 1u);
    EXPECT_EQ(assigned.GetFirstSampleBitOffset(), 24u);
    EXPECT_EQ(assigned.GetSampleCount(), 0u);
    EXPECT_EQ(assigned.GetSamplesPerSecond(), 48000u);

    // Handing out the view's format hands out the stream it views.
    CLumriAudioFormat out;
    view.CopyToOutputFormat(out);
    EXPECT_EQ(out.GetChannelCount(), 2u);
    EXPECT_EQ(out.GetSampleCount(), 96000u);
}

TEST(AudioFormat, Texts)
{
    const CLumriAudioFormat f = StereoPcm();
    const std::string text = f.toString();
    EXPECT_EQ(text.substr(0, 35), "Format/Codec    :             PCM\r\n");
    EXPECT_NE(text.find("Channel Count   :               2\r\n"), std::string::npos);
    EXPECT_NE(text.find("Duration (sec)  :            2.00\r\n"), std::string::npos);
    EXPECT_EQ(f.toCsvString(), ", PCM, 2, 24, 1, 6, 48000, 0, 48, 96000, 2.00");
    EXPECT_EQ(CLumriAudioFormat::toCsvTitleString(),
              ", Fmt/Codec, Channels, Bits/Samp, Samp/Pack, Bytes/Pack, Samp/Sec, FirstOff, "
              "BitPitch, Samples, Sec");
    std::string tenEmpty;
    for (int i = 0; i < 10; ++i)
        tenEmpty += ",  ";
    EXPECT_EQ(CLumriAudioFormat::toCsvEmptyString(), tenEmpty);
}

} // namespace
