#pragma once
// Helpers of the registry tests: a push recorder standing in for the client
// registry, a control known only from its hello, and the shared harness's
// bounded event pumping.

#include <QByteArray>
#include <QDataStream>
#include <QMutex>
#include <QString>
#include <QVector>

#include <memory>

#include "ManagerTestHarness.h"
#include "QVRDeviceCtrl.h"
#include "QVRDeviceManager.h"

struct RecordedPush {
    enum Route { Subscribers, Kind, Client } route = Subscribers;
    qint16 id = 0;
    QByteArray payload;
    int bitsOrKind = 0;
    QString clientId;
};

class RecordingSink : public RegistryPushSink {
public:
    RecordingSink() { QVRDeviceManager::setPushSink(this); }
    ~RecordingSink() override { QVRDeviceManager::setPushSink(nullptr); }

    void toSubscribers(qint16 id, const QByteArray& payload, int bits) override
    {
        add({RecordedPush::Subscribers, id, payload, bits, QString()});
    }
    void toKind(qint16 id, const QByteArray& payload, int kind) override
    {
        add({RecordedPush::Kind, id, payload, kind, QString()});
    }
    void toClient(const QString& clientId, qint16 id, const QByteArray& payload, int bits) override
    {
        add({RecordedPush::Client, id, payload, bits, clientId});
    }

    QVector<RecordedPush> all() const
    {
        QMutexLocker lock(&m_lock);
        return m_pushes;
    }
    // Pushes of one id that reached one client (direct deliveries).
    QVector<RecordedPush> toClientOf(const QString& clientId, qint16 id) const
    {
        QVector<RecordedPush> out;
        for (const RecordedPush& p : all())
            if (p.route == RecordedPush::Client && p.clientId == clientId && p.id == id)
                out.append(p);
        return out;
    }
    QVector<RecordedPush> withId(qint16 id) const
    {
        QVector<RecordedPush> out;
        for (const RecordedPush& p : all())
            if (p.id == id)
                out.append(p);
        return out;
    }
    void clear()
    {
        QMutexLocker lock(&m_lock);
        m_pushes.clear();
    }

private:
    void add(const RecordedPush& p)
    {
        QMutexLocker lock(&m_lock);
        m_pushes.append(p);
    }
    mutable QMutex m_lock;
    QVector<RecordedPush> m_pushes;
};

using qvrm_test::closedWithin;
using qvrm_test::pumpUntil;

// A control whose id comes from a hello of serial 0x150000NN (lowByte); it
// has no connection and the server cannot be opened.
inline std::unique_ptr<QVRDeviceCtrl> helloOnlyControl(quint8 lowByte)
{
    std::unique_ptr<QVRDeviceCtrl> ctrl(new QVRDeviceCtrl(-1));
    QByteArray hello(5, '\0');
    hello[1] = char(0x15);
    hello[4] = char(lowByte);
    QDataStream ds(hello);
    ctrl->handlePush(ds, 0, hello.size());
    return ctrl;
}
