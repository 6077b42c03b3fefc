#include "serial/PropertyMapDocument.h"

#include <cmath>
#include <cstdio>
#include <fstream>
#include <limits>
#include <sstream>

#include <gtest/gtest.h>
#include <unistd.h>

#include "core/GuidText.h"

namespace {

std::string Write(const std::vector<KuPropertyMap>& maps)
{
    std::ostringstream out;
    WritePropertyMapDocument(out, maps);
    return out.str();
}

// The entries of one map, as written at indentation 0.
std::string Entries(const KuPropertyMap& map)
{
    std::ostringstream out;
    WritePropertyMapEntries(out, map, 0);
    return out.str();
}

// The maps of "<file><item>...</item></file>".
KuPropertyMap ReadItem(const std::string& entries)
{
    const auto maps = ReadPropertyMapDocument("<file><item>" + entries + "</item></file>");
    EXPECT_EQ(maps.size(), 1u);
    return maps.empty() ? KuPropertyMap() : maps.front();
}

std::string Shell(const std::string& command, int* status)
{
    std::string out;
    FILE* pipe = popen((command + " 2>&1").c_str(), "r");
    char buffer[512];
    size_t got;
    while (pipe && (got = fread(buffer, 1, sizeof buffer, pipe)) > 0)
        out.append(buffer, got);
    *status = pipe ? pclose(pipe) : -1;
    return out;
}

} // namespace

TEST(PropertyMapDocument, WritesTheDocumentedLayout)
{
    KuPropertyMap g;
    g.SetUInt64(u"h", 5);
    KuPropertyMap j;
    j.SetString(u"j", u"k");
    KuPropertyMap map;
    map.SetInt(u"a", -7);
    map.SetString(u"b", u"x<y");
    map.SetDouble(u"c", 0.1);
    map.SetFloat(u"d", 0.1f);
    map.SetBool(u"e", true);
    map.AddUIntList(u"f", {1, 2});
    map.SetMap(u"g", g);
    map.AddPropertyMapList(u"i", {j, KuPropertyMap()});
    EXPECT_EQ(Write({map}), "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n"
                            "<file>\n"
                            "  <item>\n"
                            "    <int name=\"a\">-7</int>\n"
                            "    <string name=\"b\">x&lt;y</string>\n"
                            "    <double name=\"c\">0.10000000000000001</double>\n"
                            "    <float name=\"d\">0.1</float>\n"
                            "    <bool name=\"e\">1</bool>\n"
                            "    <uintlist name=\"f\">\n"
                            "      <uint>1</uint>\n"
                            "      <uint>2</uint>\n"
                            "    </uintlist>\n"
                            "    <propertymap name=\"g\">\n"
                            "      <uint64 name=\"h\">5</uint64>\n"
                            "    </propertymap>\n"
                            "    <propertymaplist name=\"i\">\n"
                            "      <propertymap>\n"
                            "        <string name=\"j\">k</string>\n"
                            "      </propertymap>\n"
                            "      <propertymap>\n"
                            "      </propertymap>\n"
                            "    </propertymaplist>\n"
                            "  </item>\n"
                            "</file>\n");
    EXPECT_EQ(Write({}), "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<file>\n</file>\n");
    EXPECT_EQ(Write({KuPropertyMap()}),
              "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<file>\n  <item>\n  </item>\n</file>\n");
}

