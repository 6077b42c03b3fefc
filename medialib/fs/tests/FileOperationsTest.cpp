// File and folder operations, folder listings and provider streams, on local
// folders and on an in-memory device volume.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "fs/ExecutableFolder.h"
#include "fs/FileSystem.h"
#include "fs/KuFileEnumeration.h"
#include "fs/KuFileOperations.h"
#include "fs/KuFileSystemManager.h"
#include "fs/KuFsResultCodes.h"
#include "fs/KuNetStream.h"
#include "fs/KuPath.h"
#include "FsTestSupport.h"

namespace fsys = std::filesystem;
using fstest::N;
using fstest::W;

namespace {

class LocalFiles : public ::testing::Test
{
protected:
    void SetUp() override { m_folder = fstest::FreshFolder("local"); }
    _KuString P(const std::string& relative) const { return W((m_folder / relative).string()); }
    fsys::path m_folder;
};

} // namespace

TEST_F(LocalFiles, ExistenceKindsAndUrls)
{
    fstest::WriteFile(m_folder / "a.mxf", "12345");
    fsys::create_directories(m_folder / "sub");
    EXPECT_TRUE(KuFileExists(P("a.mxf")));
    EXPECT_FALSE(KuFileExists(P("sub")));
    EXPECT_FALSE(KuFileExists(P("missing")));
    EXPECT_TRUE(KuPathExists(P("sub")));
    EXPECT_TRUE(KuIsFolder(P("sub")));
    EXPECT_FALSE(KuIsFolder(P("a.mxf")));
    EXPECT_FALSE(KuIsDeviceFile(P("a.mxf")));
    for (const char16_t* url : {u"http://127.0.0.1/x.mxf", u"ipe://127.0.0.1:1/y.mxf"}) {
        EXPECT_TRUE(KuFileExists(url));
        EXPECT_TRUE(KuPathExists(url));
        int64_t size = 5, time = 5;
        EXPECT_EQ(KuGetFileSize(url, size), 0);
        EXPECT_EQ(size, 0);
        EXPECT_EQ(KuGetLastWriteTime(url, time), 0);
        EXPECT_EQ(time, 0);
    }
    // A name longer than a file name may be on this machine cannot exist.
    EXPECT_FALSE(KuFileExists(P(std::string(300, 'n'))));
}

TEST_F(LocalFiles, SizesTimesAttributes)
{
    fstest::WriteFile(m_folder / "a.wav", std::string(1000, 'x'));
    fstest::WriteFile(m_folder / ".hidden", "h");
    int64_t size = -7;
    EXPECT_EQ(KuGetFileSize(P("a.wav"), size), 0);
    EXPECT_EQ(size, 1000);
    size = -7;
    EXPECT_EQ(KuGetFileSize(P("missing"), size), KU_E_FS_NOT_FOUND);
    EXPECT_EQ(size, -7);
    EXPECT_EQ(KuFileSizeOrZero(P("missing")), 0);
    int64_t time = 0;
    ASSERT_EQ(KuGetLastWriteTime(P("a.wav"), time), 0);
    struct stat st {};
    ::stat((m_folder / "a.wav").c_str(), &st);
    EXPECT_EQ(time, st.st_mtim.tv_sec);
    EXPECT_EQ(KuLastWriteTimeOrZero(P("missing")), 0);
    EXPECT_GT(KuGetCreationTime(P("a.wav")), 0);

    KuFileInfo info;
    ASSERT_EQ(KuGetFileInfo(P(".hidden"), info), 0);
    EXPECT_TRUE(info.hidden);
    EXPECT_FALSE(info.isFolder);
    ASSERT_EQ(KuGetFileInfo(W(m_folder.string()), info), 0);
    EXPECT_TRUE(info.isFolder);
    EXPECT_EQ(KuGetFileInfo(P("missing"), info), KU_E_FS_NOT_FOUND);
    EXPECT_TRUE(KuIsHidden(P(".hidden")));
    EXPECT_FALSE(KuIsHidden(P("a.wav")));

    EXPECT_FALSE(KuIsFileReadOnly(P("a.wav")));
    EXPECT_TRUE(KuSetFileReadOnly(P("a.wav"), true));
    EXPECT_TRUE(KuIsFileReadOnly(P("a.wav")));
    EXPECT_TRUE(KuIsPathReadOnly(P("a.wav")));
    EXPECT_TRUE(KuSetReadOnly(P("a.wav"), false));
    EXPECT_FALSE(KuHasReadOnlyAttribute(P("a.wav")));
    EXPECT_FALSE(KuSetFileReadOnly(P("missing"), true));

    ::utimensat(AT_FDCWD, (m_folder / "a.wav").c_str(), (const struct timespec[]){{1000, 0}, {1000, 0}}, 0);
    EXPECT_EQ(KuTouchFile(P("a.wav")), 0);
    EXPECT_GT(KuLastWriteTimeOrZero(P("a.wav")), 1000);
    EXPECT_EQ(KuTouchFile(P("missing")), KU_E_FS_NOT_FOUND);

    _KuString name;
    ASSERT_TRUE(KuFindFileName(P("A.WAV"), name));
    EXPECT_EQ(name, u"a.wav");
    EXPECT_FALSE(KuFindFileName(P("b.wav"), name));
}

