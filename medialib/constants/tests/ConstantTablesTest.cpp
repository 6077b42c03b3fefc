// The small constant tables: encoder constants, audio file types and WAV
// presets, Vorbis comment names, metadata ids, DPX and OpenEXR presets,
// constant texts and the library-wide load-time objects.
#include <atomic>
#include <dlfcn.h>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "constants/AudioFileTypes.h"
#include "constants/ConstantTexts.h"
#include "constants/EncoderTables.h"
#include "constants/ImageSequencePresets.h"
#include "constants/LibraryObjects.h"
#include "constants/MetadataIds.h"
#include "constants/VorbisCommentNames.h"
#include "core/GuidText.h"
#include "core/KuGuids.h"
#include "core/ThreadServices.h"
#include "core/Utf8Text.h"
#include "serial/KuPropertyMap.h"

TEST(EncoderTables, DnxhdAndMpeg2)
{
    EXPECT_EQ(DnxhdFrameSizes().size(), 15u);
    EXPECT_EQ(DnxhdFrameSize(1256), 1835008);
    EXPECT_EQ(DnxhdFrameSize(1236), 0);
    EXPECT_EQ(DnxhdFrameSize(1240), 0);
    EXPECT_EQ(DnxhdFrameSize(1235 + 65536), 917504);
    EXPECT_EQ(Mpeg2DataRates().size(), 16u);
    Mpeg2DataRate rate{7, 7};
    for (int choice : {31, 39, 40}) {
        ASSERT_TRUE(FindMpeg2DataRate(choice, rate));
        EXPECT_EQ(rate.bitRate, 50000000);
    }
    FindMpeg2DataRate(31, rate);
    EXPECT_EQ(rate.bufferBytes, 250000);
    FindMpeg2DataRate(29, rate);
    EXPECT_EQ(rate.bufferBytes, 150000);
    rate = {7, 7};
    EXPECT_FALSE(FindMpeg2DataRate(44, rate));
    EXPECT_EQ(rate.bitRate, 7);
    for (const auto& row : Mpeg2DataRates()) {
        if (row.first > 31) {
            EXPECT_EQ(row.second.bufferBytes % 1048576, 0) << row.first;
        }
    }
    EXPECT_EQ(sizeof(XavcDefaultTail), 40u);
    EXPECT_EQ(XavcDefaultTails()[5].level, -1000);
    EXPECT_EQ(XavcDefaultTails()[0].size, 40);
    EXPECT_EQ(XavcDefaultRecordIndex(0x2007), 3);
    EXPECT_EQ(XavcDefaultRecordIndex(0x2006), -1);
    EXPECT_EQ(kZeltDefaultLeading[9], 11);
}

TEST(AudioFileTypes, LookupsTakeTheFirstMatch)
{
    EXPECT_EQ(AudioFileTypeTable().size(), 20u);
    EXPECT_EQ(AudioFileType("NeXT"), 0x4E655854u);
    EXPECT_EQ(RenderClassOfFileType(AudioFileType("AIFC")), CLSID_KuAiffRenderClass);
    EXPECT_EQ(RenderClassOfReaderClass(CLSID_KuAiffReaderClass), CLSID_KuAiffRenderClass);
    for (uint32_t none : {AudioFileType("MPG2"), AudioFileType("MPG1"), AudioFileType("ac-3"), AudioFileType("Sd2f"),
                          AudioFileType("amrf"), AudioFileType("xxxx")})
        EXPECT_EQ(RenderClassOfFileType(none), GUID{}) << none;
    EXPECT_EQ(RenderClassOfReaderClass(GUID{}), GUID{});
    EXPECT_EQ(RenderClassOfAudioFile(AudioFileType("OGGV"), GUID{}), CLSID_OggRenderClass);
    EXPECT_EQ(RenderClassOfAudioFile(AudioFileType("zzzz"), CLSID_KuWaveReaderClass), CLSID_KuWaveRenderClass);
    const auto& presets = WavRenderPresets();
    ASSERT_EQ(presets.size(), 23u);
    EXPECT_EQ(presets.front().sampleRate, 44100.0);
    EXPECT_EQ(presets.front().bitsPerSample, 16);
    EXPECT_EQ(presets.front().channels, 1);
    EXPECT_EQ(presets.back().sampleKind, 1);
    EXPECT_EQ(presets.back().channels, 16);
    EXPECT_EQ(presets[13].channelMask, 0x3Fu);
    EXPECT_EQ(presets[19].channelMask, 0x63Fu);
    EXPECT_EQ(ToUtf8(GuidToString(presets[0].presetId)), "7140abab-aa1a-4833-ae21-1d0bffb27265");
}

