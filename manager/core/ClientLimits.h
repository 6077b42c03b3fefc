#pragma once
// Caps and deadlines of the controller connections. Kept in Settings.xml
// (attributes of the root element, written only when not at their default)
// and read by every connection when it starts.

#include <QtGlobal>

class QDomElement;
class QXmlStreamWriter;

struct ClientLimits {
    // Bytes of responses and pushes queued for one client; a client whose
    // queue would grow past it has stopped reading and is dropped.
    qint64 sendQueueBytes = 32 * 1024 * 1024;
    // Longest time one queued frame may take to leave; then the client is
    // dropped.
    int sendTimeoutMs = 10000;
    // Depth of the command port's listen queue.
    int listenBacklog = 128;
    // Connections that have not identified yet, at most, at one time.
    int maxUnidentified = 64;
    // Time a new connection has to identify.
    int identifyTimeoutMs = 10000;
    // Bytes a connection may have buffered before it identified.
    qint64 unidentifiedBytes = 64 * 1024;

    bool operator==(const ClientLimits &o) const;
    bool operator!=(const ClientLimits &o) const { return !(*this == o); }

    // The values of the process's settings, or the defaults without them.
    static ClientLimits current();

    // Reads what the root element holds; a missing or unusable value keeps
    // the default.
    void readFrom(const QDomElement &root);
    // Writes every value that differs from its default.
    void writeTo(QXmlStreamWriter &w) const;
};
