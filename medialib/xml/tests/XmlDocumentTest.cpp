#include "xml/KuXML.h"

#include <cmath>
#include <limits>

#include "core/KuBase64.h"
#include "fileio/KuResultCodes.h"
#include "platform/SessionLock.h"
#include "xml/tests/XmlTestSupport.h"

using namespace xmltest;

namespace {

// A document with root "File", handed out with the root element.
struct NewDocument
{
    NewDocument()
    {
        EXPECT_EQ(KuXMLDocument::CreateNew(u"File", doc.out()), KU_S_OK);
        if (doc)
            root.reset(doc->GetDocumentElement());
    }
    KuXmlRef<KuXMLDocument> doc;
    KuXmlRef<KuXMLElement> root;
};

KuXmlRef<KuXMLElement> Child(KuXMLDocument* doc, KuXMLElement* parent, const char16_t* name)
{
    KuXmlRef<KuXMLElement> child;
    EXPECT_EQ(doc->CreateChildElement(parent, name, child.out()), KU_S_OK);
    return child;
}

_KuString NameOf(KuXMLElement* element)
{
    _KuString name;
    EXPECT_EQ(element->GetName(name), KU_S_OK);
    return name;
}

} // namespace

TEST(XmlDocument, NewDocumentSavesDeclarationAndRoot)
{
    TempFolder folder;
    NewDocument d;
    ASSERT_TRUE(d.root);
    EXPECT_EQ(NameOf(d.root.get()), u"File");
    ASSERT_EQ(d.doc->Save(folder.WideFile("new.xml").c_str()), KU_S_OK);
    const std::string text = ReadAll(folder.File("new.xml"));
    EXPECT_EQ(text.rfind("<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n", 0), 0u) << text;
    EXPECT_NE(text.find("<File/>"), std::string::npos) << text;
    EXPECT_TRUE(WellFormed(folder.File("new.xml")));
}

TEST(XmlDocument, SavedTreeIsIndentedAndReadsBack)
{
    TempFolder folder;
    NewDocument d;
    auto a = Child(d.doc.get(), d.root.get(), u"A");
    auto b = Child(d.doc.get(), a.get(), u"B");
    ASSERT_EQ(b->SetText(u"x < y & \"z\""), KU_S_OK);
    ASSERT_EQ(d.doc->Save(folder.WideFile("t.xml").c_str()), KU_S_OK);
    const std::string text = ReadAll(folder.File("t.xml"));
    EXPECT_NE(text.find("\n  <A>\n    <B>x &lt; y &amp; \"z\"</B>\n  </A>\n"), std::string::npos) << text;
    EXPECT_EQ(XPathText(folder.File("t.xml"), "/File/A/B"), "x < y & \"z\"");

    KuXmlRef<KuXMLDocument> back;
    ASSERT_EQ(KuXMLDocument::Open(folder.WideFile("t.xml").c_str(), back.out()), KU_S_OK);
    KuXmlRef<KuXMLElement> found;
    ASSERT_EQ(back->SelectSingleNode(u"/File/A/B", found.out()), KU_S_OK);
    _KuString value;
    ASSERT_EQ(found->GetText(value), KU_S_OK);
    EXPECT_EQ(value, u"x < y & \"z\"");
    // Blanks between elements are not kept as nodes.
    KuXmlRef<KuXMLElement> root(back->GetDocumentElement());
    KuXmlRef<KuXMLNodeList> children;
    ASSERT_EQ(root->SelectNodes(u"node()", children.out()), KU_S_OK);
    EXPECT_EQ(children->GetLength(), 1);
}

