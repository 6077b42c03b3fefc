#include "ManagerTestHarness.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>

#include "ManagerSettings.h"
#include "QVRClientManager.h"
#include "QVRDeviceCtrl.h"
#include "QVRListenThread.h"
#include "ServerLoginSettings.h"
#include "SimPushBasicInfo.h"

namespace qvrm_test {

bool pumpUntil(const std::function<bool()>& pred, int timeoutMs)
{
    QElapsedTimer t;
    t.start();
    for (int round = 0; round < 1000000; ++round) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        if (pred())
            return true;
        if (t.elapsed() > timeoutMs)
            return false;
        QThread::usleep(500);
    }
    return pred();
}

bool closedWithin(SimPushClient& push, int ms)
{
    bool closed = false;
    pumpUntil([&] { return closed = push.waitClosedByPeer(5); }, ms);
    return closed;
}

SimClip simClip(uint16_t fileId, const std::string& clipId, uint8_t umidByte, uint32_t length,
                const std::u16string& name)
{
    SimClip c;
    c.entryType = 0x60;
    c.fileId = fileId;
    c.clipId = clipId;
    c.fileName = "C" + std::to_string(1000 + fileId);
    c.length = length;
    c.inOffset = 0;
    c.outOffset = length - 1;
    c.clipName = name;
    c.startTimecode = 0x10000000;
    c.identity.fill(uint8_t(fileId));
    c.materialId.fill(umidByte);
    return c;
}

QString serverIdOf(uint32_t serial)
{
    return QStringLiteral("%1").arg(serial, 8, 16, QLatin1Char('0'));
}

ManagerHarness::ManagerHarness() : ManagerHarness(Options()) {}

ManagerHarness::ManagerHarness(const Options& options) : m_options(options) {}

ManagerHarness::~ManagerHarness()
{
    stop();
}

bool ManagerHarness::start()
{
    m_baseLive = QVRDeviceCtrl::liveCount();
    m_savedSettings = XAVCServer::GetProtocolSettings();
    m_savedReadyWaitMs = QVRDeviceCtrl::readyWaitMs();
    m_savedSilenceTimeoutMs = QVRDeviceCtrl::silenceTimeoutMs();
    if (m_options.ctrlReadyWaitMs >= 0)
        QVRDeviceCtrl::setReadyWaitMs(m_options.ctrlReadyWaitMs);
    if (m_options.silenceTimeoutMs >= 0)
        QVRDeviceCtrl::setSilenceTimeoutMs(m_options.silenceTimeoutMs);
    m_started = true;
    ManagerSettings::create(QStringList{QStringLiteral("KDS-QVRM")});
    if (!ManagerSettings::instance() || !startRegistry())
        return false;
    if (!m_options.commandSide)
        return true;
    m_clients = std::make_unique<QVRClientManager>();
    m_listener = std::make_unique<QVRListenThread>();
    QObject::connect(m_listener.get(), &QVRListenThread::sigClientConnected, m_clients.get(),
                     &QVRClientManager::slotNewClientConnected);
    if (!m_listener->openPort(0))
        return false;
    m_listener->start();
    return true;
}

void ManagerHarness::stop()
{
    if (!m_started)
        return;
    m_started = false;
    if (m_listener)
        m_listener->stopListening();
    if (m_clients)
        m_clients->clearClients();
    stopRegistry();
    for (SimServer& s : m_sims)
        if (s.control)
            s.control->Stop();
    m_clients.reset();
    m_listener.reset();
    pumpUntil([this] { return QVRDeviceCtrl::liveCount() <= m_baseLive; }, m_options.teardownWaitMs);
    XAVCServer::SetProtocolSettings(m_savedSettings);
    QVRDeviceCtrl::setReadyWaitMs(m_savedReadyWaitMs);
    QVRDeviceCtrl::setSilenceTimeoutMs(m_savedSilenceTimeoutMs);
    ManagerSettings::destroy();
}

