#pragma once
// Registry of the production servers: accepts their push connections on the
// server port, keeps one QVRDeviceCtrl per server id, remembers every server
// seen in this run, elects the genlock roles and saves the per-server files.

#include <QDateTime>
#include <QMap>
#include <QMutex>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QVector>
#include <QWaitCondition>

#include <atomic>
#include <functional>
#include <memory>
#include <thread>

#include "ServerRecords.h"

class QTimerEvent;
class QVRDeviceCtrl;
namespace qvr {
class TcpServerEx;
}

// One share-play source of the share-play bookkeeping: a clip of the
// source server, or a playlist when the file text starts with "PL".
struct ShareSource {
    QString serverId;
    QString file;
};

// Where the registry's pushes to controller clients go. The client registry
// above hands its own in (the client sink); tests install their own
// recorder over it.
class RegistryPushSink {
public:
    virtual ~RegistryPushSink() = default;
    // Every identified client whose filter holds all bits.
    virtual void toSubscribers(qint16 pushId, const QByteArray& payload, int bits) = 0;
    // Every identified client of that kind.
    virtual void toKind(qint16 pushId, const QByteArray& payload, int kind) = 0;
    // One client (by id) when it is connected, identified and its filter holds all bits.
    virtual void toClient(const QString& clientId, qint16 pushId,
                          const QByteArray& payload, int bits) = 0;
    // Whether a client of that kind is connected and identified.
    virtual bool hasClientOfKind(int kind) { (void)kind; return false; }
};

class QVRDeviceManager : public QObject {
    Q_OBJECT
public:
    using CtrlPtr = std::shared_ptr<QVRDeviceCtrl>;

    explicit QVRDeviceManager(int port);
    ~QVRDeviceManager() override;

    // The one instance (null before construction and from the start of
    // destruction on).
    static QVRDeviceManager* instance();

    // Save period (default 60000 ms); read when the registry is constructed.
    static void setSaveIntervalMs(int ms);
    static int saveIntervalMs();

    // Push delivery; null restores the client sink. Not owned.
    static void setPushSink(RegistryPushSink* sink);
    static RegistryPushSink* pushSink();
    // The client registry's delivery (null: pushes go nowhere). Not owned.
    static void setClientSink(RegistryPushSink* sink);
    // Asks the client registry, whatever sink is installed over it.
    static bool hasClientOfKind(int kind);

    bool isListening() const { return m_bListening; }
    // Port actually listened on (useful when constructed with port 0).
    int listenPort() const;

    void addServer(QVRDeviceCtrl* ctrl);
    void stopServer(const CtrlPtr& ctrl);
    CtrlPtr getDeviceCtrl(const QString& id) const;
    // Calls fn on the opened control of one server (id), or of every
    // connected server (empty id), with no registry lock held. Callers bind
    // the member function and its arguments (first argument, 0, second).
    void forEachServer(const std::function<void(QVRDeviceCtrl&)>& fn, const QString& id);
    void notifyServerChanged(const QString& id);
    void saveAll();

    // Genlock roles.
    void electMaster(QVRDeviceCtrl* newCtrl, bool reset);
    void setPtpDomains(int domain1, int domain2);
    QString masterIp1() const;

    // Client notification registrations.
    bool registerNotification(const QString& serverId, const QString& clientId, int filter);
    void releaseClient(const QString& clientId);
    void unregisterNotification(const QString& serverId, const QString& clientId);
    // Copy of a server's registrations (client id -> filter).
    QMap<QString, int> notifyFilters(const QString& serverId) const;
    void pushServerInfo(const qvr::ServerInfo& info);

    // Server information.
    QVector<qvr::ServerInfo> getServerInfos() const;
    // The states of every port of every opened server.
    QMap<qvr::ServerPort, qvr::PortState> getAllPortStates() const;
    // Forgets the servers that went away and sends the list (push 128).
    void removeOfflineServers();
    // The transfer address of a server (one of its addresses); false for
    // an unknown server or an address it does not have.
    bool setTransferAddress(const QString& id, const QString& address);
    // Changes the stored record of a server (under the registry's lock) and
    // returns a copy of the result; false when the id was never registered.
    // With insert, an id without a record first gets one with default values
    // (ids of another form than a server id are never inserted).
    bool updateServerInfo(const QString& id, const std::function<void(qvr::ServerInfo&)>& change,
                          qvr::ServerInfo* result = nullptr, bool insert = false);

