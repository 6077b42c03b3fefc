#include "FakeManager.h"

#include <QCoreApplication>
#include <QDataStream>
#include <QDebug>
#include <QElapsedTimer>
#include <QMap>
#include <QMutex>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>
#include <QTimer>
#include <QWaitCondition>

#include <algorithm>

namespace sim {

namespace {

struct Conn {
    int number = 0;
    QPointer<QTcpSocket> socket;
    qvr::FrameReader reader;
    bool identified = false;
};

struct Script {
    bool hasReply = false;
    FakeReply reply;
    FakeManager::Handler handler;
    bool withhold = false;
    bool hold = false;
};

struct Held {
    QPointer<QTcpSocket> socket;
    QByteArray frame;
};

}  // namespace

class FakeManager::Impl : public QObject {
public:
    explicit Impl(const FakeManagerOptions &o) : opts(o) {}

    // Runs fn on the manager thread and waits for it.
    void onThread(const std::function<void()> &fn) {
        if (!thread.isRunning() || QThread::currentThread() == &thread) {
            if (QThread::currentThread() == &thread)
                fn();
            return;
        }
        QMetaObject::invokeMethod(this, fn, Qt::BlockingQueuedConnection);
    }

    void accept() {
        while (server && server->hasPendingConnections()) {
            QTcpSocket *s = server->nextPendingConnection();
            auto c = std::make_shared<Conn>();
            {
                QMutexLocker l(&lock);
                c->number = ++connectionsSeen;
                ++open;
                changed.wakeAll();
            }
            c->socket = s;
            conns.insert(s, c);
            QObject::connect(s, &QTcpSocket::readyRead, this, [this, s] { readFrom(s); });
            QObject::connect(s, &QTcpSocket::disconnected, this, [this, s] { dropConn(s); });
        }
    }

    void dropConn(QTcpSocket *s) {
        auto it = conns.find(s);
        if (it == conns.end())
            return;
        {
            QMutexLocker l(&lock);
            --open;
            if (it.value()->identified)
                --identified;
            changed.wakeAll();
        }
        conns.erase(it);
        s->deleteLater();
    }

    void closeByManager(QTcpSocket *s) {
        {
            QMutexLocker l(&lock);
            ++closedByUs;
        }
        s->abort();  // emits disconnected -> dropConn
    }

    void readFrom(QTcpSocket *s) {
        auto it = conns.find(s);
        if (it == conns.end())
            return;
        std::shared_ptr<Conn> c = it.value();
        c->reader.append(s->readAll());
        QByteArray body;
        for (;;) {
            const auto r = c->reader.next(&body);
            if (r == qvr::FrameReader::NeedMore)
                return;
            if (r == qvr::FrameReader::BadLength) {
                qDebug() << "FakeManager: bad frame length" << c->reader.badLength();
                closeByManager(s);
                return;
            }
            qvr::Frame f;
            if (qvr::parseFrameBody(body, &f) != qvr::FrameParse::Ok ||
                f.type != qvr::PacketRequest)
                continue;  // dropped by its length
            handleRequest(c, f);
            if (!c->socket)
                return;
        }
    }

    void handleRequest(const std::shared_ptr<Conn> &c, const qvr::Frame &f) {
        Script script;
        bool answerHb;
        {
            QMutexLocker l(&lock);
            received.append({c->number, f});
            script = scripts.value(f.id);
            answerHb = opts.answerHeartbeats;
            changed.wakeAll();
        }
        if (f.id == qvr::kCmdIdentify && !script.hasReply && !script.handler && !script.withhold) {
            if (c->identified) {
                qDebug() << "Already identified client, cannot change identity, cmd rejected!";
                return;
            }
            qvr::IdentifyInfo info;
            const bool ok = qvr::parseIdentifyPayload(f.payload, &info) &&
                            info.identity == opts.identity;
            if (ok) {
                c->identified = true;
                QMutexLocker l(&lock);
                ++identified;
                changed.wakeAll();
            }
            FakeReply r;
            r.status = ok ? qvr::StatusSuccess : qvr::StatusFailure;
            r.payload = qvr::buildIdentifyReply(ok);
            answer(c, f, r, false);
            return;
        }
        if (opts.requireIdentify && !c->identified && f.id != qvr::kCmdIdentify) {
            qDebug() << "Unidentified client, cmd rejected: " << f.id;
            closeByManager(c->socket);
            return;
        }
        if (script.withhold)
            return;
        FakeReply r;
        if (script.handler) {
            r = script.handler(f);
        } else if (script.hasReply) {
            r = script.reply;
        } else if (f.id == qvr::kCmdHeartbeat) {
            r.answer = answerHb;
        } else {
            return;  // no answer asked for
        }
        if (!r.answer)
            return;
        answer(c, f, r, script.hold);
    }

