// The remote-control server: its frames on the wire, the connection rules,
// and the settings package export and import through the main controller.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTcpSocket>
#include <QThread>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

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

namespace {

struct ReadFrame {
    int command = -1;
    QByteArray payload;
};

// Feeds the bytes in pieces of the given size; the frames read and whether
// the reader refused the stream.
QList<ReadFrame> readInPieces(const QByteArray &bytes, int piece, bool *refused = nullptr, int maxFrame = 1 << 20)
{
    YVTFrameReader reader(maxFrame);
    QList<ReadFrame> out;
    if (refused)
        *refused = false;
    for (int at = 0; at < bytes.size(); at += piece) {
        const QByteArray part = bytes.mid(at, piece);
        int pos = 0;
        while (pos < part.size()) {
            int used = 0;
            const YVTFrameReader::Result r = reader.read(part.constData() + pos, part.size() - pos, &used);
            EXPECT_GT(used, 0);
            pos += used;
            if (r == YVTFrameReader::TooLarge) {
                if (refused)
                    *refused = true;
                return out;
            }
            if (r == YVTFrameReader::Frame)
                out.append({reader.command(), reader.takePayload()});
        }
    }
    return out;
}

}  // namespace

TEST(RemoteControlFrames, ReaderTakesFramesAsTheyArriveInAnyPieces)
{
    // Parameter entries are skipped; two frames in one stream come one by one.
    const QByteArray withParams = QByteArray::fromHex("0107020a0b00") + QByteArray::fromHex("03616263") + '\0';
    const QByteArray big = frame(2, QByteArray(300, 'p'));
    const QByteArray stream = withParams + frame(3, QByteArray()) + big;
    for (int piece : {1, 2, 3, 7, 255, 256, 4096}) {
        const QList<ReadFrame> got = readInPieces(stream, piece);
        ASSERT_EQ(got.size(), 3) << piece;
        EXPECT_EQ(got[0].command, 1);
        EXPECT_EQ(got[0].payload, QByteArray("abc"));
        EXPECT_EQ(got[1].command, 3);
        EXPECT_TRUE(got[1].payload.isEmpty());
        EXPECT_EQ(got[2].command, 2);
        EXPECT_EQ(got[2].payload, QByteArray(300, 'p'));
    }
    // A proper prefix is no frame yet.
    for (int n = 0; n < big.size(); ++n)
        EXPECT_TRUE(readInPieces(big.left(n), 64).isEmpty()) << n;
}

TEST(RemoteControlFrames, ReaderRefusesFramesPastTheCap)
{
    const struct {
        QByteArray bytes;
        bool refused;
    } cases[] = {
        {frame(2, QByteArray(1000, 'd')), false},
        {frame(2, QByteArray(1100, 'd')), true},
        // Parameter entries that never end count as well.
        {QByteArray(2001, '\x01'), true},
    };
    for (const auto &c : cases) {
        bool refused = false;
        readInPieces(c.bytes, 100, &refused, 1024);
        EXPECT_EQ(refused, c.refused) << c.bytes.size();
    }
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

namespace {

// Exports in a thread of their own that stands in for the GUI thread; each
// costs a few milliseconds, as the real export does.
class SlowContextDelegate : public YVTCtrlDelegate {
public:
    SlowContextDelegate()
    {
        thread.start();
        context.moveToThread(&thread);
    }
    ~SlowContextDelegate() override
    {
        thread.quit();
        thread.wait();
    }
    QByteArray exportSettings() override
    {
        ++exports;
        QThread::msleep(3);
        return package;
    }
    QObject *settingsContext() override { return &context; }

    QByteArray package = QByteArray(64 * 1024, 'S');
    std::atomic<int> exports{0};
    QThread thread;
    QObject context;
};

// A client on a plain socket with a small receive buffer that asks and asks
// and never reads.
int connectNonReadingClient(quint16 port)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    if (fd < 0)
        return -1;
    const int small = 4096;
    ::setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &small, sizeof small);
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(port);
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(fd, reinterpret_cast<sockaddr *>(&to), sizeof to) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

}  // namespace

TEST(RemoteControlLoad, AClientThatNeverReadsIsDroppedAndOthersAreAnsweredAtOnce)
{
    SlowContextDelegate delegate;
    createYVTCtrlServer(&delegate, QHostAddress::LocalHost);
    ASSERT_TRUE(startYVTCtrlServer(0));
    ASSERT_TRUE(waitUntil([] { return yvtCtrlServer()->serverPort() != 0; }));
    const quint16 port = yvtCtrlServer()->serverPort();

    const int hog = connectNonReadingClient(port);
    ASSERT_GE(hog, 0);
    QByteArray asks = frame(3, QByteArray());
    for (int i = 0; i < 3000; ++i)
        asks += frame(1, QByteArray());
    ASSERT_EQ(::send(hog, asks.constData(), size_t(asks.size()), MSG_NOSIGNAL), asks.size());
    ASSERT_TRUE(waitUntil([&] { return delegate.exports.load() >= 5; }));

    // Another client is answered while the first one waits for its answers.
    QTcpSocket good;
    good.connectToHost(QHostAddress::LocalHost, port);
    ASSERT_TRUE(good.waitForConnected(3000));
    good.write(frame(3, QByteArray()));
    QByteArray got;
    QElapsedTimer t;
    t.start();
    while (got.size() < 3 && t.elapsed() < 3000)
        if (good.bytesAvailable() || good.waitForReadyRead(20))
            got += good.readAll();
    ASSERT_EQ(got, QByteArray::fromHex("040000"));
    const QByteArray reply = frame(6, delegate.package);
    got.clear();
    t.restart();
    good.write(frame(1, QByteArray()));
    good.flush();
    while (got.size() < reply.size() && t.elapsed() < 10000)
        if (good.bytesAvailable() || good.waitForReadyRead(5))
            got += good.readAll();
    const qint64 answeredMs = t.elapsed();
    EXPECT_EQ(got.size(), reply.size());
    EXPECT_TRUE(got == reply);
    EXPECT_LT(answeredMs, 100);

    // The client that does not read is dropped once its unsent answers pass
    // the bound, long before all its questions cost an export each.
    EXPECT_TRUE(waitUntil([] { return yvtCtrlServer()->clientCount() == 1; }, 20000));
    EXPECT_LT(delegate.exports.load(), 1000);
    ::close(hog);
    releaseYVTCtrlServer();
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
