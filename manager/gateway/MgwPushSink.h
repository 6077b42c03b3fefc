#pragma once
// How the gateway layer reaches the controllers: handed in by the layer that
// owns the client connections, so that this layer includes none of it.

#include <QByteArray>

class MgwPushSink {
public:
    virtual ~MgwPushSink() = default;
    // To every identified client whose notification bits include bits.
    virtual void toSubscribers(qint16 pushId, const QByteArray &payload, int bits) = 0;
    // To every identified client of that kind.
    virtual void toKind(qint16 pushId, const QByteArray &payload, int kind) = 0;
};
