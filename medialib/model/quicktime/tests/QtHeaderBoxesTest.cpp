// Header and fragment boxes decoded from atoms built byte by byte: both
// layouts of the versioned headers, edit lists, fragment defaults and the
// track run iterator.
#include <vector>

#include "model/quicktime/QtHeaderBoxes.h"
#include "model/quicktime/tests/QtTestFiles.h"

using namespace qttest;

namespace {

std::string Be16(uint16_t value) { return Be32(value).substr(2); }

// A full box's version and flags word.
std::string Full(uint8_t version, uint32_t flags) { return Be32((uint32_t(version) << 24) | (flags & 0xFFFFFF)); }

template <typename Box>
Box* Top(Tree& tree, const char (&type)[5])
{
    return dynamic_cast<Box*>(CZtLumriQTFileElement::FindChild(&tree.root, QtType(type)));
}

} // namespace

TEST(QtHeaderBoxes, BothLayoutsOfTheVersionedHeaders)
{
    const std::string mvhd0 = Full(0, 0) + Be32(1) + Be32(2) + Be32(600) + Be32(1200) + std::string(80, '\0');
    const std::string mvhd1 = Full(1, 0) + Be64(1) + Be64(2) + Be32(90000) + Be64(0x100000000ull) + std::string(80, '\0');
    const std::string mdhd0 = Full(0, 0) + Be32(1) + Be32(2) + Be32(48000) + Be32(96000) + Be16(0x55c4) + Be16(0);
    const std::string mdhd1 = Full(1, 0) + Be64(1) + Be64(2) + Be32(25) + Be64(50) + Be16(0x55c4) + Be16(7);
    const std::string tkhd0 = Full(0, 3) + Be32(1) + Be32(2) + Be32(7) + Be32(0) + Be32(99) + std::string(60, '\0');
    const std::string tkhd1 = Full(1, 3) + Be64(1) + Be64(2) + Be32(8) + Be32(0) + Be64(99) + std::string(60, '\0');
    Tree v0(Atoms({Atom("mvhd", mvhd0), Atom("mdhd", mdhd0), Atom("tkhd", tkhd0), Atom("moov")}));
    Tree v1(Atoms({Atom("mvhd", mvhd1), Atom("mdhd", mdhd1), Atom("tkhd", tkhd1), Atom("moov")}));

    EXPECT_EQ(600u, Top<CQtMovieHeaderBox>(v0, "mvhd")->GetTimeScale());
    EXPECT_EQ(1200u, Top<CQtMovieHeaderBox>(v0, "mvhd")->GetDuration());
    EXPECT_EQ(90000u, Top<CQtMovieHeaderBox>(v1, "mvhd")->GetTimeScale());
    EXPECT_EQ(0x100000000ull, Top<CQtMovieHeaderBox>(v1, "mvhd")->GetDuration());
    EXPECT_EQ(48000u, Top<CQtMediaHeader>(v0, "mdhd")->GetTimeScale());
    EXPECT_EQ(96000u, Top<CQtMediaHeader>(v0, "mdhd")->GetDuration());
    EXPECT_EQ(25u, Top<CQtMediaHeader>(v1, "mdhd")->GetTimeScale());
    EXPECT_EQ(50u, Top<CQtMediaHeader>(v1, "mdhd")->GetDuration());
    EXPECT_EQ(7u, Top<CQtTrackHeaderBox>(v0, "tkhd")->GetTrackID());
    EXPECT_EQ(8u, Top<CQtTrackHeaderBox>(v1, "tkhd")->GetTrackID());

    const std::string media = Top<CQtMediaHeader>(v1, "mdhd")->GetDataText();
    EXPECT_NE(std::string::npos, media.find("  TimeScale           0x00000019 (25)\r\n")) << media;
    EXPECT_NE(std::string::npos, media.find("  Language            0x55c4 (21956)\r\n")) << media;
    const std::string movie = Top<CQtMovieHeaderBox>(v1, "mvhd")->GetDataText();
    EXPECT_NE(std::string::npos, movie.find("  duration = 0x100000000 (4294967296)\r\n")) << movie;
    EXPECT_NE(std::string::npos, Top<CQtTrackHeaderBox>(v0, "tkhd")->GetDataText().find("  trackID             7 \r\n"));

    // A header cut short reads 0 where its bytes end.
    Tree cut(Atoms({Atom("mvhd", Full(1, 0) + Be64(1)), Atom("moov")}));
    EXPECT_EQ(0u, Top<CQtMovieHeaderBox>(cut, "mvhd")->GetTimeScale());
    EXPECT_EQ(0u, Top<CQtMovieHeaderBox>(cut, "mvhd")->GetDuration());
}

