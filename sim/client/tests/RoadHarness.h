#pragma once
// The manager's command and server sides in one process (client registry,
// listener, server registry) with simulated servers on their own loopback
// addresses, and a controller client that records every push it receives.
// Used by the road test and the road figures.

#include <QCoreApplication>
#include <QMutex>

#include "SimClipPushes.h"
#include "ManagerTestHarness.h"
#include "ProtocolIdentify.h"
#include "QVRDeviceManager.h"
#include "QVRMClient.h"
#include "SimPushSeed.h"

namespace road {

using qvrm_test::pumpUntil;
using qvrm_test::runClient;
using qvrm_test::SimServer;

// Every push the client received, in order (pushes run on its socket thread).
class PushRecorder : public qvr::QVRMClientDelegate {
public:
    struct Push {
        int id = 0;
        QString serverId;
        int item = 0;
        QString value;
        QMap<PortNo, qvr::PortState> ports;
        bool flag = false;
    };

    QVector<Push> all() const
    {
        QMutexLocker lock(&m_lock);
        return m_pushes;
    }
    QVector<Push> withId(int id, const QString& serverId = QString()) const
    {
        QVector<Push> out;
        for (const Push& p : all())
            if (p.id == id && (serverId.isEmpty() || p.serverId == serverId))
                out << p;
        return out;
    }
    void clear()
    {
        QMutexLocker lock(&m_lock);
        m_pushes.clear();
    }

    void onServerStatus(const QString& serverId, int item, const QString& value) override
    {
        Push p;
        p.id = 109;
        p.serverId = serverId;
        p.item = item;
        p.value = value;
        add(p);
    }
    void onRecordStateChanged(const QString& serverId, bool recording, const QMap<PortNo, bool>&) override
    {
        Push p;
        p.id = 111;
        p.serverId = serverId;
        p.flag = recording;
        add(p);
    }
    void onPortStates(const QString& serverId, const QMap<PortNo, qvr::PortState>& states) override
    {
        Push p;
        p.id = 112;
        p.serverId = serverId;
        p.ports = states;
        add(p);
    }
    // The push carries the load type first, then the port.
    void onLoadDone(int loadType, int port, const QString& fileServerId, const QString& fileClipId, int,
                    bool success, const QString&, const QByteArray&) override
    {
        Push p;
        p.id = 113;
        p.serverId = fileServerId;
        p.item = port;
        p.value = fileClipId;
        p.flag = success;
        (void)loadType;
        add(p);
    }
    void onPtpDomainChanged(int primary, int secondary) override
    {
        Push p;
        p.id = 131;
        p.item = primary;
        p.value = QString::number(secondary);
        add(p);
    }
    void onMaintenanceModeChanged(int mode, bool canEdit) override
    {
        Push p;
        p.id = 2008;
        p.item = mode;
        p.flag = canEdit;
        add(p);
    }
    void onServerInfoChanged(const qvr::ServerInfo& server) override
    {
        Push p;
        p.id = 118;
        p.serverId = server.id;
        p.flag = server.flag7;
        add(p);
    }
    void onClipsOfServer(const QString& serverId, const QVector<qvr::ClipInfo>& clips) override
    {
        Push p;
        p.id = 101;
        p.serverId = serverId;
        p.item = clips.size();
        add(p);
    }

    // Make-clip progress: value the clip id, item the progress, flag the
    // clip name (in value) when given.
    void onMakeClipProgress(const qvr::ClipInfo& clip, int progress, const QString&) override
    {
        Push p;
        p.id = 105;
        p.value = clip.clipId;
        p.item = progress;
        add(p);
    }
    void onClipInfoChanged(const QString& serverId, const qvr::ClipInfo& clip, int field) override
    {
        Push p;
        p.id = 102;
        p.serverId = serverId;
        p.value = clip.clipId + QLatin1Char(':') + clip.clipName;
        p.item = field;
        add(p);
    }
    void onClipDeleted(const ServerClipId& clip) override
    {
        Push p;
        p.id = 107;
        p.serverId = clip.serverId;
        p.value = clip.clipId;
        add(p);
    }
    void onRecordTrainChanged(const QString& serverId, const qvr::RecordTrainInfo& train) override
    {
        Push p;
        p.id = 104;
        p.serverId = serverId;
        p.value = train.fileName;
        p.flag = train.recording;
        add(p);
    }

private:
    void add(const Push& p)
    {
        QMutexLocker lock(&m_lock);
        m_pushes << p;
    }
    mutable QMutex m_lock;
    QVector<Push> m_pushes;
};

// The manager side. Construct in a thread with an event loop (the test's
// main thread); every wait is bounded.
class Manager {
public:
    Manager()
    {
        m_h.options().commandSide = true;
        m_h.options().helloIntervalMs = 500;
        m_listening = m_h.start();
    }

    bool listening() const { return m_listening; }
    int commandPort() const { return m_h.commandPort(); }
    QVRDeviceManager& registry() { return m_h.registry(); }

    // A server with clips and record trains at address; true once the
    // registry holds it and its file list has arrived.
    // prepare sets the model up before the manager opens the server.
    bool addServer(const char* address, uint32_t serial, int clips, int recordTrains,
                   const std::function<void(SimServerModel&)>& prepare = {})
    {
        SimServer& s = m_h.addServer(address, serial, SimSeedEntries(clips, recordTrains, serial));
        if (prepare)
            prepare(s.model());
        const bool up = bool(m_h.connectServer(s));
        if (up)
            ++m_servers;
        return up;
    }
    SimServer& sim(int i) { return m_h.sim(i); }
    // The server's file-list changes (recording, clip commands) go out on
    // its push connection, as a real server pushes them.
    void pushFileChanges(int i)
    {
        SimServer& s = m_h.sim(i);
        SimPushClient* push = s.push.get();
        ForwardClipChanges(s.model(), push);
    }
    ~Manager()
    {
        for (int i = 0; i < m_servers; ++i)
            m_h.sim(i).model().SetClipObserver({});
    }

private:
    qvrm_test::ManagerHarness m_h;
    bool m_listening = false;
    int m_servers = 0;
};

// A controller client of the manager, the process-wide instance while it lives.
class Client {
public:
    explicit Client(qvr::QVRMClientDelegate* delegate) : m_client(delegate)
    {
        qvr::QVRMClientSettings s = qvr::QVRMClient::defaultSettings();
        s.identity = QString::fromLatin1(qvr::kDefaultClientIdentity);
        s.heartbeatIntervalMs = 60000;
        m_client.setSettings(s);
        qvr::QVRMClient::setInstance(&m_client);
    }
    ~Client()
    {
        qvr::QVRMClient::setInstance(nullptr);
        m_client.releaseTcpClient();
    }
    qvr::QVRMClient& get() { return m_client; }

private:
    qvr::QVRMClient m_client;
};

}  // namespace road
