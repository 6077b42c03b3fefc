#include "SingleInstance.h"

#include <QDir>
#include <QLocalServer>
#include <QLocalSocket>

#include "platform/ProgramData.h"

namespace {
const char kMutexName[] = "{1EF213D2-04F0-49CB-9F25-BA20DA62CFE9}";
}

QString SingleInstance::socketPath()
{
    return QString::fromStdString(platform::NamedMutex::lockFilePath(kMutexName)) + QStringLiteral(".sock");
}

bool SingleInstance::acquire()
{
    if (m_mutex.create(kMutexName) != platform::NamedMutex::Result::Created)
        return false;
    // The lock is ours, so a socket file left by a killed run is stale.
    QLocalServer::removeServer(socketPath());
    m_server = new QLocalServer(this);
    if (m_server->listen(socketPath())) {
        connect(m_server, &QLocalServer::newConnection, this, [this] {
            while (QLocalSocket *s = m_server->nextPendingConnection()) {
                s->deleteLater();
                emit showRequested();
            }
        });
    }
    return true;
}

void SingleInstance::askFirstToShow()
{
    QLocalSocket socket;
    socket.connectToServer(socketPath());
    if (socket.waitForConnected(1000))
        socket.disconnectFromServer();
}

void SingleInstance::release()
{
    if (m_server) {
        m_server->close();
        delete m_server;
        m_server = nullptr;
    }
    m_mutex.close();
}
