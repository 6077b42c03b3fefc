#pragma once
// Delegate that records every call in arrival order, as the server link
// would receive them, so that tests can wait for and inspect them.

#include <QElapsedTimer>
#include <QMutex>
#include <QStringList>
#include <QWaitCondition>

#include "QVRMClientDelegate.h"

class RecordingDelegate : public qvr::QVRMClientDelegate {
public:
    QStringList events() const {
        QMutexLocker l(&m_lock);
        return m_events;
    }
    int count() const {
        QMutexLocker l(&m_lock);
        return m_events.size();
    }
    int countOf(const QString &prefix) const {
        QMutexLocker l(&m_lock);
        int n = 0;
        for (const QString &e : m_events)
            n += e.startsWith(prefix) ? 1 : 0;
        return n;
    }
    // Bounded wait until at least n calls arrived.
    bool waitForCount(int n, int timeoutMs) const {
        QElapsedTimer t;
        t.start();
        QMutexLocker l(&m_lock);
        while (m_events.size() < n) {
            const qint64 left = timeoutMs - t.elapsed();
            if (left <= 0)
                return false;
            m_changed.wait(&m_lock, ulong(left));
        }
        return true;
    }

    QVector<qvr::ClipInfo> lastClips;

    void onClipsOfServer(const QString &sid, const QVector<qvr::ClipInfo> &clips) override {
        QMutexLocker l(&m_lock);
        lastClips = clips;
        addLocked(QStringLiteral("clips %1 %2").arg(sid).arg(clips.size()));
    }
    void onAllClipsCleared(const QString &sid) override { add(QStringLiteral("cleared %1").arg(sid)); }
    void onServerStatus(const QString &sid, int item, const QString &value) override {
        add(QStringLiteral("status %1 %2 %3").arg(sid).arg(item).arg(value));
    }
    void onManagerConnectionChanged(bool connected, int error) override {
        add(QStringLiteral("connection %1 %2").arg(connected).arg(error));
    }
    void onPortStates(const QString &sid, const QMap<qvr::PortNo, qvr::PortState> &s) override {
        add(QStringLiteral("ports %1 %2").arg(sid).arg(s.size()));
    }
    void onLoadDone(int type, int port, const QString &fsid, const QString &fcid, int flags,
                    bool ok, const QString &msg, const QByteArray &data) override {
        add(QStringLiteral("load %1 %2 %3 %4 %5 %6 %7 %8")
                .arg(type).arg(port).arg(fsid, fcid).arg(flags).arg(ok).arg(msg)
                .arg(QString::fromLatin1(data.toHex())));
    }
    void onPush117() override { add(QStringLiteral("push117")); }
    void onClipDeleted(const ServerClipId &c) override {
        add(QStringLiteral("deleted %1 %2").arg(c.serverId, c.clipId));
    }
    void onDatedSchedulesRemoved(const QString &text, int value) override {
        add(QStringLiteral("dated %1 %2").arg(text).arg(value));
    }
    void onPtpDomainChanged(int a, int b) override { add(QStringLiteral("ptp %1 %2").arg(a).arg(b)); }

protected:
    void add(const QString &e) {
        QMutexLocker l(&m_lock);
        addLocked(e);
    }
    void addLocked(const QString &e) {
        m_events.append(e);
        m_changed.wakeAll();
    }

private:
    mutable QMutex m_lock;
    mutable QWaitCondition m_changed;
    QStringList m_events;
};
