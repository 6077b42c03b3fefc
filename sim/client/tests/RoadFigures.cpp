// Figures of the play road (run by hand: build*/bench/road-figures):
//  - latency from the client's play request to the SITE line at the
//    simulated server, p50 and p99 over 1,000 requests spread over ports
//    1 to 7 (the manager spaces speed commands of one port by design);
//  - time to list the clips of a server through the client, for servers
//    holding 1,000 ... 5,400 clips (5,400: every clip id the servers use).
// ROAD_SERVERS=N (default 6, at least 6) adds servers of 10 clips each so
// that N servers in all are polled while the play road is measured.
// The simulated server stamps each line when it reads it off its socket;
// the figure is that stamp less the time the request left the client.
// Prints its figures; asserts nothing.

#include <QApplication>
#include <QEventLoop>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <vector>

#include "FigureArgs.h"
#include "RoadHarness.h"
#include "ServerStatusSenseThread.h"
#include "FigureStats.h"

namespace {

bool isSpeedCommand(const SimSiteCommand& c)
{
    return c.kind == "Shuttle" || c.kind == "Variable" || c.kind == "PlayOnly" || c.kind == "StopOnly";
}

}  // namespace

int main(int argc, char** argv)
{
    long requestCount = 1000;
    kuvobench::FigureArgs("road-figures [REQUESTS]\n"
                          "  play request -> SITE line: REQUESTS back to back (default 1000), then REQUESTS/5\n"
                          "  paced 100 ms apart; and clip lists of servers of 1,000 to 5,400 clips.\n"
                          "  ROAD_SERVERS=N polls N servers (default 6); ROAD_TICK_MS the polling tick.\n")
        .count(&requestCount, 1, 1000000)
        .parse(argc, argv);
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const int requests = int(requestCount);
    const QString serverA = QStringLiteral("15000302");
    const QString serverB = QStringLiteral("15000303");  // the smallest list
    // ROAD_TICK_MS: the status polling tick, to see what polling costs the road.
    const int tick = qEnvironmentVariableIntValue("ROAD_TICK_MS");
    if (tick > 0)
        ServerStatusSenseThread::setTickMs(tick);
    std::printf("status polling tick %d ms\n", ServerStatusSenseThread::tickMs());

    // Server A plays; the others hold clip lists of growing size.
    const int sizes[] = {1000, 1400, 1450, 2000, kSimSeedMaxClips};
    road::Manager manager;
    bool up = manager.listening() && manager.addServer("127.0.3.2", 0x15000302u, 8, 1);
    for (int i = 0; up && i < int(sizeof sizes / sizeof sizes[0]); ++i) {
        const std::string address = "127.0.3." + std::to_string(3 + i);
        up = manager.addServer(address.c_str(), 0x15000303u + uint32_t(i), sizes[i], 1);
    }
    const int servers = std::max(6, qEnvironmentVariableIntValue("ROAD_SERVERS"));
    for (int i = 6; up && i < servers; ++i) {
        const std::string address = "127.0.3." + std::to_string(3 + i);
        up = manager.addServer(address.c_str(), 0x15000400u + uint32_t(i), 10, 1);
    }
    std::printf("%d servers polled\n", servers);
    if (!up) {
        std::printf("road-figures: the servers did not come up\n");
        return 1;
    }
    road::PushRecorder pushes;
    road::Client client(&pushes);
    bool ok = false;
    road::runClient<bool>(
        [&] {
            return client.get().connectToManager(QStringLiteral("127.0.0.1"), manager.commandPort()) &&
                   client.get().identify();
        },
        &ok, 15000);
    if (!ok) {
        std::printf("road-figures: no client connection\n");
        return 1;
    }

    // Clip lists: the whole list is one response frame.
    {
        QVector<qvr::ClipInfo> one;
        road::runClient<bool>([&] { return qvr::QVRMClient::getClipsOfServer(serverB, &one); }, &ok, 10000);
        if (!one.isEmpty()) {
            QByteArray bytes;
            QDataStream ds(&bytes, QIODevice::WriteOnly);
            qvr::prepareStream(ds);
            ds << one.first();
            std::printf("one clip record on the wire: %d bytes; frame body limit %lld bytes\n", bytes.size(),
                        qvr::kMaxFrameBody);
        }
    }
    for (int i = 0; i < int(sizeof sizes / sizeof sizes[0]); ++i) {
        const QString id = QStringLiteral("%1").arg(0x15000303u + uint32_t(i), 8, 16, QLatin1Char('0'));
        std::vector<double> ms;
        int listed = -1;
        for (int round = 0; round < 3; ++round) {
            QElapsedTimer t;
            QVector<qvr::ClipInfo> clips;
            t.start();
            bool got = false;
            road::runClient<bool>([&] { return qvr::QVRMClient::getClipsOfServer(id, &clips); }, &got, 60000);
            ms.push_back(double(t.nsecsElapsed()) / 1e6);
            listed = got ? clips.size() : -1;
        }
        std::printf("clip list of a server holding %d clips: %d listed (-1: no answer), median %.1f ms, max %.1f ms "
                    "(3 rounds)\n",
                    sizes[i], listed, kuvobench::Percentile(ms, 0.5), kuvobench::Percentile(ms, 1.0));
    }

    // Load a clip on ports 1 to 7 and wait until the manager accepts speed
    // commands there.
    SimServerModel& model = manager.sim(0).model();
    for (int port = 1; port <= 7; ++port) {
        road::runClient<bool>(
            [&] {
                return qvr::QVRMClient::loadClip(qvr::ServerPort(serverA, port),
                                                 ServerClipId(serverA, QString::fromStdString(SimSeedClipId(port))),
                                                 0, 0, -1, 0);
            },
            &ok, 10000);
    }
    road::pumpUntil(
        [&] {
            for (int port = 1; port <= 7; ++port)
                if (model.Port(port).loadedFile.empty())
                    return false;
            return true;
        },
        10000);
    // The manager learns the open by sensing; probe until a speed command passes.
    for (int port = 1; port <= 7; ++port) {
        for (int attempt = 0; attempt < 40; ++attempt) {
            uint64_t scanned = model.LastSiteCommandSeq();
            road::runClient<bool>(
                [&] { return qvr::QVRMClient::play(qvr::ServerPort(serverA, port), 0, 1, 0); }, &ok, 5000);
            bool seen = false;
            road::pumpUntil(
                [&] {
                    for (const SimSiteCommand& c : model.SiteCommandsAfter(scanned, 0)) {
                        seen = seen || (c.port == port && isSpeedCommand(c));
                        scanned = c.seq;
                    }
                    return seen;
                },
                250);
            if (seen)
                break;
        }
    }

    // Latency: one request at a time, port by port in turn, speeds varying;
    // first back to back, then paced beyond the spacing of speed commands.
    auto measure = [&](int count, int pauseMs) {
        std::vector<double> latencies;
        int lost = 0;
        for (int i = 0; i < count; ++i) {
            const int port = 1 + i % 7;
            const int speed = (i % 2) ? 200 + (i % 5) * 50 : -(200 + (i % 3) * 100);
            if (pauseMs > 0)
                road::pumpUntil([] { return false; }, pauseMs);
            const uint64_t before = model.LastSiteCommandSeq();
            const auto sent = std::chrono::steady_clock::now();
            double at = -1;
            // The main thread runs a real event loop meanwhile (the client's
            // socket and the registries live there), woken when the line came,
            // as the program's would: no polling pauses in the figure.
            QEventLoop loop;
            QTimer::singleShot(5000, &loop, &QEventLoop::quit);
            struct Quit {
                QEventLoop* loop;
                ~Quit() { QMetaObject::invokeMethod(loop, "quit", Qt::QueuedConnection); }
            };
            auto waiter = std::async(std::launch::async, [&] {
                const Quit quit{&loop};
                // Reads only what arrived since the request, waiting for more.
                uint64_t scanned = before;
                for (int k = 0; k < 50; ++k) {
                    const std::vector<SimSiteCommand> cmds = model.SiteCommandsAfter(scanned, 2000);
                    if (cmds.empty())
                        return;
                    for (const SimSiteCommand& c : cmds)
                        if (c.port == port && isSpeedCommand(c)) {
                            at = std::chrono::duration<double, std::milli>(c.receivedAt - sent).count();
                            return;
                        }
                    scanned = cmds.back().seq;
                }
            });
            qvr::QVRMClient::play(qvr::ServerPort(serverA, port), speed, 3, 0);  // sent without waiting
            if (waiter.wait_for(std::chrono::seconds(0)) != std::future_status::ready)
                loop.exec();
            waiter.wait();
            if (at < 0)
                ++lost;
            else
                latencies.push_back(at);
        }
        std::printf("play request -> SITE line at the server, %d requests over ports 1-7, %s: p50 %.2f ms, "
                    "p99 %.2f ms, max %.2f ms, %d without a SITE line\n",
                    count, pauseMs > 0 ? "paced 100 ms apart" : "back to back", kuvobench::Percentile(latencies, 0.5),
                    kuvobench::Percentile(latencies, 0.99), kuvobench::Percentile(latencies, 1.0), lost);
        // The first and the last 200 of a long run: a road that slows down
        // as the run goes on shows here.
        if (latencies.size() >= 400) {
            const std::vector<double> first(latencies.begin(), latencies.begin() + 200);
            const std::vector<double> last(latencies.end() - 200, latencies.end());
            std::printf("  first 200: p50 %.2f ms, p99 %.2f ms; last 200: p50 %.2f ms, p99 %.2f ms\n",
                        kuvobench::Percentile(first, 0.5), kuvobench::Percentile(first, 0.99), kuvobench::Percentile(last, 0.5),
                        kuvobench::Percentile(last, 0.99));
        }
        std::fflush(stdout);
    };
    measure(requests, 0);
    measure(std::max(1, requests / 5), 100);
    return 0;
}
