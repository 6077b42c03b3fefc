// The controller started as a new user would (fresh program-data folder)
// against the manager program and two simulated servers: address window,
// manager address and port, Set turns green, both servers listed, choose
// one, OK; it registers, fetches that server's clips into the cache, and
// quitting writes Setting.xml with the addresses.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QProcessEnvironment>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>

#include "ChildProgram.h"
#include <QPushButton>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTcpSocket>
#include <QTimer>

#include <csignal>

#include <unistd.h>

#include <QTest>

#include "AppClipManager.h"
#include "ControllerTestSupport.h"
#include "DisplayMng.h"
#include "FakeCardLib.h"
#include "Zx60Module.h"
#include "PgmController.h"
#include "UIBrowser.h"
#include "MainController.h"
#include "OperatorMessage.h"
#include "SettingData.h"
#include "SimPanel.h"
#include "SplashWindow.h"
#include "UIComboBox.h"
#include "XAVCServerController.h"

using namespace ctltest;

namespace {

// Addresses of their own, so that other tests' servers do not meet them.
const char kServerA[] = "127.0.15.2";
const char kServerB[] = "127.0.15.3";

quint16 freePort()
{
    QTcpServer s;
    s.listen(QHostAddress::LocalHost, 0);
    return s.serverPort();
}

using kuvotest::ChildProgram;

ChildProgram startProgram(const QString &path, const QStringList &args,
                          const QProcessEnvironment &env = QProcessEnvironment::systemEnvironment())
{
    ChildProgram p = kuvotest::startChildProgram(path, args, env);
    EXPECT_EQ(QProcess::Running, p->state());
    return p;
}

void stopProgram(QProcess &p)
{
    kuvotest::terminateProgram(p);
}

// Servers the manager lists as connected, asked with a client of our own.
int connectedServers(quint16 cmdPort)
{
    qvr::QVRMClient probe(nullptr);
    if (!probe.connectToManager(QStringLiteral("127.0.0.1"), cmdPort) || !probe.identify())
        return 0;
    qvr::QVRMReply r;
    if (!probe.sendRequest(2, QByteArray(), false, &r) || r.status != qvr::StatusSuccess)
        return 0;
    QDataStream ds(r.data);
    qvr::setupStream(ds);
    QVector<qvr::ServerInfo> servers;
    ds >> servers;
    int n = 0;
    for (const qvr::ServerInfo &s : servers)
        n += s.flag7 ? 1 : 0;
    return n;
}

// The manager program in a data folder of its own, reaching its servers'
// control connections on controlPort (a free port: no root needed).
ChildProgram startManager(const QTemporaryDir &data, quint16 cmdPort, quint16 serverPort,
                                       quint16 controlPort)
{
    const QString folder = data.path() + QStringLiteral("/Kuvo/QVRM");
    QDir().mkpath(folder);
    QFile settings(folder + QStringLiteral("/Settings.xml"));
    EXPECT_TRUE(settings.open(QIODevice::WriteOnly));
    settings.write(QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                                  "<qvrm ver=\"2.0\"><serverLink controlPort=\"%1\"/><servers/></qvrm>\n")
                       .arg(controlPort)
                       .toUtf8());
    settings.close();
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("PROGRAMDATA"), data.path());
    return startProgram(QStringLiteral(KDS_QVRM_PATH),
                        {QStringLiteral("/Primary"), QStringLiteral("/CmdPort=%1").arg(cmdPort),
                         QStringLiteral("/ServerPort=%1").arg(serverPort)},
                        env);
}

// The manager on free ports, listening: a port taken between its choice and
// the manager's bind (tests run side by side) costs a retry, not the test.
struct RunningManager {
    ChildProgram process;
    quint16 cmdPort = 0;
    quint16 serverPort = 0;
    QString controlPort;
};

RunningManager startListeningManager(const QTemporaryDir &data)
{
    RunningManager m;
    for (int attempt = 0; attempt < 3; ++attempt) {
        m.cmdPort = freePort();
        m.serverPort = freePort();
        m.controlPort = QString::number(freePort());
        m.process = startManager(data, m.cmdPort, m.serverPort, m.controlPort.toUShort());
        // Listening itself: a probe could reach another test's manager that
        // took the port this one then failed to bind.
        const bool listening = waitUntil([&] {
            return m.process->state() == QProcess::NotRunning ||
                   (kuvotest::programListensOn(*m.process, m.cmdPort) &&
                    kuvotest::programListensOn(*m.process, m.serverPort));
        }, 15000) && m.process->state() != QProcess::NotRunning;
        if (listening)
            return m;
        stopProgram(*m.process);
    }
    m.process.reset();
    return m;
}

QString fileText(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
}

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

}  // namespace