TEST(PropertyMapDocument, ValueTexts)
{
    GUID guid{0x0a1b2c3d, 0x4e5f, 0x6a7b, {0x8c, 0x9d, 0xae, 0xbf, 0xc0, 0xd1, 0xe2, 0xf3}};
    const struct {
        const char16_t* key;
        KuProperty value;
        std::string line;
    } cases[] = {
        {u"k", -7, "<int name=\"k\">-7</int>"},
        {u"k", std::numeric_limits<uint64_t>::max(), "<uint64 name=\"k\">18446744073709551615</uint64>"},
        {u"k", KuLong(-3), "<long name=\"k\">-3</long>"},
        {u"k", KuULong(3000000000u), "<ulong name=\"k\">3000000000</ulong>"},
        {u"k", false, "<bool name=\"k\">0</bool>"},
        {u"k", 1.0, "<double name=\"k\">1</double>"},
        {u"k", 0.00001, "<double name=\"k\">1.0000000000000001e-005</double>"},
        {u"k", 1e20, "<double name=\"k\">1e+020</double>"},
        {u"k", 16777217.0f, "<float name=\"k\">16777216</float>"},
        {u"k", -103.21731567382812f, "<float name=\"k\">-103.21732</float>"},
        {u"k", guid, "<guid name=\"k\">0a1b2c3d-4e5f-6a7b-8c9d-aebfc0d1e2f3</guid>"},
        {u"k", _KuString(), "<string name=\"k\"></string>"},
        {u"k", _KuString(u"a<b&c>d'e\"f"), "<string name=\"k\">a&lt;b&amp;c&gt;d&apos;e&quot;f</string>"},
        {u"say \"hi\"", 1, "<int name=\"say &quot;hi&quot;\">1</int>"},
        {u"\u00e9", _KuString(u"\u00e9\nx"), "<string name=\"\xc3\xa9\">\xc3\xa9\nx</string>"},
        {u"k", uint16_t(4), ""},
        {u"k", KuProperty(), ""},
        {u"k", std::vector<_KuString>(), "<stringlist name=\"k\">\n</stringlist>"},
        {u"k", std::vector<KuPropertyMap>(), "<propertymaplist name=\"k\">\n</propertymaplist>"},
    };
    for (const auto& c : cases) {
        KuPropertyMap map;
        map.emplace(c.key, c.value);
        EXPECT_EQ(Entries(map), c.line + "\n");
    }
    KuPropertyMap order;
    order.SetInt(u"b", 3);
    order.SetInt(u"a", 2);
    order.SetInt(u"B", 1);
    EXPECT_EQ(Entries(order), "<int name=\"B\">1</int>\n<int name=\"a\">2</int>\n<int name=\"b\">3</int>\n");
}

TEST(PropertyMapDocument, EveryKindReadsBackAndXmllintAgrees)
{
    GUID guid;
    StringToGuid(u"e044b33f-9529-41d0-a698-7ae603c05ccd", guid);
    KuPropertyMap nested;
    nested.SetString(u"deep", u"a&b");
    nested.AddInt64List(u"l", {-1, INT64_MIN, INT64_MAX});
    KuPropertyMap map;
    map.SetInt(u"int", INT32_MIN);
    map.SetUInt(u"uint", UINT32_MAX);
    map.SetLong(u"long", KuLong(-5));
    map.SetULong(u"ulong", KuULong(6));
    map.SetInt64(u"int64", INT64_MIN);
    map.SetUInt64(u"uint64", UINT64_MAX);
    map.SetString(u"string", u"line\nbreak \u00e9 \U0001F600 <&>\"'");
    map.SetDouble(u"double", 1.0 / 3);
    map.SetDouble(u"tiny", 4.9e-324);
    map.SetFloat(u"float", 0.5f);
    map.SetBool(u"bool", true);
    map.SetGuid(u"guid", guid);
    map.AddUIntList(u"uintlist", {0, 1, UINT32_MAX});
    map.AddUInt64List(u"uint64list", {UINT64_MAX});
    map.AddStringList(u"stringlist", {u"", u"x<y"});
    map.SetMap(u"map", nested);
    map.AddPropertyMapList(u"maps", {nested, KuPropertyMap(), nested});
    const std::string text = Write({map, nested, KuPropertyMap()});

    std::vector<KuPropertyMap> back;
    ASSERT_EQ(ReadPropertyMapDocument(text, back), KU_S_OK);
    ASSERT_EQ(back.size(), 3u);
    EXPECT_EQ(back[0], map);
    EXPECT_EQ(back[1], nested);
    EXPECT_TRUE(back[2].empty());
    for (const auto& [key, value] : map)
        EXPECT_EQ(back[0].at(key).type(), value.type()) << std::string(key.begin(), key.end());

    // A float comes back as the float nearest to its eight digits.
    KuPropertyMap f;
    f.SetFloat(u"f", -103.21731567382812f);
    EXPECT_EQ(ReadPropertyMapDocument(Write({f}))[0].at(u"f").AsFloat(), -103.21732f);

    char path[] = "/tmp/kudocXXXXXX";
    const int fd = mkstemp(path);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(write(fd, text.data(), text.size()), ssize_t(text.size()));
    close(fd);
    int status = -1;
    const std::string lint = Shell(std::string("xmllint --noout ") + path, &status);
    EXPECT_EQ(status, 0) << lint;
    const std::string value =
        Shell(std::string("xmllint --xpath 'string(/file/item[1]/string[@name=\"string\"])' ") + path, &status);
    EXPECT_EQ(value, "line\nbreak \xc3\xa9 \xf0\x9f\x98\x80 <&>\"'\n");
    const std::string deep =
        Shell(std::string("xmllint --xpath 'string(/file/item[1]/propertymap[@name=\"map\"]/string)' ") + path, &status);
    EXPECT_EQ(deep, "a&b\n");
    unlink(path);
}