    void answer(const std::shared_ptr<Conn> &c, const qvr::Frame &req, const FakeReply &r,
                bool hold) {
        const QByteArray frame = qvr::buildResponseFrame(req.id, req.requestId, r.status, r.payload);
        QPointer<QTcpSocket> s = c->socket;
        int delayMs = r.delayMs;
        {
            QMutexLocker l(&lock);
            delayMs += opts.answerDelayMs;
        }
        if (hold) {
            QMutexLocker l(&lock);
            held.append({s, frame});
            changed.wakeAll();
            return;
        }
        if (delayMs > 0) {
            QTimer::singleShot(delayMs, this, [s, frame] {
                if (s)
                    s->write(frame);
            });
            return;
        }
        if (s)
            s->write(frame);
    }

    void writeAll(const QByteArray &bytes, bool identifiedOnly) {
        for (auto &c : conns) {
            if (c->socket && (!identifiedOnly || c->identified))
                c->socket->write(bytes);
        }
    }

    FakeManagerOptions opts;
    QThread thread;
    QTcpServer *server = nullptr;
    QMap<QTcpSocket *, std::shared_ptr<Conn>> conns;  // manager thread only
    quint16 boundPort = 0;

    mutable QMutex lock;  // guards everything below
    mutable QWaitCondition changed;
    QMap<int, Script> scripts;
    QList<ReceivedRequest> received;
    QList<Held> held;
    int connectionsSeen = 0;
    int open = 0;
    int identified = 0;
    int closedByUs = 0;

