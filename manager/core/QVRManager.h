#pragma once
// The manager's one window and the owner of its long-lived parts: the
// command-port listener, the client registry, the server registry, the
// gateway registry, the tray icon and the schedule worker thread.

#include <QThread>
#include <QWidget>

#include <memory>

#include "QVRClientManager.h"
#include "QVRListenThread.h"

class QLabel;
class QLineEdit;
class QListWidget;
class QMenu;
class QSystemTrayIcon;
class QVRDeviceManager;
class MgwManager;
class ScheduleManager;
struct ServerLinkSettings;

class QVRManager : public QWidget {
    Q_OBJECT
public:
    QVRManager(int cmdPort, int serverPort);
    ~QVRManager() override;

    // True when both the command port and the server port are listening.
    bool start();

    // For tests and diagnostics.
    QVRClientManager *clientManager() { return &m_clients; }
    QVRDeviceManager *deviceManager() { return m_servers.get(); }
    int commandPort() const;
    bool hasTray() const { return m_tray != nullptr; }

    QLabel *roleLabel() const { return m_labelRole; }
    QListWidget *serverList() const { return m_listDevs; }
    QListWidget *clientList() const { return m_listClient; }
    QListWidget *linkList() const { return m_listLinks; }

    // How long the destructor waits for the schedule worker (3000 ms).
    static void setScheduleStopWaitMs(int ms);
    // Hands the server connection settings to the connection layers (the
    // constructor does so with the settings' own).
    static void applyServerLink(const ServerLinkSettings &link);

public slots:
    void newClient(QString strId, int type, QString strIp);
    void slotClientDisonnected(QString strIp, int type);
    void slotNewServer(QString strId, QString strIp);
    void slotServerDisconnected(QString strId, QString strIp);
    void actExit();
    void sharePlayLinksChanged(QStringList strLinks);

private:
    void buildForm();
    static QString clientKindName(int type);

    // Form.
    QLabel *m_labelRole = nullptr;
    QLineEdit *m_txtCmdPort = nullptr;
    QLineEdit *m_txtServerPort = nullptr;
    QListWidget *m_listDevs = nullptr;
    QListWidget *m_listClient = nullptr;
    QListWidget *m_listLinks = nullptr;

    QVRListenThread m_listener;
    QVRClientManager m_clients;
    std::unique_ptr<QVRDeviceManager> m_servers;
    std::unique_ptr<MgwManager> m_gateways;
    int m_cmdPort;
    int m_serverPort;
    bool m_started = false;
    QSystemTrayIcon *m_tray = nullptr;  // null when the desktop has no tray
    QMenu *m_trayMenu = nullptr;
    ScheduleManager *m_scheduleManager = nullptr;
    QThread m_scheduleWorker;
};
