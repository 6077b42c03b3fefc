#include "xml/PropertyMapListXml.h"

#include <sstream>

#include "core/GuidText.h"
#include "fileio/KuResultCodes.h"
#include "xml/tests/XmlTestSupport.h"

using namespace xmltest;

namespace {

std::string Write(const std::vector<KuPropertyMap>& maps)
{
    std::ostringstream out;
    EXPECT_EQ(WritePropertyMapListDocument(maps, out), KU_S_OK);
    return out.str();
}

std::vector<KuPropertyMap> Read(const std::string& text)
{
    std::vector<KuPropertyMap> maps;
    ReadPropertyMapListDocument(text, maps);
    return maps;
}

} // namespace

TEST(PropertyMapListXml, EveryKindRoundTripsAndXmllintReadsIt)
{
    GUID guid;
    StringToGuid(u"E044B33F-9529-41D0-A698-7AE603C05CCD", guid);
    KuPropertyMap deep;
    deep.SetString(u"leaf", u"a < b");
    KuPropertyMap inner;
    inner.SetMap(u"deep", deep);
    inner.SetDouble(u"d", 0.1);
    KuPropertyMap map;
    map.SetInt(u"int", -5);
    map.SetUInt(u"uint", 4000000000u);
    map.SetLong(u"long", KuLong(-6));
    map.SetULong(u"ulong", KuULong(7));
    map.SetInt64(u"int64", INT64_MIN);
    map.SetUInt64(u"uint64", UINT64_MAX);
    map.SetString(u"string", u"x & \u00e9");
    map.SetDouble(u"double", 1.0 / 3);
    map.SetFloat(u"float", 0.1f);
    map.SetBool(u"bool", true);
    map.SetGuid(u"guid", guid);
    map.AddUIntList(u"uints", {1, 2});
    map.AddInt64List(u"int64s", {-1});
    map.AddUInt64List(u"uint64s", {});
    map.AddStringList(u"strings", {u"", u"two"});
    map.SetMap(u"map", inner);
    map.AddPropertyMapList(u"maps", {inner, KuPropertyMap()});
    const std::string text = Write({map, KuPropertyMap()});
    const auto back = Read(text);
    ASSERT_EQ(back.size(), 2u);
    EXPECT_EQ(back[0], map);
    EXPECT_TRUE(back[1].empty());

    TempFolder folder;
    WriteAll(folder.File("l.xml"), text);
    EXPECT_TRUE(WellFormed(folder.File("l.xml")));
    EXPECT_EQ(XPathText(folder.File("l.xml"), "/File/@type"), "propertymap_list");
    EXPECT_EQ(XPathText(folder.File("l.xml"), "/File/item[1]/guid"), "e044b33f-9529-41d0-a698-7ae603c05ccd");
    EXPECT_EQ(XPathText(folder.File("l.xml"), "/File/item[1]/maps/item[1]/deep/leaf"), "a < b");
    EXPECT_EQ(XPathText(folder.File("l.xml"), "name(/File/item[1]/*[1])"), "bool");
}

TEST(PropertyMapListXml, SkipsWhatItCannotName)
{
    KuPropertyMap map;
    map[u"point"] = double2(1, 2);
    map.SetInt(u"kept", 1);
    const std::string text = Write({map});
    EXPECT_NE(text.find("<point/>"), std::string::npos) << text;
    KuPropertyMap kept;
    kept.SetInt(u"kept", 1);
    EXPECT_EQ(Read(text), std::vector<KuPropertyMap>{kept});

    const std::string hand = "<File><item><a type=\"Int\">1</a><b>2</b><c type=\"int\">3</c><c type=\"int\">4</c>"
                             "<l type=\"uint_list\"><item>1</item><other>9</other><item>2</item></l></item>"
                             "<other/></File>";
    KuPropertyMap expected;
    expected.SetInt(u"c", 3);
    expected.AddUIntList(u"l", {1, 2});
    EXPECT_EQ(Read(hand), std::vector<KuPropertyMap>{expected});
    EXPECT_TRUE(Read("not a document").empty());
    EXPECT_TRUE(Read("<Other><item/></Other>").empty());
    EXPECT_TRUE(Read(Write({})).empty());

    KuPropertyMap bad;
    bad.SetInt(u"not a name", 1);
    std::ostringstream out;
    EXPECT_LT(WritePropertyMapListDocument({bad}, out), 0);
    EXPECT_TRUE(out.str().empty());
    EXPECT_EQ(PropertyValueKindName(KuPropertyKindOther), std::u16string(u"unknown"));
    EXPECT_EQ(PropertyValueKindFromName(u"Int"), KuPropertyKindOther);
}
