// Figures of the PLAY road: the time from a PLAY press on the simulated
// panel to PanelController::keyPressed running its command in the GUI
// thread, and to the SITE line at the simulated server (stamped when the
// server read it), p50/p99 over 500 presses 100 ms apart. The controller
// runs in this program against the manager program (started here) and two
// simulated servers in this program.
//
//   build/bench/PanelPlayFigure [presses]
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QHostAddress>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QThread>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <vector>

#include "AppClipManager.h"
#include "FigureArgs.h"
#include "ManagerRoad.h"
#include "MainController.h"
#include "OperatorMessage.h"
#include "PanelCommands.h"
#include "PgmController.h"
#include "RealPanelCtrlModule.h"
#include "SettingData.h"
#include "SimControlServer.h"
#include "SimPanel.h"
#include "SimPushBasicInfo.h"
#include "SimPushClient.h"
#include "SimPushSeed.h"
#include "SimServerModel.h"
#include "SplashWindow.h"
#include "FigureStats.h"

using Clock = std::chrono::steady_clock;

// Presses at most this often (the road figure paces its requests the same way).
constexpr int kPressEveryMs = 100;

namespace {

double ms(Clock::time_point a, Clock::time_point b)
{
    return std::chrono::duration<double, std::milli>(b - a).count();
}

struct SimServer {
    std::unique_ptr<SimControlServer> control;
    std::unique_ptr<SimPushClient> push;
};

SimServer startServer(const std::string &address, uint32_t serial, quint16 controlPort, quint16 managerPort)
{
    SimServer s;
    s.control = std::make_unique<SimControlServer>();
    s.control->SetLogin("usr1", "qzt7315");
    SimBasicInfo::forAddress(serial, address).applyTo(*s.control);
    s.control->Model()->SetSerial(serial);
    for (const SimClip &clip : SimSeedEntries(2, 0, serial))
        s.control->Model()->AddClip(clip);
    s.control->Model()->StartFrameClock(30);
    if (!s.control->Start(address, controlPort))
        return SimServer();
    SimPushClient::Options o;
    o.managerPort = managerPort;
    o.sourceAddress = QString::fromStdString(address);
    o.serial = serial;
    o.helloIntervalMs = 500;
    s.push = std::make_unique<SimPushClient>(o);
    // The manager may not listen on its server port yet: tried for 10 s.
    for (int i = 0; i < 100; ++i) {
        if (s.push->connectToManager() && s.push->sendHello()) {
            s.push->startKeepAlive();
            break;
        }
        s.push->close();
        QThread::msleep(100);
    }
    return s;
}

}  // namespace

