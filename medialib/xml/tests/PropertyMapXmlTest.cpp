#include "xml/PropertyMapXml.h"

#include <limits>

#include "fileio/KuResultCodes.h"
#include "serial/KuPropertyMap.h"
#include "xml/KuXML.h"
#include "xml/tests/XmlTestSupport.h"

using namespace xmltest;

namespace {

struct MapDocument
{
    MapDocument()
    {
        EXPECT_EQ(KuXMLDocument::CreateNew(u"File", doc.out()), KU_S_OK);
        root.reset(doc->GetDocumentElement());
    }
    HRESULT Write(KuPropertyMap map) { return ExchangePropertyMapXml(root.get(), doc.get(), &map, u"Map", 1); }
    // Saves, checks the file with xmllint and loads it again.
    void SaveAndReload(const TempFolder& folder)
    {
        ASSERT_EQ(doc->Save(folder.WideFile("map.xml").c_str()), KU_S_OK);
        ASSERT_TRUE(WellFormed(folder.File("map.xml")));
        ASSERT_EQ(KuXMLDocument::Open(folder.WideFile("map.xml").c_str(), doc.out()), KU_S_OK);
        root.reset(doc->GetDocumentElement());
    }
    KuPropertyMap Read(HRESULT expected = KU_S_OK)
    {
        KuPropertyMap map;
        map.SetInt(u"Stale", 1);
        EXPECT_EQ(ExchangePropertyMapXml(root.get(), doc.get(), &map, u"Map", -1), expected);
        return map;
    }
    KuXmlRef<KuXMLDocument> doc;
    KuXmlRef<KuXMLElement> root;
};

} // namespace

TEST(PropertyMapXml, EveryTypeRoundTripsThroughAFile)
{
    KuPropertyMap inner;
    inner.SetDouble(u"Rate", 25);
    KuPropertyMap deeper;
    deeper.SetString(u"Leaf", u"x");
    inner.SetMap(u"Deeper", deeper);

    const struct {
        const char16_t* key;
        KuProperty value;
        int code;
        const char* xmlText; // as xmllint reads it (maps: see below)
    } cases[] = {
        {u"AInt", -7, 1, "-7"},
        {u"BLong", KuLong(-2147483647 - 1), 2, "-2147483648"},
        {u"CULong", KuULong(4294967295u), 3, "4294967295"},
        {u"DUInt", 3000000000u, 4, "3000000000"},
        {u"EBool", true, 5, "-1"},
        {u"FInt64", int64_t(-9000000000000000000), 6, "-9000000000000000000"},
        {u"GUInt64", std::numeric_limits<uint64_t>::max(), 7, "18446744073709551615"},
        {u"HFloat", 0.1f, 8, "0.100000001"},
        {u"IDouble", 1.0 / 3, 9, "0.33333333333333331"},
        {u"JString", _KuString(u"a<b&\u00e9\U0001F600"), 12, "a<b&\xc3\xa9\xf0\x9f\x98\x80"},
        {u"KMap", inner, 13, nullptr},
        {u"LEmptyString", _KuString(), 12, ""},
        {u"MFalse", false, 5, "0"},
    };
    KuPropertyMap map;
    for (const auto& c : cases)
        map.emplace(c.key, c.value);

    TempFolder folder;
    MapDocument d;
    ASSERT_EQ(d.Write(map), KU_S_OK);
    d.SaveAndReload(folder);
    for (const auto& c : cases) {
        const std::string element = "/File/Map/" + ToUtf8(c.key);
        EXPECT_EQ(XPathText(folder.File("map.xml"), element + "/@type"), std::to_string(c.code)) << element;
        if (c.xmlText) {
            EXPECT_EQ(XPathText(folder.File("map.xml"), element), c.xmlText) << element;
        }
    }
    EXPECT_EQ(XPathText(folder.File("map.xml"), "/File/Map/KMap/Deeper/Leaf/@type"), "12");
    EXPECT_EQ(XPathText(folder.File("map.xml"), "/File/Map/KMap/Deeper/Leaf"), "x");
    EXPECT_EQ(XPathText(folder.File("map.xml"), "/File/Map/KMap/Rate"), "25");

    const KuPropertyMap back = d.Read();
    EXPECT_EQ(back, map);
    EXPECT_EQ(back.at(u"BLong").type(), typeid(KuLong));
    EXPECT_EQ(back.count(u"Stale"), 0u);
}