    // Server information queries and changes.
    // May these clips of the server be deleted? With an out map, each clip
    // is reported removable or not (used by a playlist of any server).
    bool canRemoveClips(const QString& serverId, const QStringList& clipIds,
                        QMap<QString, bool>* removable = nullptr);
    // Port name in the settings and the server's record; push 2007.
    void setPortName(const qvr::ServerPort& port, const QString& name);
    // Maintenance mode in the settings; push 2008.
    void applyMaintenanceMode(int mode);

    // Share-play links and resources: one link per destination port, the
    // transmit channels each source gives a playlist, the checks and the
    // booking of channels against each server's reported resources.
    void addSharePlayLink(const QString& srcServerId, const qvr::ServerPort& dst,
                          const QString& srcFile);
    void removeSharePlayLink(const qvr::ServerPort& dst);
    void removeServerLinks(const QString& serverId);
    bool canSharePlay(const QString& srcServerId, const qvr::ServerPort& dst,
                      bool* fed = nullptr, bool* linked = nullptr);
    bool assignVflShareResources(const qvr::ServerPort& dst, const QString& playlistId,
                                 int rxNeeded, const QMap<QString, int>& itemsPerServer,
                                 QStringList* accepted = nullptr);
    void updateVflShareUsage(const qvr::ServerPort& dst, const QString& playlistId,
                             const QMap<QString, int>& itemsPerServer, int rxNeeded);
    void releaseVflShare(const qvr::ServerPort& dst, const QString& playlistId);
    bool canShareBetween(const QString& srcServerId, const QString& dstServerId);
    // Push 119 of one server's resource state to the clients of kind 1.
    void pushResourceState(const QString& serverId, const ResourceState& state);
    QStringList sharePlayLinkTexts() const;
    QMap<QString, int> vflShareUsage(const qvr::ServerPort& dst) const;

    // Clip redirection (a clip being made or copied stands for its source).
    ServerClipId clipRedirect(const ServerClipId& key) const;
    void setClipRedirect(const ServerClipId& key, const ServerClipId& target);
    void removeClipRedirects(const ServerClipId& key);

    // Ids served by an active control (a second connection with one of them
    // is refused).
    bool claimActiveId(const QString& id);
    void releaseActiveId(const QString& id);
    bool isActiveId(const QString& id) const;

    // Pushes to the clients (through the push sink).
    static void pushToSubscribers(qint16 pushId, const QByteArray& payload, int bits);
    static void pushToKind(qint16 pushId, const QByteArray& payload, int kind);
    static void pushToClient(const QString& clientId, qint16 pushId,
                             const QByteArray& payload, int bits);

signals:
    void sigNewServer(QString strId, QString strDesc);
    void sigServerDisconnected(QString strId, QString strIp);
    void sigSharePlayLinksChanged(QStringList links);

public slots:
    void newDevice(qintptr fd);
    void removeDevice(QString id);

protected:
    void timerEvent(QTimerEvent* event) override;

private:
    void workerLoop();
    void stopControl(const CtrlPtr& ctrl);

    std::unique_ptr<qvr::TcpServerEx> m_tcpServer;
    mutable QMutex m_mutex;
    QMap<QString, QMap<QString, int>> m_notifyFilters;
    mutable QMutex m_notifyMutex;
    QString m_masterIp1;
    QString m_masterIp2;
    int m_ptpDomain1 = 0;
    int m_ptpDomain2 = 0;
    QDateTime m_masterTime;
    int m_saveTimerId = -1;
    std::atomic<bool> m_bShuttingDown{false};
    QMap<QString, CtrlPtr> m_servers;
    QMap<QString, qvr::ServerInfo> m_serverInfos;
    mutable QMutex m_shareMutex;
    QMap<qvr::ServerPort, ShareSource> m_shareLinks;
    bool m_bListening = false;
    QMap<ServerClipId, ServerClipId> m_clipRedirects;
    mutable QMutex m_clipRedirectMutex;
    QStringList m_changedServers;
    QWaitCondition m_changedCond;
    QMutex m_changedMutex;
    std::thread m_worker;
    bool m_bStopWorker = false;
    std::atomic<bool> m_workerDone{false};
    QMap<qvr::ServerPort, QMap<QString, int>> m_vflShareUsage;
    // Controls given a provisional change by a playlist booking, per port
    // (under m_shareMutex); given back when the booking is settled.
    QMap<qvr::ServerPort, QStringList> m_vflBookings;
    void releaseBooking(const qvr::ServerPort& dst);
    mutable QMutex m_activeIdsMutex;
    QStringList m_activeIds;
};

