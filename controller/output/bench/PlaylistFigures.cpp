// Figures of the playlists (run by hand: build/bench/playlist-figures):
//   an insert into a 299-item playlist: the trial (scratch copy, insertion,
//     check) and the check of the 300-item result alone, in microseconds
//     (p50, p99 of 2,000);
//   a 300-item playlist with pre- and post-roll loaded on channel 1: the
//     controller's load call to the load request's arrival at a fake manager
//     on loopback, in milliseconds (p50, p99 of 200).
#include <QApplication>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <vector>

#include "AppClipManager.h"
#include "ControllerTestSupport.h"
#include "FigureArgs.h"
#include "PanelController.h"
#include "PgmController.h"
#include "PlaylistController.h"
#include "PlaylistMng.h"
#include "SettingData.h"
#include "XAVCServerController.h"
#include "FigureStats.h"

using namespace ctltest;

namespace {

const QString kLocal = QStringLiteral("15000002");

double nowUs()
{
    using namespace std::chrono;
    return double(duration_cast<nanoseconds>(steady_clock::now().time_since_epoch()).count()) / 1000.0;
}

qvr::ClipInfo clipInfo(int i)
{
    qvr::ClipInfo c;
    c.clipId = QStringLiteral("11%1A").arg((i + 1) % 10);
    c.clipName = QStringLiteral("clip %1").arg(i);
    c.fileName = QStringLiteral("C%1.MXF").arg(i);
    c.umid = QByteArray(32, char(i + 1));
    c.serverSerial = kLocal.toUInt(nullptr, 16);
    c.flag24 = true;
    c.frameRateCode = 25;
    c.length = 2000;
    c.inFrame = 500;
    c.outFrame = 749;
    c.startTc = c.inTc = c.outTc = c.value5 = 0;
    return c;
}

}  // namespace

int main(int argc, char **argv)
{
    kuvobench::FigureArgs("playlist-figures\n"
                          "  an insert into a 299-item playlist (trial and check) and a 300-item playlist's\n"
                          "  load request to a fake manager; takes no arguments.\n")
        .parse(argc, argv);
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    useShortClientWaits();
    sim::FakeManager mgr;
    ScriptedManager script(mgr);
    if (!mgr.start()) {
        std::fprintf(stderr, "fake manager did not start\n");
        return 1;
    }
    ScriptedServer local = makeServer(kLocal, QStringLiteral("127.0.0.2"));
    local.settings.model = 1;  // not the baseband unit: 300 items
    local.settings.map21 = {{1, 1}};
    for (int i = 0; i < 10; ++i)
        local.clips.append(clipInfo(i));
    script.setServers({local});
    SettingData settings;
    settings.m_strPrimaryQvrMngIp = mgr.address().toString();
    settings.m_strPrimaryQvrMngPort = QString::number(mgr.port());
    settings.m_iPlaylistPreRollDur = 5;
    settings.m_iPlaylistPostRollDur = 5;
    XAVServerConfig config;
    config.address = QStringLiteral("127.0.0.2");
    XAVCServerController link(config);
    if (!link.connectQvrm() || !link.initAfterConnect()) {
        std::fprintf(stderr, "no manager connection\n");
        return 1;
    }
    AppClipManager::instance()->setLocalServerId(kLocal);
    AppClipManager::instance()->updateClips(kLocal, local.clips);
    PlaylistMng *repo = PlaylistMng::instance();
    repo->localServerId = repo->currentServerId = kLocal;

    PanelController panel(1);
    panel.setPlaylistPanel(true);
    PgmController pgm(&link, 1, 1);
    pgm.m_pCtrlPanel = pgm.m_pPanel = &panel;
    PlaylistController ctrl(&panel, &pgm, nullptr);
    const ClipLoc loc = ClipLoc::fromString(QStringLiteral("PL21"));
    ctrl.setCurPlaylist(loc, false, false);
    Playlist *pl = ctrl.curPlaylist();
    QVector<PlaylistItem> items;
    for (int i = 0; i < 299; ++i)
        items.append(ctrl.makeItem(AppClipManager::instance()->getLocalClip(ClipNum::fromString(local.clips[i % 10].clipId))));
    const PlaylistItem extra = items.first();

    // Trial and check of an insert into 299 items.
    pl->items = items;
    std::vector<double> trial, check;
    // The playlist the insert makes, as the trial makes it.
    Playlist result(*pl);
    result.insertItem(150, extra, 2, true);
    for (int r = 0; r < 2000; ++r) {
        double t = nowUs();
        const bool ok = pl->canInsertItem(150, extra);
        trial.push_back(nowUs() - t);
        t = nowUs();
        const bool valid = Playlist::validate(result);
        check.push_back(nowUs() - t);
        if (!ok || !valid) {
            std::fprintf(stderr, "the insert should be allowed\n");
            return 1;
        }
    }
    std::printf("insert into 299 items: trial p50 %.1f us, p99 %.1f us; check of 300 items p50 %.1f us, p99 %.1f us\n",
                kuvobench::Percentile(trial, 0.5), kuvobench::Percentile(trial, 0.99), kuvobench::Percentile(check, 0.5), kuvobench::Percentile(check, 0.99));

    // A 300-item load with its rolls to the manager's request.
    pl->items.append(extra);
    ctrl.updateRollDurations();
    std::vector<double> load;
    for (int r = 0; r < 200; ++r) {
        const int before = mgr.requestCount(17);
        const double t = nowUs();
        ctrl.loadCurrentPlaylist(0, 0, false, -1);
        if (!mgr.waitForRequests(17, before + 1, 5000)) {
            std::fprintf(stderr, "no load request\n");
            return 1;
        }
        load.push_back((nowUs() - t) / 1000.0);
        ctrl.loadPlaylistDone(loc, true, QString());
    }
    std::printf("300-item load with pre-roll %d and post-roll %d frames to the manager's request: p50 %.2f ms, "
                "p99 %.2f ms\n",
                ctrl.preRoll(), ctrl.postRoll(), kuvobench::Percentile(load, 0.5), kuvobench::Percentile(load, 0.99));
    return 0;
}