TEST_F(LocalFiles, CopyRenameMoveDelete)
{
    fstest::WriteFile(m_folder / "src.mxf", "source bytes");
    fstest::WriteFile(m_folder / "dst.mxf", "old");
    EXPECT_EQ(KuCopyFile(P("src.mxf"), P("dst.mxf"), true), KU_E_FAIL);
    EXPECT_EQ(fstest::ReadFile(m_folder / "dst.mxf"), "old");
    EXPECT_EQ(KuCopyFile(P("src.mxf"), P("dst.mxf"), false), 0);
    EXPECT_EQ(fstest::ReadFile(m_folder / "dst.mxf"), "source bytes");
    EXPECT_EQ(KuCopyNewFile(P("src.mxf"), P("dst.mxf"), true), KU_E_FS_EXISTS);
    EXPECT_EQ(KuCopyNewFile(P("src.mxf"), P("new.mxf"), false), 0);
    // A copy that cannot be written leaves no partial target.
    EXPECT_EQ(KuCopyFile(P("src.mxf"), P("src.mxf/inside"), false), KU_E_FS_COPY);
    EXPECT_EQ(KuCopyFile(P("missing"), P("x.mxf"), false), KU_E_FS_COPY);
    EXPECT_FALSE(fsys::exists(m_folder / "x.mxf"));

    EXPECT_EQ(KuRenameFile(P("new.mxf"), P("dst.mxf"), true), KU_E_FS_EXISTS);
    EXPECT_EQ(KuRenameFile(P("new.mxf"), P("dst.mxf"), false), 0);
    EXPECT_FALSE(fsys::exists(m_folder / "new.mxf"));
    EXPECT_EQ(KuRenameFile(P("dst.mxf"), P("renamed.mxf"), true), 0);
    EXPECT_EQ(KuRenameFile(P("missing"), P("other"), false), KU_E_FAIL);

    EXPECT_EQ(KuMoveFile(P("renamed.mxf"), P("moved.mxf")), 0);
    EXPECT_EQ(fstest::ReadFile(m_folder / "moved.mxf"), "source bytes");

    EXPECT_EQ(KuDeleteFile(P("moved.mxf")), 0);
    EXPECT_EQ(KuDeleteFile(P("moved.mxf")), KU_E_FAIL);
}

TEST_F(LocalFiles, MoveAcrossVolumesKeepsSourceUntilTheCopyIsWhole)
{
    // Two mount points of the fake table: the move copies and then deletes.
    fstest::FakeSystem system(m_folder / "system");
    system.Mount(m_folder / "vol1", "ext4", "/dev/sdy1");
    system.Mount(m_folder / "vol2", "ext4", "/dev/sdy2");
    fstest::WriteFile(m_folder / "vol1/clip.mxf", std::string(300000, 'c'));
    EXPECT_EQ(KuMoveFile(P("vol1/clip.mxf"), P("vol2/clip.mxf")), 0);
    EXPECT_FALSE(fsys::exists(m_folder / "vol1/clip.mxf"));
    EXPECT_EQ(fsys::file_size(m_folder / "vol2/clip.mxf"), 300000u);
    // A failed copy leaves the source where it was and no partial target.
    fstest::WriteFile(m_folder / "vol1/two.mxf", "two");
    fstest::WriteFile(m_folder / "vol2/blocked", "file");
    EXPECT_EQ(KuMoveFile(P("vol1/two.mxf"), P("vol2/blocked/two.mxf")), KU_E_FS_COPY);
    EXPECT_TRUE(fsys::exists(m_folder / "vol1/two.mxf"));
}

