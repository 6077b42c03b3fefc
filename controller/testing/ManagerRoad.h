#pragma once
// The manager program and simulated servers as child programs of a test:
// free ports, the manager in a data folder of its own, the servers it lists
// as connected, and a simulated server whose SITE lines are kept in a file.

#include <QDir>
#include <QFile>
#include <QProcessEnvironment>
#include <QTcpServer>
#include <QTemporaryDir>

#include "ChildProgram.h"
#include "ControllerTestSupport.h"

namespace ctltest {

inline quint16 freePort()
{
    QTcpServer s;
    s.listen(QHostAddress::LocalHost, 0);
    return s.serverPort();
}

// The manager reaching its servers' control connections on controlPort.
inline kuvotest::ChildProgram startManagerProgram(const QString &program, const QTemporaryDir &data, quint16 cmdPort,
                                                  quint16 serverPort, quint16 controlPort)
{
    const QString folder = data.path() + QStringLiteral("/Kuvo/QVRM");
    QDir().mkpath(folder);
    QFile settings(folder + QStringLiteral("/Settings.xml"));
    if (settings.open(QIODevice::WriteOnly))
        settings.write(QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                                      "<qvrm ver=\"2.0\"><serverLink controlPort=\"%1\"/><servers/></qvrm>\n")
                           .arg(controlPort)
                           .toUtf8());
    settings.close();
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("PROGRAMDATA"), data.path());
    return kuvotest::startChildProgram(program,
                                       {QStringLiteral("/Primary"), QStringLiteral("/CmdPort=%1").arg(cmdPort),
                                        QStringLiteral("/ServerPort=%1").arg(serverPort)},
                                       env);
}

// The manager on free ports, listening on them itself: a port that another
// test's program took between its choice and the manager's bind costs a
// retry, not the test. No process when three tries failed.
struct ListeningManager {
    kuvotest::ChildProgram process;
    quint16 cmdPort = 0;
    quint16 serverPort = 0;
    quint16 controlPort = 0;
};

inline ListeningManager startListeningManager(const QString &program, const QTemporaryDir &data,
                                              int waitMs = 30000)
{
    ListeningManager m;
    for (int attempt = 0; attempt < 3; ++attempt) {
        m.cmdPort = freePort();
        m.serverPort = freePort();
        m.controlPort = freePort();
        m.process = startManagerProgram(program, data, m.cmdPort, m.serverPort, m.controlPort);
        const bool listening = waitUntil([&] {
            return m.process->state() == QProcess::NotRunning ||
                   (kuvotest::programListensOn(*m.process, m.cmdPort) &&
                    kuvotest::programListensOn(*m.process, m.serverPort));
        }, waitMs) && m.process->state() == QProcess::Running;
        if (listening)
            return m;
        m.process.reset();
    }
    return m;
}

// A simulated server printing the play commands it receives into logFile.
inline kuvotest::ChildProgram startSimServer(const QString &program, quint16 managerServerPort,
                                             const QString &address, const QString &serial, quint16 controlPort,
                                             const QString &logFile)
{
    kuvotest::ChildProgram p(new kuvotest::TestChildProcess);
    p->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    p->setStandardOutputFile(logFile.isEmpty() ? QProcess::nullDevice() : logFile);
    p->start(program, {QStringLiteral("--manager"), QStringLiteral("127.0.0.1:%1").arg(managerServerPort),
                       QStringLiteral("--address"), address, QStringLiteral("--serial"), serial,
                       QStringLiteral("--clips"), QStringLiteral("2"), QStringLiteral("--hello-ms"),
                       QStringLiteral("500"), QStringLiteral("--control-port"), QString::number(controlPort),
                       QStringLiteral("--print-commands")});
    p->waitForStarted(10000);
    return p;
}

// Servers the manager lists as connected, asked with a client of our own.
inline int connectedServers(quint16 cmdPort)
{
    qvr::QVRMClient probe(nullptr);
    if (!probe.connectToManager(QStringLiteral("127.0.0.1"), cmdPort) || !probe.identify())
        return 0;
    qvr::QVRMReply r;
    if (!probe.sendRequest(2, QByteArray(), false, &r) || r.status != qvr::StatusSuccess)
        return 0;
    QDataStream ds(r.data);
    qvr::setupStream(ds);
    QVector<qvr::ServerInfo> servers;
    ds >> servers;
    int n = 0;
    for (const qvr::ServerInfo &s : servers)
        n += s.flag7 ? 1 : 0;
    return n;
}

// Whether the manager has a server's settings with a setting mode a
// controller can work with (24, transcode, it cannot).
inline bool serverSettingsKnown(quint16 cmdPort, const QString &serverId)
{
    qvr::QVRMClient probe(nullptr);
    if (!probe.connectToManager(QStringLiteral("127.0.0.1"), cmdPort) || !probe.identify())
        return false;
    qvr::QVRMReply r;
    if (!probe.sendRequest(5, payload(serverId), false, &r) || r.status != qvr::StatusSuccess)
        return false;
    QDataStream ds(r.data);
    qvr::setupStream(ds);
    qvr::ServerSettings settings;
    ds >> settings;
    return ds.status() == QDataStream::Ok && settings.value1 != 0 && settings.value1 != 24;
}

// Lines of a file that contain text.
inline QStringList linesWith(const QString &path, const QString &text)
{
    QStringList out;
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return out;
    for (const QByteArray &line : f.readAll().split('\n'))
        if (line.contains(text.toUtf8()))
            out << QString::fromUtf8(line);
    return out;
}

}  // namespace ctltest