bool ManagerHarness::startRegistry()
{
    m_newServers.clear();
    m_registry = std::make_unique<QVRDeviceManager>(0);
    QObject::connect(m_registry.get(), &QVRDeviceManager::sigNewServer, m_registry.get(),
                     [this](QString id, QString) { m_newServers << id; });
    return m_registry->isListening();
}

void ManagerHarness::stopRegistry()
{
    if (!m_registry)
        return;
    closePushes();
    pumpUntil([this] { return registeredCount() == 0; }, m_options.teardownWaitMs);
    m_registry.reset();
    // A restarted registry listens on another port: new pushes then.
    for (SimServer& s : m_sims)
        s.push.reset();
}

int ManagerHarness::commandPort() const
{
    return m_listener ? m_listener->boundPort() : -1;
}

SimServer& ManagerHarness::addServer(const char* address, uint32_t serial, const std::vector<SimClip>& clips,
                                     uint32_t basicSerial)
{
    if (basicSerial == 0)
        basicSerial = serial;
    SimServer s;
    s.id = serverIdOf(serial);
    s.address = QString::fromLatin1(address);
    s.serial = serial;
    s.control = std::make_unique<SimControlServer>();
    s.control->SetLogin("usr1", XAVCServer::ServerLoginSettings::ForModel(uint8_t(serial >> 24)).password);
    SimBasicInfo::forAddress(basicSerial, address).applyTo(*s.control);
    s.control->Model()->SetSerial(basicSerial);
    for (const SimClip& c : clips)
        s.control->Model()->AddClip(c);
    // One control port for every server (a manager setting), each on its
    // own address.
    s.listening = s.control->Start(address, m_controlPort);
    if (s.listening && m_controlPort == 0) {
        m_controlPort = s.control->Port();
        XAVCServer::ProtocolSettings ps = XAVCServer::GetProtocolSettings();
        ps.controlPort = m_controlPort;
        ps.connectTimeoutMs = m_options.ioTimeoutMs;
        ps.readTimeoutMs = m_options.ioTimeoutMs;
        XAVCServer::SetProtocolSettings(ps);
    }
    m_sims.push_back(std::move(s));
    SimServer& added = m_sims.back();
    if (m_registry)
        renewPush(added);
    return added;
}

void ManagerHarness::renewPush(SimServer& s)
{
    SimPushClient::Options o;
    o.managerPort = quint16(m_registry ? m_registry->listenPort() : 0);
    o.sourceAddress = s.address;
    o.serial = s.serial;
    o.helloIntervalMs = m_options.helloIntervalMs;
    s.push = std::make_unique<SimPushClient>(o);
}

bool ManagerHarness::connectPush(SimServer& s)
{
    if (!s.push)
        renewPush(s);
    if (!s.push->connectToManager() || !s.push->sendHello())
        return false;
    s.push->startKeepAlive();
    return true;
}

bool ManagerHarness::waitNewServer(const QString& id)
{
    return pumpUntil([&] { return m_newServers.contains(id); }, m_options.registerWaitMs);
}

QVRDeviceManager::CtrlPtr ManagerHarness::connectServer(SimServer& s)
{
    if (!s.listening || !connectPush(s) || !waitNewServer(s.id))
        return nullptr;
    QVRDeviceManager::CtrlPtr ctrl = m_registry->getDeviceCtrl(s.id);
    if (!ctrl || !ctrl->waitReadyFor(m_options.readyWaitMs))
        return nullptr;
    return ctrl;
}

QVRDeviceManager::CtrlPtr ManagerHarness::startServer(const char* address, uint32_t serial,
                                                      const std::vector<SimClip>& clips, SimServer** out)
{
    SimServer& s = addServer(address, serial, clips);
    if (out)
        *out = &s;
    return connectServer(s);
}

int ManagerHarness::registeredCount() const
{
    if (!m_registry)
        return 0;
    int n = 0;
    for (const qvr::ServerInfo& i : m_registry->getServerInfos())
        n += i.flag7 ? 1 : 0;
    return n;
}

void ManagerHarness::closePushes()
{
    for (SimServer& s : m_sims)
        if (s.push)
            s.push->close();
}

}  // namespace qvrm_test
