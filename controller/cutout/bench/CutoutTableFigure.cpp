// Figure: how long the cut-out takes to build the per-frame window table of
// a 10,000-frame clip with 50 key frames and cut the slice it sends (the
// work done at every clip change, key-frame edit and window move).
// Prints p50 and p99 over 200 builds.

#include <QCoreApplication>
#include <QTemporaryDir>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <vector>

#include "AppClipManager.h"
#include "AppClipObj.h"
#include "CutoutController.h"
#include "PgmController.h"

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QCoreApplication app(argc, argv);
    QTemporaryDir dir;
    qputenv("PROGRAMDATA", dir.path().toUtf8());
    const QString local = QStringLiteral("15000002");
    const ClipNum clip(0, 0, 0, 1);
    AppClipManager *cache = AppClipManager::instance();
    cache->setLocalServerId(local);
    AppClipObj *obj = cache->getLocalClip(clip);
    obj->frameRate = 25;
    obj->startTc = 0;
    obj->duration = 10000;
    auto pgm = std::make_shared<PgmController>(nullptr, 1, 1);
    pgm->m_iSourceType = 2;
    pgm->m_clipNum = clip;
    pgm->m_strClipServerId = local;
    CutoutController ctl(pgm);
    ctl.setServerId(local);
    ctl.setCurrentClip(clip);
    QMap<int, CutoutKeyPoint> kf;
    for (int i = 0; i < 50; ++i) {
        CutoutKeyPoint p;
        p.x = float(500 + (i * 137) % 2800);
        p.y = float(400 + (i * 89) % 1300);
        p.zoom = float(100 + (i * 53) % 400);
        p.bValid = true;
        kf.insert(i * 200, p);
    }
    ctl.setCurrentKeyFrames(kf);
    std::vector<double> us;
    for (int i = 0; i < 200; ++i) {
        ctl.setFramePosition((i * 97) % 10000);
        const auto t0 = std::chrono::steady_clock::now();
        ctl.setCurNormalKeyPoints();
        const auto t1 = std::chrono::steady_clock::now();
        us.push_back(std::chrono::duration<double, std::micro>(t1 - t0).count());
    }
    std::sort(us.begin(), us.end());
    std::printf("window table, 10000-frame clip, 50 key frames: table %d entries, p50 %.0f us, p99 %.0f us (200 builds)\n",
                int(ctl.frameTable().size()), us[us.size() / 2], us[us.size() * 99 / 100]);
    return ctl.frameTable().size() == 10000 ? 0 : 1;
}
