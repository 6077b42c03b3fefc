// sim-gateway: a simulated media gateway on a loopback address, for the demo
// and for trying the manager by hand.
//   sim-gateway [--address 127.0.0.2] [--port 8080] [--drives N]
#include "SimGateway.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QTextStream>

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QCommandLineParser p;
    p.addHelpOption();
    p.addOption({"address", "Address to serve on.", "address", "127.0.0.2"});
    p.addOption({"port", "HTTP port.", "port", "8080"});
    p.addOption({"drives", "Number of loaded drives.", "count", "2"});
    p.process(app);

    bool ok = false;
    const int port = p.value("port").toInt(&ok);
    const int drives = p.value("drives").toInt();
    if (!ok || port < 1 || port > 65535 || drives < 0 || drives > 64) {
        QTextStream(stderr) << "sim-gateway: bad --port or --drives\n";
        return 2;
    }
    SimGateway gw;
    QList<SimGateway::Drive> list;
    for (int i = 1; i <= drives; ++i) {
        SimGateway::Drive d;
        d.driveId = QStringLiteral("D%1").arg(i);
        d.cartridgeId = QStringLiteral("CART%1").arg(i);
        d.driveName = QStringLiteral("Drive %1").arg(i);
        d.mountPoint = QStringLiteral("/mnt/");
        list.append(d);
    }
    gw.setDrives(list);
    if (!gw.start(QHostAddress(p.value("address")), quint16(port))) {
        QTextStream(stderr) << "sim-gateway: cannot listen on " << p.value("address") << ':' << port << '\n';
        return 1;
    }
    QTextStream(stdout) << "sim-gateway: serving on " << p.value("address") << ':' << gw.port() << Qt::endl;
    return app.exec();
}
