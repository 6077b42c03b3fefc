#pragma once
// The object that ties the controller together: it holds the server link,
// the windows it drives and the control panels, receives panel, capture and
// remote-control events through three delegate interfaces, runs the start-up
// and the manager connection, and the settings export and import.
// One per process, created on first use, living in the GUI thread.

#include <QMap>
#include <QMutex>
#include <QObject>
#include <QPixmap>
#include <QPointer>

#include <functional>
#include <memory>

#include "ClipNum.h"
#include "CutoutCtrlKeyFrames.h"
#include "PanelCtrlDelegate.h"
#include "PanelController.h"
#include "ProtocolRecords.h"
#include "ServerClipId.h"
#include "TranscodeTaskInfo.h"
#include "UIServerIpInput.h"
#include "XAVServerConfig.h"
#include "YVTCtrlServer.h"
#include "Zx60Module.h"

class AppClipManager;
class AppClipObj;
class KuvoCorvalManagerBrowser;
class MediaGatewayController;
class SettingData;
class UIBrowser;
class UISetting;
class RealPanelCtrlModule;
class XAVCServerController;

class MainController : public QObject, public PanelCtrlDelegate, public Zx60Delegate, public YVTCtrlDelegate {
    Q_OBJECT
public:
    static MainController *instance();

    void setMainWindow(QWidget *window) { m_pMainWindow = window; }
    QWidget *mainWindow() const { return m_pMainWindow; }

    static void emitInitStatus(MainController *controller, const QString &text);
    bool anyPanelEnabled() const;
    bool hasServerAt(int index) const;
    int serverIndexOf(const QString &id) const;
    QString serverDisplayName(const QString &id) const;
    XAVServerConfig &currentServerConfig();
    XAVServerConfig &serverConfigAt(int index);
    // Clips of a location in state 1 (being created) or 2 (ready), camera order.
    QVector<AppClipObj *> clipsAtLoc(const ClipLoc &loc);
    bool isLocCreating(const QString &serverId, const ClipLoc &loc);
    // Ready clips of the list for which pred (when given) holds, list order.
    static QVector<AppClipObj *> filterClips(const QVector<AppClipObj *> &clips,
                                             const std::function<bool(const AppClipObj *)> &pred = nullptr);
    // "Update Server Info" requests of the server table's changes.
    static bool sendServerInfoField2(const QString &serverId, bool value);
    static bool sendServerInfoField4(const QString &serverId, const QVector<int> &values);
    static bool sendServerInfoField5(const QString &serverId, const QVector<int> &values);
    static bool sendServerInfoField6(const QString &serverId, const QVector<int> &values);
    QList<std::shared_ptr<PanelController>> panelControllers() const { return m_mapPanels.values(); }

    // Start-up connection to the manager and the configured server.
    bool connectQvrmAndServer();
    void connectServerLinkSignals();
    void initMediaGateway();

    // Settings export and import (remote-control server).
    QByteArray exportSettings() override;
    bool importSettings(const QByteArray &package) override;
    bool checkSettingsPackage(const QByteArray &package) const override;
    QObject *settingsContext() override { return this; }
    bool restartRequested() const { return m_bRestart; }

    void saveSettingFiles();
    void shutdownManagerAndPanel();

    // Panel events, called in the panel module's threads: each becomes a
    // queued signal handled in the GUI thread.
    void panelConnectionChanged(int panelId, bool connected) override;
    int panelKeyDown(int key, int flags, int panelId) override;
    int handlePanelValue(int kind, int value, int raw, int panelId) override;
    std::shared_ptr<PanelController> panelController(int panelId) const;
    // The panel step of init: panel controllers 1, 2 and 255, the module
    // bound with this object as its delegate, the panel signals wired.
    void initPanels();
    bool isPanelConnected(int panelId) const;

    // The port the remote-control server listens on; the settings' port
    // (50001) unless set here.
    void setRemoteControlPort(int port) { m_iRemotePort = port; }

