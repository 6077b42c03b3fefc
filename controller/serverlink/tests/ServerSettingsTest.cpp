// The settings cache of the server link and the transfer of the manager-side
// configuration of all servers.
#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QSignalSpy>

#include <thread>

#include "ControllerTestSupport.h"
#include "SettingData.h"
#include "XAVCServerController.h"

using namespace ctltest;

namespace {

class ServerSettingsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        useShortClientWaits();
        ASSERT_TRUE(mgr.start());
        ScriptedServer a = makeServer(QStringLiteral("15000002"), QStringLiteral("127.0.0.2"));
        ScriptedServer b = makeServer(QStringLiteral("15000003"), QStringLiteral("127.0.0.3"));
        b.info.name = QStringLiteral("B");
        b.info.clipsUsable = true;
        b.info.text18 = QStringLiteral("10.0.0.3");
        b.info.numbers19 = {1, 2, 10};
        b.info.numbers20 = {4};
        b.info.map23 = {{0, QStringLiteral("Left")}, {3, QStringLiteral("Right")}};
        script.setServers({a, b});
        settings.m_strPrimaryQvrMngIp = mgr.address().toString();
        settings.m_strPrimaryQvrMngPort = QString::number(mgr.port());
        XAVServerConfig c;
        c.address = QStringLiteral("127.0.0.2");
        link = std::make_unique<XAVCServerController>(c);
        ASSERT_TRUE(link->connectQvrm());
        ASSERT_TRUE(link->initAfterConnect());
    }
    void TearDown() override
    {
        link.reset();
        mgr.stop();
    }
    QList<qvr::Frame> framesOf(const QSet<int> &ids) const
    {
        QList<qvr::Frame> out;
        for (const sim::ReceivedRequest &r : mgr.requests())
            if (ids.contains(r.frame.id))
                out.append(r.frame);
        return out;
    }

    sim::FakeManager mgr;
    ScriptedManager script{mgr};
    SettingData settings;
    std::unique_ptr<XAVCServerController> link;
};

}  // namespace

TEST_F(ServerSettingsTest, CachedSettingsAreAskedOnceFetchedOnesEveryTime)
{
    const int before = mgr.requestCount(5);
    const QString remote = QStringLiteral("15000003");
    // The GUI thread gets a zeroed record at once; the answer fills the
    // cache later, asked once however often the settings were looked at.
    QSignalSpy ready(link.get(), &XAVCServerController::sigServerSettingsReady);
    EXPECT_EQ(link->getServerSettings(remote), qvr::ServerSettings());
    EXPECT_EQ(link->getServerSettings(remote), qvr::ServerSettings());
    ASSERT_TRUE(waitUntil([&] { return ready.count() == 1; }));
    EXPECT_EQ(ready.first().first().toString(), remote);
    EXPECT_EQ(link->getServerSettings(remote).value1, 20);
    EXPECT_EQ(mgr.requestCount(5), before + 1);
    link->fetchServerSettings(remote);
    link->fetchServerSettings(remote);
    EXPECT_EQ(mgr.requestCount(5), before + 3);
    // The local server's settings come from the cache.
    link->fetchServerSettings(link->localServerId());
    EXPECT_EQ(mgr.requestCount(5), before + 3);
    EXPECT_EQ(link->getServerSettings(QString()), qvr::ServerSettings());
    // Other threads wait for the answer.
    qvr::ServerSettings other;
    std::thread([&] { other = link->getServerSettings(QStringLiteral("15000002")); }).join();
    EXPECT_EQ(other.value1, 20);
}

// With a manager that answers 3 s late, a look at an unknown server's
// settings costs the GUI thread nothing; the record comes with the answer.
TEST_F(ServerSettingsTest, FirstLookAtAServersSettingsDoesNotWait)
{
    qvr::QVRMClientSettings s = qvr::QVRMClient::instance()->settings();
    s.requestTimeoutMs = 8000;
    qvr::QVRMClient::instance()->setSettings(s);
    mgr.setAnswerDelay(3000);
    const QString remote = QStringLiteral("15000003");
    QElapsedTimer t;
    t.start();
    EXPECT_EQ(link->getServerSettings(remote), qvr::ServerSettings());
    EXPECT_EQ(link->getServerSettings(remote), qvr::ServerSettings());
    bool waited = false;
    link->withServerSettings({remote}, [&] { waited = true; });
    EXPECT_LT(t.elapsed(), 100);
    ASSERT_TRUE(waitUntil([&] { return waited; }, 10000));
    EXPECT_EQ(link->getServerSettings(remote).value1, 20);
}

TEST_F(ServerSettingsTest, ExportThenImportSendsTheFieldsInOrder)
{
    const QByteArray block = link->exportServerConfig();
    ASSERT_TRUE(XAVCServerController::checkServerConfig(block));
    ASSERT_TRUE(link->importServerConfig(block));
    const int sent = 2 * 6 + 2 + 1;  // six fields per server, two renames, maintenance (no PTP domains known)
    ASSERT_TRUE(mgr.waitForRequests(1009, 2, 3000));
    ASSERT_TRUE(waitUntil([&] { return framesOf({34, 53, 1010, 1009}).size() == sent; }));
    QStringList seen;
    for (const qvr::Frame &f : framesOf({34, 1009})) {
        QDataStream ds(f.payload);
        qvr::setupStream(ds);
        QString id;
        qint32 field = 0;
        QString value;
        ds >> id >> field >> value;
        if (id == QLatin1String("15000003"))
            seen << QStringLiteral("%1:%2=%3").arg(f.id).arg(field).arg(value);
    }
    EXPECT_EQ(seen, (QStringList{QStringLiteral("34:1=B"), QStringLiteral("34:2=true"), QStringLiteral("34:3=10.0.0.3"),
                                 QStringLiteral("34:5=4"), QStringLiteral("34:4=1;2;10"), QStringLiteral("34:6="),
                                 QStringLiteral("1009:0=Left"), QStringLiteral("1009:3=Right")}));
}

TEST_F(ServerSettingsTest, DamagedBlockSendsNothing)
{
    const QByteArray block = link->exportServerConfig();
    const QByteArray cases[] = {block.left(block.size() - 3), block.left(10), block + "x", QByteArray()};
    for (const QByteArray &c : cases) {
        EXPECT_FALSE(XAVCServerController::checkServerConfig(c));
        EXPECT_FALSE(link->importServerConfig(c));
    }
    QThread::msleep(100);
    EXPECT_EQ(framesOf({34, 53, 1010, 1009}).size(), 0);
}
