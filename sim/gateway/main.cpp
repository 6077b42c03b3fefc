// sim-gateway: a simulated media gateway on a loopback address, for the demo
// and for trying the manager by hand.
//   sim-gateway [--address 127.0.0.2] [--port 8080] [--drives N]
//               [--manager HOST:PORT [--kind 2|4]] [--share DIR]
// With --manager it identifies at the manager's command port from its own
// address; with --share it keeps its share "MG_PLCD" under DIR.
#include "SimGateway.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QTextStream>
#include <QThread>

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QCommandLineParser p;
    p.addHelpOption();
    p.addOption({"address", "Address to serve on.", "address", "127.0.0.2"});
    p.addOption({"port", "HTTP port.", "port", "8080"});
    p.addOption({"drives", "Number of loaded drives.", "count", "2"});
    p.addOption({"manager", "Manager command port to identify at (HOST:PORT).", "host:port"});
    p.addOption({"kind", "Client kind stated to the manager (2 or 4).", "kind", "2"});
    p.addOption({"share", "Folder under which the share lies.", "dir"});
    p.process(app);

    bool ok = false;
    const int port = p.value("port").toInt(&ok);
    const int drives = p.value("drives").toInt();
    const int kind = p.value("kind").toInt();
    if (!ok || port < 1 || port > 65535 || drives < 0 || drives > 64 || (kind != 2 && kind != 4)) {
        QTextStream(stderr) << "sim-gateway: bad --port, --drives or --kind\n";
        return 2;
    }
    QString managerHost;
    int managerPort = 0;
    if (p.isSet("manager")) {
        const QString m = p.value("manager");
        managerHost = m.section(QLatin1Char(':'), 0, 0);
        managerPort = m.section(QLatin1Char(':'), 1).toInt();
        if (managerHost.isEmpty() || managerPort < 1 || managerPort > 65535) {
            QTextStream(stderr) << "sim-gateway: bad --manager (HOST:PORT)\n";
            return 2;
        }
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
    gw.setFolders({{QStringLiteral("F1"), QString(), QStringLiteral("Archive"), QStringLiteral("/Archive"),
                    QStringLiteral("CART1")}});
    if (p.isSet("share"))
        gw.setShareRoot(p.value("share"));
    if (!gw.start(QHostAddress(p.value("address")), quint16(port))) {
        QTextStream(stderr) << "sim-gateway: cannot listen on " << p.value("address") << ':' << port << '\n';
        return 1;
    }
    QTextStream(stdout) << "sim-gateway: serving on " << p.value("address") << ':' << gw.port() << Qt::endl;
    if (managerPort) {
        // The manager may still be starting: a bounded number of tries.
        bool identified = false;
        for (int attempt = 0; attempt < 30 && !identified; ++attempt) {
            identified = gw.identifyAt(managerHost, managerPort, kind);
            if (!identified)
                QThread::msleep(500);
        }
        if (!identified) {
            QTextStream(stderr) << "sim-gateway: the manager at " << p.value("manager") << " did not take it\n";
            return 1;
        }
        QTextStream(stdout) << "sim-gateway: identified at " << p.value("manager") << " as kind " << kind << Qt::endl;
    }
    return app.exec();
}
