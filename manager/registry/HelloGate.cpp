#include "HelloGate.h"

#include <QMutexLocker>

#include <sys/ioctl.h>
#include <sys/socket.h>

#include "ManagerLog.h"

namespace {

// A hello header (three bytes) that has arrived but not been read yet.
bool helloBytesWaiting(qintptr fd)
{
    int avail = 0;
    return ::ioctl(static_cast<int>(fd), FIONREAD, &avail) == 0 && avail >= 3;
}

}  // namespace

HelloGate& HelloGate::instance()
{
    static HelloGate gate;
    return gate;
}

void HelloGate::setLimits(int cap, int perAddress)
{
    QMutexLocker l(&m_lock);
    m_cap = cap > 0 ? cap : kDefaultCap;
    m_perAddress = perAddress > 0 ? perAddress : kDefaultPerAddress;
}

int HelloGate::cap() const
{
    QMutexLocker l(&m_lock);
    return m_cap;
}

int HelloGate::perAddress() const
{
    QMutexLocker l(&m_lock);
    return m_perAddress;
}

quint64 HelloGate::admit(const QString& source, qintptr fd)
{
    QMutexLocker l(&m_lock);
    if (m_perSource.value(source) >= m_perAddress) {
        noteTurnedAway(false);
        return 0;
    }
    if (int(m_waiting.size()) >= m_cap) {
        auto victim = m_waiting.begin();
        while (victim != m_waiting.end() && helloBytesWaiting(victim->fd))
            ++victim;
        if (victim == m_waiting.end()) {
            noteTurnedAway(false);
            return 0;
        }
        // Its reader sees the end of the connection and goes.
        ::shutdown(static_cast<int>(victim->fd), SHUT_RDWR);
        forget(victim);
        noteTurnedAway(true);
    }
    const quint64 ticket = m_nextTicket++;
    m_waiting.push_back(Entry{ticket, source, fd});
    ++m_perSource[source];
    return ticket;
}

bool HelloGate::leave(quint64 ticket)
{
    if (ticket == 0)
        return false;
    QMutexLocker l(&m_lock);
    for (auto it = m_waiting.begin(); it != m_waiting.end(); ++it) {
        if (it->ticket == ticket) {
            forget(it);
            return true;
        }
    }
    return false;
}

void HelloGate::forget(std::list<Entry>::iterator it)
{
    auto count = m_perSource.find(it->source);
    if (count != m_perSource.end() && --count.value() <= 0)
        m_perSource.erase(count);
    m_waiting.erase(it);
}

void HelloGate::noteTurnedAway(bool dropped)
{
    // Caller holds m_lock.
    if (dropped)
        ++m_dropped;
    else
        ++m_refused;
    if (m_sinceLog.isValid() && m_sinceLog.elapsed() < 1000)
        return;
    m_sinceLog.start();
    managerLog("[%04x] WARNING <QVRDeviceManager> Server connections awaiting their hello: %llu refused, %llu of "
               "the longest waiting dropped (cap %d, %d per address).",
               logThreadId(), static_cast<unsigned long long>(m_refused - m_refusedLogged),
               static_cast<unsigned long long>(m_dropped - m_droppedLogged), m_cap, m_perAddress);
    ++m_logLines;
    m_refusedLogged = m_refused;
    m_droppedLogged = m_dropped;
}

int HelloGate::waiting() const
{
    QMutexLocker l(&m_lock);
    return int(m_waiting.size());
}

int HelloGate::waitingFrom(const QString& source) const
{
    QMutexLocker l(&m_lock);
    return m_perSource.value(source);
}

quint64 HelloGate::refusedCount() const
{
    QMutexLocker l(&m_lock);
    return m_refused;
}

quint64 HelloGate::droppedCount() const
{
    QMutexLocker l(&m_lock);
    return m_dropped;
}

quint64 HelloGate::logLineCount() const
{
    QMutexLocker l(&m_lock);
    return m_logLines;
}
