#include "CMediaFileElement.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <vector>

#include "IpeByteStream.h"
#include "CMediaFile.h"

namespace {

std::vector<int> g_destroyedIds;

class Node : public CMediaFileElement
{
public:
    Node(CMediaFileElement* parent, uint64_t offset, int id = 0, bool selfContained = true)
        : CMediaFileElement(parent, offset, 0), m_id(id), m_selfContained(selfContained)
    {
        if (parent)
            parent->AddChild(this);
    }
    ~Node() override { g_destroyedIds.push_back(m_id); }
    bool IsSelfContained() override { return m_selfContained; }
    void SetData(std::string data) { m_data = std::move(data); }

    // Reads one child per 4-byte big-endian offset stored at its start.
    ElementList& ReadChildren(const std::shared_ptr<CIpeByteStream>& stream) override
    {
        ++reads;
        EXPECT_TRUE(stream);
        uint8_t bytes[8] = {};
        int64_t position = static_cast<int64_t>(GetStartOffset());
        uint64_t size = sizeof bytes;
        if (!ReadAt(bytes, position, size, false)) {
            AddReport("failed to read data from file");
            return m_children;
        }
        for (int i = 0; i < 2; ++i) {
            const uint64_t offset = (uint64_t(bytes[4 * i]) << 24) | (bytes[4 * i + 1] << 16) | (bytes[4 * i + 2] << 8) | bytes[4 * i + 3];
            new Node(this, offset, 100 + i);
        }
        return m_children;
    }

    int reads = 0;

private:
    int m_id;
    bool m_selfContained;
};

// The shape of every parser class: a media file that is the root of its tree.
class TreeFile : public CMediaFile, public CMediaFileElement
{
public:
    using CMediaFile::CMediaFile;
    void SetParsing(bool parsing) { m_parsing = parsing; }
};

std::string Bytes(size_t n)
{
    std::string data(n, '\0');
    for (size_t i = 0; i < n; ++i)
        data[i] = static_cast<char>(i);
    return data;
}

size_t CountRows(const std::string& text)
{
    size_t rows = 0;
    for (size_t at = text.find(" : "); at != std::string::npos; at = text.find(" : ", at + 1))
        ++rows;
    return rows;
}

TEST(MediaFileElement, HexDumpOfTheData)
{
    Node node(nullptr, 0);
    EXPECT_EQ("", node.GetDataText());

    node.SetData("A\nBCDEFGHIJKLMNOP");
    EXPECT_EQ("Length: 17\r\n"
              "       0 : 41 0a 42 43 44 45 46 47 48 49 4a 4b 4c 4d 4e 4f   |A.BCDEFGHIJKLMNO|\r\n"
              "      10 : 50                                                |P               |\r\n",
              node.GetDataText());

    struct Case { size_t size; std::string head; size_t rows; };
    const Case cases[] = {
        {16, "Length: 16\r\n", 1},
        {17, "Length: 17\r\n", 2},
        {2048, "Length: 2048\r\n", 128},
        {2049, "Length: 2049 - Truncated (2048)\r\n", 128},
        {5000, "Length: 5000 - Truncated (2048)\r\n", 128},
    };
    for (const Case& c : cases) {
        node.SetData(Bytes(c.size));
        const std::string text = node.GetDataText();
        EXPECT_EQ(c.head, text.substr(0, c.head.size())) << c.size;
        EXPECT_EQ(c.rows, CountRows(text)) << c.size;
        EXPECT_EQ(c.head.size() + c.rows * 81, text.size()) << c.size; // every row padded to its widths
    }
    node.SetData(Bytes(5000));
    const std::string text = node.GetDataText();
    EXPECT_NE(std::string::npos, text.find("     7f0 : f0 f1 f2 f3 f4 f5 f6 f7 f8 f9 fa fb fc fd fe ff   |................|\r\n"));
    EXPECT_EQ(std::string::npos, text.find("     800 : "));
}

TEST(MediaFileElement, ReportAndDisplayTexts)
{
    Node node(nullptr, 1234);
    EXPECT_EQ("", node.GetReportText());
    EXPECT_EQ("Data for node:  (1234).\r\n", node.GetDisplayData());

    node.AddReport("Child length error");
    EXPECT_EQ("ERROR REPORT:  Child length error\r\n", node.GetReportText());
    node.SetData("xy");
    EXPECT_EQ("Data for node:  (1234).\r\nERROR REPORT:  Child length error\r\n" + node.GetDataText(), node.GetDisplayData());
    EXPECT_EQ(0u, node.GetDataText().find("Length: 2\r\n"));

    Node child(&node, 0);
    const std::string header = child.GetHeaderText();
    EXPECT_EQ(0u, header.find("CMediaFileElement("));
    EXPECT_NE(std::string::npos, header.find("[P="));
    EXPECT_EQ(" - ", header.substr(header.size() - 3));
    const std::string parentHeader = node.GetHeaderText();
    const size_t open = parentHeader.find('(');
    const std::string parentId = parentHeader.substr(open + 1, parentHeader.find('[') - open - 1);
    EXPECT_NE(std::string::npos, header.find("[P=" + parentId + "]"));
}

TEST(MediaFileElement, ChildrenAreDeletedLastFirstAndUnlinkThemselves)
{
    g_destroyedIds.clear();
    Node parent(nullptr, 0, 0);
    new Node(&parent, 10, 1);
    auto* second = new Node(&parent, 20, 2);
    new Node(&parent, 30, 3);
    new Node(second, 25, 21);
    ASSERT_EQ(3u, parent.GetChildren().size());

    parent.DeleteChildren();
    EXPECT_TRUE(parent.GetChildren().empty());
    EXPECT_EQ((std::vector<int>{3, 2, 21, 1}), g_destroyedIds);

    // A child deleted on its own leaves its parent's list; a child listed
    // twice or an empty entry does not upset the deletion.
    g_destroyedIds.clear();
    auto* lone = new Node(&parent, 40, 4);
    auto* twice = new Node(&parent, 50, 5);
    parent.AddChild(twice);
    parent.AddChild(nullptr);
    delete lone;
    EXPECT_EQ(3u, parent.GetChildren().size());
    parent.DeleteChildren();
    EXPECT_EQ((std::vector<int>{4, 5}), g_destroyedIds);
}

TEST(MediaFileElement, CollectChildrenBeforeStaysInTheList)
{
    Node parent(nullptr, 0);
    auto* a = new Node(&parent, 0, 1, false);
    auto* b = new Node(&parent, 10, 2, false);
    auto* c = new Node(&parent, 20, 3, false);
    auto* sealed = new Node(&parent, 30, 4, true);

    CMediaFileElement::ElementList before;
    auto it = parent.CollectChildrenBefore(before, c);
    ASSERT_NE(parent.GetChildren().end(), it);
    EXPECT_EQ(c, *it);
    EXPECT_EQ((CMediaFileElement::ElementList{a, b}), before);

    it = parent.CollectChildrenBefore(before, sealed);
    EXPECT_EQ(sealed, *it);
    EXPECT_TRUE(before.empty());

    Node stranger(nullptr, 0, 9, false);
    it = parent.CollectChildrenBefore(before, &stranger);
    EXPECT_EQ(parent.GetChildren().end(), it);
    EXPECT_EQ(4u, before.size());
}

class ElementTree : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_path = ::testing::TempDir() + "element_tree_" +
                 ::testing::UnitTest::GetInstance()->current_test_info()->name() + ".bin";
        // Offsets of two children at the start of each of three nodes.
        std::string bytes(64, '\0');
        const uint8_t layout[] = {0, 0, 0, 16, 0, 0, 0, 32};
        bytes.replace(0, 8, reinterpret_cast<const char*>(layout), 8);
        std::ofstream(m_path, std::ios::binary) << bytes;
        const std::u16string path(m_path.begin(), m_path.end());
        m_file = std::make_unique<TreeFile>(std::make_shared<CIpeByteStream>(path.c_str(), false));
    }
    void TearDown() override { std::remove(m_path.c_str()); }

    std::string m_path;
    std::unique_ptr<TreeFile> m_file;
};

