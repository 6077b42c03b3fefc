#pragma once
// Helpers of the server control tests: the module's log lines as written,
// and a bounded wait for state that other threads change.

#include <QElapsedTimer>
#include <QList>
#include <QMutex>
#include <QStringList>
#include <QThread>

#include "ServerSdkLog.h"

// Collects every log line of the server control while it lives.
class LogCapture
{
public:
    LogCapture()
    {
        setServerSdkLogObserver([this](int level, const QString& line) {
            QMutexLocker l(&m_lock);
            m_lines << line;
            m_levels << level;
        });
    }
    ~LogCapture() { setServerSdkLogObserver(nullptr); }
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    QStringList lines() const
    {
        QMutexLocker l(&m_lock);
        return m_lines;
    }
    QList<int> levels() const
    {
        QMutexLocker l(&m_lock);
        return m_levels;
    }
    int count(const QString& text) const
    {
        int n = 0;
        for (const QString& line : lines())
            n += line.contains(text) ? 1 : 0;
        return n;
    }
    bool has(const QString& text) const { return count(text) > 0; }
    void clear()
    {
        QMutexLocker l(&m_lock);
        m_lines.clear();
        m_levels.clear();
    }

private:
    mutable QMutex m_lock;
    QStringList m_lines;
    QList<int> m_levels;
};

// Waits (bounded) until pred holds.
template <class P>
bool waitUntil(P pred, int ms = 5000)
{
    QElapsedTimer t;
    t.start();
    while (!pred()) {
        if (t.elapsed() > ms)
            return false;
        QThread::msleep(5);
    }
    return true;
}
