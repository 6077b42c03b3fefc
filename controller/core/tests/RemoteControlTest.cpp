// The remote-control server: its frames on the wire, the connection rules,
// and the settings package export and import through the main controller.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTcpSocket>
#include <QThread>

#include <atomic>

#include "ControllerTestSupport.h"
#include "MainController.h"
#include "SettingData.h"
#include "YVTCtrlServer.h"

using namespace ctltest;

namespace {

QByteArray frame(int cmd, const QByteArray &payload) { return YVTCtrlServer::buildFrame(cmd, payload); }

class TestDelegate : public YVTCtrlDelegate {
public:
    QByteArray exportSettings() override { return package; }
    bool importSettings(const QByteArray &p) override
    {
        imported = p;
        ++imports;
        return true;
    }
    bool checkSettingsPackage(const QByteArray &p) const override { return !p.startsWith("bad"); }
    QByteArray package;
    QByteArray imported;
    std::atomic<int> imports{0};
};

class RemoteControlTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        createYVTCtrlServer(&delegate, QHostAddress::LocalHost);
        ASSERT_TRUE(startYVTCtrlServer(0));
        ASSERT_TRUE(waitUntil([] { return yvtCtrlServer()->serverPort() != 0; }));
    }
    void TearDown() override { releaseYVTCtrlServer(); }

    std::unique_ptr<QTcpSocket> connectClient()
    {
        auto s = std::make_unique<QTcpSocket>();
        s->connectToHost(QHostAddress::LocalHost, yvtCtrlServer()->serverPort());
        EXPECT_TRUE(s->waitForConnected(3000));
        return s;
    }
    // Reads until n bytes arrived (bounded).
    static QByteArray readBytes(QTcpSocket &s, int n, int timeoutMs = 3000)
    {
        QByteArray out;
        QElapsedTimer t;
        t.start();
        while (out.size() < n && t.elapsed() < timeoutMs) {
            if (s.bytesAvailable() || s.waitForReadyRead(50))
                out += s.readAll();
        }
        return out;
    }

    TestDelegate delegate;
};

}  // namespace

TEST(RemoteControlFrames, ChunksOfAtMost255)
{
    const std::pair<int, QByteArray> cases[] = {
        {0, QByteArray::fromHex("060000")},
        {255, QByteArray()},
        {256, QByteArray()},
        {510, QByteArray()},
    };
    for (const auto &c : cases) {
        const QByteArray out = frame(6, QByteArray(c.first, 'x'));
        if (c.first == 0) {
            EXPECT_EQ(out, c.second);
            continue;
        }
        // Walk the chunks.
        QList<int> counts;
        int p = 2;
        while (quint8(out.at(p)) != 0) {
            counts << quint8(out.at(p));
            p += quint8(out.at(p)) + 1;
        }
        EXPECT_EQ(p, out.size() - 1) << c.first;
        const QList<int> expected = c.first == 255 ? QList<int>{255} : c.first == 256 ? QList<int>{255, 1}
                                                                                       : QList<int>{255, 255};
        EXPECT_EQ(counts, expected) << c.first;
    }
}

TEST(RemoteControlFrames, ParserTakesWholeFramesOnly)
{
    const QByteArray f = frame(2, QByteArray(300, 'p'));
    // Every proper prefix is no frame yet and stays as it is.
    for (int n = 0; n < f.size(); ++n) {
        QByteArray part = f.left(n);
        int cmd = -1;
        QByteArray payload;
        EXPECT_FALSE(YVTCtrlServer::takeFrame(part, &cmd, &payload)) << n;
        EXPECT_EQ(part, f.left(n));
    }
    // Parameter entries are skipped; two frames in one buffer come one by one.
    QByteArray withParams = QByteArray::fromHex("0107020a0b00") + QByteArray::fromHex("03616263") + '\0';
    QByteArray both = withParams + frame(3, QByteArray());
    int cmd = 0;
    QByteArray payload;
    ASSERT_TRUE(YVTCtrlServer::takeFrame(both, &cmd, &payload));
    EXPECT_EQ(cmd, 1);
    EXPECT_EQ(payload, QByteArray("abc"));
    ASSERT_TRUE(YVTCtrlServer::takeFrame(both, &cmd, &payload));
    EXPECT_EQ(cmd, 3);
    EXPECT_TRUE(both.isEmpty());
}

TEST_F(RemoteControlTest, OpenTwiceAndCommandsBeforeOpen)
{
    delegate.package = QByteArray(510, 's');
    auto c = connectClient();
    c->write(frame(1, QByteArray()));  // before open: no answer
    c->write(frame(3, QByteArray()));
    EXPECT_EQ(readBytes(*c, 3), QByteArray::fromHex("040000"));
    c->write(frame(3, QByteArray()));
    EXPECT_EQ(readBytes(*c, 3), QByteArray::fromHex("050000"));
    c->write(frame(1, QByteArray()));
    EXPECT_EQ(readBytes(*c, 514), frame(6, delegate.package));
    // A client that leaves takes its connection state with it.
    EXPECT_EQ(yvtCtrlServer()->clientCount(), 1);
    c->disconnectFromHost();
    EXPECT_TRUE(waitUntil([] { return yvtCtrlServer()->clientCount() == 0; }));
}