TEST(XmlDocument, RefusedFilesGiveNoDocument)
{
    TempFolder folder;
    std::string deep;
    for (int i = 0; i < 5000; ++i)
        deep += "<a>";
    const struct {
        const char* name;
        std::string bytes;
    } cases[] = {
        {"not XML", "this is not XML"},
        {"empty", ""},
        {"unclosed", "<?xml version=\"1.0\"?><File><A></File>"},
        {"entity bomb", "<?xml version=\"1.0\"?><!DOCTYPE File [<!ENTITY a \"aaaaaaaa\"><!ENTITY b "
                        "\"&a;&a;&a;&a;&a;&a;&a;&a;\">]><File>&b;</File>"},
        {"external entity", "<?xml version=\"1.0\"?><!DOCTYPE File [<!ENTITY x SYSTEM \"/etc/passwd\">]>"
                            "<File>&x;</File>"},
        {"nested too deep", "<?xml version=\"1.0\"?>" + deep},
    };
    for (const auto& c : cases) {
        WriteAll(folder.File("bad.xml"), c.bytes);
        KuXmlRef<KuXMLDocument> doc;
        EXPECT_EQ(KuXMLDocument::Open(folder.WideFile("bad.xml").c_str(), doc.out()), KU_S_FALSE) << c.name;
        EXPECT_FALSE(doc) << c.name;
    }
    KuXmlRef<KuXMLDocument> doc;
    EXPECT_EQ(KuXMLDocument::Open(folder.WideFile("missing.xml").c_str(), doc.out()), KU_S_FALSE);
    EXPECT_EQ(KuXMLDocument::Open(nullptr, doc.out()), KU_E_INVALIDARG);

    // A failed load leaves a loaded wrapper without document.
    NewDocument d;
    EXPECT_EQ(d.doc->LoadFile(folder.WideFile("missing.xml").c_str()), KU_S_FALSE);
    EXPECT_EQ(d.doc->GetDocumentElement(), nullptr);
    EXPECT_EQ(d.doc->Save(folder.WideFile("x.xml").c_str()), KU_E_UNEXPECTED);
    // The element made before stays usable.
    EXPECT_EQ(NameOf(d.root.get()), u"File");
}

TEST(XmlDocument, SavePathsAndFailedSaveKeepsOldFile)
{
    TempFolder folder;
    WriteAll(folder.File("a.xml"), "<File><V>1</V></File>");
    KuXmlRef<KuXMLDocument> doc;
    ASSERT_EQ(KuXMLDocument::Open(folder.WideFile("a.xml").c_str(), doc.out()), KU_S_OK);
    KuXmlRef<KuXMLElement> root(doc->GetDocumentElement());
    ASSERT_EQ(root->SetChildText(u"V", u"2"), KU_S_OK);
    ASSERT_EQ(doc->Save(nullptr), KU_S_OK);
    EXPECT_EQ(XPathText(folder.File("a.xml"), "/File/V"), "2");

    // A path into a missing folder is stored although the save fails.
    const _KuString nowhere = folder.WideFile("missing/b.xml");
    EXPECT_LT(doc->Save(nowhere.c_str()), 0);
    EXPECT_EQ(doc->Path(), nowhere);

    // A save that cannot write leaves the old file as it was.
    ASSERT_EQ(doc->Save(folder.WideFile("a.xml").c_str()), KU_S_OK);
    const std::string before = ReadAll(folder.File("a.xml"));
    ASSERT_EQ(root->SetChildText(u"V", u"3"), KU_S_OK);
    std::filesystem::permissions(folder.File(""), std::filesystem::perms::owner_read | std::filesystem::perms::owner_exec);
    const HRESULT readOnly = doc->Save(nullptr);
    std::filesystem::permissions(folder.File(""), std::filesystem::perms::owner_all);
    if (getuid() != 0) { // root writes anyway
        EXPECT_LT(readOnly, 0);
        EXPECT_EQ(ReadAll(folder.File("a.xml")), before);
    }

    NewDocument fresh;
    EXPECT_LT(fresh.doc->Save(nullptr), 0);
}