TEST(Acceptance, NewUserConnectsThroughTheAddressWindow)
{
    useShortClientWaits();
    QTemporaryDir managerData;
    RunningManager running = startListeningManager(managerData);
    ASSERT_NE(running.process, nullptr);
    ChildProgram manager = std::move(running.process);
    const quint16 cmdPort = running.cmdPort;
    const quint16 serverPort = running.serverPort;
    const QString controlPort = running.controlPort;
    const QString managerAt = QStringLiteral("127.0.0.1:%1").arg(serverPort);
    auto simA = startProgram(QStringLiteral(SIM_SERVER_PATH),
                             {QStringLiteral("--manager"), managerAt, QStringLiteral("--address"), QLatin1String(kServerA),
                              QStringLiteral("--serial"), QStringLiteral("15001502"), QStringLiteral("--clips"),
                              QStringLiteral("4"), QStringLiteral("--hello-ms"), QStringLiteral("500"),
                              QStringLiteral("--control-port"), controlPort});
    // B prints the open and play commands it receives.
    QTemporaryDir outDir;
    const QString simBOut = outDir.path() + QStringLiteral("/simB.txt");
    ChildProgram simB(new kuvotest::TestChildProcess);
    simB->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    simB->setStandardOutputFile(simBOut);
    simB->start(QStringLiteral(SIM_SERVER_PATH),
                {QStringLiteral("--manager"), managerAt, QStringLiteral("--address"), QLatin1String(kServerB),
                 QStringLiteral("--serial"), QStringLiteral("15001503"), QStringLiteral("--clips"), QStringLiteral("2"),
                 QStringLiteral("--hello-ms"), QStringLiteral("500"), QStringLiteral("--control-port"), controlPort,
                 QStringLiteral("--print-commands")});
    ASSERT_TRUE(simB->waitForStarted(10000));
    ASSERT_TRUE(waitUntil([&] { return connectedServers(cmdPort) == 2; }, 15000));

    // A control panel is plugged in: the keyboard drives its channels.
    simpanel::SimPanel panel{"\\\\?\\usb#vid_054e&pid_0231#controller-panel", 0};
    ASSERT_EQ(0u, panel.plug());
    // Two codec cards with boards 0 and 1, as the controller expects.
    static fakecard::Rig cards;
    cards.cards[0] = fakecard::standardCard(0);
    cards.cards[1] = fakecard::standardCard(1);
    fakecard::Rig::current() = &cards;
    Zx60Module::setLibFactory(&fakecard::makeLib);
    Zx60Module::setDiscoveryPauseMs(0);
    KuvoCorvalManagerBrowser window;
    MainController *mc = MainController::instance();
    mc->setMainWindow(&window);
    mc->setRemoteControlPort(0);
    mc->initPanels();
    ASSERT_TRUE(waitUntil([&] { return mc->isPanelConnected(1); }, 3000));
    bool initDone = false;
    QObject::connect(mc, &MainController::sigInitDone, [&] { initDone = true; });
    UIServerIpInput &addr = mc->addressWindow();
    bool green = false;
    int listed = 0;
    when([&] { return addr.isVisible(); }, [&] {
        addr.m_lineQvrMngIp->setText(QStringLiteral("127.0.0.1"));
        addr.m_lineQvrMngPort->setText(QString::number(cmdPort));
        addr.sm_btnSetQvrMng->click();
        when([&] { return addr.m_btnOk->isEnabled() && addr.m_combServerlistWidget->count() == 2; }, [&] {
            green = addr.m_indicatorWidget->styleSheet() == QLatin1String("background-color: rgb(0, 255, 0)");
            listed = addr.m_combServerlistWidget->count();
            for (int i = 0; i < listed; ++i)
                if (addr.m_combServerlistWidget->itemData(i, Qt::UserRole).toString() == QLatin1String("15001503"))
                    addr.m_combServerlistWidget->setCurrentIndex(i);
            addr.m_btnOk->click();
        });
    });
    QTimer::singleShot(20000, [&] {
        if (addr.isVisible())
            addr.m_btnCancel->click();
    });
    // Operator messages go to the test, never to a modal box that nobody
    // answers. Whether the manager has sensed the ports' recording mode by the
    // time of the loop-recording check depends on timing, so its advice may
    // come; any other message is a failure.
    QStringList messages;
    setOperatorMessageHook([&](const QString &, const QString &t) { messages << t; });
    struct HookReset {
        ~HookReset() { setOperatorMessageHook(nullptr); }
    } hookReset;
    QMetaObject::invokeMethod(mc, "init", Qt::DirectConnection);
    waitUntil([&] { return !mc->isStartingUp(); }, 30000);
    for (const QString &m : messages)
        EXPECT_TRUE(m.contains(QLatin1String("Loop Recording mode"))) << m.toStdString();

    EXPECT_TRUE(green);
    EXPECT_EQ(listed, 2);
    ASSERT_TRUE(initDone);
    EXPECT_EQ(mc->serverLink()->localServerId(), QStringLiteral("15001503"));
    const AppClipObj *clip = AppClipManager::instance()->getLocalClip(ClipNum(0, 0, 1, 1));
    ASSERT_NE(clip, nullptr);
    EXPECT_EQ(clip->clipState, 2);
    EXPECT_EQ(AppClipManager::instance()->getLocalClip(ClipNum(0, 0, 2, 1))->clipState, 0);  // B holds two clips
    UIBrowser *browser = window.browser();
    EXPECT_TRUE(browser->cellText(UIBrowser::UpperRow, 1, 0).startsWith(QLatin1String("111A ")));
    EXPECT_TRUE(browser->cellText(UIBrowser::UpperRow, 1, 1).startsWith(QLatin1String("112A ")));
    EXPECT_EQ(browser->cellText(UIBrowser::UpperRow, 1, 2), QString());

    // The clip-load road: Return on the cell of 112A loads it on channel 1,
    // Alt+P plays it; the server gets the open and the play, the load-done
    // push puts channel 1 on the clip and the port state shows its speed.
    std::shared_ptr<PgmController> pgm = mc->pgmController(1);
    ASSERT_NE(pgm, nullptr);
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    browser->setCurCursor(1, 1);
    EXPECT_EQ(mc->localCursor(), ClipNum(0, 0, 1, 1));
    QTest::keyClick(browser, Qt::Key_Return);
    EXPECT_TRUE(waitUntil([&] { return fileText(simBOut).contains(QLatin1String("ShareOpenAndCueup")); }, 5000))
        << fileText(simBOut).toStdString();
    EXPECT_TRUE(waitUntil([&] { return pgm->m_clipNum == ClipNum(0, 0, 1, 1); }, 5000));
    EXPECT_EQ(pgm->m_iSourceType, 2);
    QTest::keyClick(&window, Qt::Key_P, Qt::AltModifier);
    EXPECT_TRUE(waitUntil([&] { return fileText(simBOut).contains(QLatin1String("PlayOnly")); }, 5000))
        << fileText(simBOut).toStdString();
    DisplayMng *display = browser->displayMng();
    EXPECT_TRUE(waitUntil([&] { return display->overlayText(1, 6) == QLatin1String("100"); }, 5000))
        << display->overlayText(1, 6).toStdString();

    QMetaObject::invokeMethod(mc, "quit", Qt::DirectConnection);
    SettingData saved;
    ASSERT_TRUE(saved.loadSetting(SettingData::getAppDataPath() + QStringLiteral("Setting.xml")));
    EXPECT_EQ(saved.m_strPrimaryQvrMngIp, QStringLiteral("127.0.0.1"));
    EXPECT_EQ(saved.m_strPrimaryQvrMngPort, QString::number(cmdPort));
    EXPECT_EQ(saved.m_strXAVServerIp, QLatin1String(kServerB));
}

