// Start-up against a scripted manager, driving the address window as an
// operator would: the manager and server connection and its failures, the
// loss of the manager after start-up.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTcpServer>
#include <QTimer>

#include "AppClipManager.h"
#include "ControllerTestSupport.h"
#include "MainController.h"
#include "OperatorMessage.h"
#include "SettingData.h"
#include "SplashWindow.h"
#include "UIComboBox.h"
#include "UIBrowser.h"
#include "UISetting.h"
#include "XAVCServerController.h"

using namespace ctltest;

namespace {

quint16 freePort(const QHostAddress &a)
{
    QTcpServer s;
    s.listen(a, 0);
    return s.serverPort();
}

// Runs action (once) as soon as cond holds, checking every 20 ms while the
// event loop (a modal window's too) turns.
void when(std::function<bool()> cond, std::function<void()> action)
{
    auto *timer = new QTimer;
    QObject::connect(timer, &QTimer::timeout, timer, [timer, cond, action] {
        if (!cond())
            return;
        timer->stop();
        timer->deleteLater();
        action();
    });
    timer->start(20);
}

class StartupTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        useShortClientWaits();
        setOperatorMessageHook([this](const QString &, const QString &t) { messages << t; });
        window = std::make_unique<KuvoCorvalManagerBrowser>();
        mc = MainController::instance();
        mc->setMainWindow(window.get());
        mc->setRemoteControlPort(0);
        settings = SettingData::current();
        QObject::connect(mc, &MainController::sigInitDone, [this] { initDone = true; });
        QObject::connect(mc, &MainController::sigInitStatusChanged, [this](QString s) { splash << s; });
    }
    void configure(const QString &managerIp, quint16 port, const QString &server)
    {
        settings->m_strPrimaryQvrMngIp = managerIp;
        settings->m_strPrimaryQvrMngPort = QString::number(port);
        settings->m_strXAVServerIp = server;
        settings->m_bIsTcFromXavc = false;
        QDir().mkpath(SettingData::getAppDataPath());
        settings->saveSetting(SettingData::getAppDataPath() + QStringLiteral("Setting.xml"));
    }
    // The start-up goes on from the manager's answers: this turns the event
    // loop until it ended (done, cancelled or quit).
    void runInit(int timeoutMs = 20000)
    {
        QMetaObject::invokeMethod(mc, "init", Qt::DirectConnection);
        waitUntil([this] { return !mc->isStartingUp(); }, timeoutMs);
    }
    // A manager that sends every answer 3 s late, and a client that waits
    // long enough for it.
    static void slowDown(sim::FakeManager &mgr)
    {
        mgr.setAnswerDelay(3000);
        qvr::QVRMClientSettings s = qvr::QVRMClient::defaultSettings();
        s.requestTimeoutMs = 8000;
        s.connectTimeoutMs = 8000;
        qvr::QVRMClient::setDefaultSettings(s);
        if (qvr::QVRMClient *client = qvr::QVRMClient::instance())
            client->setSettings(s);
    }
    UIServerIpInput &addr() { return mc->addressWindow(); }

    std::unique_ptr<KuvoCorvalManagerBrowser> window;
    MainController *mc = nullptr;
    SettingData *settings = nullptr;
    QStringList messages;
    QStringList splash;
    bool initDone = false;
};

QVector<ScriptedServer> twoServers()
{
    return {makeServer(QStringLiteral("15000002"), QStringLiteral("127.0.0.2"), 2),
            makeServer(QStringLiteral("15000003"), QStringLiteral("127.0.0.3"), 1)};
}

}  // namespace

