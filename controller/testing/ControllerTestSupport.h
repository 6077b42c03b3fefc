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
#include <QTimer>
#include <QVector>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

#include <unistd.h>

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

// Holds the manager's answers of one command until the GUI thread has run a
// timer while they were held, then lets them go. A GUI thread that waits for
// the answer itself cannot run the timer: then the answers go at a deadline
// and serve() says so.
class HeldUntilServed {
public:
    HeldUntilServed(sim::FakeManager &mgr, int cmd, int count) : m_mgr(mgr), m_cmd(cmd), m_count(count)
    {
        // The controller's own wait for an answer outlasts the deadline here.
        qvr::QVRMClient *client = qvr::QVRMClient::instance();
        qvr::QVRMClientSettings s = client->settings();
        s.requestTimeoutMs = 60000;
        client->setSettings(s);
        mgr.setHoldReplies(cmd, true);
        m_thread = std::thread([this] {
            const bool asked = m_mgr.waitForRequests(m_cmd, m_count, 10000);
            std::unique_lock<std::mutex> lock(m_mutex);
            const bool served = asked && m_cv.wait_for(lock, std::chrono::seconds(10), [this] { return m_served; });
            m_stuck = !served;
            lock.unlock();
            m_mgr.setHoldReplies(m_cmd, false);
            m_mgr.releaseHeld(false);
        });
    }
    ~HeldUntilServed() { finish(); }
    // GUI thread: once the requests are held, runs a timer, then waits for
    // the answers to be let go. True when the window was free all along.
    bool serve()
    {
        waitUntil([this] { return m_mgr.requestCount(m_cmd) >= m_count; }, 10000);
        bool ran = false;
        QTimer::singleShot(0, [this, &ran] {
            ran = true;
            std::lock_guard<std::mutex> lock(m_mutex);
            m_served = true;
            m_cv.notify_all();
        });
        waitUntil([&ran] { return ran; }, 15000);
        finish();
        return !m_stuck;
    }

private:
    void finish()
    {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_served = true;
        }
        m_cv.notify_all();
        if (m_thread.joinable())
            m_thread.join();
    }

    sim::FakeManager &m_mgr;
    const int m_cmd;
    const int m_count;
    std::mutex m_mutex;
    std::condition_variable m_cv;
    bool m_served = false;
    bool m_stuck = false;
    std::thread m_thread;
};

// Watches the GUI thread: a timer on it marks each turn of its event loop
// (every 10 ms; a nested loop of a modal window turns it too), and a thread
// of its own looks at the GUI thread's state every 2 ms. The time the GUI
// thread spends asleep (state S or D) while its loop has not turned for over
// 20 ms is time it waited for something, as for a peer's answer; a machine
// too busy to run it (state R) does not count as waiting.
class GuiStallWatch {
public:
    GuiStallWatch() : m_tid(long(::gettid()))
    {
        m_lastTurnNs = nowNs();
        QObject::connect(&m_timer, &QTimer::timeout, [this] { m_lastTurnNs = nowNs(); });
        m_timer.start(10);
        m_thread = std::thread([this] { watch(); });
    }
    ~GuiStallWatch()
    {
        m_stop = true;
        m_thread.join();
    }
    // The longest time asleep within one stall, and the longest stall.
    qint64 longestWaitMs() const { return std::max(m_longestWaitNs.load(), m_currentWaitNs.load()) / 1000000; }
    qint64 longestGapMs() const { return m_longestGapNs.load() / 1000000; }

private:
    static qint64 nowNs()
    {
        return std::chrono::duration_cast<std::chrono::nanoseconds>(
                   std::chrono::steady_clock::now().time_since_epoch())
            .count();
    }
    char guiState() const
    {
        char path[64];
        std::snprintf(path, sizeof path, "/proc/self/task/%ld/stat", m_tid);
        char text[512] = {0};
        if (FILE *f = std::fopen(path, "r")) {
            const size_t n = std::fread(text, 1, sizeof text - 1, f);
            text[n] = 0;
            std::fclose(f);
        }
        const char *end = std::strrchr(text, ')');
        return end && end[1] == ' ' ? end[2] : 'S';
    }
    void watch()
    {
        qint64 stallStart = -1, lastSample = nowNs();
        while (!m_stop) {
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
            const qint64 now = nowNs();
            const qint64 turn = m_lastTurnNs.load();
            if (turn != stallStart && stallStart >= 0) {
                // The loop turned: the stall ended.
                m_longestWaitNs = std::max(m_longestWaitNs.load(), m_currentWaitNs.load());
                m_currentWaitNs = 0;
                stallStart = -1;
            }
            m_longestGapNs = std::max(m_longestGapNs.load(), now - turn);
            if (now - turn > 20000000) {
                stallStart = turn;
                const char state = guiState();
                if (state == 'S' || state == 'D')
                    m_currentWaitNs += now - lastSample;
            }
            lastSample = now;
        }
    }

    const long m_tid;
    QTimer m_timer;
    std::thread m_thread;
    std::atomic<bool> m_stop{false};
    std::atomic<qint64> m_lastTurnNs{0};
    std::atomic<qint64> m_currentWaitNs{0};
    std::atomic<qint64> m_longestWaitNs{0};
    std::atomic<qint64> m_longestGapNs{0};
};

}  // namespace ctltest
