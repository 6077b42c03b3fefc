// Crash reports (name, content, the process still ends by its signal), the
// media file library binding, and the on-screen-display token table.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>

#include <csignal>

#include "CrashDump.h"
#include "FileIoBinding.h"
#include "OsdTokenMap.h"

TEST(CrashDump, ReportName)
{
    const QDateTime t(QDate(2024, 3, 15), QTime(14, 3, 7, 123));
    EXPECT_EQ(crashDumpPath(QStringLiteral("/data/Kuvo/QVRM/"), t, 0x1a2c),
              QStringLiteral("/data/Kuvo/QVRM/KDS-QVRM-20240315140307123-0x1a2c.dmp"));
    const QDateTime y2k(QDate(2000, 1, 1), QTime(0, 0, 0, 5));
    EXPECT_EQ(crashDumpPath(QString(), y2k, 7), QStringLiteral("KDS-QVRM-20000101000000005-0x7.dmp"));
    char small[8];
    EXPECT_FALSE(formatCrashDumpPath(small, sizeof small, "/x/", 0, 1));
}

TEST(CrashDump, FatalSignalWritesReportAndStillEnds)
{
    const QString folder = QDir::currentPath() + QStringLiteral("/dumps/");
    QDir().mkpath(folder);
    for (bool full : {false, true}) {
        SCOPED_TRACE(full ? "full" : "normal");
        for (const QString &f : QDir(folder).entryList(QDir::Files))
            QFile::remove(folder + f);
        EXPECT_EXIT(
            {
                installCrashHandlers();
                setCrashDumpFolder(folder);
                setCrashFullDump(full);
                std::raise(SIGSEGV);
            },
            ::testing::KilledBySignal(SIGSEGV), "critical error");
        const QStringList dumps = QDir(folder).entryList({QStringLiteral("KDS-QVRM-*-0x*.dmp")}, QDir::Files);
        ASSERT_EQ(dumps.size(), 1);
        QFile f(folder + dumps.first());
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        const QByteArray text = f.readAll();
        EXPECT_TRUE(text.contains("signal: 11")) << text.constData();
        EXPECT_TRUE(text.contains("backtrace:"));
        EXPECT_EQ(text.contains("maps:"), full);
    }
}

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
    IKuFileIo *io = nullptr;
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
