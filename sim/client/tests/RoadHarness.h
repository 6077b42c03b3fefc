#pragma once
// The manager's command and server sides in one process (client registry,
// listener, server registry) with simulated servers on their own loopback
// addresses, and a controller client that records every push it receives.
// Used by the road test and the road figures.

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QMutex>
#include <QThread>

#include <chrono>
#include <deque>
#include <functional>
#include <future>
#include <memory>

#include "ManagerSettings.h"
#include "ProtocolIdentify.h"
#include "ProtocolSettings.h"
#include "QVRClientManager.h"
#include "QVRDeviceCtrl.h"
#include "QVRDeviceManager.h"
#include "QVRListenThread.h"
#include "QVRMClient.h"
#include "ServerLoginSettings.h"
#include "SimControlServer.h"
#include "SimPushBasicInfo.h"
#include "SimPushClient.h"
#include "SimPushSeed.h"

namespace road {

// Runs the event loop until pred holds or timeoutMs passed.
inline bool pumpUntil(const std::function<bool()>& pred, int timeoutMs)
{
    QElapsedTimer t;
    t.start();
    for (int round = 0; round < 1000000; ++round) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        if (pred())
            return true;
        if (t.elapsed() > timeoutMs)
            return false;
        QThread::usleep(500);
    }
    return pred();
}

// Runs work on a thread of its own while this thread keeps the manager's
// event loop going; false when it did not finish within timeoutMs.
template <class T>
bool runClient(std::function<T()> work, T* result, int timeoutMs)
{
    auto done = std::async(std::launch::async, std::move(work));
    if (!pumpUntil([&] { return done.wait_for(std::chrono::seconds(0)) == std::future_status::ready; },
                   timeoutMs))
        return false;
    *result = done.get();
    return true;
}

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

private:
    void add(const Push& p)
    {
        QMutexLocker lock(&m_lock);
        m_pushes << p;
    }
    mutable QMutex m_lock;
    QVector<Push> m_pushes;
};

struct SimServer {
    QString id;
    std::unique_ptr<SimControlServer> control;
    std::unique_ptr<SimPushClient> push;
    SimServerModel& model() { return *control->Model(); }
};

// The manager side. Construct in a thread with an event loop (the test's
// main thread); every wait is bounded.
class Manager {
public:
    Manager()
    {
        m_savedSettings = XAVCServer::GetProtocolSettings();
        ManagerSettings::create(QStringList{QStringLiteral("KDS-QVRM")});
        m_servers = std::make_unique<QVRDeviceManager>(0);
        m_clients = std::make_unique<QVRClientManager>();
        QObject::connect(&m_listener, &QVRListenThread::sigClientConnected, m_clients.get(),
                         &QVRClientManager::slotNewClientConnected);
        m_listening = m_servers->isListening() && m_listener.openPort(0);
        if (m_listening)
            m_listener.start();
    }
    ~Manager()
    {
        m_listener.stopListening();
        m_clients->clearClients();
        for (auto& s : m_sims)
            s.push->close();
        pumpUntil(
            [this] {
                for (auto& s : m_sims)
                    if (m_servers->getDeviceCtrl(s.id))
                        return false;
                return true;
            },
            5000);
        m_servers.reset();
        for (auto& s : m_sims)
            s.control->Stop();
        m_clients.reset();
        XAVCServer::SetProtocolSettings(m_savedSettings);
        ManagerSettings::destroy();
    }

    bool listening() const { return m_listening; }
    int commandPort() const { return m_listener.boundPort(); }
    QVRDeviceManager& registry() { return *m_servers; }

    // A server with clips and record trains at address; true once the
    // registry holds it and its file list has arrived.
    bool addServer(const char* address, uint32_t serial, int clips, int recordTrains)
    {
        SimServer s;
        s.id = QStringLiteral("%1").arg(serial, 8, 16, QLatin1Char('0'));
        s.control = std::make_unique<SimControlServer>();
        s.control->SetLogin("usr1", XAVCServer::ServerLoginSettings::ForModel(uint8_t(serial >> 24)).password);
        SimBasicInfo::forAddress(serial, address).applyTo(*s.control);
        s.control->Model()->SetSerial(serial);
        for (const SimClip& c : SimSeedEntries(clips, recordTrains, serial))
            s.control->Model()->AddClip(c);
        // One control port for every server (a manager setting), each on
        // its own address.
        if (!s.control->Start(address, m_controlPort))
            return false;
        if (m_controlPort == 0) {
            m_controlPort = s.control->Port();
            XAVCServer::ProtocolSettings ps = XAVCServer::GetProtocolSettings();
            ps.controlPort = m_controlPort;
            ps.connectTimeoutMs = 3000;
            ps.readTimeoutMs = 3000;
            XAVCServer::SetProtocolSettings(ps);
        }
        SimPushClient::Options o;
        o.managerPort = quint16(m_servers->listenPort());
        o.sourceAddress = QString::fromLatin1(address);
        o.serial = serial;
        o.helloIntervalMs = 500;
        s.push = std::make_unique<SimPushClient>(o);
        if (!s.push->connectToManager() || !s.push->sendHello())
            return false;
        s.push->startKeepAlive();
        const QString id = s.id;
        m_sims.push_back(std::move(s));
        if (!pumpUntil([&] { return bool(m_servers->getDeviceCtrl(id)); }, 8000))
            return false;
        QVRDeviceManager::CtrlPtr ctrl = m_servers->getDeviceCtrl(id);
        return ctrl && ctrl->waitReadyFor(8000);
    }
    SimServer& sim(int i) { return m_sims[std::size_t(i)]; }

private:
    std::unique_ptr<QVRDeviceManager> m_servers;
    std::unique_ptr<QVRClientManager> m_clients;
    QVRListenThread m_listener;
    std::deque<SimServer> m_sims;
    uint16_t m_controlPort = 0;
    XAVCServer::ProtocolSettings m_savedSettings;
    bool m_listening = false;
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