TEST_F(LocalFiles, FoldersCreateCopyRemove)
{
    EXPECT_EQ(KuCreateFolder(P("a/b/c")), 0);
    EXPECT_TRUE(fsys::is_directory(m_folder / "a/b/c"));
    fstest::WriteFile(m_folder / "blocker", "x");
    EXPECT_EQ(KuCreateFolder(P("blocker/sub")), KU_E_FS_COPY);

    fstest::WriteFile(m_folder / "src/one.wav", "1");
    fstest::WriteFile(m_folder / "src/deep/two.wav", "2");
    fstest::WriteFile(m_folder / "dst/one.wav", "kept");
    EXPECT_EQ(KuCopyFolder(P("src"), P("dst"), 0), 0);
    EXPECT_EQ(fstest::ReadFile(m_folder / "dst/one.wav"), "kept");
    EXPECT_EQ(fstest::ReadFile(m_folder / "dst/deep/two.wav"), "2");
    EXPECT_EQ(KuCopyFolder(P("src"), P("dst"), 1), KU_E_FAIL);
    EXPECT_EQ(KuCopyFolder(P("missing"), P("dst2"), 0), KU_E_FS_NOT_FOUND);

    EXPECT_FALSE(KuIsFolderEmpty(P("src")));
    EXPECT_TRUE(KuIsFolderEmpty(P("a/b/c")));
    EXPECT_EQ(KuRemoveFolder(P("src"), true), 0);
    EXPECT_TRUE(fsys::exists(m_folder / "src/one.wav"));
    EXPECT_EQ(KuRemoveFolder(P("src"), false), 0);
    EXPECT_FALSE(fsys::exists(m_folder / "src"));
    EXPECT_EQ(KuRemoveFolder(P("src"), false), 0);
}

TEST_F(LocalFiles, RecycleBinKeepsTheFileAndWhereItCameFrom)
{
    ::setenv("XDG_DATA_HOME", (m_folder / "data").c_str(), 1);
    fstest::WriteFile(m_folder / "gone.wav", "bytes");
    fstest::WriteFile(m_folder / "again/gone.wav", "bytes 2");
    EXPECT_EQ(KuMoveToRecycleBin(P("gone.wav")), 0);
    EXPECT_EQ(KuMoveToRecycleBin(P("again/gone.wav")), 0);
    EXPECT_FALSE(fsys::exists(m_folder / "gone.wav"));
    EXPECT_EQ(fstest::ReadFile(m_folder / "data/Trash/files/gone.wav"), "bytes");
    EXPECT_EQ(fstest::ReadFile(m_folder / "data/Trash/files/gone.wav.2"), "bytes 2");
    const std::string info = fstest::ReadFile(m_folder / "data/Trash/info/gone.wav.trashinfo");
    EXPECT_NE(info.find("Path=" + (m_folder / "gone.wav").string()), std::string::npos);
    EXPECT_EQ(KuMoveToRecycleBin(P("missing")), KU_E_FAIL);
}

TEST_F(LocalFiles, Streams)
{
    auto out = KuOpenOutputStream(P("s.bin"));
    ASSERT_TRUE(out && out->good());
    *out << "stream";
    out.reset();
    auto in = KuOpenInputStream(P("s.bin"));
    ASSERT_TRUE(in && in->good());
    std::string text;
    *in >> text;
    EXPECT_EQ(text, "stream");
    EXPECT_FALSE(KuOpenInputStream(P("missing"))->good());
}