TEST_F(ElementTree, ChildrenAreReadOneLevelPerCallThroughTheRootFile)
{
    auto* top = new Node(m_file.get(), 0, 1);
    EXPECT_EQ(m_file.get(), top->GetRootFile());
    EXPECT_EQ(m_file.get(), static_cast<CMediaFileElement*>(top)->GetRootElement());

    auto& children = top->GetChildren();
    ASSERT_EQ(2u, children.size());
    EXPECT_EQ(16u, children.front()->GetStartOffset());
    EXPECT_EQ(32u, children.back()->GetStartOffset());
    top->GetChildren();
    EXPECT_EQ(1, top->reads); // not read again

    auto* grandchild = static_cast<Node*>(children.front());
    EXPECT_EQ(2u, grandchild->GetChildren().size());
    EXPECT_EQ(1, grandchild->reads);

    // An element read whole is never expanded.
    auto* whole = new Node(top, 48, 3);
    whole->SetData("raw");
    EXPECT_TRUE(whole->GetChildren().empty());
    EXPECT_EQ(0, whole->reads);

    // A failed read is the element's report, not an error of the caller.
    auto* past = new Node(top, 4096, 4);
    EXPECT_TRUE(past->GetChildren().empty());
    EXPECT_EQ("ERROR REPORT:  failed to read data from file\r\n", past->GetReportText());
}

TEST_F(ElementTree, CollapseWaitsForTheEndOfTheParse)
{
    auto* top = new Node(m_file.get(), 0, 1);
    ASSERT_EQ(2u, top->GetChildren().size());
    m_file->SetParsing(true);
    top->Collapse();
    EXPECT_EQ(2u, top->GetChildren().size());
    m_file->SetParsing(false);
    top->Collapse();
    EXPECT_EQ(2u, top->GetChildren().size());
    EXPECT_EQ(2, top->reads); // collapsed, then read again on demand
}

TEST(MediaFileElement, LoneTreeHasNoFileToReadFrom)
{
    Node top(nullptr, 0);
    EXPECT_EQ(nullptr, top.GetRootFile());
    EXPECT_TRUE(top.GetChildren().empty());
    EXPECT_EQ(0, top.reads);
    uint8_t byte = 0;
    uint64_t size = 1;
    int64_t position = 0;
    EXPECT_FALSE(top.ReadAt(&byte, position, size, false));
    EXPECT_FALSE(top.Read(&byte, size, false));
}

} // namespace
