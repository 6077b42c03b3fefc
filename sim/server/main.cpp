// sim-server: one or more simulated production servers. Each listens for
// the manager's control connection on its own loopback address (port 21 by
// default), opens the push connection to the manager's server port from
// that address, says hello with its serial number and repeats the hello as
// keep-alive.
//
//   sim-server [--manager HOST:PORT] [--address 127.0.0.2] [--serial 15000001]
//              [--count N] [--hello-ms 5000] [--control-port 21 | --no-control]
//              [--no-reconnect] [--clips N] [--record-trains M] [--print-commands]
//              [--frame-rate FPS] [--transcode-mode] [--six-cameras]
//
// --clips N and --record-trains M give each server N clips (111A, 112A ...)
// and M record trains (RT@1 ...) in the file list it serves the manager.
// --print-commands prints each open, play, stop, speed, record and clip
// command (SITE line) the server receives, with its port and speed.
// Recording and clip commands change the file list and are pushed. Port positions move
// on a frame clock of --frame-rate frames per second (default 30; 0 keeps
// them still).
// --transcode-mode makes the first port play instead of record: a server of
// model 21 then has no recording port, its configuration is the unsupported
// one, and a controller refuses it (transcode mode).
// --six-cameras makes ports 0 to 2 recorders, each paired with the port four
// above it, and port 3 the player: the board setting of six cameras and one
// output channel (a server of another model than 21).
//
// With --count N the servers take N consecutive addresses and serial numbers
// from the given ones. A dropped connection is opened again every 2 s unless
// --no-reconnect is given. SIGINT or SIGTERM ends the program (exit 0).

#include <QCoreApplication>
#include <QHostAddress>
#include <QStringList>

#include <array>
#include <csignal>
#include <cstdio>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "SimClipPushes.h"
#include "SimControlServer.h"
#include "SimPushBasicInfo.h"
#include "SimPushClient.h"
#include "SimPushSeed.h"