TEST(PropertyMapDocument, ForgivingReaderRules)
{
    const struct {
        std::string entries;
        KuPropertyMap expected;
    } cases[] = {
        {"<int name=\"a\"> 42 </int>", [] { KuPropertyMap m; m.SetInt(u"a", 42); return m; }()},
        {"<int name=\"a\">2147483648</int>", [] { KuPropertyMap m; m.SetInt(u"a", INT32_MAX); return m; }()},
        {"<int name=\"a\">-2147483649</int>", [] { KuPropertyMap m; m.SetInt(u"a", INT32_MIN); return m; }()},
        {"<int64 name=\"a\">-9223372036854775808</int64>",
         [] { KuPropertyMap m; m.SetInt64(u"a", INT64_MIN); return m; }()},
        {"<uint name=\"u\">-1</uint>", [] { KuPropertyMap m; m.SetUInt(u"u", 4294967295u); return m; }()},
        {"<uint64 name=\"u\">99999999999999999999</uint64>",
         [] { KuPropertyMap m; m.SetUInt64(u"u", UINT64_MAX); return m; }()},
        {"<int name=\"a\">0x10</int>", [] { KuPropertyMap m; m.SetInt(u"a", 0); return m; }()},
        {"<bool name=\"b\">true</bool>", [] { KuPropertyMap m; m.SetBool(u"b", false); return m; }()},
        {"<bool name=\"b\">2</bool>", [] { KuPropertyMap m; m.SetBool(u"b", true); return m; }()},
        {"<double name=\"d\">1e999</double>",
         [] { KuPropertyMap m; m.SetDouble(u"d", std::numeric_limits<double>::infinity()); return m; }()},
        {"<double name=\"d\">inf</double>", [] { KuPropertyMap m; m.SetDouble(u"d", 0); return m; }()},
        {"<double name=\"d\">-2.5e1x</double>", [] { KuPropertyMap m; m.SetDouble(u"d", -25); return m; }()},
        {"<double name=\"d\">1e</double>", [] { KuPropertyMap m; m.SetDouble(u"d", 1); return m; }()},
        {"<string name=\"s\">a&amp;lt;b</string>", [] { KuPropertyMap m; m.SetString(u"s", u"a&lt;b"); return m; }()},
        {"<string name=\"s\">&#65;</string>", [] { KuPropertyMap m; m.SetString(u"s", u"&#65;"); return m; }()},
        {"<string name=\"s\"></string>", [] { KuPropertyMap m; m.SetString(u"s", u""); return m; }()},
        {"<string name=\"s\">\xe9</string>", [] { KuPropertyMap m; m.SetString(u"s", u"\u00e9"); return m; }()},
        {"<string name=\"s\">a\r\nb</string>", [] { KuPropertyMap m; m.SetString(u"s", u"a\r\nb"); return m; }()},
        {"<int name=\"a\">1</int><int name=\"a\">2</int>", [] { KuPropertyMap m; m.SetInt(u"a", 1); return m; }()},
        {"<int>3</int>", [] { KuPropertyMap m; m.SetInt(u"", 3); return m; }()},
        {"<uintlist name=\"l\"><uint>1</uint><int>2</int></uintlist>",
         [] { KuPropertyMap m; m.AddUIntList(u"l", {1}); return m; }()},
        {"<propertymaplist name=\"l\"><x>1</x><propertymap><int name=\"i\">4</int></propertymap><y/></y>"
         "</propertymaplist>",
         [] {
             KuPropertyMap inner;
             inner.SetInt(u"i", 4);
             KuPropertyMap m;
             m.AddPropertyMapList(u"l", {inner});
             return m;
         }()},
        {"<other name=\"o\"><int name=\"x\">1</int></other><int name=\"y\">2</int>",
         [] { KuPropertyMap m; m.SetInt(u"y", 2); return m; }()},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ReadItem(c.entries), c.expected) << c.entries;

    // Declaration and CR LF make no difference; other top-level elements
    // and other children of "file" are passed over.
    const std::string plain = "<file><item><int name=\"a\">1</int></item></file>";
    const auto expected = ReadPropertyMapDocument(plain);
    ASSERT_EQ(expected.size(), 1u);
    EXPECT_EQ(ReadPropertyMapDocument("<?xml version=\"1.0\"?>\r\n<file>\r\n<item>\r\n<int name=\"a\">1</int>\r\n"
                                      "</item>\r\n</file>\r\n"),
              expected);
    EXPECT_EQ(ReadPropertyMapDocument("<other><item><int name=\"b\">1</int></item></other>" + plain + ""),
              expected);
    EXPECT_EQ(ReadPropertyMapDocument("<file><thing/></thing><item><int name=\"a\">1</int></item></file>"),
              expected);
    EXPECT_TRUE(ReadPropertyMapDocument("no document").empty());
}

