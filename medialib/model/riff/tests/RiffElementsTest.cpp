// RIFF chunk trees of both families over files built byte by byte.
#include <gtest/gtest.h>

#include <algorithm>
#include <list>

#include "CMediaFile.h"
#include "IpeByteStream.h"
#include "model/riff/RiffElements.h"
#include "model/riff/tests/RiffTestFiles.h"

using namespace rifftest;

namespace {

template <typename Element>
struct Root : CMediaFile, Element
{
    explicit Root(const TempFile& file) : CMediaFile(file.Stream()) {}
};

std::string Ids(CMediaFileElement& element)
{
    std::string out;
    for (CMediaFileElement* child : element.GetChildren())
        out += child->GetSummaryText() + ";";
    return out;
}

std::string PcmFormat(uint16_t tag) { return Le16(tag) + Le16(2) + Le32(48000) + Le32(192000) + Le16(4) + Le16(16); }

} // namespace

TEST(RiffElements, AviTreeListsChunksAndPads)
{
    const std::string avih = Chunk("avih", std::string(56, '\1'));
    const std::string strh = Chunk("strh", "vids" + std::string("dvsd") + std::string(48, '\0'));
    const std::string strf = Chunk("strf", Le32(40) + Le32(720) + Le32(576) + std::string(28, '\0'));
    TempFile file(Riff("AVI ", List("hdrl", avih + List("strl", strh + strf)) + Chunk("odd1", "1234567") +
                                   Chunk("JUNK", "xy") + Chunk("ix10", "ab") + Chunk("ix07", std::string(32, '\0'))));
    Root<CZtLumriRIFFFileElement> root(file);
    const size_t hdrlLength = 4 + avih.size() + 12 + strh.size() + strf.size();
    EXPECT_EQ(" LIST(hdrl) O(12) L(" + std::to_string(hdrlLength) + ")", root.FindChild(RiffId("hdrl"))->GetSummaryText());
    EXPECT_EQ(" odd1 O(" + std::to_string(12 + 8 + hdrlLength) + ") L(7)", root.FindChild(RiffId("odd1"))->GetSummaryText());
    CZtLumriRIFFFileElement* hdrl = root.FindChild(RiffId("hdrl"));
    ASSERT_TRUE(hdrl);
    EXPECT_EQ(24u, hdrl->GetPayloadOffset());
    EXPECT_EQ(uint64_t(hdrl->GetLength()) - 4, hdrl->GetDataSize());
    CZtLumriRIFFFileElement* header = hdrl->FindChild(RiffId("avih"));
    ASSERT_TRUE(header);
    EXPECT_EQ(64u, header->GetData().size()) << "the whole chunk, read with its parent";
    EXPECT_NE(std::string::npos, header->GetDataText().find("\r\n MicroSecPerFrame       16843009   "));
    CZtLumriRIFFFileElement* format = hdrl->FindChild(RiffId("strl"))->FindChild(RiffId("strf"));
    ASSERT_TRUE(format);
    EXPECT_TRUE(format->IsVideoStream());
    EXPECT_NE(std::string::npos, format->GetDataText().find("\r\n Height            576 "));
    // The odd chunk's pad byte is skipped: the next header follows it.
    CZtLumriRIFFFileElement* junk = root.FindChild(RiffId("JUNK"));
    ASSERT_TRUE(junk);
    EXPECT_EQ(root.FindChild(RiffId("odd1"))->GetPayloadOffset() + 8, junk->GetStartOffset());
    EXPECT_EQ("CZtLumriRIFFFileElement", root.FindChild(RiffId("ix10"))->GetClassName());
    EXPECT_EQ("CZtLumriIX00Element", root.FindChild(RiffId("ix07"))->GetClassName());
    EXPECT_EQ("", root.GetReportText());
}

TEST(RiffElements, BrokenHeadersAndRootReports)
{
    // A zero-length chunk with an id still becomes a child and turns the
    // parent into a block of its bytes; id and length 0 end the reader.
    TempFile zero(Riff("AVI ", List("movi", Chunk("00dc", "ab") + std::string("00db") + Le32(0) + Chunk("01wb", "cd") +
                                              std::string(8, '\0') + Chunk("02wb", "ef"))));
    Root<CZtLumriRIFFFileElement> root(zero);
    CZtLumriRIFFFileElement* movi = root.FindChild(RiffId("movi"));
    ASSERT_TRUE(movi);
    std::list<CZtLumriRIFFFileElement*> kids;
    for (CMediaFileElement* child : movi->GetChildren())
        kids.push_back(static_cast<CZtLumriRIFFFileElement*>(child));
    ASSERT_EQ(3u, kids.size()) << "00dc, 00db and 01wb; the zero header ends the list";
    EXPECT_EQ("01wb", kids.back()->GetFourCCText());
    EXPECT_FALSE(movi->GetData().empty());
    EXPECT_EQ(0u, movi->GetData().find("00dc"));

    // A file shorter than its RIFF size, and a RIFF that is no WAVE.
    std::string cut = Riff("AVI ", Chunk("JUNK", std::string(100, 'j')));
    cut.resize(60);
    TempFile truncated(cut);
    Root<CZtLumriRIFFFileElement> shortRoot(truncated);
    shortRoot.GetChildren();
    EXPECT_NE(std::string::npos, shortRoot.GetReportText().find("File maybe truncated."));
    EXPECT_NE(std::string::npos, shortRoot.GetParseReport().find("File appears to be truncated. "));

    TempFile notWave(Riff("AVI ", Chunk("fmt ", PcmFormat(1))));
    Root<CZtLumriWavFileElement> wav(notWave);
    EXPECT_EQ(" fmt  O(12) L(16);", Ids(wav));
    EXPECT_EQ("ERROR REPORT:  File type is not 'WAVE'.\r\n", wav.GetReportText());
}

TEST(RiffElements, WavChunksAreReadWhenAskedFor)
{
    struct Case
    {
        uint16_t tag;
        size_t lines;
    };
    for (const Case c : {Case{1, 6}, Case{6, 5}})
    {
        TempFile file(Riff("WAVE", Chunk("fmt ", PcmFormat(c.tag)) + Chunk("data", std::string(16, '\0')) +
                                       Chunk("idx1", Chunk("01wb", "") + Le32(0x10) + Le32(4) + Le32(8).substr(0, 4))));
        Root<CZtLumriWavFileElement> root(file);
        auto* fmt = dynamic_cast<CZtLumriWavFmtElement*>(root.FindChild(RiffId("fmt ")));
        ASSERT_TRUE(fmt);
        EXPECT_TRUE(fmt->GetData().empty()) << "nothing read at once";
        fmt->GetChildren();
        EXPECT_EQ(48000u, fmt->GetFormat().samplesPerSecond);
        EXPECT_EQ(c.tag == 1 ? 16 : 0, fmt->GetFormat().bitsPerSample);
        const std::string text = fmt->GetDataText();
        EXPECT_EQ(c.lines, size_t(std::count(text.begin(), text.end(), '\n'))) << text;
        auto* idx1 = dynamic_cast<CZtLumriWavIdx1Element*>(root.FindChild(RiffId("idx1")));
        ASSERT_TRUE(idx1);
        idx1->GetChildren();
        ASSERT_EQ(1u, idx1->GetEntries().size());
        EXPECT_EQ(RiffId("01wb"), idx1->GetEntries()[0].chunkId);
    }
}