TEST_F(StartupTest, ConfiguredServerConnectsWithoutTheWindow)
{
    // (AdvanceAudioEditing is checked below: set before the start, cleared by it.)
    sim::FakeManager mgr;
    ASSERT_TRUE(mgr.start());
    ScriptedManager script(mgr);
    script.setServers(twoServers());
    TranscodeTaskInfo task;
    task.serverId = QStringLiteral("15000002");
    task.clipId = QStringLiteral("111A");
    task.statusText = QStringLiteral("Processing");
    mgr.setReply(60, qvr::StatusSuccess, payload(QVector<TranscodeTaskInfo>{task}));
    configure(mgr.address().toString(), mgr.port(), QStringLiteral("127.0.0.2"));
    settings->AdvanceAudioEditing = true;
    settings->saveSetting(SettingData::getAppDataPath() + QStringLiteral("Setting.xml"));
    bool windowShown = false;
    when([this] { return addr().isVisible(); }, [&] { windowShown = true; addr().m_btnCancel->click(); });
    runInit();
    EXPECT_TRUE(initDone);
    EXPECT_FALSE(windowShown);
    EXPECT_FALSE(settings->AdvanceAudioEditing);
    ASSERT_EQ(window->browser()->settingWidget()->transcodeTasks().size(), 1);
    EXPECT_EQ(window->browser()->settingWidget()->transcodeTasks().first().clipId, QStringLiteral("111A"));
    // Server information pushed later reaches the settings store's list.
    qvr::ServerInfo renamed = twoServers()[1].info;
    renamed.name = QStringLiteral("Renamed");
    mgr.sendPush(118, payload(renamed));
    EXPECT_TRUE(waitUntil([this] { return settings->getServerName(QStringLiteral("15000003")) == QLatin1String("Renamed"); }));
    EXPECT_FALSE(mc->isChoosingServer());
    EXPECT_EQ(mgr.requestCount(3), 1);
    EXPECT_EQ(settings->m_vecServers.size(), 2);
    EXPECT_EQ(AppClipManager::instance()->getLocalClip(ClipNum(0, 0, 1, 1))->clipName, QStringLiteral("clip 2"));
    EXPECT_TRUE(splash.contains(QStringLiteral("Loading clips")));
    EXPECT_FALSE(window->browser()->settingWidget()->advanceAudioEditingYes()->isEnabled());
}

TEST_F(StartupTest, UnknownServerAddressOffersTheListAndOkConnects)
{
    sim::FakeManager mgr;
    ASSERT_TRUE(mgr.start());
    ScriptedManager script(mgr);
    script.setServers(twoServers());
    configure(mgr.address().toString(), mgr.port(), QStringLiteral("127.0.0.9"));
    QString message;
    int listed = 0;
    when([this] { return addr().isVisible(); }, [&] {
        message = addr().m_labelInfo->text();
        listed = addr().m_combServerlistWidget->count();
        EXPECT_EQ(addr().m_combServerlistWidget->currentIndex(), 0);
        EXPECT_TRUE(addr().m_btnOk->isEnabled());
        addr().m_combServerlistWidget->setCurrentIndex(1);
        addr().m_btnOk->click();
    });
    runInit();
    EXPECT_EQ(message, QStringLiteral("Cannot connect to the server [127.0.0.9]\n Please Choose IP Address for the server."));
    EXPECT_EQ(listed, 2);
    EXPECT_TRUE(initDone);
    EXPECT_EQ(settings->m_strXAVServerIp, QStringLiteral("127.0.0.3"));
    EXPECT_EQ(mc->serverLink()->localServerId(), QStringLiteral("15000003"));
}

TEST_F(StartupTest, CancelEndsTheStartUp)
{
    const QHostAddress a(QStringLiteral("127.0.0.2"));
    configure(a.toString(), freePort(a), QStringLiteral("127.0.0.2"));
    QString message;
    when([this] { return addr().isVisible(); }, [&] {
        message = addr().m_labelInfo->text();
        EXPECT_FALSE(addr().m_btnOk->isEnabled());
        addr().m_btnCancel->click();
    });
    runInit();
    EXPECT_FALSE(initDone);
    EXPECT_FALSE(mc->isChoosingServer());
    EXPECT_TRUE(message.startsWith(QStringLiteral("Cannot connect to the QVRM [127.0.0.2 (")));
    EXPECT_TRUE(message.endsWith(QStringLiteral("\n Please enter IP Address and Port for the QVRM.")));
    // The quit saved the settings.
    EXPECT_TRUE(QFile::exists(SettingData::getAppDataPath() + QStringLiteral("Setting.xml")));
}

