#pragma once
// Registry of the media gateways: one gateway client per gateway address.
// So far it only keeps the addresses of the gateways whose clients (kinds 2
// and 4) are connected; the gateway client itself (MgwCtrl, its worker
// thread, the REST requests) comes with the media gateway work.

#include <QMutex>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QMap>

class MgwManager : public QObject {
    Q_OBJECT
public:
    explicit MgwManager(QObject *parent = nullptr);
    ~MgwManager() override;

    // The process-wide registry (the one inside the main window), or null.
    static MgwManager *instance();

    // Replaces any gateway of that address by a new one of that kind.
    void addGateway(const QString &address, int kind);
    // Forgets the gateway of that address.
    void removeGateway(const QString &address);
    // Addresses of the known gateways, in address order.
    QStringList gatewayAddresses() const;

signals:
    void sigMgwConnected(QString strId);

private:
    mutable QMutex m_mutex;
    QMap<QString, int> m_gateways;  // address -> kind
};
