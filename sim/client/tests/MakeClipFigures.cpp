// Figure of clip making (run by hand: build*/bench/make-clip-figures [CLIPS]):
// the time from a client's make-clip request to the "made" push (progress
// 100) of that clip, p50 and p99 over CLIPS clips (default 200) cut one
// after the other from a record train that a simulated server is recording.
// The manager runs in this process with its default waits. Prints its
// figures; asserts nothing.

#include <QApplication>
#include <QElapsedTimer>

#include <algorithm>
#include <cstdio>
#include <vector>

#include "FigureArgs.h"
#include "MakeClipParam.h"
#include "RoadHarness.h"
#include "FigureStats.h"

namespace {

bool madeWith(const road::PushRecorder& rec, const QString& clipId)
{
    for (const road::PushRecorder::Push& p : rec.withId(105))
        if (p.value == clipId && p.item == 100)
            return true;
    return false;
}

}  // namespace

int main(int argc, char** argv)
{
    long clipsArg = 200;
    kuvobench::FigureArgs("make-clip-figures [CLIPS]\n"
                          "  make-clip request to the \"made\" push, p50 and p99 over CLIPS clips\n"
                          "  (1 to 800, default 200).\n")
        .count(&clipsArg, 1, 800)
        .parse(argc, argv);
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const int clips = int(clipsArg);
    const QString server = QStringLiteral("15000502");
    road::Manager manager;
    if (!manager.listening() || !manager.addServer("127.0.5.2", 0x15000502u, 0, 0)) {
        std::printf("make-clip-figures: the server did not come up\n");
        return 1;
    }
    manager.pushFileChanges(0);
    road::PushRecorder pushes;
    road::Client client(&pushes);
    bool ok = false;
    road::runClient<bool>(
        [&] {
            return client.get().connectToManager(QStringLiteral("127.0.0.1"), manager.commandPort()) &&
                   client.get().identify() && qvr::QVRMClient::registerServerNotifications(server, 1 | 2) &&
                   qvr::QVRMClient::startRecord(server, 1, false);
        },
        &ok, 15000);
    SimServerModel& model = manager.sim(0).model();
    if (!ok || !road::pumpUntil([&] { return model.Port(0).state == SimPlayState::Recording; }, 10000)) {
        std::printf("make-clip-figures: recording did not start\n");
        return 1;
    }
    // Enough frames for every clip, each 100 frames further on; measured
    // once the manager's status sensing has seen them.
    const quint32 frames = quint32(clips) * 100 + 1000;
    model.StepFrames(frames);
    const bool sensed = road::pumpUntil(
        [&] {
            for (const road::PushRecorder::Push& p : pushes.withId(112, server))
                if (p.ports.contains(0) && quint32(p.ports.value(0).value13) >= frames)
                    return true;
            return false;
        },
        10000);
    if (!sensed) {
        std::printf("make-clip-figures: the recorded frames were not sensed\n");
        return 1;
    }
    quint16 train = 0xFFFF;
    road::pumpUntil(
        [&] {
            QVector<qvr::RecordTrainInfo> trains;
            bool got = false;
            road::runClient<bool>([&] { return qvr::QVRMClient::getRecordTrainsOfServer(server, &trains); }, &got,
                                  5000);
            for (const qvr::RecordTrainInfo& t : trains)
                if (t.recording)
                    train = t.fileId;
            return train != 0xFFFF;
        },
        10000);
    if (train == 0xFFFF) {
        std::printf("make-clip-figures: no record train listed\n");
        return 1;
    }

    // One clip first, unmeasured: the manager's status sensing must have
    // seen the recorded frames (a clip cut earlier waits for them).
    {
        MakeClipParam warm;
        warm.clipId = QStringLiteral("109A");
        warm.value3 = 2;
        warm.value4 = 20;
        warm.value5 = 80;
        warm.value6 = 10;
        warm.value7 = 90;
        warm.value8 = train;
        bool sent = false;
        road::runClient<bool>([&] { return qvr::QVRMClient::makeClip(server, {warm}); }, &sent, 5000);
        if (!sent || !road::pumpUntil([&] { return madeWith(pushes, warm.clipId); }, 30000)) {
            std::printf("make-clip-figures: the first clip was not made\n");
            return 1;
        }
    }

    std::vector<double> ms;
    int failed = 0;
    for (int i = 0; i < clips; ++i) {
        // Ids 110A, 111A, ... 999A, then the same with B.
        const int n = 110 + i % 890;
        MakeClipParam p;
        p.clipId = QString::number(n) + QChar('A' + i / 890);
        p.clipName = QStringLiteral("Bench");
        p.value3 = 2;
        p.value4 = 100 * i + 20;
        p.value5 = 100 * i + 80;
        p.value6 = 100 * i + 10;
        p.value7 = 100 * i + 90;
        p.value8 = train;
        QElapsedTimer t;
        t.start();
        bool sent = false;
        road::runClient<bool>([&] { return qvr::QVRMClient::makeClip(server, {p}); }, &sent, 5000);
        if (!sent || !road::pumpUntil([&] { return madeWith(pushes, p.clipId); }, 10000)) {
            std::printf("clip %s: no \"made\" push (request %s)\n", qPrintable(p.clipId), sent ? "sent" : "not sent");
            ++failed;
            continue;
        }
        ms.push_back(double(t.nsecsElapsed()) / 1e6);
    }
    std::printf("make clip, request to \"made\" push: %d clips, %d failed, p50 %.1f ms, p99 %.1f ms, max %.1f ms\n",
                clips, failed, kuvobench::Percentile(ms, 0.5), kuvobench::Percentile(ms, 0.99), kuvobench::Percentile(ms, 1.0));
    return failed == 0 ? 0 : 1;
}
