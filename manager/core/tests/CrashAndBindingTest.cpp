// The media file library binding and the on-screen-display token table.
#include <gtest/gtest.h>

#include "FileIoBinding.h"
#include "OsdTokenMap.h"

TEST(FileIoBinding, MissingLibraryLeavesEntryPointsNull)
{
    FileIoBinding &b = FileIoBinding::instance();
    b.bind("libKuFileIO-does-not-exist.so");
    EXPECT_FALSE(b.isLoaded());
    EXPECT_EQ(b.getFileIOInstance(), nullptr);
    EXPECT_EQ(b.releaseFileIOInstance(), nullptr);
    b.logFailures();  // without a log object: dropped, harmless
}

#ifdef FAKE_KUFILEIO_PATH
TEST(FileIoBinding, BindsBothEntryPointsByName)
{
    FileIoBinding &b = FileIoBinding::instance();
    b.bind(FAKE_KUFILEIO_PATH);
    ASSERT_TRUE(b.isLoaded());
    ASSERT_NE(b.getFileIOInstance(), nullptr);
    ASSERT_NE(b.releaseFileIOInstance(), nullptr);
    ku_fileio::IKuFileIo *io = nullptr;
    EXPECT_EQ(b.getFileIOInstance()(&io), 0);
    EXPECT_NE(io, nullptr);
    EXPECT_EQ(b.releaseFileIOInstance()(io), 0);
    EXPECT_EQ(b.getFileIOInstance()(nullptr), -1);
}
#endif

TEST(OsdTokenMap, Table)
{
    EXPECT_EQ(osdTokenMap().size(), 24u);
    EXPECT_EQ(osdToken(0), QStringLiteral("TC %tc"));
    EXPECT_EQ(osdToken(52), QStringLiteral("Left %pl_rem_ply"));
    EXPECT_EQ(osdToken(69), QStringLiteral("%io_sea"));
    EXPECT_EQ(osdToken(102), QStringLiteral("%clip_rem"));
    EXPECT_TRUE(osdToken(3).isEmpty());
}
