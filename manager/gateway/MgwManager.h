#pragma once
// Registry of the media gateways: one MgwCtrl per connected gateway client
// (kinds 2 and 4), keyed by "MGW@" + address.

#include <QMap>
#include <QMutex>
#include <QObject>
#include <QStringList>
#include <QString>
#include <QVector>

#include <atomic>
#include <memory>
#include <optional>

#include "ManagerSettings.h"
#include "MgwInfo.h"

class MgwCtrl;
class MgwPushSink;

class MgwManager : public QObject {
    Q_OBJECT
public:
    explicit MgwManager(QObject *parent = nullptr);
    ~MgwManager() override;

    // The process-wide registry (the one inside the main window), or null.
    static MgwManager *instance();

    // The settings new gateways get; without this, those of the manager's
    // settings object at the time a gateway connects.
    void setGatewaySettings(const GatewaySettings &settings);

    // Where the gateway pushes go; null sends none. Set before gateways
    // connect, kept for the registry's life.
    void setPushSink(MgwPushSink *sink);
    // Sends the gateway list to the controllers that asked for it (bit 64).
    void broadcastMgws();

    // Registers the gateway of that address (which asks for its drives),
    // replacing an earlier one of the same address, and broadcasts the list. False when the address is
    // not among the allowed gateway addresses.
    bool addMgw(const QString &address, int kind);
    // Forgets the gateway of that address.
    void removeMgw(const QString &address);
    std::shared_ptr<MgwCtrl> getMgw(const QString &id) const;
    // The gateway list the controllers see: only kind-4 gateways when any is
    // registered; each with its offered drives. Asks each listed gateway
    // for its drives again.
    QVector<qvr::MgwInfo> getMgwInfos() const;
    // Queues the archive of one clip (parameters: clip id, drive id, folder
    // id, ...) on that gateway; false when it is unknown or the queueing
    // failed.
    bool archive(const QString &mgwId, int mode, const QString &serverId, const QStringList &parameters);

    // How long a gateway's worker is waited for when the gateway goes
    // (default 3000 ms). A worker that does not end in time is left running
    // with its gateway object kept.
    void setWorkerStopWaitMs(int ms) { m_stopWaitMs.store(ms); }
    // Gateways whose worker did not end when they went.
    static int detachedCount();

signals:
    void sigMgwConnected(QString strId);

private:
    GatewaySettings currentSettings() const;
    // Lets a gateway go outside the registry lock.
    void release(std::shared_ptr<MgwCtrl> ctrl) const;

    mutable QMutex m_mutex;
    QMap<QString, std::shared_ptr<MgwCtrl>> m_gateways;  // id -> gateway
    std::optional<GatewaySettings> m_settings;            // under m_mutex
    std::atomic<MgwPushSink *> m_sink{nullptr};
    std::atomic<int> m_stopWaitMs{3000};
};
