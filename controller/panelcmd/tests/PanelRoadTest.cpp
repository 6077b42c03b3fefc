// The road from a panel key to the production server: the simulated panel
// loaded in-process, its report through the panel stack's threads to the
// main controller, the panel controller and its command, the manager
// program, and the SITE line a simulated server receives. Also the key
// pending rule, RECORD, MARK, TAKE, the LEDs, the on-screen LCD and a panel
// unplugged and plugged in again.
#include <gtest/gtest.h>

#include <QLabel>

#include <atomic>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QPushButton>
#include <QTimer>

#include "AppClipManager.h"
#include "MainController.h"
#include "OperatorMessage.h"
#include "ManagerRoad.h"
#include "PanelCommands.h"
#include "PanelLcdView.h"
#include "PgmController.h"
#include "RealPanelCtrlModule.h"
#include "SettingData.h"
#include "SimPanel.h"
#include "SplashWindow.h"
#include "UIServerIpInput.h"
#include "platform/WaitScale.h"

using namespace ctltest;

namespace {

// Addresses of their own, so that other tests' servers do not meet them.
const char kServerA[] = "127.0.19.2";
const char kServerB[] = "127.0.19.3";

// The simulated server's line for a SITE command it received.
const QString kSiteMark = QStringLiteral(" <- \"SITE");

uint32_t mask(int key)
{
    return RealPanelCtrlModule::keyMask(key);
}

}  // namespace