TEST_F(StartupTest, ManagerComingUpLaterClosesTheWindowByItself)
{
    sim::FakeManagerOptions o;
    o.port = freePort(o.address);
    configure(o.address.toString(), o.port, QStringLiteral("127.0.0.2"));
    sim::FakeManager mgr(o);
    ScriptedManager script(mgr);
    script.setServers(twoServers());
    bool started = false;
    when([this] { return addr().isVisible(); }, [&] { started = mgr.start(); });
    // Give up after a while rather than hang.
    QTimer::singleShot(8000, [this] {
        if (addr().isVisible())
            addr().m_btnCancel->click();
    });
    runInit();
    EXPECT_TRUE(started);
    EXPECT_TRUE(initDone);
    EXPECT_TRUE(mc->isQvrmConnected());
    EXPECT_EQ(addr().m_indicatorWidget->styleSheet(), QStringLiteral("background-color: rgb(0, 255, 0)"));
}

TEST_F(StartupTest, SetTurnsGreenThenChoosingAServer)
{
    sim::FakeManager mgr;
    ASSERT_TRUE(mgr.start());
    ScriptedManager script(mgr);
    script.setServers(twoServers());
    const QHostAddress a(QStringLiteral("127.0.0.3"));
    configure(a.toString(), freePort(a), QString());
    QString offered;
    when([this] { return addr().isVisible(); }, [&] {
        addr().m_lineQvrMngIp->setText(mgr.address().toString());
        addr().m_lineQvrMngPort->setText(QString::number(mgr.port()));
        addr().sm_btnSetQvrMng->click();
        when([this] { return addr().m_btnOk->isEnabled() && addr().m_combServerlistWidget->count() == 2; }, [&] {
            // No server address was set: the window asks for one, in green.
            offered = addr().m_labelInfo->text();
            addr().m_combServerlistWidget->setCurrentIndex(0);
            addr().m_btnOk->click();
        });
    });
    QTimer::singleShot(8000, [this] {
        if (addr().isVisible())
            addr().m_btnCancel->click();
    });
    runInit();
    ASSERT_TRUE(initDone);
    EXPECT_EQ(settings->m_strPrimaryQvrMngIp, mgr.address().toString());
    EXPECT_EQ(settings->m_strXAVServerIp, QStringLiteral("127.0.0.2"));
    EXPECT_EQ(offered, QStringLiteral("Please Choose IP Address for the server."));
}

TEST_F(StartupTest, TranscodeModeIsRefused)
{
    sim::FakeManager mgr;
    ASSERT_TRUE(mgr.start());
    ScriptedManager script(mgr);
    QVector<ScriptedServer> servers = twoServers();
    servers[0].settings.portCount2 = 0;  // model 21 without cameras
    script.setServers(servers);
    configure(mgr.address().toString(), mgr.port(), QStringLiteral("127.0.0.2"));
    QString message;
    when([this] { return addr().isVisible(); }, [&] {
        message = addr().m_labelInfo->text();
        addr().m_btnCancel->click();
    });
    runInit();
    EXPECT_EQ(message, QStringLiteral("RXC7100 is Transcode mode.\n Please change the mode."));
    ASSERT_EQ(messages.size(), 1);
    EXPECT_EQ(messages.first(), message);
    EXPECT_TRUE(splash.contains(QStringLiteral("RXC7100 is Transcode mode.")));
    EXPECT_EQ(mgr.requestCount(3), 0);
}

TEST_F(StartupTest, ManagerLostThenBackRegistersAgain)
{
    sim::FakeManager mgr;
    ASSERT_TRUE(mgr.start());
    ScriptedManager script(mgr);
    script.setServers(twoServers());
    configure(mgr.address().toString(), mgr.port(), QStringLiteral("127.0.0.2"));
    runInit();
    ASSERT_TRUE(initDone);
    bool shown = false;
    QString text;
    // The manager answers no identification until the window is up.
    mgr.withhold(qvr::kCmdIdentify);
    when([this] { return mc->disconnectedWindow()->isVisible(); }, [&] {
        shown = true;
        text = mc->disconnectedWindow()->m_labelText->text();
        mgr.clearScript(qvr::kCmdIdentify);
    });
    mgr.disconnectClients();
    EXPECT_TRUE(waitUntil([&] { return mgr.requestCount(3) == 2; }, 8000));
    EXPECT_TRUE(shown);
    EXPECT_TRUE(text.startsWith(QStringLiteral("QVRM Disconnected[")));
    EXPECT_TRUE(waitUntil([&] { return !mc->disconnectedWindow()->isVisible(); }));
}

