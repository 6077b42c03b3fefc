// Sample tables built byte by byte: durations, chunk offsets, the size
// check, the track's lookups and the movie data's display children.
#include <cmath>
#include <vector>

#include "CLumriAudioFormat.h"
#include "CLumriFrameMap.h"
#include "CLumriSampleMap.h"
#include "model/quicktime/QtHeaderBoxes.h"
#include "model/quicktime/QtSampleTables.h"
#include "model/quicktime/tests/QtTestFiles.h"

using namespace qttest;

namespace {

std::string Full(uint32_t flags = 0) { return Be32(flags); }

std::string Stts(std::initializer_list<std::pair<uint32_t, uint32_t>> entries, int64_t claimed = -1)
{
    std::string out = Full() + Be32(claimed >= 0 ? uint32_t(claimed) : uint32_t(entries.size()));
    for (const auto& e : entries)
        out += Be32(e.first) + Be32(e.second);
    return Atom("stts", out);
}

std::string Track(const std::string& tables, const char* handler = "vide")
{
    return Atom("trak", Atom("tkhd", std::string(84, '\0')) +
                            Atom("mdia", Atom("hdlr", Full() + Be32(0) + handler + std::string(12, '\0')) +
                                             Atom("minf", Atom("stbl", tables))));
}

CZtLumriQTTrack* FirstTrack(Tree& t)
{
    return dynamic_cast<CZtLumriQTTrack*>(
        CZtLumriQTFileElement::FindChild(CZtLumriQTFileElement::FindChild(&t.root, QtType("moov")), QtType("trak")));
}

} // namespace

TEST(QtSampleTables, DefaultDurationIsTheDeltaOfMostSamples)
{
    struct Case
    {
        std::string stts;
        int32_t duration;
        bool varies;
    };
    const Case cases[] = {
        {Stts({{100, 1001}, {1, 2002}}), 1001, true},
        {Stts({{1, 1001}, {100, 2002}}), 2002, true},
        {Stts({{3, 512}, {3, 1024}}), 512, true},
        {Stts({{50, 3000}}), 3000, false},
        {Stts({{2, 0}, {5, 40}}), 40, false},
        {Stts({}), 0, false},
        {Stts({{7, 40}}, 0x80000001), 0, false},
        {Stts({{7, 40}}, 1000), 40, false},  // a count past the bytes ends at them
    };
    for (const Case& c : cases)
    {
        Tree t(Atom("moov", Track(c.stts)));
        CZtLumriQTTimeToSam* stts = FirstTrack(t)->GetTimeToSample();
        ASSERT_TRUE(stts);
        bool varies = !c.varies;
        EXPECT_EQ(c.duration, stts->GetDefaultSampleDuration(varies)) << stts->GetDataText();
        EXPECT_EQ(c.varies, varies) << stts->GetDataText();
        EXPECT_EQ(c.duration, stts->GetMostCommonDuration());
    }
}

TEST(QtSampleTables, DurationsPerSampleAndTheTrackCount)
{
    Tree t(Atom("moov", Track(Stts({{2, 1000}, {1, 500}}))));
    CZtLumriQTTrack* track = FirstTrack(t);
    std::vector<uint32_t> durations;
    int64_t total = 0;
    double average = 0;
    ASSERT_TRUE(track->GetTimeToSample()->GetSampleDurations(durations, total, average));
    EXPECT_EQ((std::vector<uint32_t>{1000, 1000, 500}), durations);
    EXPECT_EQ(2500, total);
    EXPECT_NEAR(833.33, average, 0.01);
    EXPECT_EQ(3, track->GetSampleCount());
    EXPECT_TRUE(track->IsVideoTrack());
    EXPECT_FALSE(track->IsSoundTrack());

    // Two billion samples claimed by sixteen bytes are refused, not made.
    Tree huge(Atom("moov", Track(Stts({{0x7FFFFFFF, 1}}))));
    EXPECT_FALSE(FirstTrack(huge)->GetTimeToSample()->GetSampleDurations(durations, total, average));
    EXPECT_TRUE(durations.empty());
    Tree none(Atom("moov", Track(Stts({}), "soun")));
    ASSERT_TRUE(FirstTrack(none)->GetTimeToSample()->GetSampleDurations(durations, total, average));
    EXPECT_TRUE(std::isnan(average));
    EXPECT_TRUE(FirstTrack(none)->IsSoundTrack());
}

