// Figures of the panel's menu, lever and dial roads, with the controller in
// this program against a fake manager and the simulated panel:
//   MENU press (soft-key page switch) -> LCD menu changed, p50/p99;
//   lever events 1 ms apart -> command 20 at the fake manager, p50/p99
//     from the latest lever event before it, and the events no command
//     followed (the panel reports its state every 10 ms, so closer events
//     are folded into one report);
//   dial steps (50 counts) -> the jog request (command 20), p50/p99.
//
//   build/bench/PanelMenuFigure [COUNT]
#include <QApplication>
#include <QDir>
#include <QTemporaryDir>
#include <QThread>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <mutex>
#include <vector>

#include "ControllerTestSupport.h"
#include "FigureArgs.h"
#include "MainController.h"
#include "PanelCommands.h"
#include "PanelLcdView.h"
#include "RealPanelCtrlModule.h"
#include "SettingData.h"
#include "SimPanel.h"
#include "SplashWindow.h"
#include "UIServerIpInput.h"
#include "FigureStats.h"

using Clock = std::chrono::steady_clock;

namespace {

double ms(Clock::time_point a, Clock::time_point b) { return std::chrono::duration<double, std::milli>(b - a).count(); }

}  // namespace

int main(int argc, char **argv)
{
    long count = 1000;
    kuvobench::FigureArgs("PanelMenuFigure [COUNT]\n"
                          "  COUNT (default 1000) MENU presses, lever events 1 ms apart and dial steps of the\n"
                          "  simulated panel, timed to the LCD and to command 20 at a fake manager.\n")
        .count(&count, 1, 100000)
        .parse(argc, argv);
    QTemporaryDir data;
    qputenv("PROGRAMDATA", data.path().toUtf8());
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const int n = int(count);

    simpanel::SimPanel sim("\\\\?\\usb#vid_054e&pid_0231#menu-figure", 0);
    sim.plug();
    sim::FakeManager mgr;
    ctltest::ScriptedManager script(mgr);
    if (!mgr.start()) {
        std::fprintf(stderr, "fake manager did not start\n");
        return 1;
    }
    const QString local = QStringLiteral("15000002");
    ctltest::ScriptedServer server = ctltest::makeServer(local, QStringLiteral("127.0.0.2"), 2);
    server.settings.map21 = {{1, 1}, {2, 2}};
    server.settings.map22 = {{1, 0}, {2, 3}};
    script.setServers({server});
    std::mutex lock;
    std::vector<Clock::time_point> plays;
    mgr.setHandler(20, [&](const qvr::Frame &) {
        std::lock_guard<std::mutex> g(lock);
        plays.push_back(Clock::now());
        return sim::FakeReply();
    });

    KuvoCorvalManagerBrowser window;
    MainController *mc = MainController::instance();
    mc->setMainWindow(&window);
    mc->setRemoteControlPort(0);
    SettingData *settings = SettingData::current();
    settings->m_strPrimaryQvrMngIp = mgr.address().toString();
    settings->m_strPrimaryQvrMngPort = QString::number(mgr.port());
    settings->m_strXAVServerIp = QStringLiteral("127.0.0.2");
    settings->m_bIsTcFromXavc = false;
    QDir().mkpath(SettingData::getAppDataPath());
    settings->saveSetting(SettingData::getAppDataPath() + QStringLiteral("Setting.xml"));
    QMetaObject::invokeMethod(mc, "init", Qt::DirectConnection);
    ctltest::waitUntil([&] { return !mc->isStartingUp(); }, 30000);
    if (!ctltest::waitUntil([&] { return mc->isPanelConnected(1); }, 5000)) {
        std::fprintf(stderr, "controller did not start\n");
        return 1;
    }
    PanelCommands *commands = mc->findChild<PanelCommands *>();
    commands->updatePanels();
    const std::shared_ptr<PanelController> panel = mc->panelController(1);
    if (!panel || panel->isBlocked()) {
        std::fprintf(stderr, "no panel\n");
        return 1;
    }
    const double loadBefore = kuvobench::LoadAverageOneMinute();

    // MENU presses to the LCD's menu change.
    Clock::time_point changedAt;
    QObject::connect(&panel->lcdState(), &PanelLcdState::sigMenuChanged, [&] { changedAt = Clock::now(); });
    const uint32_t menuKey = RealPanelCtrlModule::keyMask(1);
    std::vector<double> toLcd;
    int lostMenus = 0;
    for (int i = 0; i < n; ++i) {
        changedAt = Clock::time_point();
        const Clock::time_point pressed = Clock::now();
        sim.pressKeys(menuKey);
        ctltest::waitUntil([&] { return changedAt != Clock::time_point(); }, 2000);
        sim.releaseKeys(menuKey);
        if (changedAt == Clock::time_point())
            ++lostMenus;
        else
            toLcd.push_back(ms(pressed, changedAt));
        ctltest::waitUntil([&] { return !panel->pendingKey(); }, 1000);
        QThread::msleep(12);  // the release in a report of its own
        QCoreApplication::processEvents();
    }
    if (panel->menuShown())
        panel->toggleMenu();

    // Dial steps of 50 counts to the jog request (before the lever: the
    // simulated panel's reports carry the lever flag once it moved).
    settings->m_bImpulseJog = false;
    sim.clutch(0);
    std::vector<double> toJog;
    int lostJogs = 0;
    for (int i = 0; i < n; ++i) {
        size_t seen;
        {
            std::lock_guard<std::mutex> g(lock);
            seen = plays.size();
        }
        const Clock::time_point stepped = Clock::now();
        sim.jog(int16_t(i % 2 ? -50 : 50));
        QCoreApplication::processEvents();
        Clock::time_point at;
        ctltest::waitUntil(
            [&] {
                std::lock_guard<std::mutex> g(lock);
                if (plays.size() > seen)
                    at = plays.at(seen);
                return plays.size() > seen;
            },
            2000);
        if (at == Clock::time_point())
            ++lostJogs;
        else
            toJog.push_back(ms(stepped, at));
        sim.jog(0);
        // The smoothed jog's tail of commands ends before the next step.
        size_t settled = 0;
        for (int quiet = 0; quiet < 4;) {
            QThread::msleep(10);
            QCoreApplication::processEvents();
            std::lock_guard<std::mutex> g(lock);
            quiet = plays.size() == settled ? quiet + 1 : 0;
            settled = plays.size();
        }
    }

    // Lever events 1 ms apart.
    sim.jog(0);
    QThread::msleep(30);
    {
        std::lock_guard<std::mutex> g(lock);
        plays.clear();
    }
    std::vector<Clock::time_point> moved;
    for (int i = 0; i < n; ++i) {
        moved.push_back(Clock::now());
        sim.lever(uint16_t(i % 2 ? 1599 : 799 + (i % 400)));
        QCoreApplication::processEvents();
        QThread::usleep(1000);
    }
    ctltest::waitUntil([] { return false; }, 500);
    std::vector<double> toLever;
    std::vector<bool> followed(moved.size(), false);
    {
        std::lock_guard<std::mutex> g(lock);
        for (const Clock::time_point at : plays) {
            auto it = std::upper_bound(moved.begin(), moved.end(), at);
            if (it == moved.begin())
                continue;
            --it;
            followed[size_t(it - moved.begin())] = true;
            toLever.push_back(ms(*it, at));
        }
    }
    const long leverCommands = long(toLever.size());
    const long unfollowed = long(std::count(followed.begin(), followed.end(), false));

    std::printf("load average (1 min): %.2f before, %.2f after\n", loadBefore, kuvobench::LoadAverageOneMinute());
    std::printf("MENU -> LCD menu changed, %d presses: p50 %.2f ms, p99 %.2f ms, lost %d\n", n,
                kuvobench::Percentile(toLcd, 0.5), kuvobench::Percentile(toLcd, 0.99), lostMenus);
    std::printf("lever, %d events 1 ms apart -> command 20: %ld commands, p50 %.2f ms, p99 %.2f ms "
                "(from the latest event before each), %ld events no command followed\n",
                n, leverCommands, kuvobench::Percentile(toLever, 0.5), kuvobench::Percentile(toLever, 0.99), unfollowed);
    std::printf("dial, %d steps -> jog request (command 20): p50 %.2f ms, p99 %.2f ms, lost %d\n", n,
                kuvobench::Percentile(toJog, 0.5), kuvobench::Percentile(toJog, 0.99), lostJogs);
    QMetaObject::invokeMethod(mc, "quit", Qt::DirectConnection);
    mgr.stop();
    return lostMenus == 0 && lostJogs == 0 ? 0 : 1;
}