TEST(PanelRoad, PlayFromThePanelReachesTheServer)
{
    platform::SetWaitScale(1.0);
    PanelController::setTimeouts(5000, 20);
    PanelLcdView::setIdentifyTimeoutMs(20);
    PanelCommands::setMarkPauseMs(0);
    useShortClientWaits();
    QTemporaryDir managerData, logs;
    const QString siteLog = logs.path() + QStringLiteral("/server-b.log");
    ListeningManager running = startListeningManager(QStringLiteral(KDS_QVRM_PATH), managerData);
    ASSERT_TRUE(running.process) << "the manager did not listen on its ports";
    kuvotest::ChildProgram manager = std::move(running.process);
    const quint16 cmdPort = running.cmdPort, serverPort = running.serverPort, controlPort = running.controlPort;
    auto simA = startSimServer(QStringLiteral(SIM_SERVER_PATH), serverPort, QLatin1String(kServerA),
                               QStringLiteral("15001902"), controlPort, QString());
    auto simB = startSimServer(QStringLiteral(SIM_SERVER_PATH), serverPort, QLatin1String(kServerB),
                               QStringLiteral("15001903"), controlPort, siteLog);
    ASSERT_TRUE(waitUntil([&] { return connectedServers(cmdPort) == 2; }, 15000));
    ASSERT_TRUE(waitUntil([&] { return serverSettingsKnown(cmdPort, QStringLiteral("15001903")); }, 15000));
    // A message box would stop the test: messages are collected instead.
    QStringList messages;
    setOperatorMessageHook([&](const QString &, const QString &text) { messages << text; });

    simpanel::SimPanel sim{"\\\\?\\usb#vid_054e&pid_0231#road-panel", 0};
    ASSERT_EQ(0u, sim.plug());
    KuvoCorvalManagerBrowser window;
    MainController *mc = MainController::instance();
    mc->setMainWindow(&window);
    mc->setRemoteControlPort(0);
    SettingData *settings = SettingData::current();
    settings->m_strPrimaryQvrMngIp = QStringLiteral("127.0.0.1");
    settings->m_strPrimaryQvrMngPort = QString::number(cmdPort);
    settings->m_strXAVServerIp = QLatin1String(kServerB);
    settings->m_bIsTcFromXavc = false;
    settings->m_iRecordKeyMode = 0;
    settings->m_iMarkMode = 0;  // marks on whatever the channels show
    QDir().mkpath(SettingData::getAppDataPath());
    settings->saveSetting(SettingData::getAppDataPath() + QStringLiteral("Setting.xml"));
    bool initDone = false;
    QObject::connect(mc, &MainController::sigInitDone, [&] { initDone = true; });
    QTimer::singleShot(20000, [mc] {
        if (mc->addressWindow().isVisible())
            mc->addressWindow().m_btnCancel->click();
    });
    QMetaObject::invokeMethod(mc, "init", Qt::DirectConnection);
    waitUntil([&] { return !mc->isStartingUp(); }, 30000);
    ASSERT_TRUE(initDone) << messages.join('|').toStdString();
    ASSERT_TRUE(waitUntil([&] { return mc->isPanelConnected(1); }, 5000));
    PanelCommands *commands = mc->findChild<PanelCommands *>();
    ASSERT_NE(commands, nullptr);
    commands->updatePanels();
    const std::shared_ptr<PanelController> panel = mc->panelController(1);
    ASSERT_FALSE(panel->isBlocked());
    const QList<std::shared_ptr<PgmController>> pgms = mc->pgmControllersOfPanel(panel.get());
    ASSERT_FALSE(pgms.isEmpty());

    // PLAY on the panel: the server's SITE line.
    // A key from the simulated panel, handled: queued by the panel thread,
    // then run in this thread.
    std::atomic<int> queued{0};
    QObject::connect(mc, &MainController::sigPanelKeyPressed, mc, [&](int, int, int) { ++queued; },
                     Qt::DirectConnection);
    auto tap = [&](int key) {
        const int before = queued;
        sim.pressKeys(mask(key));
        sim.releaseKeys(mask(key));
        ASSERT_TRUE(waitUntil([&] { return queued > before && !panel->pendingKey(); }, 5000)) << key;
    };
    // A server plays what is open on its port: a clip is loaded first.
    const AppClipObj *clip = AppClipManager::instance()->getLocalClip(ClipNum(0, 0, 0, 1));
    ASSERT_NE(clip, nullptr);
    ASSERT_TRUE(pgms.first()->loadClip(clip, -1, 0, false));
    // Start-up may have sent other lines (recording start, live loads): the
    // road waits for the lines of this port by name.
    const QString opened = QStringLiteral(": ShareOpenAndCueup port %1 ").arg(pgms.first()->m_iOutPort);
    const QString played = QStringLiteral(": PlayOnly port %1 ").arg(pgms.first()->m_iOutPort);
    ASSERT_TRUE(waitUntil([&] { return !linesWith(siteLog, opened).isEmpty(); }, 10000));
    EXPECT_TRUE(linesWith(siteLog, played).isEmpty());
    tap(5);
    EXPECT_TRUE(waitUntil([&] { return !linesWith(siteLog, played).isEmpty(); }, 10000))
        << linesWith(siteLog, kSiteMark).join('\n').toStdString();
    // The server's line says what PLAY asked: play at normal speed (a plain
    // play carries no speed of its own).
    for (const QString &line : linesWith(siteLog, played))
        EXPECT_TRUE(line.contains(played + QStringLiteral("(plays at normal speed) <- \"SITE"))) << line.toStdString();
    for (const std::shared_ptr<PgmController> &p : pgms)
        EXPECT_EQ(p->m_iPlaySpeed, 100);

    // A second key while the first waits for the GUI thread is dropped.
    EXPECT_EQ(mc->panelKeyDown(25, 0, 1), 0);
    EXPECT_EQ(mc->panelKeyDown(25, 0, 1), -1);
    ASSERT_TRUE(waitUntil([&] { return !panel->pendingKey(); }, 3000));
    EXPECT_EQ(panel->markCount(), 1);  // MARK ran once

    // RECORD returns the panel to its main menu, the RECORD LED follows the
    // recording state; the LCD shows the channels.
    tap(4);
    EXPECT_EQ(panel->action(), 1);
    const bool recordLit = sim.state().ledOn & mask(4);
    EXPECT_EQ(recordLit, mc->isRecording());
    const LcdMenuBase &lcd = panel->lcd().mainView()->form();
    EXPECT_EQ(lcd.m_labelNamePgm1->text(), pgms.first()->channelLabel());
    EXPECT_FALSE(panel->lcdState().m_strTitle.isEmpty());
    EXPECT_FALSE(panel->lcd().mainView()->grab().isNull());

    // TAKE in program/preview mode asks the manager for the take and swaps
    // the channels' cameras when two channels are driven.
    if (pgms.size() >= 2) {
        settings->PgmPrvMode = true;
        const int camA = pgms.at(0)->m_iCam, camB = pgms.at(1)->m_iCam;
        tap(22);
        EXPECT_EQ(pgms.at(0)->m_iCam, camB);
        EXPECT_EQ(pgms.at(1)->m_iCam, camA);
        settings->PgmPrvMode = false;
    }

    // Unplugged and plugged in again: the panel keeps its role and its LEDs.
    panel->setKeyLed(23, 1, true);  // BROWSE lit in the second colour, flashing
    ASSERT_TRUE(waitUntil([&] { return sim.state().ledFlashing & mask(23); }, 3000));
    sim.unplug();
    ASSERT_TRUE(waitUntil([&] { return !mc->isPanelConnected(1); }, 5000));

    sim.clearLogs();
    ASSERT_EQ(0u, sim.plug());
    ASSERT_TRUE(waitUntil([&] { return mc->isPanelConnected(1); }, 5000));
    EXPECT_FALSE(panel->isBlocked());
    EXPECT_FALSE(mc->pgmControllersOfPanel(panel.get()).isEmpty());
    ASSERT_TRUE(waitUntil([&] { return (sim.state().ledFlashing & mask(23)) && (sim.state().ledOn & mask(23)); },
                          5000));
    const int before = linesWith(siteLog, kSiteMark).size();
    tap(5);
    EXPECT_TRUE(waitUntil([&] { return linesWith(siteLog, kSiteMark).size() > before; }, 10000));

    QMetaObject::invokeMethod(mc, "quit", Qt::DirectConnection);
    setOperatorMessageHook(nullptr);
}
