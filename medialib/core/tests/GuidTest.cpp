#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/GuidCatalog.h"
#include "core/GuidNames.h"
#include "core/GuidText.h"
#include "core/KuGuids.h"
#include "core/KuPresetGuids.h"

namespace {

std::string narrow(const std::u16string& text)
{
    std::string s;
    for (char16_t c : text)
        s.push_back(c < 0x80 ? static_cast<char>(c) : '?');
    return s;
}

TEST(GuidText, FormatsLowerCaseWithoutBraces)
{
    const struct
    {
        GUID guid;
        const char* text;
    } cases[] = {
        {GUID{}, "00000000-0000-0000-0000-000000000000"},
        {IID_IUnknown, "00000000-0000-0000-c000-000000000046"},
        {IID_IKuFileIOManager, "e044b33f-9529-41d0-a698-7ae603c05ccd"},
        {GUID_ZyFileIO_UseDefaultTemplate, "ffffffff-ffff-ffff-ffff-ffffffffffff"},
    };
    for (const auto& c : cases) {
        _KuString wide;
        EXPECT_EQ(FormatGuid(wide, c.guid), 36);
        EXPECT_EQ(narrow(wide), c.text);
        EXPECT_EQ(narrow(GuidToString(c.guid)), c.text);
        std::string n;
        EXPECT_EQ(FormatGuidNarrow(n, c.guid), 36);
        EXPECT_EQ(n, c.text);
        EXPECT_EQ(GuidToStringNarrow(c.guid), c.text);
    }
}

TEST(GuidText, ParsesEitherCaseAndRoundTrips)
{
    GUID upper{}, lower{};
    StringToGuidNarrow("E044B33F-9529-41D0-A698-7AE603C05CCD", upper);
    StringToGuid(u"e044b33f-9529-41d0-a698-7ae603c05ccd", lower);
    EXPECT_EQ(upper, lower);
    EXPECT_EQ(upper, IID_IKuFileIOManager);
    const uint8_t data4[8] = {0xa6, 0x98, 0x7a, 0xe6, 0x03, 0xc0, 0x5c, 0xcd};
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(upper.Data4[i], data4[i]);

    for (int i = 0; i < 20; ++i) {
        const GUID g = CreateGuid();
        GUID wide{}, narrowBack{};
        StringToGuid(GuidToString(g), wide);
        StringToGuidNarrow(GuidToStringNarrow(g), narrowBack);
        EXPECT_EQ(wide, g);
        EXPECT_EQ(narrowBack, g);
    }
}

TEST(GuidText, OnlyCompleteTextsParse)
{
    const struct
    {
        const char* text;
        bool valid;
    } cases[] = {
        {"e044b33f-9529-41d0-a698-7ae603c05ccd", true},
        {"e044b33f-9529-41d0-a698-7ae603c05ccd}trailing", true}, // text after the last field is not read
        {"{e044b33f-9529-41d0-a698-7ae603c05ccd}", false},
        {"e044b33f-9529-41d0-a698-7ae603c05c", false},
        {"e044b33f:9529-41d0-a698-7ae603c05ccd", false},
        {"", false},
        {"zzzzzzzz-9529-41d0-a698-7ae603c05ccd", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        _KuString wide(c.text, c.text + std::char_traits<char>::length(c.text));
        EXPECT_EQ(IsGuidStringNarrow(c.text), c.valid);
        EXPECT_EQ(IsGuidString(wide), c.valid);
        GUID g = GUID_ZyFileIO_UseDefaultTemplate;
        StringToGuidNarrow(c.text, g);
        GUID w = GUID_ZyFileIO_UseDefaultTemplate;
        StringToGuid(wide, w);
        EXPECT_EQ(g, c.valid ? IID_IKuFileIOManager : GUID{});
        EXPECT_EQ(w, g);
    }
    EXPECT_FALSE(IsGuidStringNarrow(static_cast<const char*>(nullptr)));
}

TEST(Formatting, NarrowAndWideResults)
{
    std::string s = "old";
    EXPECT_EQ(FormatNarrow(s, "%s", ""), 0);
    EXPECT_TRUE(s.empty());
    EXPECT_EQ(FormatNarrow(s, "%s-%04x-%d", "ab", 0x1fu, -7), 10);
    EXPECT_EQ(s, "ab-001f--7");

    _KuString w = u"old";
    EXPECT_EQ(w.Format(u"%s", u""), 0);
    EXPECT_TRUE(w.empty());
    // %s and %c take UTF-16 in a wide format, %hs and %hc narrow ones.
    EXPECT_EQ(w.Format(u"%s|%hs|%c%hc|%5.1f|%-3d|%I64u|%%", u"\u00e9t\u00e9", "ab", u'\u20ac', 'z', 2.25, 7,
                       static_cast<unsigned long long>(1) << 40),
              35);
    EXPECT_EQ(w, u"\u00e9t\u00e9|ab|\u20acz|  2.2|7  |1099511627776|%");
    EXPECT_EQ(w.Format(u"%08x%hd", 0xabcu, 70000), 12);
    EXPECT_EQ(w, u"00000abc4464");
    EXPECT_EQ(w.Format(u"%q"), 0) << "an unknown conversion gives an empty text";
    EXPECT_TRUE(w.empty());
}

TEST(GuidCatalog, NamesAndFirstMatch)
{
    const struct
    {
        GUID guid;
        const char16_t* name;
    } cases[] = {
        {GUID{}, u"IID_NullGuid"},
        {GUID_ZyFileIO_UseDefaultTemplate, u"GUID_ZyFileIO_UseDefaultTemplate"},
        {IID_IUnknown, u"IID_IUnknown"}, // record 0 comes before IID_IKuClassFactory
        {IID_IKuClassFactory, u"IID_IUnknown"},
        {CLSID_IPEStreamingRenderClass, u"CLSID_IPEStreamingRenderClass"},
        {CLSID_IPENonStreamingRenderClass, u"CLSID_IPENonStreamingRenderClass"},
        {CLSID_KuSystemAudioRenderClass, u"CLSID_KuSystemAudioRenderClass"},
        {CLSID_XavcRenderClass, u"CLSID_XavcRenderClass"},
        {CLSID_DNxHDRenderClass_Preset_145_1920x1080_59_94i, u"CLSID_DNxHDRenderClass_Preset_145_1920x1080_59.94i"},
        {CLSID_BorlixDV_Preset_720x576_16x9_50i_25_Mbps, u"CLSID_BorlixDV_Preset_720x576_16x9_50i_25_Mbps"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(GuidToName(c.guid), std::u16string(c.name)) << narrow(c.name);

    EXPECT_EQ(std::u16string(GuidCatalog[0].name), u"IID_IUnknown");
    EXPECT_EQ(std::u16string(GuidCatalog[193].name), u"CLSID_DNxHDRenderClass_Preset_145_1920x1080_59.94i");
    EXPECT_EQ(std::u16string(GuidCatalog[562].name), u"CLSID_BorlixDV_Preset_720x576_16x9_50i_25_Mbps");
}

TEST(GuidCatalog, SystemAudioFamilyAndUnknownGuids)
{
    GUID mp4a = CLSID_KuSystemAudioRenderClass;
    mp4a.Data1 = 0x6D703461;
    EXPECT_EQ(GuidToName(mp4a), u"CLSID_KuSystemAudioRenderClass (type: 'mp4a') ");

    GUID unknown;
    StringToGuidNarrow("0123abcd-4567-89ef-0123-456789abcdef", unknown);
    EXPECT_EQ(GuidToName(unknown), u"0123abcd-4567-89ef-0123-456789abcdef");
    GUID nearFamily = mp4a;
    nearFamily.Data4[7] ^= 1; // one byte off the family: plain text
    EXPECT_EQ(GuidToName(nearFamily).size(), 36u);
}

TEST(GuidCatalog, OnlyTheThreeKnownRepeats)
{
    std::vector<_KuString> names;
    FindDuplicateGuidNames(names);
    ASSERT_EQ(names.size(), 3u);
    EXPECT_EQ(names[0], u"IID_IKuClassFactory");
    EXPECT_EQ(names[1], u"CLSID_IPEStreamingRenderClass");
    EXPECT_EQ(names[2], u"CLSID_IPENonStreamingRenderClass");

    // Every name fits its field and, apart from the repeated rows, is unique.
    std::set<std::u16string> unique;
    for (const GuidCatalogEntry& e : GuidCatalog) {
        EXPECT_EQ(e.name[81], 0);
        unique.insert(e.name);
    }
    EXPECT_EQ(unique.size(), static_cast<std::size_t>(kGuidCatalogSize - 2));
}

TEST(CreateGuid, RandomVersionFour)
{
    const GUID a = CreateGuid();
    const GUID b = CreateGuid();
    EXPECT_NE(a, b);
    EXPECT_EQ(a.Data3 >> 12, 4);
    EXPECT_EQ(a.Data4[0] & 0xC0, 0x80);
}

} // namespace