TEST(VorbisComments, NamesAndTags)
{
    EXPECT_EQ(VorbisCommentTable().size(), 15u);
    _KuString value;
    EXPECT_EQ(ReadVorbisComment("TITLE=Take 1", value), SummaryTag("INAM"));
    EXPECT_EQ(value, u"Take 1");
    EXPECT_EQ(ReadVorbisComment("title=Take 1", value), 0u);
    EXPECT_EQ(ReadVorbisComment("COMMENT=x", value), SummaryTag("COMM"));
    EXPECT_EQ(ReadVorbisComment("COMMENTS=x", value), SummaryTag("COMM"));
    EXPECT_EQ(ReadVorbisComment("SUBJECT=x", value), SummaryTag("ISBJ"));
    EXPECT_EQ(ReadVorbisComment("ALBUM=x", value), SummaryTag("ISRC"));
    EXPECT_EQ(ReadVorbisComment("A=B=C", value), 0u);
    EXPECT_EQ(ReadVorbisComment("TITLE=B=C", value), SummaryTag("INAM"));
    EXPECT_EQ(value, u"B=C");
    EXPECT_EQ(ReadVorbisComment("TITLE", value), 0u);
    EXPECT_EQ(ReadVorbisComment(nullptr, value), 0u);
    const auto comments = SummaryToVorbisComments(
        {{SummaryTag("COMM"), u"x"}, {SummaryTag("ISBJ"), u"s"}, {SummaryTag("ISRC"), u"a"}, {SummaryTag("ZZZZ"), u"z"}});
    const std::vector<std::pair<std::string, std::string>> expected = {
        {"COMMENTS", "x"}, {"DESCRIPTION", "s"}, {"ALBUM", "a"}};
    std::vector<std::pair<std::string, std::string>> sorted = comments;
    std::sort(sorted.begin(), sorted.end());
    std::vector<std::pair<std::string, std::string>> want = expected;
    std::sort(want.begin(), want.end());
    EXPECT_EQ(sorted, want);
}

TEST(MetadataIds, TextsRoundTrip)
{
    using namespace kuvo::metadata;
    for (const guid_id* id : {&MarkersGroupId(), &MarkerNameId(), &MarkerPositionId(), &RegionsGroupId(),
                              &RegionNameId(), &RegionPositionId(), &RegionLengthId(), &NonRealtimeStringId(),
                              &NonRealtimeTextField1Id(), &NonRealtimeTextField2Id(), &NonRealtimeTextField3Id(),
                              &NonRealtimeTextField4Id(), &NonRealtimeParameterId(), &ClipChoiceId(),
                              &RenderSourceLookupId()}) {
        EXPECT_NE(id->Value(), GUID{});
        EXPECT_EQ(guid_id(id->ToString()).Value(), id->Value());
    }
    EXPECT_EQ(ToUtf8(MarkersGroupId().ToString()), "33110d42-a47a-42cd-aef9-f10de65e74f8");
}

TEST(ImageSequencePresets, DpxAndOpenExr)
{
    ASSERT_EQ(DpxRenderPresets().size(), 1u);
    EXPECT_EQ(ToUtf8(DpxRenderPresets()[0].displayName), "DPX 10 bit");
    EXPECT_EQ(DpxRenderPresets()[0].video.pixelType, 0x402);
    EXPECT_EQ(DpxRenderPresets()[0].video.interlaceType, -1);
    ASSERT_TRUE(FindDpxPreset(10));
    ASSERT_TRUE(FindDpxPreset(0));
    EXPECT_FALSE(FindDpxPreset(12));
    ASSERT_EQ(OpenExrRenderPresets().rows.size(), 2u);
    EXPECT_EQ(ToUtf8(FindOpenExrPreset(0x404)->displayName), "OpenEXR 32 bit");
    EXPECT_EQ(ToUtf8(FindOpenExrPreset(0x402)->displayName), "OpenEXR 16 bit");
    EXPECT_EQ(ToUtf8(FindOpenExrPreset(0)->displayName), "OpenEXR 16 bit");
}

TEST(ConstantTexts, Values)
{
    KuPropertyMap map;
    map.SetString(kKuMetadataCues, u"x");
    EXPECT_EQ(map.count(u"cues"), 0u);
    EXPECT_EQ(map.count(kKuMetadataCues), 1u);
    EXPECT_EQ(kKuSincTableStep, 4096.0 / 13.0);
    EXPECT_EQ(kKuCompanionExtensions[0], std::u16string(u".zyl"));
    EXPECT_EQ(kKuCompanionExtensions[1], std::u16string(u".spk"));
}

TEST(LibraryObjects, ThereAtLoad)
{
    EXPECT_EQ(LoadThreadId(), MainThreadId());
    EXPECT_TRUE(IsMainThread());
    std::atomic<bool> other{true};
    std::thread([&other] { other = IsMainThread(); }).join();
    EXPECT_FALSE(other);
    EXPECT_TRUE(CodecKindFlag(96));
    EXPECT_FALSE(CodecKindFlag(152));
    EXPECT_FALSE(CodecKindFlag(48));
    EXPECT_TRUE(PeakSettingsText().empty());
    EXPECT_FALSE(StreamFactoryHook());
    UndoTraceSink() << "Undoing delete pass 2 of " << 7;
    EXPECT_TRUE(UndoTraceSink().good());
}

TEST(LibraryObjects, LoadingAndUnloadingLeavesNoThread)
{
    const uint32_t before = ProcessThreadCount();
    for (int i = 0; i < 100; ++i) {
        void* library = ::dlopen(KUFILEIO_LIBRARY, RTLD_NOW | RTLD_LOCAL);
        ASSERT_NE(library, nullptr) << ::dlerror();
        ASSERT_EQ(::dlclose(library), 0);
    }
    EXPECT_EQ(ProcessThreadCount(), before);
}