TEST(PropertyMapXml, KeyOrderAndTheWrittenForm)
{
    KuPropertyMap inner;
    inner.SetDouble(u"Rate", 25);
    KuPropertyMap map;
    map.SetInt(u"Width", 1920);
    map.SetString(u"Name", u"abc");
    map.SetMap(u"Inner", inner);
    TempFolder folder;
    MapDocument d;
    ASSERT_EQ(d.Write(map), KU_S_OK);
    ASSERT_EQ(d.doc->Save(folder.WideFile("m.xml").c_str()), KU_S_OK);
    const std::string text = ReadAll(folder.File("m.xml"));
    EXPECT_NE(text.find("  <Map>\n    <Inner type=\"13\">\n      <Rate type=\"9\">25</Rate>\n    </Inner>\n"
                        "    <Name type=\"12\">abc</Name>\n    <Width type=\"1\">1920</Width>\n  </Map>\n"),
              std::string::npos)
        << text;
}

TEST(PropertyMapXml, EmptyMapsPointersAndDirections)
{
    MapDocument d;
    ASSERT_EQ(d.Write(KuPropertyMap()), KU_S_OK);
    KuXmlRef<KuXMLElement> none;
    EXPECT_EQ(d.root->SelectSingleNode(u"Map", none.out()), KU_S_FALSE);
    EXPECT_TRUE(d.Read(KU_S_FALSE).empty());

    // Texts held by pointer have no XML form: written as a type, lost.
    static const char16_t text[] = u"held";
    KuPropertyMap map;
    map.emplace(u"Held", KuProperty::HoldPointer(text));
    map.emplace(u"Empty", KuProperty());
    map.emplace(u"Guid", GUID{});
    map.SetInt(u"Kept", 5);
    ASSERT_EQ(d.Write(map), KU_S_OK);
    KuXmlRef<KuXMLElement> held;
    ASSERT_EQ(d.root->SelectSingleNode(u"Map/Held[@type=11]", held.out()), KU_S_OK);
    ASSERT_EQ(d.root->SelectSingleNode(u"Map/Empty[@type=-1]", held.out()), KU_S_OK);
    ASSERT_EQ(d.root->SelectSingleNode(u"Map/Guid[@type=-1]", held.out()), KU_S_OK);
    KuPropertyMap kept;
    kept.SetInt(u"Kept", 5);
    EXPECT_EQ(d.Read(), kept);

    EXPECT_EQ(ExchangePropertyMapXml(d.root.get(), d.doc.get(), &map, u"Map", 0), KU_S_OK);
    EXPECT_EQ(ExchangePropertyMapXml(d.root.get(), d.doc.get(), nullptr, u"Map", -1), KU_S_OK);
    EXPECT_EQ(map.size(), 4u);
}

TEST(PropertyMapXml, ReadingSkipsAndKeepsFirst)
{
    TempFolder folder;
    WriteAll(folder.File("r.xml"), "<File><Map>"
                                   "<A type=\"1\">1</A><A type=\"1\">2</A>"
                                   "<NoType>3</NoType><Zero type=\"0\">4</Zero>"
                                   "<Narrow type=\"10\"/><Wide type=\"11\"/><Unknown type=\"99\">5</Unknown>"
                                   "<Bad type=\"9\">abc</Bad><Empty type=\"13\"/>"
                                   "</Map></File>");
    MapDocument d;
    ASSERT_EQ(KuXMLDocument::Open(folder.WideFile("r.xml").c_str(), d.doc.out()), KU_S_OK);
    d.root.reset(d.doc->GetDocumentElement());
    KuPropertyMap expected;
    expected.SetInt(u"A", 1);
    expected.SetDouble(u"Bad", 0);
    expected.SetMap(u"Empty", KuPropertyMap());
    EXPECT_EQ(d.Read(), expected);
}

TEST(PropertyMapXml, KeyThatIsNoElementNameLeavesNothing)
{
    MapDocument d;
    KuPropertyMap map;
    map.SetInt(u"Good", 1);
    map.SetInt(u"not a name", 2);
    EXPECT_LT(d.Write(map), 0);
    KuXmlRef<KuXMLElement> none;
    EXPECT_EQ(d.root->SelectSingleNode(u"Map", none.out()), KU_S_FALSE);
}

TEST(PropertyMapXml, MadeHoldersKeepExactTypeAndValue)
{
    const struct {
        std::unique_ptr<KuProperty::content> made;
        KuProperty expected;
    } cases[] = {
        {MakePropertyContent(KuLong(-2147483647 - 1)), KuLong(-2147483647 - 1)},
        {MakePropertyContent(KuULong(4294967295u)), KuULong(4294967295u)},
        {MakePropertyContent(-0.5f), -0.5f},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.expected.type().name());
        ASSERT_TRUE(c.made);
        EXPECT_EQ(c.made->type(), c.expected.type());
        EXPECT_TRUE(c.made->equals(*c.expected.holder()));
        EXPECT_EQ(c.made->to_text(), c.expected.to_text());
    }
    // A long is not an int of the same value, nor a float a double.
    EXPECT_FALSE(MakePropertyContent(KuLong(7))->equals(*KuProperty(7).holder()));
    EXPECT_FALSE(MakePropertyContent(0.5f)->equals(*KuProperty(0.5).holder()));
}
