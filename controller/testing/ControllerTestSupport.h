#pragma once
// What the controller's tests share: payload building, waiting with the event
// loop turning, and a fake manager scripted with a few servers (server list,
// settings, clips, record trains, registrations).

#include <QCoreApplication>
#include <QDataStream>
#include <QElapsedTimer>
#include <QMap>
#include <QMutex>
#include <QThread>
#include <QVector>

#include <functional>
#include <memory>

#include "FakeManager.h"
#include "ProtocolRecords.h"
#include "QVRMClient.h"
#include "RecordStream.h"

namespace ctltest {

template <class... T>
QByteArray payload(const T &...v)
{
    QByteArray b;
    QDataStream ds(&b, QIODevice::WriteOnly);
    qvr::setupStream(ds);
    (ds << ... << v);
    return b;
}

// Turns the event loop until pred holds or timeoutMs pass.
inline bool waitUntil(const std::function<bool()> &pred, int timeoutMs = 5000)
{
    QElapsedTimer t;
    t.start();
    while (!pred()) {
        if (t.elapsed() > timeoutMs)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QThread::msleep(2);
    }
    return true;
}

// Short waits for the client so that failures show quickly.
inline void useShortClientWaits()
{
    qvr::QVRMClientSettings s;
    s.connectTimeoutMs = 2000;
    s.requestTimeoutMs = 1500;
    s.heartbeatIntervalMs = 600000;
    s.tryConnectIntervalMs = 100;
    qvr::QVRMClient::setDefaultSettings(s);
}

struct ScriptedServer {
    qvr::ServerInfo info;
    qvr::ServerSettings settings;
    QVector<qvr::ClipInfo> clips;
};

// A server as the simulated servers present themselves: model 21 with one
// camera, setting mode 20, one output.
inline ScriptedServer makeServer(const QString &id, const QString &address, int clipCount = 0)
{
    ScriptedServer s;
    s.info.id = id;
    s.info.name = id;
    s.info.controlAddress = address;
    s.info.flag7 = true;
    s.settings.value1 = 20;
    s.settings.model = 21;
    s.settings.map21 = {{1, 1}};
    s.settings.map22 = {{1, 0}};
    s.settings.portCount1 = 1;
    s.settings.portCount2 = 1;
    s.settings.value12 = 25;
    for (int i = 0; i < clipCount; ++i) {
        qvr::ClipInfo c;
        c.clipId = QStringLiteral("11%1A").arg(i + 1);
        c.clipName = QStringLiteral("clip %1").arg(i + 1);
        c.fileName = QStringLiteral("C%1.MXF").arg(i + 1);
        c.umid = QByteArray(32, char(i + 1));
        c.serverSerial = id.toUInt(nullptr, 16);
        c.flag24 = true;
        s.clips.append(c);
    }
    return s;
}

// Scripts the manager's answers from the servers (which the test may change
// later through the returned table).
class ScriptedManager {
public:
    explicit ScriptedManager(sim::FakeManager &m) : m_mgr(m)
    {
        m.setHandler(2, [this](const qvr::Frame &) {
            QMutexLocker lock(&m_lock);
            QVector<qvr::ServerInfo> infos;
            for (const ScriptedServer &s : m_servers)
                infos.append(s.info);
            return reply(payload(infos));
        });
        m.setHandler(5, [this](const qvr::Frame &f) {
            const QString id = firstString(f);
            QMutexLocker lock(&m_lock);
            for (const ScriptedServer &s : m_servers)
                if (s.info.id == id)
                    return reply(payload(s.settings));
            return failure();
        });
        m.setHandler(6, [this](const qvr::Frame &f) {
            const QString id = firstString(f);
            QMutexLocker lock(&m_lock);
            for (const ScriptedServer &s : m_servers)
                if (s.info.id == id)
                    return reply(payload(s.clips));
            return failure();
        });
        m.setReply(3, qvr::StatusSuccess, payload(true));
        m.setReply(7, qvr::StatusSuccess, payload(QVector<qvr::RecordTrainInfo>()));
        m.setReply(37, qvr::StatusSuccess, payload(QVector<qvr::VflObject>()));
        // As the manager answers what it does not support: at once, failed.
        for (int command : {27, 52, 60, 1011})
            m.setReply(command, qvr::StatusFailure, QByteArray());
    }
    void setServers(const QVector<ScriptedServer> &servers)
    {
        QMutexLocker lock(&m_lock);
        m_servers = servers;
    }
    void changeServer(int i, const std::function<void(ScriptedServer &)> &change)
    {
        QMutexLocker lock(&m_lock);
        change(m_servers[i]);
    }

private:
    static QString firstString(const qvr::Frame &f)
    {
        QDataStream ds(f.payload);
        qvr::setupStream(ds);
        QString id;
        ds >> id;
        return id;
    }
    static sim::FakeReply reply(const QByteArray &p)
    {
        sim::FakeReply r;
        r.payload = p;
        return r;
    }
    static sim::FakeReply failure()
    {
        sim::FakeReply r;
        r.status = qvr::StatusFailure;
        return r;
    }
    sim::FakeManager &m_mgr;
    QMutex m_lock;
    QVector<ScriptedServer> m_servers;
};

}  // namespace ctltest