TEST(XmlDocument, TypedValuesParseAndWrite)
{
    NewDocument d;
    auto e = Child(d.doc.get(), d.root.get(), u"V");
    struct Case {
        const char16_t* text;
        int asInt;
        bool asBool;
        double asDouble;
    } cases[] = {
        {u"12ab", 12, true, 12},  {u"ab", 0, false, 0},   {u"0", 0, false, 0},        {u"1", 1, true, 1},
        {u"-1", -1, true, -1},    {u"true", 0, false, 0}, {u"2.5", 2, true, 2.5},     {u"", 0, false, 0},
        {u" 7", 7, true, 7},      {u"99999999999", 0, true, 99999999999.0},
    };
    for (const auto& c : cases) {
        ASSERT_EQ(e->SetText(c.text), KU_S_OK);
        int i = 55;
        bool b = !c.asBool;
        double x = 55;
        EXPECT_EQ(e->GetValue(i), KU_S_OK);
        EXPECT_EQ(e->GetValue(b), KU_S_OK);
        EXPECT_EQ(e->GetValue(x), KU_S_OK);
        const std::string label = ToUtf8(c.text);
        EXPECT_EQ(i, c.asInt) << label;
        EXPECT_EQ(b, c.asBool) << label;
        EXPECT_EQ(x, c.asDouble) << label;
    }

    _KuString text;
    ASSERT_EQ(e->SetValue(true), KU_S_OK);
    e->GetText(text);
    EXPECT_EQ(text, u"-1");
    ASSERT_EQ(e->SetValue(0.1), KU_S_OK);
    double x = 0;
    e->GetValue(x);
    EXPECT_EQ(x, 0.1);
    ASSERT_EQ(e->SetValue(std::numeric_limits<uint64_t>::max()), KU_S_OK);
    uint64_t big = 0;
    e->GetValue(big);
    EXPECT_EQ(big, std::numeric_limits<uint64_t>::max());
    ASSERT_EQ(e->SetValue(KuLong(-5)), KU_S_OK);
    KuLong l{};
    e->GetValue(l);
    EXPECT_EQ(l, KuLong(-5));
}

TEST(XmlDocument, AttributesAndSelections)
{
    NewDocument d;
    auto e = Child(d.doc.get(), d.root.get(), u"V");
    int value = 42;
    EXPECT_EQ(e->GetAttribute(u"type", value), KU_S_FALSE);
    EXPECT_EQ(value, 42);
    ASSERT_EQ(e->SetAttribute(u"type", 9), KU_S_OK);
    KuXmlRef<KuXMLNode> attribute;
    ASSERT_EQ(e->GetAttributeNode(u"type", attribute.out()), KU_S_OK);
    ASSERT_EQ(e->SetAttribute(u"type", 12), KU_S_OK);
    EXPECT_EQ(e->GetAttribute(u"type", value), KU_S_OK);
    EXPECT_EQ(value, 12);
    EXPECT_TRUE(attribute->HasNode());
    ASSERT_EQ(e->GetAttributeNode(u"none", attribute.out()), KU_S_OK);
    EXPECT_FALSE(attribute->HasNode());
    EXPECT_EQ(e->SetAttribute(u"bad name", 1), KU_E_FAIL);

    KuXmlRef<KuXMLNodeList> list;
    EXPECT_EQ(d.root->SelectNodes(u"Missing", list.out()), KU_S_FALSE);
    EXPECT_FALSE(list);
    EXPECT_EQ(d.root->SelectNodes(u"((", list.out()), KU_E_FAIL);
    ASSERT_EQ(d.root->SelectNodes(u"*", list.out()), KU_S_OK);
    ASSERT_EQ(list->GetLength(), 1);
    KuXmlRef<KuXMLElement> item;
    EXPECT_EQ(list->GetItem(-1, item.out()), KU_S_FALSE);
    EXPECT_EQ(list->GetItem(1, item.out()), KU_S_FALSE);
    ASSERT_EQ(list->GetItem(0, item.out()), KU_S_OK);
    EXPECT_EQ(NameOf(item.get()), u"V");
    KuXmlRef<KuXMLElement> byAttribute;
    EXPECT_EQ(d.doc->SelectSingleNode(u"/File/V[@type=12]", byAttribute.out()), KU_S_OK);
    EXPECT_EQ(d.doc->SelectSingleNode(u"/File/V[@type=9]", byAttribute.out()), KU_S_FALSE);
}