TEST_F(StartupTest, PortThatIsNoNumberFailsAtOnceAndTwoSetsInARow)
{
    sim::FakeManager mgr;
    ASSERT_TRUE(mgr.start());
    ScriptedManager script(mgr);
    script.setServers(twoServers());
    configure(mgr.address().toString(), 0, QStringLiteral("127.0.0.2"));
    settings->m_strPrimaryQvrMngPort = QStringLiteral("port");
    settings->saveSetting(SettingData::getAppDataPath() + QStringLiteral("Setting.xml"));
    QString portShown;
    when([this] { return addr().isVisible(); }, [&] {
        portShown = addr().m_lineQvrMngPort->text();
        addr().m_lineQvrMngIp->setText(mgr.address().toString());
        addr().m_lineQvrMngPort->setText(QString::number(mgr.port()));
        addr().sm_btnSetQvrMng->click();
        addr().sm_btnSetQvrMng->click();  // the first try is stopped, its completion still runs
        when([this] { return addr().m_btnOk->isEnabled(); }, [this] { QTimer::singleShot(200, [this] {
            if (addr().isVisible())
                addr().m_btnOk->click();
        }); });
    });
    QTimer::singleShot(8000, [this] {
        if (addr().isVisible())
            addr().m_btnCancel->click();
    });
    runInit();
    EXPECT_EQ(portShown, QStringLiteral("51000"));  // the stored text is corrected in the window
    EXPECT_TRUE(initDone);
    EXPECT_EQ(mgr.requestCount(3), 1);
}

// With a manager whose every answer comes 3 s late the window keeps turning
// all through the start-up, the splash says what is awaited, each question
// of the start-up goes once, and the start-up ends as with a quick manager.
TEST_F(StartupTest, SlowManagerNeverHoldsTheWindow)
{
    sim::FakeManager mgr;
    ASSERT_TRUE(mgr.start());
    ScriptedManager script(mgr);
    script.setServers(twoServers());
    TranscodeTaskInfo task;
    task.serverId = QStringLiteral("15000002");
    task.clipId = QStringLiteral("111A");
    mgr.setReply(60, qvr::StatusSuccess, payload(QVector<TranscodeTaskInfo>{task}));
    slowDown(mgr);
    configure(mgr.address().toString(), mgr.port(), QStringLiteral("127.0.0.2"));
    bool windowShown = false;
    when([this] { return addr().isVisible(); }, [&] { windowShown = true; addr().m_btnCancel->click(); });
    GuiStallWatch watch;
    runInit(90000);
    ASSERT_TRUE(initDone);
    const qint64 waited = watch.longestWaitMs();
    std::printf("GUI thread during the start-up: longest wait %lld ms, longest gap %lld ms\n", (long long)waited,
                (long long)watch.longestGapMs());
    EXPECT_LT(waited, 100) << "longest gap " << watch.longestGapMs() << " ms";
    EXPECT_FALSE(windowShown);
    for (int cmd : {int(qvr::kCmdIdentify), 2, 3, 5, 6, 7, 52, 60, 1011})
        EXPECT_EQ(mgr.requestCount(cmd), 1) << "command " << cmd;
    // What was waited for was said.
    EXPECT_TRUE(splash.contains(QStringLiteral("Loading clips")));
    // The state a quick manager leaves.
    EXPECT_FALSE(mc->isChoosingServer());
    EXPECT_TRUE(mc->isQvrmConnected());
    EXPECT_EQ(mc->serverLink()->localServerId(), QStringLiteral("15000002"));
    EXPECT_EQ(settings->m_vecServers.size(), 2);
    ASSERT_EQ(window->browser()->settingWidget()->transcodeTasks().size(), 1);
    ASSERT_NE(AppClipManager::instance()->getLocalClip(ClipNum(0, 0, 1, 1)), nullptr);
    EXPECT_EQ(AppClipManager::instance()->getLocalClip(ClipNum(0, 0, 1, 1))->clipName, QStringLiteral("clip 2"));
}

