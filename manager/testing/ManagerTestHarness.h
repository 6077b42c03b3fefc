#pragma once
// An in-process server registry on a free port (and, when asked, the
// command side: client registry and listener) with simulated servers, each
// on its own loopback address and all on one free control port. Every wait
// is bounded; the teardown is orderly (pushes closed, servers unregistered,
// registry gone, controls stopped, control objects ended, settings back).

#include <QString>

#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
#include <future>
#include <memory>
#include <string>
#include <vector>

#include "ProtocolSettings.h"
#include "QVRDeviceManager.h"
#include "SimControlServer.h"
#include "SimPushClient.h"
#include "SimServerModel.h"

class QVRClientManager;
class QVRListenThread;

namespace qvrm_test {

// Runs the event loop (deferred deletions included) until pred holds or
// timeoutMs passed.
bool pumpUntil(const std::function<bool()>& pred, int timeoutMs);

// Runs work on a thread of its own while this thread keeps the event loop
// going; false when it did not finish within timeoutMs.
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

// True when the manager closed the push connection within ms (events pumped).
bool closedWithin(SimPushClient& push, int ms);

// A finished clip file (entry 0x60) named "C<1000 + fileId>", starting at
// 10:00:00:00, in and out at its ends, identity bytes fileId and material
// id bytes umidByte.
SimClip simClip(uint16_t fileId, const std::string& clipId, uint8_t umidByte, uint32_t length = 300,
                const std::u16string& name = u"sim clip");

// The id text of a server serial ("15000002").
QString serverIdOf(uint32_t serial);

struct SimServer {
    QString id;        // the id its hello announces
    QString address;
    uint32_t serial = 0;
    bool listening = false;   // its control listener started
    std::unique_ptr<SimControlServer> control;
    std::unique_ptr<SimPushClient> push;
    SimServerModel& model() { return *control->Model(); }
};

class ManagerHarness {
public:
    struct Options {
        int helloIntervalMs = 200;
        int ioTimeoutMs = 3000;       // control connect and read time-outs
        int registerWaitMs = 8000;    // hello to the registry's new-server signal
        int readyWaitMs = 8000;       // new server to its file list loaded
        int teardownWaitMs = 5000;
        int ctrlReadyWaitMs = -1;     // QVRDeviceCtrl::setReadyWaitMs while running (-1: as it is)
        int silenceTimeoutMs = -1;    // QVRDeviceCtrl::setSilenceTimeoutMs while running (-1: as it is)
        bool commandSide = false;     // client registry and command listener
    };

    ManagerHarness();
    explicit ManagerHarness(const Options& options);
    ~ManagerHarness();
    ManagerHarness(const ManagerHarness&) = delete;
    ManagerHarness& operator=(const ManagerHarness&) = delete;

    // Settable until start().
    Options& options() { return m_options; }
    // Settings in the test's folder, the registry (and the command side).
    bool start();
    // The orderly teardown; also run by the destructor.
    void stop();
    // The registry alone, for a restart within a test: stopRegistry closes
    // the pushes, waits until no server is registered and ends the registry.
    bool startRegistry();
    void stopRegistry();
    // Ends the registry at once, its servers still connected.
    void endRegistry() { m_registry.reset(); }

    QVRDeviceManager& registry() { return *m_registry; }
    bool hasRegistry() const { return bool(m_registry); }
    QVRClientManager* clients() { return m_clients.get(); }
    int commandPort() const;

    // A simulated server at address: login for the model of serial, basic
    // information reporting basicSerial (0: serial), the clips, its control
    // listener on the shared control port and a push client announcing
    // serial (not connected yet).
    SimServer& addServer(const char* address, uint32_t serial, const std::vector<SimClip>& clips = {},
                         uint32_t basicSerial = 0);
    // A new push client for the running registry (after a restart).
    void renewPush(SimServer& s);
    // Connects the push, says hello and keeps it alive.
    bool connectPush(SimServer& s);
    // The new-server signal for id has come (bounded wait).
    bool waitNewServer(const QString& id);
    // connectPush, the new-server signal, the file list loaded: the control.
    QVRDeviceManager::CtrlPtr connectServer(SimServer& s);
    // addServer and connectServer in one.
    QVRDeviceManager::CtrlPtr startServer(const char* address, uint32_t serial,
                                          const std::vector<SimClip>& clips = {}, SimServer** out = nullptr);

    // Servers flagged as connected in the registry's server information.
    int registeredCount() const;
    SimServer& sim(int i) { return m_sims[std::size_t(i)]; }
    std::deque<SimServer>& sims() { return m_sims; }
    // Ids that the registry announced as new since it started.
    QStringList newServers() const { return m_newServers; }

private:
    void closePushes();

    Options m_options;
    std::unique_ptr<QVRDeviceManager> m_registry;
    std::unique_ptr<QVRClientManager> m_clients;
    std::unique_ptr<QVRListenThread> m_listener;
    std::deque<SimServer> m_sims;   // references stay valid
    QStringList m_newServers;
    uint16_t m_controlPort = 0;
    XAVCServer::ProtocolSettings m_savedSettings;
    int m_savedReadyWaitMs = 0;
    int m_savedSilenceTimeoutMs = 0;
    int m_baseLive = 0;
    bool m_started = false;
};

}  // namespace qvrm_test