TEST_F(LocalFiles, Listings)
{
    fstest::WriteFile(m_folder / "top/a.mxf", "a");
    fstest::WriteFile(m_folder / "top/.hidden.mxf", "h");
    fstest::WriteFile(m_folder / "top/clip.tolvalib", "");
    fstest::WriteFile(m_folder / "top/clip.TOLVALIB", "");
    fstest::WriteFile(m_folder / "top/x/b/deep.MXF", "d");
    fstest::WriteFile(m_folder / "top/x/y.mxf", "y");
    std::vector<KuFileEntry> files;
    ASSERT_EQ(KuListFiles(P("top"), files, [](const char16_t* name) { return _KuString(name) != u"clip.TOLVALIB"; }),
              0);
    std::vector<_KuString> names;
    for (const KuFileEntry& entry : files)
        names.push_back(KuGetFileName(entry.path));
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<_KuString>{u"a.mxf", u"clip.tolvalib"}));
    EXPECT_EQ(KuListFiles(P("none"), files, [](const char16_t*) { return true; }), KU_E_FS_NOT_FOUND);

    std::vector<_KuString> folders;
    KuListFolders(P("top"), true, folders);
    std::vector<_KuString> expected{P("top/x/b"), P("top/x"), P("top/clip.tolvalib")};
    auto at = [&folders](const _KuString& p) { return std::find(folders.begin(), folders.end(), p) - folders.begin(); };
    ASSERT_EQ(folders.size(), 3u);
    EXPECT_LT(at(P("top/x/b")), at(P("top/x")));
    EXPECT_NE(at(P("top/clip.tolvalib")), 3);

    std::vector<_KuString> found;
    KuFindFiles(P("top"), u".MXF", true, found, true);
    std::sort(found.begin(), found.end());
    EXPECT_EQ(found, (std::vector<_KuString>{P("top/.hidden.mxf"), P("top/a.mxf"), P("top/x/b/deep.MXF"),
                                              P("top/x/y.mxf")}));
    found.clear();
    KuFindFiles(P("top"), u".mxf", false, found, false);
    EXPECT_EQ(found.size(), 2u);
    found.clear();
    KuListEntries(P("top/x"), u".mxf", found, false);
    EXPECT_EQ(found.size(), 2u);
    found.clear();
    KuListAllFiles(P("top/x"), found);
    EXPECT_EQ(found, std::vector<_KuString>{P("top/x/y.mxf")});
    found.clear();
    KuListLibraryEntries(P("top"), found);
    std::sort(found.begin(), found.end());
    EXPECT_EQ(found, (std::vector<_KuString>{P("top/clip.tolvalib"), P("top/x")}));

    fsys::create_directories(m_folder / "tree/e1/e2");
    fstest::WriteFile(m_folder / "tree/lib/empty.tolvalib", "");
    fstest::WriteFile(m_folder / "tree/full/keep.wav", "k");
    KuRemoveEmptyFolders(P("tree"), false);
    EXPECT_FALSE(fsys::exists(m_folder / "tree/e1"));
    EXPECT_FALSE(fsys::exists(m_folder / "tree/lib"));
    EXPECT_TRUE(fsys::exists(m_folder / "tree/full/keep.wav"));
}

namespace {

class DeviceVolume : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_folder = fstest::FreshFolder("device");
        m_system = std::make_unique<fstest::FakeSystem>(m_folder / "system");
        m_system->Mount(m_folder / "dev0", "kuvodev", "kuvodev0");
        m_root = W((m_folder / "dev0").string()) + u"/";
        m_volume = std::make_shared<fstest::MemoryVolume>();
        ASSERT_EQ(KuRegisterVolume(m_root + u"x.mxf", m_volume, 6, false), 0);
    }
    void TearDown() override { KuUnregisterVolume(m_root); }
    _KuString D(const char16_t* relative) const { return m_root + relative; }

    fsys::path m_folder;
    std::unique_ptr<fstest::FakeSystem> m_system;
    _KuString m_root;
    std::shared_ptr<fstest::MemoryVolume> m_volume;
};

} // namespace

