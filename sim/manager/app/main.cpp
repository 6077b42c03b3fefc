// fake-manager: the scriptable manager as a program, for the demo and for
// trying the controller by hand. Answers identify and heartbeats; every other
// command gets no answer unless a canned one is given with --reply.
//
//   fake-manager [--address 127.0.0.2] [--port 51000] [--reply CMD:STATUS] [--delay MS]

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QTimer>

#include <csignal>
#include <cstdio>

#include "FakeManager.h"

namespace {
volatile std::sig_atomic_t g_stop = 0;
void onSignal(int) { g_stop = 1; }
}  // namespace

int main(int argc, char **argv) {
    QCoreApplication app(argc, argv);
    QCommandLineParser p;
    p.addHelpOption();
    p.addOption({"address", "Address to listen on.", "address", "127.0.0.2"});
    p.addOption({"port", "Command port (0: a free one).", "port", "51000"});
    p.addOption({"reply", "Answer command CMD with STATUS and an empty payload.", "cmd:status"});
    p.addOption({"delay", "Send every answer this many milliseconds late.", "ms", "0"});
    p.process(app);

    sim::FakeManagerOptions o;
    o.address = QHostAddress(p.value("address"));
    o.port = quint16(p.value("port").toUInt());
    o.answerDelayMs = qMax(0, p.value("delay").toInt());
    sim::FakeManager mgr(o);
    for (const QString &r : p.values("reply")) {
        const QStringList parts = r.split(':');
        if (parts.size() == 2)
            mgr.setReply(parts[0].toInt(), qint16(parts[1].toInt()), QByteArray());
    }
    if (!mgr.start()) {
        std::fprintf(stderr, "fake-manager: cannot listen on %s:%u\n",
                     qPrintable(o.address.toString()), unsigned(o.port));
        return 1;
    }
    std::printf("fake-manager listening on %s:%u\n", qPrintable(mgr.address().toString()),
                unsigned(mgr.port()));
    std::fflush(stdout);

    std::signal(SIGINT, onSignal);
    std::signal(SIGTERM, onSignal);
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, &app, [&app] {
        if (g_stop)
            app.quit();
    });
    poll.start(200);
    const int rc = app.exec();
    mgr.stop();
    return rc;
}
