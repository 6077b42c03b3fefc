#pragma once
// A scriptable manager on loopback for the controller's tests: accepts
// clients, wants identification first, answers heartbeats, answers requests
// by request id from canned replies or handlers (at once, late, held back or
// never), and sends pushes or raw bytes on demand.

#include <QByteArray>
#include <QHostAddress>
#include <QList>
#include <QString>

#include <functional>
#include <memory>

#include "ProtocolFrame.h"
#include "ProtocolIdentify.h"

namespace sim {

struct FakeManagerOptions {
    QHostAddress address = QHostAddress(QStringLiteral("127.0.0.2"));
    quint16 port = 0;  // 0: a free port, see FakeManager::port()
    QString identity = QString::fromLatin1(qvr::kDefaultClientIdentity);
    // Close a client that sends anything but command 1 before identifying.
    bool requireIdentify = true;
    bool answerHeartbeats = true;
    // Every answer (identification included) sent this much later, as a
    // slow manager would; a reply's own delay counts on top.
    int answerDelayMs = 0;
};

// Answer to one request.
struct FakeReply {
    bool answer = true;  // false: never answered
    qint16 status = qvr::StatusSuccess;
    QByteArray payload;
    int delayMs = 0;  // answered this much later
};

// One request as the manager received it.
struct ReceivedRequest {
    int connection = 0;  // 1, 2, ... in order of acceptance
    qvr::Frame frame;
};

class FakeManager {
public:
    using Handler = std::function<FakeReply(const qvr::Frame &request)>;

    explicit FakeManager(const FakeManagerOptions &options = FakeManagerOptions());
    ~FakeManager();
    FakeManager(const FakeManager &) = delete;
    FakeManager &operator=(const FakeManager &) = delete;

    // Listens (on its own thread); false when the address cannot be bound.
    bool start();
    void stop();
    QHostAddress address() const;
    quint16 port() const;

    // --- scripting (any thread, any time) ---
    // Canned answer for a command id (replaces a handler of that id).
    void setReply(int cmd, const FakeReply &reply);
    void setReply(int cmd, qint16 status, const QByteArray &payload) {
        FakeReply r;
        r.status = status;
        r.payload = payload;
        setReply(cmd, r);
    }
    // Computed answer for a command id.
    void setHandler(int cmd, Handler handler);
    // Never answer this id (until cleared).
    void withhold(int cmd);
    void clearScript(int cmd);
    void setAnswerHeartbeats(bool on);
    void setAnswerDelay(int ms);
    // Hold back the answers of an id; they are sent by releaseHeld().
    void setHoldReplies(int cmd, bool hold);
    int heldCount() const;
    // Sends the held answers, last received first when reverse is set.
    void releaseHeld(bool reverse);

    // --- pushes (identified clients; all clients when requireIdentify is off)
    //     and raw bytes (every client). Handlers may call these too. ---
    void sendPush(int pushId, const QByteArray &payload);
    void sendRaw(const QByteArray &bytes);
    // Separate writes with a pause between them, to make the peer read a
    // frame in pieces.
    void sendRawChunks(const QList<QByteArray> &chunks, int pauseMs);
    void disconnectClients();

    // --- observation ---
    QList<ReceivedRequest> requests() const;
    int requestCount(int cmd) const;
    // Waits (bounded) until at least count requests of cmd arrived.
    bool waitForRequests(int cmd, int count, int timeoutMs) const;
    int connectionCount() const;  // currently open
    int identifiedCount() const;
    int closedByManager() const;  // connections the manager closed itself
    bool waitForConnections(int count, int timeoutMs) const;
    bool waitForIdentified(int count, int timeoutMs) const;

    // Payload of a scripted identify answer, for tests that replace it.
    static QByteArray identifyReply(bool accepted) { return qvr::buildIdentifyReply(accepted); }

    class Impl;

private:
    std::unique_ptr<Impl> d;
};

}  // namespace sim
