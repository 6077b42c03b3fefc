// The buffered file and mapped windows.
#include <gtest/gtest.h>

#include <limits>

#include "fs/KuFile.h"
#include "fs/KuFsResultCodes.h"
#include "fs/KuMappedFile.h"
#include "FsTestSupport.h"

namespace fsys = std::filesystem;
using fstest::W;

namespace {

class Files : public ::testing::Test
{
protected:
    void SetUp() override { m_folder = fstest::FreshFolder("files"); }
    _KuString P(const std::string& relative) const { return W((m_folder / relative).string()); }
    fsys::path m_folder;
};

} // namespace

TEST_F(Files, ModesFromTheOpenRecord)
{
    fstest::WriteFile(m_folder / "there.wav", "old content");
    struct Case
    {
        const char* name;
        bool readOnly, create, text;
        int64_t expected;
        const char* mode;
        bool createAfter, readOnlyAfter;
    };
    const Case cases[] = {
        {"there.wav", false, false, false, 0, "r+b", false, false},
        {"absent.wav", false, false, false, 0, "a+b", false, false},
        {"there.wav", true, false, false, 0, "rb", false, true},
        {"there.wav", true, true, false, 0, "w+b", true, false},
        {"there.wav", false, false, false, 100, "w+b", true, false},
        {"there.wav", false, false, true, 0, "r+t", false, false},
        {"there.wav", true, false, true, 0, "rt", false, true},
    };
    for (const Case& c : cases) {
        const _KuString path = P(c.name);
        KuFileOpenInfo info;
        info.path = path.c_str();
        info.readOnly = c.readOnly;
        info.create = c.create;
        info.textMode = c.text;
        info.expectedSize = c.expected;
        KuFile file(info);
        EXPECT_EQ(file.Mode(), c.mode) << c.name;
        EXPECT_EQ(info.create, c.createAfter) << c.name;
        EXPECT_EQ(info.readOnly, c.readOnlyAfter) << c.name;
        EXPECT_FALSE(file.IsOpen());
    }
}

TEST_F(Files, ExpectedSizeTruncatesAndPositionsAtClose)
{
    fstest::WriteFile(m_folder / "peak.spk", std::string(50, 'x'));
    const _KuString path = P("peak.spk");
    KuFileOpenInfo info;
    info.path = path.c_str();
    info.expectedSize = 4096;
    KuFile file;
    ASSERT_EQ(file.Open(info), 0);
    EXPECT_EQ(file.Tell(), 0);
    EXPECT_EQ(file.Write("head", 4), 4u);
    file.Close();
    EXPECT_EQ(fsys::file_size(m_folder / "peak.spk"), 4u);
    EXPECT_FALSE(fsys::exists(m_folder / "sub"));
}

TEST_F(Files, CreateMakesTheFolderAndStartOffsetApplies)
{
    const _KuString path = P("deep/er/file.bin");
    KuFileOpenInfo info;
    info.path = path.c_str();
    info.create = true;
    KuFile file;
    ASSERT_EQ(file.Open(info), 0);
    EXPECT_EQ(file.Write("0123456789", 10), 10u);
    file.Close();
    info.create = false;
    info.readOnly = true;
    info.startOffset = 4;
    ASSERT_EQ(file.Open(info), 0);
    char c = 0;
    EXPECT_EQ(file.Read(&c, 1), 1u);
    EXPECT_EQ(c, '4');
    // A folder that cannot be made refuses the open.
    fstest::WriteFile(m_folder / "plain", "x");
    const _KuString blocked = P("plain/sub/f.bin");
    KuFileOpenInfo refused;
    refused.path = blocked.c_str();
    refused.create = true;
    KuFile other;
    EXPECT_EQ(other.Open(refused), KU_E_FS_COPY);
    EXPECT_FALSE(other.IsOpen());
}

TEST_F(Files, ClosedFileAnswersMinusOne)
{
    const _KuString path = P("c.bin");
    KuFileOpenInfo info;
    info.path = path.c_str();
    KuFile file;
    ASSERT_EQ(file.Open(info), 0);
    KuFile copy(file);
    EXPECT_FALSE(copy.IsOpen());
    EXPECT_EQ(copy.Path(), file.Path());
    EXPECT_EQ(copy.Mode(), file.Mode());
    EXPECT_EQ(file.Close(), 0);
    EXPECT_FALSE(file.IsOpen());
    char buffer[4];
    EXPECT_EQ(file.Read(buffer, 4), std::numeric_limits<std::size_t>::max());
    EXPECT_EQ(file.Write(buffer, 4), std::numeric_limits<std::size_t>::max());
    EXPECT_EQ(file.Seek(0, 0), -1);
    EXPECT_EQ(file.Tell(), -1);
    EXPECT_EQ(file.Flush(), -1);
    _KuString text = u"kept";
    EXPECT_EQ(file.ReadText(text, 2), -1);
    EXPECT_EQ(text, u"kept");
    EXPECT_EQ(file.WriteString(u"x"), -1);
    EXPECT_EQ(file.Close(), 0);
    // Closing cleared the path: a bare reopen has nothing to open.
    EXPECT_EQ(file.Reopen(), KU_E_FS_OPEN_OUTPUT);
    EXPECT_EQ(KuFile().Reopen(), KU_E_FS_OPEN_OUTPUT);
}