TEST(Acceptance, SimulatedServerInTranscodeModeIsRefused)
{
    useShortClientWaits();
    QTemporaryDir managerData;
    RunningManager running = startListeningManager(managerData);
    ASSERT_NE(running.process, nullptr);
    ChildProgram manager = std::move(running.process);
    const quint16 cmdPort = running.cmdPort;
    const quint16 serverPort = running.serverPort;
    const QString controlPort = running.controlPort;
    auto sim = startProgram(QStringLiteral(SIM_SERVER_PATH),
                            {QStringLiteral("--manager"), QStringLiteral("127.0.0.1:%1").arg(serverPort),
                             QStringLiteral("--address"), QStringLiteral("127.0.15.4"), QStringLiteral("--serial"),
                             QStringLiteral("15001504"), QStringLiteral("--hello-ms"), QStringLiteral("500"),
                             QStringLiteral("--control-port"), controlPort, QStringLiteral("--transcode-mode")});
    ASSERT_TRUE(waitUntil([&] { return connectedServers(cmdPort) == 1; }, 15000));

    QStringList messages;
    setOperatorMessageHook([&](const QString &, const QString &t) { messages << t; });
    KuvoCorvalManagerBrowser window;
    SettingData *settings = SettingData::current();
    settings->m_strPrimaryQvrMngIp = QStringLiteral("127.0.0.1");
    settings->m_strPrimaryQvrMngPort = QString::number(cmdPort);
    settings->m_strXAVServerIp = QStringLiteral("127.0.15.4");
    settings->m_bIsTcFromXavc = false;
    QDir().mkpath(SettingData::getAppDataPath());
    settings->saveSetting(SettingData::getAppDataPath() + QStringLiteral("Setting.xml"));
    MainController *mc = MainController::instance();
    mc->setMainWindow(&window);
    mc->setRemoteControlPort(0);
    QString shown;
    when([&] { return mc->addressWindow().isVisible(); }, [&] {
        shown = mc->addressWindow().m_labelInfo->text();
        mc->addressWindow().m_btnCancel->click();
    });
    QMetaObject::invokeMethod(mc, "init", Qt::DirectConnection);
    waitUntil([&] { return !mc->isStartingUp(); }, 30000);
    EXPECT_EQ(shown, QStringLiteral("RXC7100 is Transcode mode.\n Please change the mode."));
    EXPECT_EQ(messages.size(), 1);
    setOperatorMessageHook(nullptr);
}
