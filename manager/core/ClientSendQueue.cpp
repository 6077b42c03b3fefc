#include "ClientSendQueue.h"

#include <cerrno>
#include <chrono>
#include <exception>

#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

ClientSendQueue::ClientSendQueue(int socket, qint64 maxBytes, int timeoutMs, FailHandler onFail)
    : m_socket(socket), m_maxBytes(maxBytes), m_timeoutMs(timeoutMs), m_onFail(std::move(onFail))
{
    m_wake = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
}

ClientSendQueue::~ClientSendQueue()
{
    stop();
    if (m_wake >= 0)
        ::close(m_wake);
}

void ClientSendQueue::start()
{
    std::lock_guard<std::mutex> l(m_lock);
    if (!m_thread.joinable() && !m_stop)
        m_thread = std::thread([this] { run(); });
}

void ClientSendQueue::stop()
{
    {
        std::lock_guard<std::mutex> l(m_lock);
        m_stop = true;
        m_frames.clear();
    }
    m_cv.notify_all();
    if (m_wake >= 0) {
        const quint64 one = 1;
        [[maybe_unused]] const ssize_t n = ::write(m_wake, &one, sizeof one);
    }
    if (m_thread.joinable() && m_thread.get_id() != std::this_thread::get_id())
        m_thread.join();
}

bool ClientSendQueue::enqueue(const QByteArray &frame)
{
    if (frame.isEmpty())
        return true;
    qint64 queued = 0;
    int sendError = 0;
    {
        std::lock_guard<std::mutex> l(m_lock);
        if (m_failed || m_stop)
            return false;
        qint64 sent = 0;
        if (m_frames.empty()) {
            // Nothing waits: what the socket takes at once leaves from here,
            // without waiting and without a hop to the writer.
            for (;;) {
                const ssize_t n = ::send(m_socket, frame.constData() + sent, size_t(frame.size() - sent),
                                         MSG_NOSIGNAL | MSG_DONTWAIT);
                if (n > 0) {
                    sent += n;
                    if (sent == frame.size())
                        return true;
                    continue;
                }
                if (n < 0 && errno == EINTR)
                    continue;
                if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK)
                    sendError = errno;
                break;
            }
        }
        if (sendError == 0) {
            // One frame alone always fits: the largest answer may exceed the cap.
            if (m_frames.empty() || m_bytes + frame.size() <= m_maxBytes) {
                if (m_frames.empty())
                    m_frontSent = sent;
                m_frames.push_back(frame);
                m_bytes += frame.size();
                queued = -1;
            } else {
                queued = m_bytes;
            }
        }
    }
    if (sendError != 0) {
        fail(QStringLiteral("send error %1").arg(sendError));
        return false;
    }
    if (queued < 0) {
        m_cv.notify_one();
        return true;
    }
    fail(QStringLiteral("send queue full (%1 bytes queued, %2 more)").arg(queued).arg(frame.size()));
    return false;
}

bool ClientSendQueue::failed() const
{
    std::lock_guard<std::mutex> l(m_lock);
    return m_failed;
}

qint64 ClientSendQueue::queuedBytes() const
{
    std::lock_guard<std::mutex> l(m_lock);
    return m_bytes;
}

void ClientSendQueue::fail(const QString &reason)
{
    {
        std::lock_guard<std::mutex> l(m_lock);
        if (m_failed || m_stop)
            return;
        m_failed = true;
        m_frames.clear();
        m_bytes = 0;
    }
    m_cv.notify_all();
    if (m_onFail)
        m_onFail(reason);
}

void ClientSendQueue::run()
{
    try {
        for (;;) {
            QByteArray frame;
            qint64 from = 0;
            {
                std::unique_lock<std::mutex> l(m_lock);
                m_cv.wait(l, [&] { return m_stop || m_failed || !m_frames.empty(); });
                if (m_stop || m_failed)
                    return;
                frame = m_frames.front();
                from = m_frontSent;
            }
            const bool sent = sendWhole(frame, from);
            {
                std::lock_guard<std::mutex> l(m_lock);
                if (m_stop || m_failed)
                    return;
                if (sent) {
                    m_frames.pop_front();
                    m_bytes -= frame.size();
                    m_frontSent = 0;
                    continue;
                }
            }
            return;  // sendWhole has failed the queue
        }
    } catch (const std::exception &e) {
        fail(QStringLiteral("writer failed: %1").arg(QString::fromUtf8(e.what())));
    } catch (...) {
        fail(QStringLiteral("writer failed"));
    }
}

bool ClientSendQueue::sendWhole(const QByteArray &frame, qint64 done)
{
    using Clock = std::chrono::steady_clock;
    const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(m_timeoutMs);
    while (done < frame.size()) {
        const ssize_t n = ::send(m_socket, frame.constData() + done, size_t(frame.size() - done),
                                 MSG_NOSIGNAL | MSG_DONTWAIT);
        if (n > 0) {
            done += n;
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK) {
            fail(QStringLiteral("send error %1").arg(errno));
            return false;
        }
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
        if (left <= 0) {
            fail(QStringLiteral("a frame of %1 bytes did not leave within %2 ms").arg(frame.size()).arg(m_timeoutMs));
            return false;
        }
        pollfd fds[2] = {{m_socket, POLLOUT, 0}, {m_wake, POLLIN, 0}};
        const int r = ::poll(fds, m_wake >= 0 ? 2 : 1, int(left));
        if (r < 0 && errno != EINTR) {
            fail(QStringLiteral("poll error %1").arg(errno));
            return false;
        }
        if (r > 0 && (fds[1].revents & POLLIN))
            return false;  // stop
    }
    return true;
}
