// Figures of the main controller (run by hand: build/bench/mainctrl-figures):
//   start-up with a full local clip table: the splash's first paint to
//     sigInitDone, the manager answering 6,000 clip records (the local
//     table holds 5,400 places: 10 pages, 9 clip banks, 10 slots, 6 cameras,
//     so 600 records land on places already taken);
//   key press to command 20: Alt+P on the main window to the play request's
//     arrival at the fake manager, 1,000 presses (p50, p99).
#include <QApplication>
#include <QDir>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <vector>

#include "AppClipManager.h"
#include "ControllerTestSupport.h"
#include "FigureArgs.h"
#include "MainController.h"
#include "SettingData.h"
#include "SimPanel.h"
#include "SplashWindow.h"
#include "FigureStats.h"

using namespace ctltest;

namespace {

double nowMs()
{
    using namespace std::chrono;
    return duration<double, std::milli>(steady_clock::now().time_since_epoch()).count();
}

ScriptedServer serverWithClips(int count)
{
    ScriptedServer s = makeServer(QStringLiteral("15000002"), QStringLiteral("127.0.0.2"));
    for (int i = 0; i < count; ++i) {
        const int place = i % 5400;
        const int cam = place % 6 + 1;
        const int slot = place / 6 % 10;
        const int bank = place / 60 % 9;
        const int page = place / 540;
        qvr::ClipInfo c;
        c.clipId = ClipNum(page, bank, slot, cam).toString();
        c.clipName = QStringLiteral("clip %1").arg(i + 1);
        c.fileName = QStringLiteral("C%1.MXF").arg(i + 1);
        c.umid = QByteArray(32, char(i));
        c.serverSerial = 0x15000002;
        c.flag24 = true;
        s.clips.append(c);
    }
    return s;
}

}  // namespace

int main(int argc, char **argv)
{
    kuvobench::FigureArgs("mainctrl-figures\n"
                          "  start-up with a full local clip table, and Alt+P to the play request at a fake\n"
                          "  manager (p50, p99 of 1,000); takes no arguments.\n")
        .parse(argc, argv);
    QTemporaryDir dir;
    qputenv("PROGRAMDATA", QFile::encodeName(dir.path()));
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    sim::FakeManager mgr;
    if (!mgr.start())
        return 1;
    ScriptedManager script(mgr);
    script.setServers({serverWithClips(6000)});
    KuvoCorvalManagerBrowser window;  // its settings window holds the settings store
    SettingData *settings = SettingData::current();
    settings->m_strPrimaryQvrMngIp = mgr.address().toString();
    settings->m_strPrimaryQvrMngPort = QString::number(mgr.port());
    settings->m_strXAVServerIp = QStringLiteral("127.0.0.2");
    settings->m_bIsTcFromXavc = false;
    QDir().mkpath(SettingData::getAppDataPath());
    settings->saveSetting(SettingData::getAppDataPath() + QStringLiteral("Setting.xml"));

    // Start-up as main() runs it: the splash's paint starts init. A control
    // panel is plugged in (Alt+P drives the main panel's channels).
    simpanel::SimPanel panel{"\\\\?\\usb#vid_054e&pid_0231#controller-panel", 0};
    panel.plug();
    SplashWindow splash;
    MainController *mc = MainController::instance();
    mc->setMainWindow(&window);
    mc->setRemoteControlPort(0);
    mc->initPanels();
    waitUntil([&] { return mc->isPanelConnected(1); }, 3000);
    // The clock starts at the splash's first paint (in the paint event
    // itself) and stops in sigInitDone; the clips are counted there, so that
    // none that arrive later are counted.
    double shown = 0, done = 0;
    int cached = 0;
    QObject::connect(&splash, &SplashWindow::sigSplashShow, [&] {
        if (shown == 0)
            shown = nowMs();
    });
    QObject::connect(&splash, SIGNAL(sigSplashShow()), mc, SLOT(init()), Qt::QueuedConnection);
    QObject::connect(mc, &MainController::sigInitDone, [&] {
        done = nowMs();
        for (int place = 0; place < 5400; ++place) {
            const AppClipObj *c = AppClipManager::instance()->getLocalClip(
                ClipNum(place / 540, place / 60 % 9, place / 6 % 10, place % 6 + 1));
            cached += c && c->clipState == 2 ? 1 : 0;
        }
    });
    splash.show();
    if (!waitUntil([&] { return done > 0; }, 60000)) {
        std::printf("start-up: no sigInitDone\n");
        return 1;
    }
    std::printf("start-up with 6000 local clip records (%d local places filled at sigInitDone): splash paint to "
                "sigInitDone %.1f ms\n",
                cached, done - shown);

    window.activateWindow();
    if (!QTest::qWaitForWindowActive(&window)) {
        std::printf("key figure: the main window is not active\n");
        return 1;
    }
    const int kPresses = 1000;
    std::vector<double> ms;
    ms.reserve(kPresses);
    int lost = 0;
    for (int i = 0; i < kPresses; ++i) {
        const int before = mgr.requestCount(20);
        const double t0 = nowMs();
        QTest::keyClick(&window, Qt::Key_P, Qt::AltModifier);
        if (!mgr.waitForRequests(20, before + 1, 2000)) {
            ++lost;
            continue;
        }
        ms.push_back(nowMs() - t0);
    }
    std::printf("Alt+P to command 20 at the manager (%d presses): p50 %.3f ms, p99 %.3f ms, %d lost\n", kPresses,
                kuvobench::Percentile(ms, 0.5), kuvobench::Percentile(ms, 0.99), lost);
    QMetaObject::invokeMethod(mc, "quit", Qt::DirectConnection);
    return 0;
}