// A new user's start-up against a manager that answers 3 s late: Set in the
// address window identifies once, OK after choosing a server goes on from
// the answers, and all the while the window keeps turning and shows one
// state with its own words (never green beside "Cannot connect", never an
// empty server name).
TEST_F(StartupTest, SlowManagerThroughTheAddressWindow)
{
    sim::FakeManager mgr;
    ASSERT_TRUE(mgr.start());
    ScriptedManager script(mgr);
    script.setServers(twoServers());
    slowDown(mgr);
    const QHostAddress nowhere(QStringLiteral("127.0.0.3"));
    configure(nowhere.toString(), freePort(nowhere), QString());
    const QString green = QStringLiteral("background-color: rgb(0, 255, 0)");
    QStringList seen;  // indicator state and message, as they changed
    auto sample = [&] {
        if (!addr().isVisible())
            return;
        const QString state = (addr().m_indicatorWidget->styleSheet() == green ? QStringLiteral("green: ")
                                                                                 : QStringLiteral("red: ")) +
                              addr().m_labelInfo->text();
        if (seen.isEmpty() || seen.last() != state)
            seen << state;
    };
    QTimer sampler;
    QObject::connect(&sampler, &QTimer::timeout, sample);
    sampler.start(10);
    GuiStallWatch watch;
    bool chose = false;
    when([this] { return addr().isVisible(); }, [&] {
        addr().m_lineQvrMngIp->setText(mgr.address().toString());
        addr().m_lineQvrMngPort->setText(QString::number(mgr.port()));
        addr().sm_btnSetQvrMng->click();
        when([this] { return addr().m_btnOk->isEnabled() && addr().m_combServerlistWidget->count() == 2; }, [&] {
            chose = true;
            sample();
            addr().m_combServerlistWidget->setCurrentIndex(0);
            addr().m_btnOk->click();
        });
    });
    QTimer::singleShot(80000, [this] {
        if (addr().isVisible())
            addr().m_btnCancel->click();
    });
    runInit(90000);
    ASSERT_TRUE(chose);
    ASSERT_TRUE(initDone);
    const qint64 waited = watch.longestWaitMs();
    std::printf("GUI thread through the address window: longest wait %lld ms, longest gap %lld ms\n",
                (long long)waited, (long long)watch.longestGapMs());
    EXPECT_LT(waited, 100) << "longest gap " << watch.longestGapMs() << " ms";
    EXPECT_EQ(mgr.requestCount(qvr::kCmdIdentify), 1);
    EXPECT_EQ(mgr.requestCount(3), 1);
    EXPECT_EQ(mgr.requestCount(6), 1);
    EXPECT_EQ(settings->m_strXAVServerIp, QStringLiteral("127.0.0.2"));
    EXPECT_EQ(mc->serverLink()->localServerId(), QStringLiteral("15000002"));
    // The window said what it waited for, in one state at a time.
    const QString managerText = mgr.address().toString() + QStringLiteral(" (") + QString::number(mgr.port()) +
                                QStringLiteral(") ");
    EXPECT_TRUE(seen.contains(QStringLiteral("red: Connecting QVRM [") + managerText + QStringLiteral("]")))
        << seen.join(QStringLiteral(" | ")).toStdString();
    EXPECT_TRUE(seen.contains(QStringLiteral("green: Please Choose IP Address for the server.")))
        << seen.join(QStringLiteral(" | ")).toStdString();
    for (const QString &state : seen) {
        EXPECT_FALSE(state.startsWith(QStringLiteral("green: Cannot connect to the QVRM"))) << state.toStdString();
        EXPECT_FALSE(state.contains(QStringLiteral("[]"))) << state.toStdString();
    }
}
