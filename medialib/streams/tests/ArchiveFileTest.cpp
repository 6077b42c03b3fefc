// Archive files that span media, and "ftp:" paths served by a device volume.
#include <gtest/gtest.h>

#include "../../fs/tests/FsTestSupport.h"
#include "IpeByteStream.h"
#include "core/KuFileExtents.h"
#include "fs/KuFileSystemManager.h"
#include "streams/IpeFileHandle.h"

namespace fsys = std::filesystem;

namespace {

// Two media: the first 10 sectors on medium 4, the rest on medium 5.
bool TwoMedia(const std::string&, uint8_t* reply, uint32_t size, uint32_t& returned)
{
    const uint32_t words[] = {2, 4, 0, 10, 5, 0, 100};
    std::vector<uint8_t> bytes(sizeof words);
    std::memcpy(bytes.data(), words, sizeof words);
    bytes.resize(std::max<std::size_t>(bytes.size(), 16));
    returned = std::min<uint32_t>(size, static_cast<uint32_t>(bytes.size()));
    std::memcpy(reply, bytes.data(), returned);
    return true;
}

} // namespace

TEST(ArchiveFiles, MediumChangesAroundReads)
{
    const fsys::path folder = fstest::FreshFolder("archive");
    fstest::FakeSystem system(folder / "system");
    system.Mount(folder / "disc", "RBKUDF", "/dev/sr5");
    fstest::WriteFile(folder / "disc/clip.mxf", std::string(60000, 'a'));
    fstest::WriteFile(folder / "disc/one.mxf", std::string(100, 'o'));
    KuSetExtentControl(&TwoMedia);
    std::vector<std::pair<int32_t, int32_t>> calls;
    IpeSetMediumChangeHook([&calls](int32_t flag, int32_t medium) { calls.emplace_back(flag, medium); });

    IpeFileHandle* handle = IpeOpen(fstest::W((folder / "disc/clip.mxf").string()).c_str(), false);
    ASSERT_NE(handle, nullptr);
    EXPECT_EQ(handle->kind, kIpeArchiveFile);
    EXPECT_EQ(IpeArchiveRunEntries(), 1u);
    char buffer[4096];
    uint32_t delivered = 0;
    EXPECT_TRUE(IpeRead(handle, buffer, 0, 4096, &delivered, nullptr));
    EXPECT_TRUE(calls.empty());
    EXPECT_TRUE(IpeRead(handle, buffer, 20480, 4096, &delivered, nullptr));
    EXPECT_EQ(calls, (std::vector<std::pair<int32_t, int32_t>>{{1, 5}, {0, 5}}));
    EXPECT_TRUE(IpeRead(handle, buffer, 30000, 100, &delivered, nullptr));
    EXPECT_EQ(calls.size(), 2u);
    EXPECT_TRUE(IpeRead(handle, buffer, 100, 100, &delivered, nullptr));
    EXPECT_EQ(calls.back(), (std::pair<int32_t, int32_t>{0, 4}));
    EXPECT_TRUE(IpeClose(handle));
    EXPECT_EQ(IpeArchiveRunEntries(), 0u);

    // A file on one medium gets no entry and reads as a local file.
    KuSetExtentControl([](const std::string&, uint8_t* reply, uint32_t size, uint32_t& returned) {
        const uint32_t words[] = {1, 4, 0, 10};
        std::memcpy(reply, words, std::min<uint32_t>(size, sizeof words));
        returned = std::min<uint32_t>(size, sizeof words);
        return true;
    });
    IpeFileHandle* single = IpeOpen(fstest::W((folder / "disc/one.mxf").string()).c_str(), false);
    ASSERT_NE(single, nullptr);
    EXPECT_EQ(single->kind, kIpeArchiveFile);
    EXPECT_EQ(IpeArchiveRunEntries(), 0u);
    EXPECT_TRUE(IpeClose(single));
    KuSetExtentControl(nullptr);
    IpeSetMediumChangeHook(nullptr);
}

TEST(FtpFiles, ServedByTheVolumeOfTheirAddress)
{
    auto volume = std::make_shared<fstest::MemoryVolume>();
    ASSERT_EQ(KuRegisterVolume(u"ftp://127.0.0.2/", volume, 6, false), 0);
    volume->files[u"ftp://127.0.0.2/clips/a.mxf"] = "0123456789";
    volume->files[u"ftp://127.0.0.2/empty.mxf"] = "";
    IpeFileHandle* handle = IpeOpen(u"ftp://127.0.0.2/clips/a.mxf", false);
    ASSERT_NE(handle, nullptr);
    EXPECT_EQ(handle->kind, kIpeFtp);
    EXPECT_EQ(IpeGetLength(handle), 10);
    char buffer[4];
    uint32_t delivered = 0;
    EXPECT_TRUE(IpeRead(handle, buffer, 6, 4, &delivered, nullptr));
    EXPECT_EQ(std::string(buffer, 4), "6789");
    EXPECT_TRUE(IpeRead(handle, nullptr, 2, 3, &delivered, nullptr));
    EXPECT_EQ(handle->ftp->stream->tellg(), 5);
    EXPECT_TRUE(IpeClose(handle));
    EXPECT_EQ(IpeOpen(u"ftp://127.0.0.2/empty.mxf", false), nullptr);
    EXPECT_EQ(IpeOpen(u"ftp://127.0.0.2/missing.mxf", false), nullptr);
    KuUnregisterVolume(u"ftp://127.0.0.2/");
}