    template <class Pred>
    bool waitFor(Pred pred, int timeoutMs) const {
        QElapsedTimer t;
        t.start();
        QMutexLocker l(&lock);
        while (!pred()) {
            const qint64 left = timeoutMs - t.elapsed();
            if (left <= 0)
                return false;
            changed.wait(&lock, ulong(left));
        }
        return true;
    }
};

FakeManager::FakeManager(const FakeManagerOptions &options) : d(new Impl(options)) {}

FakeManager::~FakeManager() { stop(); }

bool FakeManager::start() {
    if (d->thread.isRunning())
        return true;
    d->thread.setObjectName(QStringLiteral("FakeManager"));
    d->moveToThread(&d->thread);
    d->thread.start();
    bool ok = false;
    d->onThread([this, &ok] {
        d->server = new QTcpServer(d.get());
        QObject::connect(d->server, &QTcpServer::newConnection, d.get(), [this] { d->accept(); });
        ok = d->server->listen(d->opts.address, d->opts.port);
        d->boundPort = ok ? d->server->serverPort() : 0;
    });
    if (!ok)
        stop();
    return ok;
}

void FakeManager::stop() {
    if (!d->thread.isRunning())
        return;
    d->onThread([this] {
        // abort() re-enters dropConn, so walk a copy.
        const auto conns = d->conns;
        for (auto &c : conns)
            if (c->socket)
                c->socket->abort();
        d->conns.clear();
        delete d->server;  // takes the accepted sockets with it
        d->server = nullptr;
        d->moveToThread(QCoreApplication::instance() ? QCoreApplication::instance()->thread()
                                                     : nullptr);
    });
    d->thread.quit();
    d->thread.wait();
}

QHostAddress FakeManager::address() const { return d->opts.address; }
quint16 FakeManager::port() const { return d->boundPort; }

void FakeManager::setReply(int cmd, const FakeReply &reply) {
    QMutexLocker l(&d->lock);
    Script &s = d->scripts[cmd];
    s.hasReply = true;
    s.reply = reply;
    s.handler = nullptr;
    s.withhold = false;
}

void FakeManager::setHandler(int cmd, Handler handler) {
    QMutexLocker l(&d->lock);
    Script &s = d->scripts[cmd];
    s.hasReply = false;
    s.handler = std::move(handler);
    s.withhold = false;
}

void FakeManager::withhold(int cmd) {
    QMutexLocker l(&d->lock);
    d->scripts[cmd].withhold = true;
}

void FakeManager::clearScript(int cmd) {
    QMutexLocker l(&d->lock);
    d->scripts.remove(cmd);
}

void FakeManager::setAnswerHeartbeats(bool on) {
    QMutexLocker l(&d->lock);
    d->opts.answerHeartbeats = on;
}

void FakeManager::setAnswerDelay(int ms) {
    QMutexLocker l(&d->lock);
    d->opts.answerDelayMs = ms;
}

void FakeManager::setHoldReplies(int cmd, bool hold) {
    QMutexLocker l(&d->lock);
    d->scripts[cmd].hold = hold;
}

int FakeManager::heldCount() const {
    QMutexLocker l(&d->lock);
    return d->held.size();
}

void FakeManager::releaseHeld(bool reverse) {
    QList<Held> out;
    {
        QMutexLocker l(&d->lock);
        out.swap(d->held);
    }
    if (reverse)
        std::reverse(out.begin(), out.end());
    d->onThread([&out] {
        for (const Held &h : out)
            if (h.socket)
                h.socket->write(h.frame);
    });
}

void FakeManager::sendPush(int pushId, const QByteArray &payload) {
    const QByteArray frame = qvr::buildPushFrame(qint16(pushId), payload);
    // Pushes go to identified clients, or to all when identification is off.
    d->onThread([this, &frame] { d->writeAll(frame, d->opts.requireIdentify); });
}

void FakeManager::sendRaw(const QByteArray &bytes) {
    d->onThread([this, &bytes] { d->writeAll(bytes, false); });
}

void FakeManager::sendRawChunks(const QList<QByteArray> &chunks, int pauseMs) {
    for (int i = 0; i < chunks.size(); ++i) {
        d->onThread([this, &chunks, i] {
            d->writeAll(chunks[i], false);
            for (auto &c : d->conns)
                if (c->socket)
                    c->socket->flush();
        });
        if (pauseMs > 0 && i + 1 < chunks.size())
            QThread::msleep(ulong(pauseMs));
    }
}

void FakeManager::disconnectClients() {
    d->onThread([this] {
        const auto conns = d->conns;
        for (auto &c : conns)
            if (c->socket)
                d->closeByManager(c->socket);
    });
}

QList<ReceivedRequest> FakeManager::requests() const {
    QMutexLocker l(&d->lock);
    return d->received;
}

int FakeManager::requestCount(int cmd) const {
    QMutexLocker l(&d->lock);
    return int(std::count_if(d->received.begin(), d->received.end(),
                             [cmd](const ReceivedRequest &r) { return r.frame.id == cmd; }));
}

bool FakeManager::waitForRequests(int cmd, int count, int timeoutMs) const {
    return d->waitFor(
        [this, cmd, count] {
            return std::count_if(d->received.begin(), d->received.end(),
                                 [cmd](const ReceivedRequest &r) { return r.frame.id == cmd; }) >=
                   count;
        },
        timeoutMs);
}

int FakeManager::connectionCount() const {
    QMutexLocker l(&d->lock);
    return d->open;
}

int FakeManager::identifiedCount() const {
    QMutexLocker l(&d->lock);
    return d->identified;
}

int FakeManager::closedByManager() const {
    QMutexLocker l(&d->lock);
    return d->closedByUs;
}

bool FakeManager::waitForConnections(int count, int timeoutMs) const {
    return d->waitFor([this, count] { return d->open >= count; }, timeoutMs);
}

bool FakeManager::waitForIdentified(int count, int timeoutMs) const {
    return d->waitFor([this, count] { return d->identified >= count; }, timeoutMs);
}

}  // namespace sim
