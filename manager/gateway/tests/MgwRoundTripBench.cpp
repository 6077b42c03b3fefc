// A gateway round trip as the worker makes it: GET of the drive list from
// the simulated gateway over loopback, the reply read into drive records.
// Prints p50 and p95 over a few hundred requests.
//   build/bench/MgwRoundTripBench [count]
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <vector>

#include "FigureArgs.h"
#include "MgwRest.h"
#include "SimGateway.h"

int main(int argc, char **argv)
{
    long countArg = 500;
    kuvobench::FigureArgs("MgwRoundTripBench [COUNT]\n"
                          "  GET of the drive list from the simulated gateway, COUNT requests\n"
                          "  (10 to 100000, default 500): p50 and p95.\n")
        .count(&countArg, 10, 100000)
        .parse(argc, argv);
    QCoreApplication app(argc, argv);
    const int count = int(countArg);
    SimGateway gw;
    QList<SimGateway::Drive> drives;
    for (int i = 0; i < 8; ++i) {
        SimGateway::Drive d;
        d.driveId = QStringLiteral("D%1").arg(i);
        d.cartridgeId = QStringLiteral("C%1").arg(i);
        d.driveName = QStringLiteral("Drive %1").arg(i);
        drives.append(d);
    }
    gw.setDrives(drives);
    if (!gw.start(QHostAddress(QStringLiteral("127.0.0.2")))) {
        std::fprintf(stderr, "cannot listen on 127.0.0.2\n");
        return 1;
    }
    const QString url = mgwRequestUrl(mgwBaseUrl(QStringLiteral("127.0.0.2"), gw.port()), QStringLiteral("drives"),
                                      {}, QStringLiteral("7c30f9e2-5d41-4b8a-9e67-2f0d83a1c5b4"));
    QNetworkAccessManager nam;
    std::vector<double> ms;
    ms.reserve(size_t(count));
    for (int i = 0; i < count; ++i) {
        QElapsedTimer t;
        t.start();
        QNetworkReply *reply = nam.get(QNetworkRequest(QUrl(url)));
        QEventLoop loop;
        QTimer::singleShot(5000, &loop, &QEventLoop::quit);
        QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
        loop.exec();
        const MgwReply r = parseMgwReply(reply->readAll());
        int offered = 0;
        for (const MgwRecord &rec : r.records)
            offered += DriveInfo::fromRecord(rec).offered() ? 1 : 0;
        ms.push_back(t.nsecsElapsed() / 1e6);
        delete reply;
        if (offered != drives.size()) {
            std::fprintf(stderr, "round trip %d: %d drives read\n", i, offered);
            return 1;
        }
    }
    std::sort(ms.begin(), ms.end());
    std::printf("gateway round trip (GET drives, 8 drives), %d requests: p50 %.3f ms, p95 %.3f ms\n", count,
                ms[ms.size() / 2], ms[ms.size() * 95 / 100]);
    return 0;
}
