// Prints the time from a controller's load-playlist request (command 17,
// a 20-clip playlist) to the simulated server holding the whole uploaded
// edit list, p50 and p99 over repeated loads on loopback. The request goes
// through the manager as in service: command listener, client registry,
// server registry, command queue, server control. Each load finishes (the
// server shows the list and the client gets its result) before the next is
// sent; that wait is not part of the figure.
// Run: build/bench/ServerControlPlaylistLoadFigure [loads]

#include "FigureArgs.h"
#include "ManagerTestHarness.h"
#include "ProtocolIdentify.h"
#include "QVRMClient.h"
#include "SimPushSeed.h"
#include "VflObject.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <future>
#include <thread>
#include <vector>

namespace {

class LoadResults : public qvr::QVRMClientDelegate {
public:
    void onLoadDone(int, int, const QString&, const QString&, int, bool success, const QString&,
                    const QByteArray&) override
    {
        (success ? ok : failed).fetch_add(1);
    }
    std::atomic<int> ok{0};
    std::atomic<int> failed{0};
};


double at(std::vector<double> v, double p)
{
    std::sort(v.begin(), v.end());
    return v[std::min(v.size() - 1, std::size_t(p * double(v.size() - 1) + 0.5))];
}

}  // namespace

int main(int argc, char** argv)
{
    long countArg = 200;
    kuvobench::FigureArgs("ServerControlPlaylistLoadFigure [LOADS]\n"
                          "  load-playlist request to the whole edit list at the simulated server,\n"
                          "  p50 and p99 over LOADS loads (default 200).\n")
        .count(&countArg, 1, 1000000)
        .parse(argc, argv);
    QCoreApplication app(argc, argv);
    const int count = int(countArg);
    const QString serverId = QStringLiteral("12000402");

    qvrm_test::ManagerHarness h;
    h.options().commandSide = true;
    if (!h.start()) {
        std::fprintf(stderr, "manager did not start\n");
        return 1;
    }
    const std::vector<SimClip> clips = SimSeedEntries(20, 0, 0x12000402u);
    qvrm_test::SimServer* sim = nullptr;
    if (!h.startServer("127.0.4.2", 0x12000402u, clips, &sim)) {
        std::fprintf(stderr, "server did not come up\n");
        return 1;
    }
    SimServerModel& model = sim->model();

    LoadResults results;
    qvr::QVRMClient client(&results);
    qvr::QVRMClientSettings settings = qvr::QVRMClient::defaultSettings();
    settings.identity = QString::fromLatin1(qvr::kDefaultClientIdentity);
    settings.heartbeatIntervalMs = 60000;
    client.setSettings(settings);
    qvr::QVRMClient::setInstance(&client);
    bool connected = false;
    qvrm_test::runClient<bool>(
        [&] {
            return client.connectToManager(QStringLiteral("127.0.0.1"), h.commandPort()) && client.identify() &&
                   qvr::QVRMClient::registerServerNotifications(serverId, 4);
        },
        &connected, 15000);
    if (!connected) {
        std::fprintf(stderr, "no client connection\n");
        qvr::QVRMClient::setInstance(nullptr);
        return 1;
    }

    qvr::VflObject playlist;
    playlist.location = QStringLiteral("PL01");
    for (int i = 0; i < 20; ++i) {
        qvr::VflClip e;
        e.serverId = serverId;
        e.clipId = QString::fromStdString(clips[std::size_t(i)].clipId);
        e.videoIn = e.audioIn = 100;
        e.videoOut = e.audioOut = 149;
        playlist.clips.append(e);
    }
    QByteArray request;
    {
        QDataStream ds(&request, QIODevice::WriteOnly);
        qvr::prepareStream(ds);
        ds << serverId << qint32(1) << playlist << qint32(0) << qint32(0) << qint32(0) << qint32(0) << qint32(-1);
    }

    std::vector<double> ms;
    int lost = 0;
    for (int i = 0; i < count; ++i) {
        // Only edit lists are uploaded here; the count is read without
        // copying the uploads, which would slow the server as they pile up.
        const std::size_t before = model.UploadCount();
        const int doneBefore = results.ok.load() + results.failed.load();
        QElapsedTimer t;
        t.start();
        double took = -1;
        // The manager's objects live on this thread: it runs the event loop
        // while a watcher notes the moment the upload is complete.
        QEventLoop loop;
        QTimer::singleShot(5000, &loop, &QEventLoop::quit);
        auto watcher = std::async(std::launch::async, [&] {
            const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
            while (std::chrono::steady_clock::now() < deadline) {
                if (model.UploadCount() > before) {
                    took = double(t.nsecsElapsed()) / 1e6;
                    break;
                }
                std::this_thread::sleep_for(std::chrono::microseconds(50));
            }
            QMetaObject::invokeMethod(&loop, "quit", Qt::QueuedConnection);
        });
        client.sendRequest(17, request, true);
        loop.exec();
        watcher.wait();
        if (took < 0) {
            ++lost;
            continue;
        }
        ms.push_back(took);
        qvrm_test::pumpUntil([&] { return results.ok.load() + results.failed.load() > doneBefore; }, 5000);
    }
    if (ms.empty()) {
        std::fprintf(stderr, "no upload arrived\n");
        qvr::QVRMClient::setInstance(nullptr);
        client.releaseTcpClient();
        return 1;
    }
    int others = 0;
    for (const SimUpload& u : model.Uploads())
        others += u.verb == "VLSV" || u.verb == "VLSP" ? 0 : 1;
    std::printf("command 17 (20-clip playlist, variable layout) to edit-list upload complete at the simulated server: "
                "p50 %.2f ms, p99 %.2f ms (%zu loads, %d without upload, %d load results failed, %d other uploads)\n",
                at(ms, 0.5), at(ms, 0.99), ms.size(), lost, results.failed.load(), others);
    qvr::QVRMClient::setInstance(nullptr);
    client.releaseTcpClient();
    return 0;
}