TEST_F(RemoteControlTest, ByteByByteAndTwoInOneWrite)
{
    auto c = connectClient();
    const QByteArray open = frame(3, QByteArray());
    for (char b : open) {
        c->write(&b, 1);
        c->flush();
        QThread::msleep(5);
    }
    EXPECT_EQ(readBytes(*c, 3), QByteArray::fromHex("040000"));
    delegate.package = "pkg";
    c->write(frame(1, QByteArray()) + frame(1, QByteArray()));
    EXPECT_EQ(readBytes(*c, 12), frame(6, "pkg") + frame(6, "pkg"));
}

TEST_F(RemoteControlTest, ImportIsAcknowledgedFirstAndBadPackagesRefused)
{
    auto c = connectClient();
    c->write(frame(3, QByteArray()));
    ASSERT_EQ(readBytes(*c, 3), QByteArray::fromHex("040000"));
    c->write(frame(2, "bad package"));
    EXPECT_EQ(readBytes(*c, 3), QByteArray::fromHex("050000"));
    EXPECT_EQ(delegate.imports.load(), 0);
    c->write(frame(2, QByteArray(600, 'g')));
    EXPECT_EQ(readBytes(*c, 3), QByteArray::fromHex("040000"));
    ASSERT_TRUE(waitUntil([&] { return delegate.imports.load() == 1; }));
    EXPECT_EQ(delegate.imported, QByteArray(600, 'g'));
}

TEST_F(RemoteControlTest, OversizedBufferClosesTheConnectionAndFreesIt)
{
    auto c = connectClient();
    c->write(frame(3, QByteArray()));
    ASSERT_EQ(readBytes(*c, 3), QByteArray::fromHex("040000"));
    ASSERT_TRUE(waitUntil([] { return yvtCtrlServer()->clientCount() == 1; }));
    // A frame that never ends: 5 MiB of parameter entries.
    QByteArray junk(1 << 20, '\x01');
    for (int i = 0; i < 5 && c->state() == QAbstractSocket::ConnectedState; ++i) {
        c->write(junk);
        c->waitForBytesWritten(3000);
    }
    EXPECT_TRUE(waitUntil([&] {
        c->waitForReadyRead(10);
        return c->state() != QAbstractSocket::ConnectedState;
    }));
    EXPECT_TRUE(waitUntil([] { return yvtCtrlServer()->clientCount() == 0; }));
}

TEST(SettingsPackage, ExportImportRoundTripAndDamagedPackages)
{
    SettingData store;
    store.m_strPrimaryQvrMngIp = QStringLiteral("10.1.2.3");
    store.Guardbands = 33;
    MainController *mc = MainController::instance();
    const QString folder = SettingData::getAppDataPath();
    const QByteArray package = mc->exportSettings();
    for (const char *tmp : {"settings.tmp", "viewerlayout.tmp"})
        EXPECT_FALSE(QFile::exists(folder + QLatin1String(tmp))) << tmp;
    ASSERT_TRUE(mc->checkSettingsPackage(package));

    // Damaged packages change nothing: no files, no restart.
    QByteArray garbledXml = package;
    const int at = garbledXml.indexOf("<SettingData");
    ASSERT_GT(at, 0);
    garbledXml[at + 1] = '\0';
    const QByteArray damaged[] = {package.left(package.size() - 1), package.left(20), package + "x", garbledXml,
                                  QByteArray()};
    for (const QByteArray &d : damaged) {
        EXPECT_FALSE(mc->checkSettingsPackage(d));
        EXPECT_FALSE(mc->importSettings(d));
    }
    EXPECT_FALSE(mc->restartRequested());
    EXPECT_FALSE(QFile::exists(folder + QStringLiteral("Setting.xml")));
    EXPECT_EQ(SettingData::current(), &store);

    store.m_strPrimaryQvrMngIp = QStringLiteral("changed");
    ASSERT_TRUE(mc->importSettings(package));
    EXPECT_TRUE(mc->restartRequested());
    SettingData *imported = SettingData::current();
    ASSERT_NE(imported, &store);
    EXPECT_EQ(imported->m_strPrimaryQvrMngIp, QStringLiteral("10.1.2.3"));
    EXPECT_EQ(imported->Guardbands, 33);
    for (const char *tmp : {"settings_new.tmp", "viewerlayout_new.tmp"})
        EXPECT_FALSE(QFile::exists(folder + QLatin1String(tmp))) << tmp;
    // The queued quit saves the imported settings.
    ASSERT_TRUE(waitUntil([&] { return QFile::exists(folder + QStringLiteral("Setting.xml")); }));
    SettingData check;
    ASSERT_TRUE(check.loadSetting(folder + QStringLiteral("Setting.xml")));
    EXPECT_EQ(check.m_strPrimaryQvrMngIp, QStringLiteral("10.1.2.3"));
}