TEST(QtSampleTables, ChunkOffsetsSizesAndTheirChecks)
{
    const std::string stco = Atom("stco", Full() + Be32(2) + Be32(0x100) + Be32(0x200));
    const std::string co64 = Atom("co64", Full() + Be32(2) + Be64(0x100000000ull) + Be64(0x100000010ull));
    Tree both(Atom("moov", Track(stco + co64)));
    CZtLumriQTChunkOffset* offsets = FirstTrack(both)->GetChunkOffsets();
    ASSERT_TRUE(offsets);
    EXPECT_EQ("CZtLumriQTChunkOffset64", offsets->GetClassName()) << "co64 wins over stco";
    EXPECT_EQ(0x100000010ull, offsets->GetChunkOffset(2));
    EXPECT_EQ(0u, offsets->GetChunkOffset(0));
    EXPECT_EQ(0u, offsets->GetChunkOffset(3));

    Tree narrow(Atom("moov", Track(stco)));
    offsets = FirstTrack(narrow)->GetChunkOffsets();
    EXPECT_EQ(0x200u, offsets->GetChunkOffset(2));
    EXPECT_EQ(0u, offsets->GetChunkOffset(3));
    EXPECT_EQ(0u, offsets->GetChunkOffset(0)) << "chunks count from 1";
    EXPECT_EQ(0u, offsets->GetChunkOffset(-5));
    EXPECT_NE(std::string::npos, offsets->GetDataText().find("<      >  0x00000100 (       256)        0x00000200 (       512)"))
        << offsets->GetDataText();

    // Uniform size 0 with three samples needs 32 bytes; 20 are there.
    Tree cut(Atom("moov", Track(Atom("stsz", Full() + Be32(0) + Be32(3)))));
    CZtLumriQTSampleSize* sizes = FirstTrack(cut)->GetSampleSizes();
    ASSERT_TRUE(sizes);
    EXPECT_EQ("ERROR REPORT:  Calculated atom size (32) exceeds parsed/expected atom size (20).\r\n",
              sizes->GetReportText());
    EXPECT_EQ(0u, sizes->GetSampleSizeAt(2));
    EXPECT_EQ(0u, sizes->SizesHeld());
    EXPECT_EQ(0u, sizes->GetDataText().find("Length: 20")) << "a reported table shows its bytes";

    Tree whole(Atom("moov", Track(Atom("stsz", Full() + Be32(0) + Be32(6) + Be32(1) + Be32(2) + Be32(3) + Be32(4) +
                                                   Be32(5) + Be32(6)))));
    sizes = FirstTrack(whole)->GetSampleSizes();
    EXPECT_EQ("", sizes->GetReportText());
    EXPECT_EQ(6u, sizes->GetSampleSizeAt(5));
    EXPECT_EQ(6u, sizes->SizesHeld());
    const std::string dump = sizes->GetDataText();
    EXPECT_NE(std::string::npos, dump.find("  # Entries    = 0x00000006 (6)\r\n")) << dump;
    EXPECT_NE(std::string::npos, dump.find("(         5)\r\n<     5>  0x00000006 (         6)")) << dump;
    EXPECT_EQ(nullptr, FirstTrack(whole)->GetSyncSampleData()) << "no sync table: every sample is a sync sample";
    EXPECT_EQ(nullptr, FirstTrack(whole)->GetEditList());
}

namespace {

// A file whose channels the test attaches itself, as the parser would.
class ChannelFile : public TreeFile
{
public:
    using TreeFile::TreeFile;
    void AddVideo(CLumriFrameMap* map) { SetChannelFrameMap(map, AddChannel()); }
    void AddAudio(CLumriAudioFormat* format, CLumriSampleMap* map)
    {
        CXMFMetaChannel* channel = AddChannel();
        SetChannelAudioFormat(format, channel);
        SetChannelSampleMap(map, channel);
    }
};

} // namespace

TEST(QtSampleTables, MovieDataShowsFramesAndPacketsInFileOrder)
{
    const std::string bytes = Atom("moov") + Atom("mdat", std::string(400, 'x'));
    TempFile file(bytes);
    ChannelFile root(std::make_shared<CIpeByteStream>(file.Path().c_str(), false));
    auto* frames = new CLumriVariableFrameSizeMap();
    frames->AddFrame(100, 50, 1, 0, 0);
    frames->AddFrame(300, 50, 1, 0, 0);
    root.AddVideo(frames);
    auto* format = new CLumriAudioFormat();
    format->SetAudioCodecFlag(CLumriAudioFormat::kCodecPcm);
    format->SetChannelCount(1);
    format->SetBitsPerSample(16);
    format->SetBytesPerPack(2);
    format->SetSampleCount(20);
    auto* packets = new CLumriVariableSamplePacketSizeMap();
    packets->AddSamplePacket(0, 100, 10, 20, 0, 0);
    packets->AddSamplePacket(10, 200, 10, 20, 0, 0);
    root.AddAudio(format, packets);

    CZtLumriQTFileElement* mdat = CZtLumriQTFileElement::FindChild(&root, QtType("mdat"));
    ASSERT_TRUE(mdat);
    std::string order;
    for (CMediaFileElement* child : mdat->GetChildren())
    {
        auto* element = static_cast<CZtLumriQTFileElement*>(child);
        order += element->GetTypeText() + "@" + std::to_string(element->GetStartOffset()) + ";";
    }
    EXPECT_EQ("LMRV@100;IPEA@100;IPEA@200;LMRV@300;", order);
    auto* frame = static_cast<CZtLumriQTFileElement*>(mdat->GetChildren().front());
    EXPECT_TRUE(frame->IsSelfContained());
    EXPECT_EQ(bytes.substr(100, 50), frame->GetData()) << "asking for its children loaded its bytes";
}

TEST(QtSampleTables, VideoObjectPlanesAreNotSelfContained)
{
    struct Case
    {
        std::string head;
        bool selfContained;
    };
    const Case cases[] = {{std::string("\0\0\1\xB6", 4) + "vop", false},
                          {std::string("\0\0\1\xB3", 4) + "seq", true},
                          {std::string("\0\1", 2), true}};
    for (const Case& c : cases)
    {
        Tree t(Atoms({Atom("moov"), c.head}));
        CZtLumriQTVideoSample sample(&t.root, 8, c.head.size());
        EXPECT_EQ(c.selfContained, sample.IsSelfContained()) << c.head.size();
    }
}
