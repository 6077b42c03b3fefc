#pragma once
// Outgoing side of one controller connection: a frame leaves at once when
// nothing waits and the socket takes it whole; the rest waits in a queue
// bounded in bytes that one writer thread sends with a deadline. Whoever
// hands a frame over never waits for the peer, so a controller that stops
// reading holds up nobody but itself; when its queue overflows or a frame
// cannot leave in time, the connection is given up (once).

#include <QByteArray>
#include <QString>

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

class ClientSendQueue {
public:
    // Called once, from whichever thread found the fault, with the reason.
    using FailHandler = std::function<void(const QString &reason)>;

    // socket: not owned; maxBytes: queued bytes at most; timeoutMs: longest
    // time one frame may take to leave.
    ClientSendQueue(int socket, qint64 maxBytes, int timeoutMs, FailHandler onFail);
    ~ClientSendQueue();
    ClientSendQueue(const ClientSendQueue &) = delete;
    ClientSendQueue &operator=(const ClientSendQueue &) = delete;

    void start();
    // Ends the writer (what is still queued is dropped) and joins it.
    void stop();

    // Queues one whole frame. False when the queue has failed or the frame
    // would overflow it (the queue then fails). A frame is always taken into
    // an empty queue, whatever its size.
    bool enqueue(const QByteArray &frame);

    bool failed() const;
    qint64 queuedBytes() const;

private:
    void run();
    // Sends one frame from byte `from` on; false on error, time-out or stop.
    bool sendWhole(const QByteArray &frame, qint64 from);
    void fail(const QString &reason);

    const int m_socket;
    const qint64 m_maxBytes;
    const int m_timeoutMs;
    FailHandler m_onFail;
    int m_wake = -1;  // eventfd: ends a wait for the socket

    mutable std::mutex m_lock;
    std::condition_variable m_cv;
    std::deque<QByteArray> m_frames;
    qint64 m_bytes = 0;  // queued, the frame being sent included
    qint64 m_frontSent = 0;  // bytes of the first frame already sent
    bool m_stop = false;
    bool m_failed = false;
    std::thread m_thread;
};