TEST_F(DeviceVolume, OperationsGoToTheProvider)
{
    m_volume->files[D(u"clips/a.mxf")] = "abc";
    m_volume->folders[D(u"clips")] = true;
    EXPECT_TRUE(KuGetVolumeProvider(D(u"clips/a.mxf")));
    EXPECT_FALSE(KuFileExists(m_root));
    EXPECT_TRUE(KuPathExists(m_root));
    EXPECT_TRUE(KuFileExists(D(u"clips/a.mxf")));
    EXPECT_TRUE(KuIsFolder(D(u"clips")));
    EXPECT_TRUE(KuIsDeviceFile(D(u"clips/a.mxf")));
    int64_t size = 0;
    EXPECT_EQ(KuGetFileSize(D(u"clips/a.mxf"), size), 0);
    EXPECT_EQ(size, 3);
    EXPECT_EQ(KuGetFileSize(D(u"missing"), size), KU_E_FS_NOT_FOUND);
    EXPECT_EQ(KuLastWriteTimeOrZero(D(u"clips/a.mxf")), 1234567);
    int32_t kind = 0;
    EXPECT_EQ(KuGetDriveKind(D(u"clips/a.mxf"), kind), 0);
    EXPECT_EQ(kind, kDriveDeviceVolume);
    _KuString name, model;
    EXPECT_EQ(KuGetDeviceNames(D(u"a"), name, model), 0);
    EXPECT_EQ(name, u"Deck One");
    EXPECT_EQ(model, u"QM-V7");
    EXPECT_EQ(KuGetDeviceNames(W(m_folder.string()), name, model), KU_E_FAIL);
    EXPECT_TRUE(name.empty());

    EXPECT_EQ(KuRenameFile(D(u"clips/a.mxf"), D(u"clips/b.mxf"), true), 0);
    EXPECT_EQ(m_volume->files.count(D(u"clips/b.mxf")), 1u);
    EXPECT_EQ(KuCreateFolder(D(u"new")), 0);
    EXPECT_TRUE(m_volume->folders.count(D(u"new")));

    // Copies in and out of the volume go through its streams.
    fstest::WriteFile(m_folder / "local.wav", "local bytes");
    EXPECT_EQ(KuCopyFile(W((m_folder / "local.wav").string()), D(u"in.wav"), false), 0);
    EXPECT_EQ(m_volume->files[D(u"in.wav")], "local bytes");
    EXPECT_EQ(KuCopyFile(D(u"clips/b.mxf"), W((m_folder / "out.mxf").string()), false), 0);
    EXPECT_EQ(fstest::ReadFile(m_folder / "out.mxf"), "abc");
    EXPECT_EQ(KuCopyFile(D(u"none"), W((m_folder / "none").string()), false), KU_E_FS_NOT_FOUND);
    EXPECT_EQ(KuDeleteFile(D(u"in.wav")), 0);
}

TEST_F(DeviceVolume, ListingsAreBreadthFirstAndJoinedToTheFolder)
{
    m_volume->folders[D(u"top")] = true;
    m_volume->folders[D(u"top/a")] = true;
    m_volume->folders[D(u"top/a/b")] = true;
    m_volume->files[D(u"top/x.mxf")] = "12";
    m_volume->files[D(u"top/a/b/y.MXF")] = "1";
    m_volume->files[D(u"top/lib.tolvalib")] = "";
    std::vector<_KuString> folders;
    KuListFolders(D(u"top"), true, folders);
    EXPECT_EQ(folders, (std::vector<_KuString>{D(u"top/a"), D(u"top/a/b")}));
    std::vector<_KuString> library;
    KuListLibraryEntries(D(u"top"), library);
    EXPECT_EQ(library, std::vector<_KuString>{D(u"top/a")});
    std::vector<_KuString> found;
    KuFindFiles(D(u"top"), u".mxf", true, found, true);
    EXPECT_EQ(found, (std::vector<_KuString>{D(u"top/x.mxf"), D(u"top/a/b/y.MXF")}));
    std::vector<KuFileEntry> files;
    ASSERT_EQ(KuListFiles(D(u"top"), files, [](const char16_t*) { return true; }), 0);
    ASSERT_EQ(files.size(), 2u);
    EXPECT_EQ(files[0].info.modified, 1234567);
    EXPECT_FALSE(KuIsFolderEmpty(D(u"top")));
    EXPECT_TRUE(KuIsFolderEmpty(D(u"top/a/b/c")));
}

TEST_F(DeviceVolume, GoneDeviceIsEjectedAndUnregistered)
{
    m_volume->failWith = KU_E_DEVICE_GONE;
    EXPECT_FALSE(KuFileExists(D(u"a.mxf")));
    EXPECT_EQ(m_volume->ejects.load(), 1);
    EXPECT_FALSE(KuGetVolumeProvider(D(u"a.mxf")));
    std::shared_ptr<IKuVolumeProvider> provider;
    int32_t kind = 0;
    EXPECT_EQ(KuLookupVolume(m_root, provider, kind), KU_E_FS_NOT_FOUND);
}

TEST_F(DeviceVolume, ContentRootsAndDiskSpace)
{
    m_volume->roots = {u"/", u"PRIVATE"};
    m_volume->disc = true;
    std::vector<_KuString> roots;
    EXPECT_TRUE(KuGetContentRoots(D(u"clip.mxf"), roots));
    EXPECT_EQ(roots, (std::vector<_KuString>{m_root, m_root + u"PRIVATE"}));
    EXPECT_TRUE(KuIsDiscMediaVolume(D(u"clip.mxf")));
    uint32_t kind = kFsUnknown;
    EXPECT_EQ(KuGetFileSystemKind(m_root, kind), 0);
    uint64_t capacity = 0, freeBytes = 0;
    EXPECT_EQ(KuGetDiskSpace(D(u"x"), capacity, freeBytes), 0);
    EXPECT_EQ(capacity, 1000u);
    EXPECT_EQ(freeBytes, 400u);
}

