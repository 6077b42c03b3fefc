// The atom tree: headers, sizes that run out of their parent, lookups,
// display texts and the QuickTime probe, over files built byte by byte.
#include <list>

#include "model/quicktime/tests/QtTestFiles.h"

using namespace qttest;

namespace {

std::string Kids(CZtLumriQTFileElement& element)
{
    std::string out;
    for (CMediaFileElement* child : element.GetChildren())
        out += static_cast<CZtLumriQTFileElement*>(child)->GetTypeText() + ";";
    return out;
}

CZtLumriQTFileElement* Child(CZtLumriQTFileElement* element, const char (&type)[5])
{
    return CZtLumriQTFileElement::FindChild(element, QtType(type));
}

} // namespace

TEST(QtAtomTree, NestedAtomsAreReadLazilyAndBoxesAtOnce)
{
    const std::string stsz = Atom("stsz", Be32(0) + Be32(0) + Be32(0));
    Tree t(Atoms({Atom("ftyp", "qt  " + Be32(0)),
                  Atom("moov", Atoms({Atom("mvhd", std::string(100, '\0')),
                                      Atom("trak", Atom("mdia", Atom("minf", Atom("stbl", stsz)))),
                                      Atom("trak", Atom("tkhd", std::string(84, '\1')))})),
                  Atom("mdat", "abcd")}));
    EXPECT_EQ("ftyp;moov;mdat;", Kids(t.root));
    EXPECT_EQ(16u, Child(&t.root, "ftyp")->GetSize());
    CZtLumriQTFileElement* moov = Child(&t.root, "moov");
    ASSERT_TRUE(moov);
    EXPECT_EQ(16u, moov->GetStartOffset());
    EXPECT_EQ(24u, moov->GetPayloadOffset());
    EXPECT_EQ("CZtLumriQTFileElement", moov->GetClassName());

    // The track and its sample table are read with their parent; the
    // generic atoms between them when first asked.
    std::list<CZtLumriQTFileElement*> tracks;
    EXPECT_EQ(2, moov->GetChildrenOfType(tracks, QtType("trak")));
    EXPECT_EQ(Child(moov, "trak"), tracks.back()) << "the last of a type is found";
    EXPECT_EQ("CZtLumriQTTrack", tracks.front()->GetClassName());
    EXPECT_EQ(0, static_cast<CZtLumriQTTrack*>(tracks.front())->GetSampleCount()) << "no time-to-sample table";
    CZtLumriQTFileElement* tkhd = Child(tracks.back(), "tkhd");
    ASSERT_TRUE(tkhd);
    EXPECT_TRUE(tkhd->IsDataElement());
    EXPECT_EQ(Atom("tkhd", std::string(84, '\1')), tkhd->GetData()) << "the whole atom, header included";
    CZtLumriQTFileElement* sizes = Child(Child(Child(Child(tracks.front(), "mdia"), "minf"), "stbl"), "stsz");
    ASSERT_TRUE(sizes);
    EXPECT_EQ("CZtLumriQTSampleSize", sizes->GetClassName());
    EXPECT_EQ(stsz, sizes->GetData());
    EXPECT_EQ(nullptr, Child(Child(moov, "none"), "trak")) << "a chain through an absent atom ends in none";
    EXPECT_EQ("", t.root.GetReportText());

    EXPECT_EQ("moov O(16), L(" + std::to_string(moov->GetSize()) + ")", moov->GetSummaryText());
    EXPECT_EQ(0u, moov->GetHeaderText().find("CZtLumriQTFileElement("));
}

TEST(QtAtomTree, SizesZeroAndLarge)
{
    // Size 0 runs to the end of the file at the top, to the end of the
    // parent inside one; size 1 takes a 64-bit size after the type.
    const std::string large = Be32(1) + "wide" + Be64(16 + 3) + "xyz";
    Tree t(Atoms({Atom("moov", Atoms({large, Be32(0) + "free" + "12345"})), Be32(0) + "mdat" + "0123456789"}));
    CZtLumriQTFileElement* moov = Child(&t.root, "moov");
    ASSERT_TRUE(moov);
    CZtLumriQTFileElement* wide = Child(moov, "wide");
    ASSERT_TRUE(wide);
    EXPECT_EQ(19u, wide->GetSize());
    EXPECT_EQ(wide->GetStartOffset() + 16, wide->GetPayloadOffset());
    EXPECT_EQ(13u, Child(moov, "free")->GetSize());
    EXPECT_EQ(18u, Child(&t.root, "mdat")->GetSize());
    EXPECT_EQ(t.root.GetSize(), Child(&t.root, "mdat")->GetStartOffset() + 18);
}

