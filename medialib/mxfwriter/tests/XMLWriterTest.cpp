#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "core/util/Assert.h"
#include "mxfwriter/XMLWriter.h"

using zarkit::XMLAttributeList;

namespace {

XMLAttributeList Attributes(std::initializer_list<std::pair<std::string, std::string>> pairs)
{
    XMLAttributeList list;
    for (const auto& p : pairs)
        list.insert({"", p.first, p.first, p.second});
    return list;
}

struct Doc
{
    std::shared_ptr<std::ostringstream> text = std::make_shared<std::ostringstream>();
    std::shared_ptr<XMLWriter> writer = std::make_shared<XMLWriter>(text);
};

} // namespace

// The layout of a whole NRT document, item filter in front, against a golden file.
TEST(XMLWriter, NrtDocumentMatchesTheGoldenFile)
{
    Doc doc;
    std::vector<std::string> reports;
    auto filter = std::make_shared<InvalidUTF8ItemFilter>(doc.writer);
    filter->setErrorHandler([&](const std::string& m) { reports.push_back(m); });
    zarkit::XMLContentHandler& h = *filter;
    const std::string ns = kNrtNamespace;
    h.startDocument();
    h.startPrefixMapping("", ns);
    h.startPrefixMapping("lib", "urn:schemas-kuvo:lib");
    h.startPrefixMapping("lib", "urn:ignored-second");
    h.startElement(ns, "NonRealTimeMeta", "NonRealTimeMeta", Attributes({{"lastUpdate", "2026-12-17T12:00:00Z"}}));
    h.startElement(ns, "Duration", "Duration", Attributes({{"value", "25"}}));
    h.endElement(ns, "Duration", "Duration");
    h.startElement(ns, "CreationDate", "CreationDate", Attributes({{"value", "line1\nline2 \"q\" & <>"}}));
    h.endElement(ns, "CreationDate", "CreationDate");
    h.startElement(ns, "Title", "Title", {});
    h.characters("Rock & roll\nsecond line\tTAB");
    h.endElement(ns, "Title", "Title");
    h.startElement(ns, "UserDescArea", "UserDescArea", {});
    h.startElement(ns, "Item", "Item", Attributes({{"name", "bad"}, {"value", "\xC3\x28"}}));
    h.characters("dropped");
    h.endElement(ns, "Item", "Item");
    h.startElement(ns, "Item", "Item", Attributes({{"name", "good"}, {"value", "caf\xC3\xA9"}}));
    h.endElement(ns, "Item", "Item");
    h.endElement(ns, "UserDescArea", "UserDescArea");
    h.startElement(ns, "Note", "Note", {});
    h.characters("\xC3\x28\xC2\x84\xC2\x85");
    h.startElement("urn:schemas-kuvo:lib", "Mark", "lib:Mark", {});
    h.endElement("urn:schemas-kuvo:lib", "Mark", "lib:Mark");
    h.endElement(ns, "Note", "Note");
    h.endElement(ns, "NonRealTimeMeta", "NonRealTimeMeta");
    h.endDocument();

    std::ifstream golden(KUVO_MXFWRITER_TEST_DIR "/NrtGolden.xml", std::ios::binary);
    ASSERT_TRUE(golden);
    std::stringstream expected;
    expected << golden.rdbuf();
    EXPECT_EQ(doc.text->str(), expected.str());
    EXPECT_EQ(reports, (std::vector<std::string>{"item - bad - has invalid UTF-8 characters"}));
}

TEST(XMLWriter, EmptyRootAndUnbalancedEnds)
{
    Doc doc;
    doc.writer->startDocument();
    doc.writer->startElement("", "A", "A", {});
    doc.writer->endElement("", "A", "A");
    doc.writer->endDocument();
    EXPECT_EQ(doc.text->str(), "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<A/>\n");
    EXPECT_THROW(doc.writer->endElement("", "A", "A"), util::assertion_failure);
}

TEST(XMLWriter, EscapesDisallowedCharactersAndRepairsUtf8)
{
    struct Case
    {
        std::string in, text, attribute;
    };
    const Case cases[] = {
        {"\x01", "&#x1;", "&#x1;"},
        {"\xC2\x9B", "&#x9B;", "&#x9B;"},
        {"\xEF\xBF\xBE", "&#xFFFE;", "&#xFFFE;"},
        {"\xEF\xB7\x90", "&#xFDD0;", "&#xFDD0;"},
        {"\xE0\x80\xAF", "\xEF\xBF\xBD", "\xEF\xBF\xBD"},  // overlong
        {"\xED\xA0\x80", "\xEF\xBF\xBD", "\xEF\xBF\xBD"},  // surrogate
        {"\xF0\x9F\x98\x80", "\xF0\x9F\x98\x80", "\xF0\x9F\x98\x80"},
        {"\xFF" "a", "\xEF\xBF\xBD" "a", "\xEF\xBF\xBD" "a"},
        {"\r\t'", "\r\t&apos;", "&#xD;&#x9;&apos;"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(EscapeXmlText(c.in), c.text) << c.in;
        EXPECT_EQ(EscapeXmlAttribute(c.in), c.attribute) << c.in;
    }
}

TEST(InvalidUTF8ItemFilter, KeepsItemsWithoutValueAndAssertsOnStrayEnds)
{
    Doc doc;
    InvalidUTF8ItemFilter filter(doc.writer);
    filter.startDocument();
    filter.startElement(kNrtNamespace, "Item", "Item", Attributes({{"name", "n"}}));
    filter.endElement(kNrtNamespace, "Item", "Item");
    EXPECT_NE(doc.text->str().find("<Item name=\"n\"/>"), std::string::npos);
    filter.startElement(kNrtNamespace, "Item", "Item", Attributes({{"value", "\x80"}}));
    EXPECT_THROW(filter.endElement(kNrtNamespace, "Other", "Other"), util::assertion_failure);
}

#include "mxfwriter/NrtXml.h"

TEST(BuildNrtXml, DocumentOfTheMetadataWithoutInvalidItems)
{
    auto m = std::make_shared<RenderMetadata>();
    m->duration = 250;
    m->editRate = {30000, 1001};
    m->interlaced = true;
    m->displayWidth = 1920;
    m->displayHeight = 540;
    m->profileAndLevel = 0x7A29;
    m->soundChannels = 1;
    m->nrtItems = {{"ok", "caf\xC3\xA9"}, {"bad", "\xC3\x28"}};
    const std::string text = BuildNrtXml(*m, true);
    EXPECT_NE(text.find("<Duration value=\"250\"/>"), std::string::npos) << text;
    EXPECT_NE(text.find("captureFps=\"29.97i\""), std::string::npos) << text;
    EXPECT_NE(text.find("videoCodec=\"AVC_1920_1080_H422IP@L41\""), std::string::npos) << text;
    EXPECT_NE(text.find("name=\"ok\""), std::string::npos);
    EXPECT_EQ(text.find("name=\"bad\""), std::string::npos);

    std::vector<uint8_t> bytes{1, 2, 3};
    EXPECT_TRUE(NrtMetadataSupplier(m).EncodeNonRealTimeMetadata(bytes, 0));
    EXPECT_EQ(std::string(bytes.begin(), bytes.end()).substr(0, 5), "<?xml");
    EXPECT_FALSE(NrtMetadataSupplier(nullptr).EncodeNonRealTimeMetadata(bytes, 0));
    EXPECT_TRUE(bytes.empty());
}