TEST_F(DeviceVolume, ReadStreamBuffersAndSeeks)
{
    std::string data(16 * 1024 * 1024 + 1, '\0');
    for (std::size_t i = 0; i < data.size(); ++i)
        data[i] = static_cast<char>(i * 7 + (i >> 16));
    m_volume->files[D(u"big.mxf")] = data;
    {
        KuNetStream in(m_volume, D(u"big.mxf"), 1);
        std::string read(data.size(), '\0');
        in.read(read.data(), static_cast<std::streamsize>(read.size()));
        EXPECT_EQ(in.gcount(), static_cast<std::streamsize>(data.size()));
        EXPECT_TRUE(read == data);
        // Two provider reads: a whole buffer and the last byte, then the close.
        EXPECT_EQ(m_volume->reads.load(), 2);
        EXPECT_EQ(m_volume->closes.load(), 1);
    }
    KuNetStream in(m_volume, D(u"big.mxf"), 1);
    EXPECT_EQ(in.rdbuf()->pubseekoff(0, std::ios_base::end), std::streampos(data.size()));
    EXPECT_EQ(in.rdbuf()->pubseekoff(0, std::ios_base::cur), std::streampos(data.size()));
    EXPECT_EQ(in.rdbuf()->pubseekpos(std::streampos(data.size())), std::streampos(-1));
    ASSERT_EQ(in.rdbuf()->pubseekpos(1000), std::streampos(1000));
    EXPECT_EQ(in.get(), static_cast<unsigned char>(data[1000]));
    EXPECT_EQ(in.rdbuf()->pubseekoff(0, std::ios_base::cur), std::streampos(1001));
    ASSERT_EQ(in.rdbuf()->pubseekoff(-1001, std::ios_base::cur), std::streampos(0));
    EXPECT_EQ(in.rdbuf()->pubseekoff(-5, std::ios_base::beg), std::streampos(-1));
    // Back to the last byte and the first again: a reopen at a whole buffer.
    ASSERT_EQ(in.rdbuf()->pubseekpos(std::streampos(data.size() - 1)), std::streampos(data.size() - 1));
    EXPECT_EQ(in.get(), static_cast<unsigned char>(data.back()));
    const int opensAt = m_volume->opensAt.load();
    ASSERT_EQ(in.rdbuf()->pubseekpos(16 * 1024 * 1024), std::streampos(16 * 1024 * 1024));
    EXPECT_EQ(m_volume->opensAt.load(), opensAt);
    ASSERT_EQ(in.rdbuf()->pubseekpos(5), std::streampos(5));
    EXPECT_EQ(in.get(), static_cast<unsigned char>(data[5]));
}

TEST_F(DeviceVolume, EmptyAndMissingFiles)
{
    m_volume->files[D(u"empty.wav")] = "";
    KuNetStream empty(m_volume, D(u"empty.wav"), 1);
    EXPECT_TRUE(empty.good());
    EXPECT_EQ(empty.get(), std::char_traits<char>::eof());
    KuNetStream missing(m_volume, D(u"missing.wav"), 1);
    EXPECT_TRUE(missing.bad());
    EXPECT_TRUE(missing.fail());
    EXPECT_TRUE(missing.eof());
}

TEST_F(DeviceVolume, WriteStreamSendsWholeBlocks)
{
    {
        KuNetOStream out(m_volume, D(u"w.bin"), 1);
        const std::string block(KuNetOStreamBuf::kBlockSize, 'w');
        out.write(block.data(), static_cast<std::streamsize>(block.size()));
        EXPECT_EQ(m_volume->writes, std::vector<uint32_t>{KuNetOStreamBuf::kBlockSize});
        out << "tail";
    }
    EXPECT_EQ(m_volume->writes, (std::vector<uint32_t>{KuNetOStreamBuf::kBlockSize, 4}));
    EXPECT_EQ(m_volume->files[D(u"w.bin")].size(), KuNetOStreamBuf::kBlockSize + 4);
    KuNetOStream idle(m_volume, D(u"idle.bin"), 1);
    idle.flush();
    EXPECT_TRUE(idle.bad());
}