    std::shared_ptr<XAVCServerController> serverLink() const { return m_serverCtrl; }
    SettingData *settings() const { return m_pSetting; }
    UIServerIpInput &addressWindow() { return m_addressWindow; }
    QvrMngDisconnected *disconnectedWindow() const { return m_disconnectedWindow; }
    bool isQvrmConnected() const { return m_bQvrmConnected; }
    bool isServerConnected() const { return m_bServerConnected; }
    bool isChoosingServer() const { return m_bChoosingServer; }
    bool isInitialised() const { return m_bInitialised; }
    const CaptureCardInfo &cardInfo() const { return m_cardInfo; }

signals:
    void sigPanelKeyPressed(int id, int iKey, int iFlags);
    void sigPanelLeverChanged(int id, int iVal);
    void sigPanelDialChanged(int id, int iVal, int iRawVal);
    void sigInitStatusChanged(QString);
    void sigInitDone();
    void sigCaptureCardUserBitsReceived(int iIndex, int iTc, int iUserBit);
    void sigUpdateBank(ClipNum iNum);
    void sigClearAllClips();
    void sigTryConnectQvrMngSuccess();
    void sigConnectQvrMngSuccess();
    void sigCloseApp();

protected slots:
    void init();
    void sync();
    void slotConnectQvrMng();
    void slotTryConnectQvrMngSuccess();
    void connectQvrMngSuccess();
    void tryConnectQVR();
    bool exit();
    void quit();
    void initDone() {}
    void initServerList();
    void qvrmDisconnected(int iErrorNo);
    void reconnectQvrm(int iErrorNo);
    void captureCardUserBitsReceived(int iIndex, int iTc, int iUserBit);
    void serverInfoChanged(QString strServerId, bool bConnectStateChanged, bool bPush, bool bNameChanged);
    void ptpDomainChanged(int iPriVal, int iSecVal);
    void transcodeProgress(TranscodeTaskInfo ti);
    void maintenanceModeChanged(int mode, bool bCanEdit);
    void portNameChanged(qvr::ServerPort port, QString strName);
    void slot4kCutoutMakeStill(int iPgmNo, QString strSvrId, QString strClipId, int iTc, int iMode);
    void slot4kCutoutClearStill(int iPgmNo, QString strSvrId, QString strClipId);
    void serverStatusUpdated(QString strServerId, GlobalStatusItem iItem, QString strVal);
    void resetServers();
    void resourceStateChanged();
    void modifyClipTcDone(ClipNum) {}
    void screenAdded(QScreen *) {}
    void transferIpChanged() {}
    void archiveError() {}
    void panelKeyPressed(int id, int iKey, int iFlags);
    void panelLeverChanged(int id, int iVal);
    void panelDialChanged(int id, int iVal, int iRawVal);

private:
    MainController();
    ~MainController() override;
    int refreshServerList(QVector<qvr::ServerInfo> *servers);
    bool isTranscodeMode(const QString &serverId) const;
    QString managerText() const;
    bool checkCardConfiguration();
    void loadTranscodeTasks();

    CaptureCardInfo m_cardInfo;
    AppClipManager *m_pClipManager = nullptr;
    SettingData *m_pSetting = nullptr;
    QMap<int, std::shared_ptr<PanelController>> m_mapPanels;
    std::shared_ptr<PanelController> m_keyboardPanel;
    std::shared_ptr<XAVCServerController> m_serverCtrl;
    std::shared_ptr<MediaGatewayController> m_mediaGateway;
    QWidget *m_pMainWindow = nullptr;
    UIBrowser *m_pBrowser = nullptr;
    UISetting *m_pUISetting = nullptr;
    MainController *m_pStatusSender = nullptr;
    bool m_bInitialised = false;
    bool m_bSyncing = false;
    int m_iCurServerIndex = -1;
    // Guards the panel map's look-ups from the panel threads and the
    // connected-state map.
    mutable QMutex m_panelMutex;
    std::unique_ptr<RealPanelCtrlModule> m_pPanelModule;  // when init made it
    QMap<int, bool> m_mapPanelConnected;
    UIServerIpInput m_addressWindow;
    QvrMngDisconnected *m_disconnectedWindow = nullptr;
    bool m_bServerConnected = false;
    bool m_bChoosingServer = false;
    bool m_bQvrmConnected = false;
    QString m_strLocalServerId;
    QString m_strSelectedServerId;
    bool m_bExtRefOk = true;
    bool m_bRestart = false;
    bool m_bQuitting = false;
    bool m_bSettingsRead = false;  // Setting.xml was read (or tried) by init
    int m_iRemotePort = -1;
    std::unique_ptr<SettingData> m_importedSettings;
};
