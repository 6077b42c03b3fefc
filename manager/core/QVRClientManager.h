#pragma once
// Registry of the client connections of the command port: turns accepted
// sockets into client objects, re-files them under their identity, forgets
// them when their connection ends and carries pushes to them.
//
// Pushes go only to identified clients.

#include <QMutex>
#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>
#include <map>
#include <memory>
#include <vector>

#include "ClientCommandFrame.h"

class QVRClient;
class MgwPushSink;

class QVRClientManager : public QObject {
    Q_OBJECT
public:
    explicit QVRClientManager(QObject *parent = nullptr);
    ~QVRClientManager() override;

    // The process-wide registry (the one inside the main window), or null.
    static QVRClientManager *instance();

    // Re-files an identified client under its identity id (reader thread).
    void clientIdentified(QVRClient *client);

    // To every identified client whose filter holds all of bits (0: all).
    void pushToSubscribers(const ClientCommandFrame &message, int bits);
    // The same pushes for the gateway layer.
    MgwPushSink *gatewaySink();
    // To every identified client of that kind.
    void pushToKind(const ClientCommandFrame &message, int kind);
    // To one identified client when its filter holds all of bits.
    void pushToClient(const QString &id, const ClientCommandFrame &message, int bits);

    // Shared owner of the client filed under id, or null.
    std::shared_ptr<QVRClient> findClient(const QString &id) const;
    bool hasYtaClient() const;
    bool hasClientOfKind(int kind) const;
    // Connections filed that have not identified yet.
    int unidentifiedCount() const;
    void clearClients();

    // Keys of the registry in key order (sequence numbers or identity ids).
    QStringList clientIds() const;

public slots:
    void slotNewClientConnected(QString strIp, int iCmdPort, int iCmdFd, int iPortStatusFd);
    void slotClientDisonnected(QVRClient *pClient);
    void remove(QString strId);

    // Stores the maintenance mode and tells the clients of kinds 1 and 3
    // (push 2008: mode, whether no client of kind 3 remains).
    void applyMaintenanceMode(int mode);

signals:
    void sigClientDisConnected(QString strIp, int type);
    void newClient(QString strId, int type, QString strIp);

private slots:
    // Removes the entry of strId when it still holds that client (0: any).
    void removeEntry(QString strId, quintptr client);

private:
    // Shared owners of the identified clients that pass wanted, taken under
    // the lock; whatever is sent to them is sent after it is released.
    std::vector<std::shared_ptr<QVRClient>> identifiedClients(
        const std::function<bool(const QVRClient &)> &wanted) const;
    void pushToAll(const ClientCommandFrame &message, const std::vector<std::shared_ptr<QVRClient>> &targets);

    class RegistrySink;
    std::unique_ptr<RegistrySink> m_registrySink;
    std::map<QString, std::shared_ptr<QVRClient>> m_clients;
    mutable QMutex m_lock;
    int m_nextNumber = 0;
};