TEST(QtHeaderBoxes, EditListsTypesHandlersAndXml)
{
    Tree t(Atoms({Atom("ftyp", "mp42" + Be32(1) + "isomXAVC"),
                  Atom("elst", Full(0, 0) + Be32(2) + Be32(500) + Be32(0xFFFFFFFF) + Be16(1) + Be16(0)),
                  Atom("hdlr", Full(0, 0) + "mhlr" + "vide" + Be32(0) + Be32(0) + Be32(0) + std::string("Video\0x", 7)),
                  Atom("xml ", Full(0, 0) + "<a/>"), Atom("moov")}));
    EXPECT_TRUE(Top<CQtFileTypeBox>(t, "ftyp")->IsXavcFile());
    auto* edits = Top<CQtEditListAtom>(t, "elst");
    EXPECT_EQ(500u, edits->GetFirstSegmentDuration());
    EXPECT_EQ(-1, edits->GetFirstMediaTime());
    // The count claims two entries; the dump stops where the bytes do.
    const std::string dump = edits->GetDataText();
    EXPECT_NE(std::string::npos, dump.find("  media_time = -1\r\n")) << dump;
    EXPECT_EQ(dump.find("segment_duration"), dump.rfind("segment_duration"));
    auto* handler = Top<CQtHandlerRefBox>(t, "hdlr");
    EXPECT_EQ(QtType("vide"), handler->GetHandlerType());
    EXPECT_NE(std::string::npos, handler->GetDataText().find("  Component subtype = 0x76696465 (vide)\r\n"));
    EXPECT_NE(std::string::npos, handler->GetDataText().find("  Component name = Video\r\n"));
    EXPECT_NE(std::string::npos, handler->GetDataText().find("  Component comp_manufacturer = <empty>\r\n"));
    EXPECT_EQ("<a/>", Top<CQtMetaXMLBox>(t, "xml ")->GetXmlText());

    Tree plain(Atoms({Atom("ftyp", "mp42" + Be32(0) + "isom"),
                      Atom("elst", Full(1, 0) + Be32(0) + Be64(9) + Be64(9) + Be32(0)), Atom("moov")}));
    EXPECT_FALSE(Top<CQtFileTypeBox>(plain, "ftyp")->IsXavcFile());
    EXPECT_EQ(0u, Top<CQtEditListAtom>(plain, "elst")->GetFirstSegmentDuration()) << "no entries";
    EXPECT_EQ(0, Top<CQtEditListAtom>(plain, "elst")->GetFirstMediaTime());
}

namespace {

struct RunCase
{
    const char* name;
    std::string tfhd;  // payload
    std::string trun;  // payload
    bool hasOffset;
    uint64_t offset;
    std::vector<QtTrackRunSample> samples;
};

bool Same(const QtTrackRunSample& a, const QtTrackRunSample& b)
{
    return a.duration == b.duration && a.size == b.size && a.flags == b.flags && a.compositionOffset == b.compositionOffset;
}

} // namespace