namespace {

volatile std::sig_atomic_t g_stop = 0;
void onSignal(int) { g_stop = 1; }

void usage()
{
    std::fprintf(stderr,
                 "usage: sim-server [--manager HOST:PORT] [--address 127.0.0.2] [--serial HEX]\n"
                 "                  [--count N] [--hello-ms MS] [--control-port PORT | --no-control]\n"
                 "                  [--no-reconnect] [--clips N] [--record-trains M] [--print-commands]\n"
                 "                  [--frame-rate FPS] [--transcode-mode] [--six-cameras]\n");
}

// Port configuration byte 11 pairs a recorder with the port four above it.
void setSixCameras(SimServerModel& model)
{
    for (int port = 0; port < 4; ++port) {
        const uint8_t type = port < 3 ? 1 : 2;
        std::array<uint8_t, 14> config{type, 0x00, 0x01, 0x01};
        config[11] = port < 3 ? 1 : 0;
        model.SetPortType(port, type);
        model.SetPortConfig(port, config);
    }
}

bool isPlayCommand(const std::string& kind)
{
    static const char* const kinds[] = {"PlayOnly", "StopOnly", "Shuttle", "Variable", "ShareOpenAndCueup",
                                        "PortClose", "SetFeedPlayMode", "RecStart", "MultiRecStart",
                                        "CreateSubClipWithShort", "OpenEndClipCreate", "OpenEndClipClose",
                                        "RenameClip", "CopySubClip", "ModifySubClip", "DeleteSubClip"};
    for (const char* k : kinds)
        if (kind == k)
            return true;
    return false;
}

// What a play command asks of its port, in words: only shuttle and variable
// play carry a speed (thousandths of normal speed); a plain play runs at
// normal speed.
std::string meaningOf(const SimSiteCommand& c)
{
    if (c.kind == "PlayOnly")
        return "plays at normal speed";
    if (c.kind == "StopOnly")
        return "stops";
    if (c.kind == "PortClose")
        return "closes";
    if (c.kind == "Shuttle" || c.kind == "Variable") {
        char text[64];
        std::snprintf(text, sizeof text, "%s at %.3g x normal speed", c.speed == 0 ? "holds" : "plays",
                      double(c.speed) / 1000.0);
        return text;
    }
    return std::string();
}

// Prints the play commands that arrived since the last call.
void printCommands(SimControlServer& control, std::size_t& seen)
{
    const std::vector<SimSiteCommand> cmds = control.Model()->SiteCommands();
    if (seen > cmds.size())  // the model dropped old history
        seen = cmds.size();
    for (; seen < cmds.size(); ++seen) {
        const SimSiteCommand& c = cmds[seen];
        if (!isPlayCommand(c.kind))
            continue;
        const std::string meaning = meaningOf(c);
        std::printf("sim-server %s: %s port %d%s%s%s <- \"%s\"\n", control.Address().c_str(), c.kind.c_str(), c.port,
                    meaning.empty() ? "" : " (", meaning.c_str(), meaning.empty() ? "" : ")", c.line.c_str());
    }
    std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QString managerHost = QStringLiteral("127.0.0.1");
    int managerPort = 50000;
    QString address = QStringLiteral("127.0.0.2");
    quint32 serial = 0x15000001u;
    int count = 1;
    int helloMs = 5000;
    bool reconnect = true;
    bool transcodeMode = false;
    bool sixCameras = false;
    int controlPort = 21;
    bool control = true;
    int clips = 0;
    int recordTrains = 0;
    bool printPlay = false;
    double frameRate = 30;

    const QStringList args = app.arguments();
    for (int i = 1; i < args.size(); ++i) {
        const QString& a = args[i];
        auto next = [&](QString* out) {
            if (i + 1 >= args.size())
                return false;
            *out = args[++i];
            return true;
        };
        QString v;
        bool ok = true;
        if (a == QLatin1String("--manager") && next(&v)) {
            const int colon = v.lastIndexOf(QLatin1Char(':'));
            managerHost = colon > 0 ? v.left(colon) : v;
            if (colon > 0)
                managerPort = v.mid(colon + 1).toInt(&ok);
            ok = ok && managerPort > 0 && managerPort < 65536;
        } else if (a == QLatin1String("--address") && next(&v)) {
            address = v;
            ok = QHostAddress(v).protocol() == QAbstractSocket::IPv4Protocol;
        } else if (a == QLatin1String("--serial") && next(&v)) {
            serial = v.toUInt(&ok, 16);
        } else if (a == QLatin1String("--count") && next(&v)) {
            count = v.toInt(&ok);
            ok = ok && count > 0 && count <= 250;
        } else if (a == QLatin1String("--hello-ms") && next(&v)) {
            helloMs = v.toInt(&ok);
            ok = ok && helloMs > 0;
        } else if (a == QLatin1String("--control-port") && next(&v)) {
            controlPort = v.toInt(&ok);
            ok = ok && controlPort > 0 && controlPort < 65536;
        } else if (a == QLatin1String("--no-control")) {
            control = false;
        } else if (a == QLatin1String("--clips") && next(&v)) {
            clips = v.toInt(&ok);
            ok = ok && clips >= 0 && clips <= kSimSeedMaxClips;
        } else if (a == QLatin1String("--record-trains") && next(&v)) {
            recordTrains = v.toInt(&ok);
            ok = ok && recordTrains >= 0 && recordTrains <= 999;
        } else if (a == QLatin1String("--frame-rate") && next(&v)) {
            frameRate = v.toDouble(&ok);
            ok = ok && frameRate >= 0 && frameRate <= 1000;
        } else if (a == QLatin1String("--print-commands")) {
            printPlay = true;
        } else if (a == QLatin1String("--no-reconnect")) {
            reconnect = false;
        } else if (a == QLatin1String("--transcode-mode")) {
            transcodeMode = true;
        } else if (a == QLatin1String("--six-cameras")) {
            sixCameras = true;
        } else {
            ok = false;
        }
        if (!ok) {
            usage();
            return 2;
        }
    }

    std::signal(SIGINT, onSignal);
    std::signal(SIGTERM, onSignal);

    const quint32 base = QHostAddress(address).toIPv4Address();
    // The control listeners first: the manager connects to them as soon as
    // a hello arrives.
    std::vector<std::unique_ptr<SimControlServer>> controls;
    if (control) {
        for (int i = 0; i < count; ++i) {
            const QByteArray addr = QHostAddress(base + quint32(i)).toString().toLatin1();
            auto c = std::make_unique<SimControlServer>();
            const quint32 sn = serial + quint32(i);
            // The login of its model and the identity of its hello.
            c->SetLogin("usr1", (sn >> 24) == 21 ? "qzt7315" : "kvm-2691");
            SimBasicInfo::forAddress(sn, addr.toStdString()).applyTo(*c);
            // Its serial lets it open its own files (and others' in share play).
            c->Model()->SetSerial(sn);
            for (const SimClip& clip : SimSeedEntries(clips, recordTrains, sn))
                c->Model()->AddClip(clip);
            c->Model()->StartFrameClock(frameRate);
            if (transcodeMode)
                c->Model()->SetPortType(0, 2);
            if (sixCameras)
                setSixCameras(*c->Model());
            if (!c->Start(addr.toStdString(), quint16(controlPort))) {
                std::fprintf(stderr, "sim-server %s: cannot listen on control port %d\n", addr.constData(),
                             controlPort);
                return 1;
            }
            std::printf("sim-server %s: control listener on port %d, %d clips, %d record trains\n", addr.constData(),
                        int(c->Port()), clips, recordTrains);
            controls.push_back(std::move(c));
        }
    }
    std::vector<std::unique_ptr<SimPushClient>> servers;
    for (int i = 0; i < count; ++i) {
        SimPushClient::Options o;
        o.managerHost = managerHost;
        o.managerPort = quint16(managerPort);
        o.sourceAddress = QHostAddress(base + quint32(i)).toString();
        o.serial = serial + quint32(i);
        o.helloIntervalMs = helloMs;
        servers.push_back(std::make_unique<SimPushClient>(o));
    }

    // Changes of a server's file list (recording, clip commands) go out as
    // pushes on its connection.
    for (std::size_t i = 0; i < controls.size() && i < servers.size(); ++i) {
        SimPushClient* push = servers[i].get();
        ForwardClipChanges(*controls[i]->Model(), push);
    }

    // Connect (and reconnect) until told to stop; the loop checks the stop
    // flag every 100 ms.
    std::vector<int> waitTicks(servers.size(), 0);
    std::vector<std::size_t> printed(controls.size(), 0);
    bool first = true;
    while (!g_stop) {
        for (size_t i = 0; i < servers.size(); ++i) {
            SimPushClient& s = *servers[i];
            if (s.isOpen())
                continue;
            if (!first && (!reconnect || --waitTicks[i] > 0))
                continue;
            const QByteArray addr = s.options().sourceAddress.toLatin1();
            if (s.connectToManager() && s.sendHello()) {
                std::printf("sim-server %s serial %08x: connected to %s:%d\n", addr.constData(),
                            s.options().serial, managerHost.toLatin1().constData(), managerPort);
                s.startKeepAlive();
            } else {
                std::printf("sim-server %s: %s\n", addr.constData(), s.errorText().toLocal8Bit().constData());
                s.close();
                waitTicks[i] = 20;
            }
            std::fflush(stdout);
        }
        first = false;
        if (!reconnect) {
            bool any = false;
            for (auto& s : servers)
                any = any || s->isOpen();
            if (!any)
                break;
        }
        if (printPlay)
            for (std::size_t i = 0; i < controls.size(); ++i)
                printCommands(*controls[i], printed[i]);
        for (int t = 0; t < 5 && !g_stop; ++t) {
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
            // A connection the manager closed shows as a failed keep-alive
            // send; poll it here so that reconnects happen.
            for (size_t i = 0; i < servers.size(); ++i)
                if (servers[i]->isOpen() && servers[i]->waitClosedByPeer(0)) {
                    std::printf("sim-server %s: connection closed by the manager\n",
                                servers[i]->options().sourceAddress.toLatin1().constData());
                    std::fflush(stdout);
                    servers[i]->close();
                    waitTicks[i] = 20;
                }
        }
    }
    for (auto& c : controls)
        c->Model()->SetClipObserver({});
    for (auto& s : servers)
        s->close();
    for (auto& c : controls)
        c->Stop();
    return 0;
}
