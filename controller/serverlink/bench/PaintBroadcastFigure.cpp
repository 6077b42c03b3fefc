// Figure (run by hand): a port-state broadcast of the paint command server
// to 10 identified clients on loopback. For each broadcast: the time from
// the call until the last client has read the whole message, and the time
// the call itself takes (the broadcast lock is held that long).
//   build/bench/paint-broadcast-figure [broadcasts]
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTcpServer>
#include <QThread>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "FigureArgs.h"
#include "PaintClientPeer.h"
#include "PaintServer.h"
#include "FigureStats.h"

namespace {

using Clock = std::chrono::steady_clock;

}  // namespace

int main(int argc, char **argv)
{
    long broadcastsArg = 5000;
    kuvobench::FigureArgs("paint-broadcast-figure [BROADCASTS]\n"
                          "  port-state broadcasts of the paint command server to 10 clients on loopback\n"
                          "  (BROADCASTS, at least 100, default 5000).\n")
        .count(&broadcastsArg, 100, 10000000)
        .parse(argc, argv);
    QCoreApplication app(argc, argv);
    const int broadcasts = int(broadcastsArg);
    constexpr int kClients = 10;
    PaintServer server;
    {
        QTcpServer probe;
        probe.listen(QHostAddress::LocalHost, 0);
        server.setConfiguredPort(probe.serverPort());
    }
    server.start();
    if (!server.isListening()) {
        fprintf(stderr, "paint server did not start\n");
        return 1;
    }
    std::vector<std::unique_ptr<ctltest::PaintClientPeer>> clients;
    for (int i = 0; i < kClients; ++i) {
        auto c = std::make_unique<ctltest::PaintClientPeer>();
        if (!c->connectTo(quint16(server.boundPort())) ||
            !c->sendBody(ctltest::PaintClientPeer::identify(kPaintDefaultIdentifyCode))) {
            fprintf(stderr, "client %d did not connect\n", i);
            return 1;
        }
        clients.push_back(std::move(c));
    }
    QElapsedTimer wait;
    wait.start();
    while (server.clientCount() < kClients && wait.elapsed() < 10000)
        app.processEvents(QEventLoop::AllEvents, 10);
    if (server.clientCount() < kClients) {
        fprintf(stderr, "clients did not identify\n");
        return 1;
    }
    for (auto &c : clients) {
        QByteArray body;
        c->readBody(&body, 3000);
        c->readBody(&body, 3000);
    }

    QMap<int, PaintPortStateEntry> entries;
    for (int pgm = 1; pgm <= 2; ++pgm) {
        PaintPortStateEntry e;
        e.pgm = pgm;
        e.port = pgm;
        entries.insert(pgm, e);
    }
    std::atomic<int> received{0};
    std::atomic<int> round{-1};
    std::atomic<bool> failed{false};
    std::vector<Clock::time_point> lastArrival(static_cast<size_t>(broadcasts));
    std::vector<std::thread> readers;
    std::mutex arrivalLock;
    for (auto &c : clients) {
        readers.emplace_back([&, peer = c.get()] {
            for (int i = 0; i < broadcasts; ++i) {
                QByteArray body;
                if (!peer->readBody(&body, 5000)) {
                    failed = true;
                    return;
                }
                const Clock::time_point now = Clock::now();
                {
                    std::lock_guard<std::mutex> lock(arrivalLock);
                    lastArrival[size_t(i)] = std::max(lastArrival[size_t(i)], now);
                }
                ++received;
            }
        });
    }
    std::vector<double> delivery, call;
    delivery.reserve(size_t(broadcasts));
    call.reserve(size_t(broadcasts));
    for (int i = 0; i < broadcasts && !failed; ++i) {
        const Clock::time_point start = Clock::now();
        server.sendPortStates(entries);
        const Clock::time_point sent = Clock::now();
        const int want = (i + 1) * kClients;
        const Clock::time_point deadline = start + std::chrono::seconds(5);
        while (received.load() < want && !failed && Clock::now() < deadline)
            std::this_thread::yield();
        if (received.load() < want) {
            failed = true;
            break;
        }
        std::lock_guard<std::mutex> lock(arrivalLock);
        delivery.push_back(std::chrono::duration<double, std::micro>(lastArrival[size_t(i)] - start).count());
        call.push_back(std::chrono::duration<double, std::micro>(sent - start).count());
    }
    for (auto &c : clients)
        c->close();
    for (auto &t : readers)
        t.join();
    if (failed || delivery.empty()) {
        fprintf(stderr, "a client did not receive every broadcast\n");
        return 1;
    }
    printf("paint broadcast of a %d-byte port-state message to %d clients, %d broadcasts:\n",
           8 + 33 * int(entries.size()) + 4, kClients, int(delivery.size()));
    printf("  until the last client read it: p50 %.1f us, p99 %.1f us, max %.1f us\n", kuvobench::Percentile(delivery, 0.5),
           kuvobench::Percentile(delivery, 0.99), kuvobench::Percentile(delivery, 1.0));
    printf("  the broadcast call (lock held): p50 %.1f us, p99 %.1f us\n", kuvobench::Percentile(call, 0.5),
           kuvobench::Percentile(call, 0.99));
    return 0;
}