TEST(XmlDocument, ChildTextsAndBinaries)
{
    NewDocument d;
    EXPECT_EQ(d.root->SetChildText(u"Name", u"abc"), KU_S_OK);
    _KuString text;
    EXPECT_EQ(d.root->GetChildText(u"Name", text), KU_S_OK);
    EXPECT_EQ(text, u"abc");
    EXPECT_EQ(d.root->SetChildText(u"A/B", u"x"), KU_E_FAIL);
    EXPECT_EQ(d.root->GetChildText(u"A/B", text), KU_S_FALSE);

    // A list of only its final 0 makes one empty child.
    ASSERT_EQ(d.root->SetChildTexts(u"T", u"\0"), KU_S_OK);
    uint32_t length = 0;
    ASSERT_EQ(d.root->GetChildTexts(u"T", nullptr, &length), KU_S_OK);
    EXPECT_EQ(length, 2u);

    ASSERT_EQ(d.root->SetChildTexts(u"T", u"ab\0cd\0"), KU_S_OK);
    length = 0;
    ASSERT_EQ(d.root->GetChildTexts(u"T", nullptr, &length), KU_S_OK);
    EXPECT_EQ(length, 7u);
    const struct {
        uint32_t length;
        HRESULT result;
        std::u16string buffer;
        uint32_t lengthAfter;
    } sizes[] = {
        {7, KU_S_OK, std::u16string(u"ab\0cd\0\0", 7), 7},
        // Copying stops once no more than one unit of room is left.
        {5, KU_S_OK, std::u16string(u"ab\0\0", 4), 4},
        {6, KU_E_BUFFER_TOO_SMALL, std::u16string(u"ab\0c\0\0", 6), 6},
        {1, KU_E_BUFFER_TOO_SMALL, std::u16string(u"\0", 1), 1},
    };
    for (const auto& s : sizes) {
        std::u16string buffer(8, u'#');
        length = s.length;
        EXPECT_EQ(d.root->GetChildTexts(u"T", buffer.data(), &length), s.result) << s.length;
        EXPECT_EQ(buffer.substr(0, s.buffer.size()), s.buffer) << s.length;
        EXPECT_EQ(length, s.lengthAfter) << s.length;
    }

    const uint8_t abc[] = {'a', 'b', 'c'};
    ASSERT_EQ(d.root->SetChildBinary(u"Bin", abc, 3), KU_S_OK);
    EXPECT_EQ(d.root->GetChildText(u"Bin", text), KU_S_OK);
    EXPECT_EQ(text, u"\r\nYWJj\r\n");
    uint8_t out[4] = {};
    length = 0;
    ASSERT_EQ(d.root->GetChildBinary(u"Bin", nullptr, &length), KU_S_OK);
    EXPECT_EQ(length, 6u); // (3 * 8) / 4, at least the decoded size
    length = 2;
    EXPECT_EQ(d.root->GetChildBinary(u"Bin", out, &length), KU_S_FALSE);
    EXPECT_EQ(length, 2u);
    length = sizeof out;
    ASSERT_EQ(d.root->GetChildBinary(u"Bin", out, &length), KU_S_OK);
    EXPECT_EQ(length, 3u);
    EXPECT_EQ(std::string(out, out + 3), "abc");
    EXPECT_EQ(d.root->SetChildBinary(u"Bin", abc, 0), KU_E_INVALIDARG);

    ASSERT_EQ(d.root->SetChildText(u"One", u"Y"), KU_S_OK);
    length = sizeof out;
    EXPECT_EQ(d.root->GetChildBinary(u"One", out, &length), KU_S_FALSE);
    EXPECT_EQ(length, uint32_t(sizeof out));
}

TEST(XmlDocument, BinaryBlocksSurviveSaveAndLoad)
{
    TempFolder folder;
    NewDocument d;
    std::vector<uint8_t> block(200);
    for (size_t i = 0; i < block.size(); ++i)
        block[i] = uint8_t(i * 37 + 11);
    ASSERT_EQ(d.root->SetChildBinary(u"Bin", block.data(), uint32_t(block.size())), KU_S_OK);
    ASSERT_EQ(d.doc->Save(folder.WideFile("bin.xml").c_str()), KU_S_OK);
    ASSERT_TRUE(WellFormed(folder.File("bin.xml")));

    KuXmlRef<KuXMLDocument> back;
    ASSERT_EQ(KuXMLDocument::Open(folder.WideFile("bin.xml").c_str(), back.out()), KU_S_OK);
    KuXmlRef<KuXMLElement> root(back->GetDocumentElement());
    std::vector<uint8_t> read(block.size() + 10);
    uint32_t length = uint32_t(read.size());
    ASSERT_EQ(root->GetChildBinary(u"Bin", read.data(), &length), KU_S_OK);
    read.resize(length);
    EXPECT_EQ(read, block);
}

