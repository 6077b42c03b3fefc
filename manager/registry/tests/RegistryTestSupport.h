#pragma once
// Helpers of the registry tests: a push recorder standing in for the client
// registry, event pumping with a bound, and file entries.

#include <QByteArray>
#include <QCoreApplication>
#include <QDataStream>
#include <QElapsedTimer>
#include <QMutex>
#include <QString>
#include <QThread>
#include <QVector>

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

// Runs the event loop until pred holds or timeoutMs passed (bounded).
template <class Pred>
bool pumpUntil(Pred pred, int timeoutMs)
{
    QElapsedTimer t;
    t.start();
    for (int round = 0; round < 100000; ++round) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        if (pred())
            return true;
        if (t.elapsed() > timeoutMs)
            return false;
        QThread::msleep(2);
    }
    return pred();
}