TEST(PropertyMapDocument, HostileTextsEndWithoutHarm)
{
    KuPropertyMap nested;
    nested.SetInt(u"x", 1);
    KuPropertyMap map;
    map.SetMap(u"m", nested);
    map.AddStringList(u"s", {u"a", u"b"});
    map.SetString(u"t", u"q\"r");
    const std::string golden = Write({map, map});
    for (size_t cut = 0; cut <= golden.size(); ++cut)
        ReadPropertyMapDocument(golden.substr(0, cut));
    for (size_t at = 0; at < golden.size(); ++at)
        for (char c : {'<', '>', '"', '=', '?', '/', '\0'}) {
            std::string mutated = golden;
            mutated[at] = c;
            ReadPropertyMapDocument(mutated);
        }

    std::string deep = "<file><item>";
    for (int i = 0; i < 100000; ++i)
        deep += "<propertymap name=\"n\">";
    std::vector<KuPropertyMap> maps(1);
    EXPECT_EQ(ReadPropertyMapDocument(deep, maps), KU_E_FAIL);
    EXPECT_TRUE(maps.empty());
    std::string fine = "<file><item>";
    for (int i = 0; i < 100; ++i)
        fine += "<propertymap name=\"n\">";
    EXPECT_EQ(ReadPropertyMapDocument(fine, maps), KU_S_OK);
    EXPECT_EQ(maps.size(), 1u);
}

TEST(PropertyMapDocument, TextFilesLoseTheirCarriageReturns)
{
    char path[] = "/tmp/kudocXXXXXX";
    const int fd = mkstemp(path);
    ASSERT_GE(fd, 0);
    const std::string bytes = "<file>\r\n<item>\r\n</item>\r\n</file>\r\r";
    ASSERT_EQ(write(fd, bytes.data(), bytes.size()), ssize_t(bytes.size()));
    close(fd);
    std::string text;
    ASSERT_EQ(ReadTextFile(path, text), KU_S_OK);
    EXPECT_EQ(text, "<file>\n<item>\n</item>\n</file>\r\r");
    EXPECT_EQ(ReadTextFile(path, text, 10), KU_E_FAIL);
    unlink(path);
    EXPECT_EQ(ReadTextFile(path, text), KU_E_FAIL);
    EXPECT_TRUE(text.empty());
}