TEST(XmlDocument, MovedAndRemovedNodesStayUsable)
{
    NewDocument d;
    auto a = Child(d.doc.get(), d.root.get(), u"A");
    auto b = Child(d.doc.get(), d.root.get(), u"B");
    auto inner = Child(d.doc.get(), a.get(), u"Inner");
    ASSERT_EQ(inner->SetText(u"kept"), KU_S_OK);

    KuXmlRef<KuXMLElement> moved;
    ASSERT_EQ(d.root->InsertChild(b.get(), a.get(), moved.out()), KU_S_OK);
    KuXmlRef<KuXMLNodeList> list;
    ASSERT_EQ(d.root->SelectNodes(u"*", list.out()), KU_S_OK);
    KuXmlRef<KuXMLElement> first;
    list->GetItem(0, first.out());
    EXPECT_EQ(NameOf(first.get()), u"B");
    // A node cannot go below itself.
    EXPECT_EQ(inner->AppendChild(a.get(), moved.out()), KU_E_FAIL);

    ASSERT_EQ(d.root->RemoveChild(a.get()), KU_S_OK);
    EXPECT_EQ(d.root->RemoveChild(a.get()), KU_E_INVALIDARG);
    ASSERT_EQ(d.root->RemoveAllChildren(), KU_S_OK);
    EXPECT_EQ(d.root->SelectNodes(u"*", list.out()), KU_S_FALSE);
    _KuString text;
    EXPECT_EQ(inner->GetText(text), KU_S_OK);
    EXPECT_EQ(text, u"kept");
    // A removed node can be put back; the wrappers outlive the document's.
    ASSERT_EQ(d.root->AppendChild(a.get(), moved.out()), KU_S_OK);
    d.doc.reset();
    EXPECT_EQ(d.root->GetChildText(u"A/Inner", text), KU_S_OK);
    EXPECT_EQ(text, u"kept");
}

TEST(XmlDocument, LoadAndSaveWaitForTheSessionLock)
{
    TempFolder folder;
    NewDocument d;
    ASSERT_EQ(d.doc->Save(folder.WideFile("l.xml").c_str()), KU_S_OK);
    const std::string before = ReadAll(folder.File("l.xml"));
    ASSERT_EQ(d.root->SetChildText(u"V", u"1"), KU_S_OK);

    platform::SessionLock holder;
    ASSERT_EQ(holder.acquire(kKuXmlLockName, std::chrono::seconds(30)), platform::SessionLock::Result::Acquired);
    KuXMLDocument::SetLockTimeout(std::chrono::milliseconds(50));
    EXPECT_EQ(d.doc->Save(nullptr), KU_E_XML_LOCK_TIMEOUT);
    EXPECT_EQ(d.doc->LoadFile(folder.WideFile("l.xml").c_str()), KU_E_XML_LOCK_TIMEOUT);
    EXPECT_EQ(ReadAll(folder.File("l.xml")), before);
    holder.release();
    KuXMLDocument::SetLockTimeout(std::chrono::seconds(30));
    EXPECT_EQ(d.doc->Save(nullptr), KU_S_OK);
    EXPECT_EQ(XPathText(folder.File("l.xml"), "/File/V"), "1");
}

TEST(XmlDocument, TruncatedAndMutatedDocumentsNeverCrash)
{
    TempFolder folder;
    const std::string golden = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<File>\n  <Map>\n"
                               "    <Width type=\"1\">1920</Width>\n    <Name type=\"12\">a&amp;b</Name>\n"
                               "  </Map>\n</File>\n";
    auto tryLoad = [&](const std::string& bytes) {
        WriteAll(folder.File("h.xml"), bytes);
        KuXmlRef<KuXMLDocument> doc;
        const HRESULT hr = KuXMLDocument::Open(folder.WideFile("h.xml").c_str(), doc.out());
        EXPECT_TRUE(hr == KU_S_OK || hr == KU_S_FALSE);
        EXPECT_EQ(hr == KU_S_OK, bool(doc));
        if (doc) {
            KuXmlRef<KuXMLElement> root(doc->GetDocumentElement());
            KuXmlRef<KuXMLNodeList> list;
            root->SelectNodes(u"//*", list.out());
        }
        return hr;
    };
    // Every cut before the root's end tag is complete.
    for (size_t cut = 0; cut + 1 < golden.size(); ++cut)
        EXPECT_EQ(tryLoad(golden.substr(0, cut)), KU_S_FALSE) << cut;
    for (size_t at = 0; at < golden.size(); ++at)
        for (char c : {'\0', '<', '&', '\xff'}) {
            std::string mutated = golden;
            mutated[at] = c;
            tryLoad(mutated);
        }
}