TEST(QtAtomTree, BrokenChildrenStayAsBytesWithAReport)
{
    struct Case
    {
        const char* name;
        std::string payload;  // of a "udta" atom at offset 0
        std::string kids;     // its children afterwards
        std::string report;   // its own report
        bool ownBytes;        // its data holds its own bytes
        std::string lastReport;
    };
    const Case cases[] = {
        {"not atoms", std::string("\x00\x00\x00\x10\x01\x02\x03\x04", 8) + "12345678", "", "Cannot identify children",
         true, ""},
        {"runs past its parent after a sibling", Atom("name", "ab") + Be32(100) + "long" + "cd", "name;long;", "",
         false, "Child length error"},
        {"64-bit size past the parent", Be32(1) + "wide" + Be64(uint64_t(1) << 32 | 8), "", "Cannot identify children",
         true, ""},
        {"smaller than its header", Atom("name") + Be32(4) + "tiny", "name;tiny;", "", false, "Child length error"},
    };
    for (const Case& c : cases)
    {
        const std::string udta = Atom("udta", c.payload);
        Tree t(Atoms({udta, Atom("moov")}));
        CZtLumriQTFileElement* element = Child(&t.root, "udta");
        ASSERT_TRUE(element) << c.name;
        EXPECT_EQ(c.kids, Kids(*element)) << c.name;
        EXPECT_EQ(c.report.empty() ? "" : "ERROR REPORT:  " + c.report + "\r\n", element->GetReportText()) << c.name;
        EXPECT_EQ(c.ownBytes ? udta : "", element->GetData()) << c.name;
        if (!c.lastReport.empty())
        {
            auto* last = static_cast<CZtLumriQTFileElement*>(element->GetChildren().back());
            EXPECT_EQ("ERROR REPORT:  " + c.lastReport + "\r\n", last->GetReportText()) << c.name;
            EXPECT_EQ(udta.substr(last->GetStartOffset()), last->GetData()) << c.name;
        }
        EXPECT_TRUE(Child(&t.root, "moov")) << c.name << ": the siblings of the parent are untouched";
    }
}

TEST(QtAtomTree, AFragmentedFileStopsAtItsFirstMovieData)
{
    Tree t(Atoms({Atom("ftyp", "iso5"), Atom("moov"), Atom("moof", Atom("mfhd", Be32(0) + Be32(1))), Atom("mdat", "1"),
                  Atom("moof"), Atom("mdat", "2")}));
    EXPECT_EQ("ftyp;moov;moof;mdat;", Kids(t.root));
    // Taken down and read again, the same atoms come back.
    t.root.DeleteChildren();
    EXPECT_EQ(nullptr, CZtLumriQTFileElement::FindChild(nullptr, QtType("moov")));
    EXPECT_EQ("ftyp;moov;moof;mdat;", Kids(t.root));
}

TEST(QtAtomTree, TypeTexts)
{
    struct Case
    {
        uint32_t type;
        const char* text;
    };
    const Case cases[] = {{QtType("moov"), "moov"}, {1, "1000000"}, {0x61620063, "63006261"}, {0xA9786D6C, "6c6d78a9"}};
    for (const Case& c : cases)
        EXPECT_EQ(c.text, CZtLumriQTFileElement(nullptr, 0, c.type).GetTypeText()) << c.type;
}

TEST(QtAtomTree, ProbeFindsAMovieAmongTheTopLevelAtoms)
{
    struct Case
    {
        const char* name;
        std::string bytes;
        bool quickTime;
    };
    const Case cases[] = {
        {"movie last", Atoms({Atom("ftyp", "isom"), Atom("free"), Atom("mdat", "1234"), Atom("moov")}), true},
        {"movie behind a large atom", Atoms({Be32(1) + "mdat" + Be64(20) + "abcd", Atom("moov")}), true},
        {"size 0 first", Be32(0) + "mdat" + Atom("moov"), false},
        {"no movie", Atoms({Atom("ftyp"), Atom("mdat", "12")}), false},
        {"movie past the end", Atoms({Be32(400) + "mdat", Atom("moov")}), false},
        {"cut inside a header", std::string("\0\0\0", 3), false},
    };
    for (const Case& c : cases)
    {
        TempFile file(c.bytes);
        CIpeByteStream stream(file.Path().c_str(), false);
        stream.seekg(2);
        EXPECT_EQ(c.quickTime, CZtLumriQTFileElement::IsQuickTimeStream(stream)) << c.name;
        EXPECT_EQ(2, stream.tellg()) << c.name;
    }
}