int main(int argc, char **argv)
{
    long pressCount = 500;
    kuvobench::FigureArgs("PanelPlayFigure [PRESSES]\n"
                          "  PLAY on the simulated panel (PRESSES times, default 500) to the panel controller\n"
                          "  and to the SITE line at a simulated server, through the manager program.\n")
        .count(&pressCount, 1, 1000000)
        .parse(argc, argv);
    QTemporaryDir data;
    qputenv("PROGRAMDATA", data.path().toUtf8());
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const int presses = int(pressCount);

    const quint16 cmdPort = ctltest::freePort(), serverPort = ctltest::freePort(),
                  controlPort = ctltest::freePort();
    QTemporaryDir managerData;
    auto manager = ctltest::startManagerProgram(QStringLiteral(KDS_QVRM_PATH), managerData, cmdPort, serverPort,
                                                controlPort);
    if (!ctltest::waitUntil([&] {
            QTcpSocket probe;
            probe.connectToHost(QHostAddress::LocalHost, cmdPort);
            return probe.waitForConnected(200);
        }, 10000)) {
        std::fprintf(stderr, "manager did not start\n");
        return 1;
    }
    SimServer a = startServer("127.0.29.2", 0x15002902u, controlPort, serverPort);
    SimServer b = startServer("127.0.29.3", 0x15002903u, controlPort, serverPort);
    if (!a.control || !b.control ||
        !ctltest::waitUntil([&] { return ctltest::connectedServers(cmdPort) == 2; }, 15000) ||
        !ctltest::waitUntil([&] { return ctltest::serverSettingsKnown(cmdPort, QStringLiteral("15002903")); },
                            15000)) {
        std::fprintf(stderr, "servers did not come up\n");
        return 1;
    }

    simpanel::SimPanel sim("\\\\?\\usb#vid_054e&pid_0231#play-figure", 0);
    sim.plug();
    setOperatorMessageHook([](const QString &, const QString &text) {
        std::fprintf(stderr, "message: %s\n", text.toUtf8().constData());
    });
    KuvoCorvalManagerBrowser window;
    MainController *mc = MainController::instance();
    mc->setMainWindow(&window);
    mc->setRemoteControlPort(0);
    SettingData *settings = SettingData::current();
    settings->m_strPrimaryQvrMngIp = QStringLiteral("127.0.0.1");
    settings->m_strPrimaryQvrMngPort = QString::number(cmdPort);
    settings->m_strXAVServerIp = QStringLiteral("127.0.29.3");
    settings->m_bIsTcFromXavc = false;
    QDir().mkpath(SettingData::getAppDataPath());
    settings->saveSetting(SettingData::getAppDataPath() + QStringLiteral("Setting.xml"));
    bool initDone = false;
    QObject::connect(mc, &MainController::sigInitDone, [&] { initDone = true; });
    QMetaObject::invokeMethod(mc, "init", Qt::DirectConnection);
    ctltest::waitUntil([&] { return !mc->isStartingUp(); }, 30000);
    if (!initDone || !ctltest::waitUntil([&] { return mc->isPanelConnected(1); }, 5000)) {
        std::fprintf(stderr, "controller did not start\n");
        return 1;
    }
    PanelCommands *commands = mc->findChild<PanelCommands *>();
    commands->updatePanels();
    const std::shared_ptr<PanelController> panel = mc->panelController(1);
    const QList<std::shared_ptr<PgmController>> pgms = mc->pgmControllersOfPanel(panel.get());
    const AppClipObj *clip = AppClipManager::instance()->getLocalClip(ClipNum(0, 0, 0, 1));
    std::shared_ptr<SimServerModel> model = b.control->Model();
    if (pgms.isEmpty() || !clip || !pgms.first()->loadClip(clip, -1, 0, false) ||
        !model->WaitForSiteCommands(1, 10000)) {
        std::fprintf(stderr, "no clip to play\n");
        return 1;
    }
    QThread::msleep(300);
    QCoreApplication::processEvents();

    // The PLAY command, timed where the panel controller runs it.
    Clock::time_point keyAt;
    mc->setPanelCommand(5, [&](PanelController *p) {
        keyAt = Clock::now();
        commands->panelPlay(p);
    });
    const uint32_t play = RealPanelCtrlModule::keyMask(5);
    std::atomic<int> queued{0};
    QObject::connect(mc, &MainController::sigPanelKeyPressed, mc, [&](int, int, int) { ++queued; },
                     Qt::DirectConnection);
    std::vector<double> toKey, toSite;
    int lost = 0, lostKeys = 0;
    for (int i = 0; i < presses; ++i) {
        uint64_t seen = model->LastSiteCommandSeq();
        keyAt = Clock::time_point();
        const Clock::time_point pressed = Clock::now();
        sim.pressKeys(play);
        Clock::time_point siteAt;
        const Clock::time_point deadline = pressed + std::chrono::seconds(5);
        while (Clock::now() < deadline && siteAt == Clock::time_point()) {
            QCoreApplication::processEvents();
            // Other SITE commands (status polls) arrive too: only the play
            // command counts, at the time the server read it.
            for (const SimSiteCommand &c : model->SiteCommandsAfter(seen, 0)) {
                seen = c.seq;
                if (c.kind == "PlayOnly" && siteAt == Clock::time_point())
                    siteAt = c.receivedAt;
            }
            if (siteAt == Clock::time_point())
                QThread::usleep(50);
        }
        sim.releaseKeys(play);
        if (siteAt == Clock::time_point() || keyAt == Clock::time_point()) {
            ++lost;
            lostKeys += keyAt == Clock::time_point() ? 1 : 0;
        } else {
            toKey.push_back(ms(pressed, keyAt));
            toSite.push_back(ms(pressed, siteAt));
        }
        // The release must reach the panel in a report of its own (the panel
        // reports every 10 ms) before the next press; and presses come no
        // closer than the manager spaces speed commands of one port (33 ms
        // after the last), or the figure measures that spacing.
        ctltest::waitUntil([&] { return !panel->pendingKey(); }, 1000);
        QThread::msleep(25);
        ctltest::waitUntil([&] { return Clock::now() - pressed >= std::chrono::milliseconds(kPressEveryMs); },
                           kPressEveryMs);
        QCoreApplication::processEvents();
    }
    std::printf("PLAY presses: %d, lost %d (%d never reached the panel controller), %d keys queued\n", presses, lost,
                lostKeys, queued.load());
    std::printf("press -> PanelController::keyPressed: p50 %.2f ms, p99 %.2f ms\n", kuvobench::Percentile(toKey, 0.5),
                kuvobench::Percentile(toKey, 0.99));
    std::printf("press -> SITE line at the server:     p50 %.2f ms, p99 %.2f ms\n", kuvobench::Percentile(toSite, 0.5),
                kuvobench::Percentile(toSite, 0.99));
    QMetaObject::invokeMethod(mc, "quit", Qt::DirectConnection);
    setOperatorMessageHook(nullptr);
    if (b.push)
        b.push->close();
    if (a.push)
        a.push->close();
    b.control->Stop();
    a.control->Stop();
    return lost == 0 ? 0 : 1;
}
