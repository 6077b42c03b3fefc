// Figures of the controller (run by hand: build/bench/controller-figures):
//   start to registration: KDS-QVR9 started 20 times against a fake manager,
//     from the process start to its registration request (p50, max);
//   push to GUI-thread slot: 10,000 pushes from the fake manager, one at a
//     time, to the server link's queued signal in the GUI thread (p50, p99).
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>
#include <QProcess>
#include <QTemporaryDir>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <thread>
#include <vector>

#include "ControllerTestSupport.h"
#include "FigureArgs.h"
#include "SettingData.h"
#include "XAVCServerController.h"
#include "FigureStats.h"

using namespace ctltest;

namespace {

double nowMs()
{
    using namespace std::chrono;
    return duration<double, std::milli>(steady_clock::now().time_since_epoch()).count();
}

void startFigures(sim::FakeManager &mgr)
{
    std::vector<double> ms;
    for (int run = 0; run < 20; ++run) {
        const int before = mgr.requestCount(3);
        QProcess p;
        p.setStandardOutputFile(QProcess::nullDevice());
        p.setStandardErrorFile(QProcess::nullDevice());
        const double t0 = nowMs();
        p.start(QStringLiteral(KDS_QVR9_PATH), QStringList());
        if (!mgr.waitForRequests(3, before + 1, 15000)) {
            std::printf("run %d: no registration\n", run);
            p.kill();
            p.waitForFinished(3000);
            continue;
        }
        ms.push_back(nowMs() - t0);
        ::kill(pid_t(p.processId()), SIGTERM);
        if (!p.waitForFinished(10000))
            p.kill();
    }
    std::printf("start to registration (%zu starts): p50 %.1f ms, max %.1f ms\n", ms.size(), kuvobench::Percentile(ms, 0.5),
                kuvobench::Percentile(ms, 1.0));
}

void pushFigures(sim::FakeManager &mgr)
{
    XAVServerConfig c;
    c.address = QStringLiteral("127.0.0.2");
    XAVCServerController link(c);
    if (!link.connectQvrm() || !link.initAfterConnect()) {
        std::printf("push figures: no connection\n");
        return;
    }
    const int kPushes = 10000;
    // The pushes go one at a time from a thread of their own while the GUI
    // thread runs its event loop: each is sent once the one before arrived,
    // so a push waits neither for a queue of earlier ones nor for the sender
    // to let the loop run.
    std::vector<std::atomic<double>> sent(kPushes);
    std::vector<double> latency;
    latency.reserve(kPushes);
    std::atomic<int> received{0};
    QObject receiver;
    QObject::connect(&link, &XAVCServerController::sigPtpDomainChanged, &receiver,
                     [&](int seq, int) {
                         if (seq >= 0 && seq < kPushes) {
                             latency.push_back(nowMs() - sent[size_t(seq)].load());
                             received.fetch_add(1);
                         }
                     },
                     Qt::QueuedConnection);
    std::thread sender([&] {
        for (int i = 0; i < kPushes; ++i) {
            sent[size_t(i)].store(nowMs());
            mgr.sendPush(131, payload(qint32(i), qint32(0)));
            const double deadline = nowMs() + 2000;
            while (received.load() <= i && nowMs() < deadline)
                std::this_thread::yield();
        }
    });
    // A plain event loop: a polling wait would add its own sleeps.
    QEventLoop loop;
    QTimer::singleShot(30000, &loop, &QEventLoop::quit);
    QObject::connect(&link, &XAVCServerController::sigPtpDomainChanged, &loop,
                     [&](int seq, int) {
                         if (seq == kPushes - 1)
                             loop.quit();
                     },
                     Qt::QueuedConnection);
    loop.exec();
    sender.join();
    std::printf("push to GUI-thread slot (%zu of %d pushes): p50 %.3f ms, p99 %.3f ms\n", latency.size(), kPushes,
                kuvobench::Percentile(latency, 0.5), kuvobench::Percentile(latency, 0.99));
}

}  // namespace

int main(int argc, char **argv)
{
    kuvobench::FigureArgs("controller-figures\n"
                          "  KDS-QVR9's start to its registration at a fake manager, and pushes to the GUI\n"
                          "  thread's slot; takes no arguments.\n")
        .parse(argc, argv);
    QTemporaryDir dir;
    qputenv("PROGRAMDATA", QFile::encodeName(dir.path()));
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    useShortClientWaits();
    sim::FakeManager mgr;
    if (!mgr.start())
        return 1;
    ScriptedManager script(mgr);
    script.setServers({makeServer(QStringLiteral("15000002"), QStringLiteral("127.0.0.2"), 20)});
    SettingData settings;
    settings.m_strPrimaryQvrMngIp = mgr.address().toString();
    settings.m_strPrimaryQvrMngPort = QString::number(mgr.port());
    settings.m_strXAVServerIp = QStringLiteral("127.0.0.2");
    settings.m_bIsTcFromXavc = false;
    settings.m_iRemoteListenPort = 0;
    QDir().mkpath(SettingData::getAppDataPath());
    settings.saveSetting(SettingData::getAppDataPath() + QStringLiteral("Setting.xml"));
    startFigures(mgr);
    pushFigures(mgr);
    return 0;
}