TEST(QtHeaderBoxes, FragmentRunsTakeTheirDefaultsInOrder)
{
    // trex: track 1, description 1, duration 10, size 20, flags 0x30.
    const std::string trex = Full(0, 0) + Be32(1) + Be32(1) + Be32(10) + Be32(20) + Be32(0x30);
    const std::string plainHeader = Full(0, 0) + Be32(1);
    const RunCase cases[] = {
        {"offset and two duration/size records, trex flags", plainHeader,
         Full(0, 0x301) + Be32(2) + Be32(100) + Be32(1) + Be32(2) + Be32(3) + Be32(4), true, 100,
         {{1, 2, 0x30, 0}, {3, 4, 0x30, 0}}},
        {"header base offset and flags, run offset added", Full(0, 0x21) + Be32(1) + Be64(1000) + Be32(0x40),
         Full(0, 0x301) + Be32(1) + Be32(8) + Be32(5) + Be32(6), true, 1008, {{5, 6, 0x40, 0}}},
        {"header duration stored as 0 keeps the trex one", Full(0, 0x18) + Be32(1) + Be32(0) + Be32(77),
         Full(0, 0) + Be32(2), false, 0, {{10, 77, 0x30, 0}, {10, 77, 0x30, 0}}},
        {"first-sample flags for the first only", plainHeader, Full(0, 0x005) + Be32(2) + Be32(4) + Be32(0x2000000),
         true, 4, {{10, 20, 0x2000000, 0}, {10, 20, 0x30, 0}}},
        {"per-sample flags win over first-sample flags", plainHeader,
         Full(0, 0x405) + Be32(2) + Be32(0) + Be32(0x99) + Be32(0x11) + Be32(0x22), false, 0,
         {{10, 20, 0x11, 0}, {10, 20, 0x22, 0}}},
        {"signed composition offsets", plainHeader, Full(1, 0x800) + Be32(1) + Be32(0xFFFFFFFE), false, 0,
         {{10, 20, 0x30, 0xFFFFFFFE}}},
        {"no samples", plainHeader, Full(0, 0x100) + Be32(0), false, 0, {}},
        {"a count past the bytes stops at them", plainHeader, Full(0, 0x300) + Be32(1000) + Be32(1) + Be32(2), false, 0,
         {{1, 2, 0x30, 0}}},
    };
    for (const RunCase& c : cases)
    {
        Tree t(Atoms({Atom("trex", trex), Atom("tfhd", c.tfhd), Atom("trun", c.trun), Atom("moov")}));
        auto* run = Top<CQtTrackFragmentRunBox>(t, "trun");
        ASSERT_TRUE(run) << c.name;
        run->StartSamples(Top<CQtTrackFragmentHeaderBox>(t, "tfhd"), Top<CQtTrackExtendBox>(t, "trex"));
        uint64_t offset = 0;
        EXPECT_EQ(c.hasOffset, run->GetDataOffset(offset)) << c.name;
        EXPECT_EQ(c.offset, offset) << c.name;
        std::vector<QtTrackRunSample> got;
        QtTrackRunSample sample;
        for (bool more = run->GetFirstSample(sample); more; more = run->GetNextSample(sample))
            got.push_back(sample);
        ASSERT_EQ(c.samples.size(), got.size()) << c.name;
        for (size_t i = 0; i < got.size(); ++i)
            EXPECT_TRUE(Same(c.samples[i], got[i])) << c.name << " sample " << i << ": " << got[i].duration << " "
                                                    << got[i].size << " " << got[i].flags;
        // The iterator starts again from the first sample.
        if (!got.empty())
        {
            ASSERT_TRUE(run->GetFirstSample(sample));
            EXPECT_TRUE(Same(c.samples[0], sample)) << c.name;
        }
    }
}

TEST(QtHeaderBoxes, FragmentHeaderFieldsAndDumps)
{
    Tree t(Atoms({Atom("tfhd", Full(0, 0x20021) + Be32(3) + Be64(4096) + Be32(0x1010000)),
                  Atom("trun", Full(0, 0x301) + Be32(2) + Be32(8) + Be32(1) + Be32(2) + Be32(3) + Be32(4)),
                  Atom("moov")}));
    auto* header = Top<CQtTrackFragmentHeaderBox>(t, "tfhd");
    EXPECT_NE(std::string::npos, header->GetDataText().find("have not been processed"));
    uint64_t base = 0;
    uint32_t value = 0;
    EXPECT_TRUE(header->GetBaseDataOffset(base));
    EXPECT_EQ(4096u, base);
    EXPECT_TRUE(header->GetDefaultSampleFlags(value));
    EXPECT_EQ(0x1010000u, value);
    EXPECT_FALSE(header->GetSampleDescriptionIndex(value));
    EXPECT_FALSE(header->GetDefaultSampleDuration(value));
    EXPECT_FALSE(header->GetDefaultSampleSize(value));
    EXPECT_EQ("  track_ID = 3\r\n  base_data_offset = 4096\r\n  default_sample_flags = 0x01010000\r\n",
              header->GetDataText());

    const std::string run = Top<CQtTrackFragmentRunBox>(t, "trun")->GetDataText();
    EXPECT_NE(std::string::npos, run.find("  (sanity check of size) = 0\r\n")) << run;
    EXPECT_NE(std::string::npos, run.find("         1         2 0x00000000          0\r\n")) << run;
    EXPECT_NE(std::string::npos, run.find("  sample_flags = absent\r\n")) << run;
}
