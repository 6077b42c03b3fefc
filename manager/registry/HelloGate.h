#pragma once
// Connections to the server port that have not said hello yet. Each costs a
// thread, so their number is capped, in all and per source address. A new
// connection at the full cap drops the one that has waited longest without a
// hello (one whose hello bytes have already arrived is passed over), so a
// flood of silent connections cannot keep a real server out; a source
// address that already holds its share is refused. Refusals and drops are
// logged at most once a second, with their count.

#include <QElapsedTimer>
#include <QHash>
#include <QMutex>
#include <QString>
#include <QtGlobal>

#include <list>

class HelloGate {
public:
    static constexpr int kDefaultCap = 64;
    static constexpr int kDefaultPerAddress = 8;

    static HelloGate& instance();

    void setLimits(int cap, int perAddress);
    int cap() const;
    int perAddress() const;

    // Admits connection fd from source: a ticket, or 0 when refused (the
    // caller closes fd). At the full cap the longest waiting connection is
    // shut down (its reader ends); fd stays open while its ticket waits.
    quint64 admit(const QString& source, qintptr fd);
    // The connection said hello or ended. False when its ticket no longer
    // waited (it was dropped, or left before).
    bool leave(quint64 ticket);

    int waiting() const;
    int waitingFrom(const QString& source) const;
    // Refusals and drops so far (for tests and figures).
    quint64 refusedCount() const;
    quint64 droppedCount() const;
    quint64 logLineCount() const;

private:
    struct Entry {
        quint64 ticket;
        QString source;
        qintptr fd;
    };
    void forget(std::list<Entry>::iterator it);
    void noteTurnedAway(bool dropped);

    mutable QMutex m_lock;
    std::list<Entry> m_waiting;  // oldest first
    QHash<QString, int> m_perSource;
    int m_cap = kDefaultCap;
    int m_perAddress = kDefaultPerAddress;
    quint64 m_nextTicket = 1;
    quint64 m_refused = 0;
    quint64 m_dropped = 0;
    quint64 m_refusedLogged = 0;
    quint64 m_droppedLogged = 0;
    quint64 m_logLines = 0;
    QElapsedTimer m_sinceLog;
};
