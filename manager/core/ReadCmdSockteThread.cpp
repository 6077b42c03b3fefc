#include "ReadCmdSockteThread.h"

#include <QDebug>

#include <cerrno>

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

void ReadCmdSockteThread::run()
{
    qDebug() << "ReadCmdSockteThread start";
    if (!m_callback || m_socket < 0)
        return;

    QByteArray chunk(kRecvChunk, Qt::Uninitialized);
    QByteArray body;
    bool ended = false;
    while (!m_stop.load() && !ended) {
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
    qDebug() << "ReadCmdSockteThread end";
    if (m_stop.load())
        return;
    m_callback->onSocketClosed();
}