TEST_F(Files, TextsAndSeeks)
{
    const _KuString path = P("t.bin");
    KuFileOpenInfo info;
    info.path = path.c_str();
    info.create = true;
    KuFile file;
    ASSERT_EQ(file.Open(info), 0);
    EXPECT_EQ(file.WriteText(u"", true), 2);
    EXPECT_EQ(file.WriteText(u"ab", false), 4);
    EXPECT_EQ(file.WriteWideText(u"c"), 2);
    EXPECT_EQ(file.WriteNarrowText("d"), 1);
    EXPECT_EQ(file.WriteString(u"\u00e9"), 2);
    EXPECT_EQ(file.WriteString(nullptr), 0);
    EXPECT_EQ(file.Tell(), 11);
    ASSERT_EQ(file.Seek(2, 0), 0);
    _KuString text = u"x";
    EXPECT_EQ(file.ReadText(text, 4), 0);
    EXPECT_EQ(text, u"");
    ASSERT_EQ(file.Seek(0, 2), 0);
    EXPECT_EQ(file.ReadText(text, 3), 3);
    EXPECT_EQ(text, u"abc");
    EXPECT_EQ(file.Seek(1, -1000), 1);
    EXPECT_EQ(file.Seek(1, std::numeric_limits<int64_t>::max()), 1);
    EXPECT_EQ(file.Seek(7, 0), 1);
    EXPECT_EQ(file.Seek(2, -1), 0);
    EXPECT_EQ(file.Tell(), 10);

    fstest::WriteFile(m_folder / "z.zip", std::string("PK\x03\x04rest", 8));
    fstest::WriteFile(m_folder / "short.zip", "PK");
    EXPECT_TRUE(KuIsZipFile(P("z.zip")));
    EXPECT_FALSE(KuIsZipFile(P("short.zip")));
    EXPECT_FALSE(KuIsZipFile(P("t.bin")));
}

TEST_F(Files, MappedWindowsAtAnyOffset)
{
    std::string bytes(70000, '\0');
    for (std::size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = static_cast<char>(i % 251);
    fstest::WriteFile(m_folder / "m.spk", bytes);
    const _KuString path = P("m.spk");
    const int64_t unit = KuMappedFile::Granularity();
    ASSERT_GT(unit, 0);
    KuFileOpenInfo info;
    info.path = path.c_str();
    info.readOnly = true;
    info.startOffset = 65537;
    info.mapLength = 100;
    KuMappedFile window(info);
    ASSERT_EQ(window.Open(), 0);
    EXPECT_EQ(window.GetData(), nullptr);
    ASSERT_NE(window.GetConstData(), nullptr);
    EXPECT_EQ(window.GetConstData()[0], static_cast<uint8_t>(bytes[65537]));
    EXPECT_EQ(window.GetSize(), 100u);
    EXPECT_EQ(window.Open(), KU_E_UNEXPECTED);
    EXPECT_EQ(window.Close(), 0);
    EXPECT_EQ(window.Close(), 1);

    // Without an offset or a length of its own the new record keeps the
    // window; create makes it writable.
    KuFileOpenInfo again;
    again.path = path.c_str();
    again.create = true;
    again.readOnly = true;
    ASSERT_EQ(window.Reopen(again), 0);
    EXPECT_FALSE(again.readOnly);
    EXPECT_EQ(window.GetSize(), 100u);
    ASSERT_NE(window.GetData(), nullptr);
    window.GetData()[0] = 'W';
    window.Close();
    EXPECT_EQ(fstest::ReadFile(m_folder / "m.spk")[65537], 'W');

    KuFileOpenInfo whole;
    whole.path = path.c_str();
    whole.readOnly = true;
    KuMappedFile all(whole);
    ASSERT_EQ(all.Open(), 0);
    EXPECT_EQ(all.GetSize(), bytes.size());
    EXPECT_EQ(all.GetConstData()[65537], 'W');

    // A window past the end of the file, or a missing file, is refused.
    KuFileOpenInfo beyond;
    beyond.path = path.c_str();
    beyond.readOnly = true;
    beyond.startOffset = 69990;
    beyond.mapLength = 100;
    KuMappedFile tooFar(beyond);
    EXPECT_EQ(tooFar.Open(), KU_E_FAIL);
    const _KuString missing = P("none.spk");
    KuFileOpenInfo none;
    none.path = missing.c_str();
    none.readOnly = true;
    KuMappedFile absent(none);
    EXPECT_EQ(absent.Open(), KU_E_FAIL);
    EXPECT_EQ(KuMappedFile().Open(), KU_E_UNEXPECTED);
    EXPECT_EQ(absent.GetConstData(), nullptr);
    EXPECT_EQ(absent.GetSize(), 0u);
}
