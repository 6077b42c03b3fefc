#pragma once
// One controller per program-data folder. The first start holds the named
// lock (released by the kernel when the process dies in any way) and a local
// socket; a second start asks the first over that socket to show its window
// and ends.

#include <QObject>
#include <QString>

#include "platform/NamedMutex.h"

class QLocalServer;

class SingleInstance : public QObject {
    Q_OBJECT
public:
    // True when this process is now the one controller.
    bool acquire();
    // Asks the running controller to show its window (bounded wait).
    static void askFirstToShow();
    void release();

signals:
    void showRequested();

private:
    static QString socketPath();
    platform::NamedMutex m_mutex;
    QLocalServer *m_server = nullptr;
};
