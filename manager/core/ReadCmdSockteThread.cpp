#include "ReadCmdSockteThread.h"

#include <QDebug>

#include <QElapsedTimer>

#include <cerrno>
#include <exception>

#include <poll.h>
#include <sys/socket.h>

#include "ICmdSocketCallback.h"
#include "ManagerLog.h"

namespace {
constexpr int kRecvChunk = 64 * 1024;
}

ReadCmdSockteThread::ReadCmdSockteThread() = default;

ReadCmdSockteThread::~ReadCmdSockteThread()
{
    // The owner joins before destroying; this is the last guard.
    wait();
}

bool ReadCmdSockteThread::waitWhileUnidentified(const QElapsedTimer &since)
{
    for (;;) {
        if (m_identified.load() || m_identifyTimeoutMs < 0)
            return true;
        const qint64 left = m_identifyTimeoutMs - since.elapsed();
        if (left <= 0)
            return false;
        pollfd p{m_socket, POLLIN, 0};
        const int r = ::poll(&p, 1, int(left));
        if (r > 0)
            return true;
        if (r < 0 && errno != EINTR)
            return true;  // the receive reports what went wrong
    }
}

bool ReadCmdSockteThread::unidentifiedTooLarge() const
{
    if (m_identified.load() || m_unidentifiedBytes < 0)
        return false;
    const qint64 announced = m_reader.pendingBodyLength();
    return m_reader.buffered() > m_unidentifiedBytes || announced > m_unidentifiedBytes;
}

void ReadCmdSockteThread::run()
{
    qDebug() << "ReadCmdSockteThread start";
    if (!m_callback || m_socket < 0)
        return;

    QElapsedTimer since;
    since.start();
    bool ended = false;
    try {
        QByteArray chunk(kRecvChunk, Qt::Uninitialized);
        QByteArray body;
        while (!m_stop.load() && !ended) {
            if (!waitWhileUnidentified(since)) {
                if (!m_stop.load())
                    managerLog("[%04x] WARNING <ReadCmdSocketThread> Client did not identify within %d ms, "
                               "connection closed.",
                               logThreadId(), m_identifyTimeoutMs);
                break;
            }
            const ssize_t n = ::recv(m_socket, chunk.data(), size_t(chunk.size()), 0);
            if (n <= 0) {
                if (n < 0 && errno == EINTR)
                    continue;
                const int err = n == 0 ? 0 : errno;
                const qint64 pending = m_reader.pendingBodyLength();
                const qint64 need = pending < 0 ? qvr::kFrameHeaderSize - m_reader.buffered()
                                                : pending + qvr::kFrameHeaderSize - m_reader.buffered();
                if (!m_stop.load())
                    managerLog("[%04x] WARNING <ReadCmdSocketThread> Recv cmd socket error: [%d], need len : [%d].",
                               logThreadId(), err, int(need));
                break;
            }
            m_reader.append(chunk.constData(), n);
            for (;;) {
                if (unidentifiedTooLarge()) {
                    // Identify is a few hundred bytes: nothing this large is one.
                    managerLog("[%04x] WARNING <ReadCmdSocketThread> Unidentified client sent a frame of [%lld] "
                               "bytes, connection closed.",
                               logThreadId(), static_cast<long long>(qMax(m_reader.pendingBodyLength(),
                                                                          m_reader.buffered())));
                    ended = true;
                    break;
                }
                const qvr::FrameReader::Result r = m_reader.next(&body);
                if (r == qvr::FrameReader::NeedMore)
                    break;
                if (r == qvr::FrameReader::BadLength) {
                    // No valid peer sends this; nothing after it can be trusted.
                    managerLog("[%04x] WARNING <ReadCmdSocketThread> Bad frame length: [%lld], connection closed.",
                               logThreadId(), static_cast<long long>(m_reader.badLength()));
                    ended = true;
                    break;
                }
                m_callback->onCommand(body.constData(), body.size());
                if (m_stop.load())
                    break;
            }
        }
    } catch (const std::exception &e) {
        managerLog("[%04x] ERROR <ReadCmdSocketThread> Reader failed: %s, connection closed.", logThreadId(),
                   e.what());
    } catch (...) {
        managerLog("[%04x] ERROR <ReadCmdSocketThread> Reader failed, connection closed.", logThreadId());
    }
    // What was buffered goes with the connection.
    m_reader.reset();
    qDebug() << "ReadCmdSockteThread end";
    if (m_stop.load())
        return;
    m_callback->onSocketClosed();
}
