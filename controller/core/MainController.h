#pragma once
// The object that ties the controller together: it holds the server link,
// the windows it drives and the control panels, receives panel, capture and
// remote-control events through three delegate interfaces, runs the start-up
// and the manager connection, and the settings export and import.
// One per process, created on first use, living in the GUI thread.

#include <QAtomicInt>
#include <QList>
#include <QMap>
#include <QMutex>
#include <QObject>

#include <array>
#include <QPixmap>
#include <QPointer>
#include <QSet>

#include <atomic>
#include <functional>
#include <memory>

#include "ClipNum.h"
#include "CutoutCtrlKeyFrames.h"
#include "ClipCellHost.h"
#include "PanelCtrlDelegate.h"
#include "PanelCommandHost.h"
#include "PanelController.h"
#include "ProtocolRecords.h"
#include "RecordTrain.h"
#include "ServerClipId.h"
#include "TranscodeTaskInfo.h"
#include "UIMode.h"
#include "UIServerIpInput.h"
#include "UISetting.h"
#include "XAVServerConfig.h"
#include "YVTCtrlServer.h"
#include "Zx60Delegate.h"

class AppClipManager;
class QKeyEvent;
class AppClipObj;
class ClipName;
class StoryBoard;
class UIRecordTrainSelect;
class CutoutController;
class KuvoCorvalManagerBrowser;
class ManagerRequestWorker;
class MediaGatewayController;
class PgmController;
class PlaylistController;
class SettingData;
class UIBrowser;
class RealPanelCtrlModule;
class XAVCServerController;

// Clip id text -> clip id text (a restored document's clip list).
typedef QMap<QString, QString> ClipNumMap;

// A clip being made that a panel's playlist takes at a position once made.
struct PendingInsert {
    QString serverId;
    QString clipId;
    int in = 0;   // frames
    int out = 0;  // frames
};

// One clip of a network-copy run: source server and clip, destination clip.
struct NetworkCopyItem {
    QString srcServerId;
    QString srcClipId;
    QString dstClipId;
};
bool operator==(const NetworkCopyItem &a, const NetworkCopyItem &b);
bool operator<(const NetworkCopyItem &a, const NetworkCopyItem &b);

class MainController : public QObject,
                       public PanelCtrlDelegate,
                       public Zx60Delegate,
                       public YVTCtrlDelegate,
                       public PanelCommandHost,
                       public ClipCellHost {
    Q_OBJECT
public:
    static MainController *instance();

    void setMainWindow(QWidget *window) { m_pMainWindow = window; }
    QWidget *mainWindow() const { return m_pMainWindow; }

    static void emitInitStatus(MainController *controller, const QString &text);
    bool anyPanelEnabled() const override;
    bool hasServerAt(int index) const override;
    int serverIndexOf(const QString &id) const override;
    QString serverDisplayName(const QString &id) const override;
    QString pushDriveText() const override;
    bool archiveToPushDrive(const QVector<AppClipObj *> &clips) override;
    void connectNetworkServer(int index, bool mainPanel, std::function<void(bool)> done) override;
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
    QList<std::shared_ptr<PanelController>> panelControllers() const override { return m_mapPanels.values(); }

    // Start-up connection to the manager and the configured server. It
    // returns at once: the answers of the manager come back to the GUI thread
    // and the start-up goes on from there (initAfterConnection), or ends when
    // the address window is cancelled.
    void connectQvrmAndServer();
    void connectServerLinkSignals();
    void initMediaGateway();
    // Archive of clips through the media gateway: clips with cut-out key
    // frames are prepared by the manager, the others archived directly.
    void archiveClips(const QVector<AppClipObj *> &clips) override;
    // Asks the manager to prepare the archive of the local playlist.
    bool archivePlaylist(const ClipLoc &loc) override;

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
    std::shared_ptr<PanelController> panelController(int panelId) const override;
    // The panel step of init: panel controllers 1, 2 and 255, the module
    // bound with this object as its delegate, the panel signals wired.
    void initPanels();
    bool isPanelConnected(int panelId) const override;

    // Output channels and playlist controllers (start-up, panel changes).
    void createPgmControllers();
    void createPlaylistControllers() override;
    // The browser's storyboard; null without a browser.
    StoryBoard *storyBoard() const;
    void connectUiSignals();
    std::shared_ptr<PgmController> pgmController(PgmNum pgm) const override { return m_mapPgms.value(pgm); }
    QList<PgmNum> pgmNumbers() const override { return m_mapPgms.keys(); }
    std::shared_ptr<PlaylistController> pgmPlaylistController(PgmNum pgm) const
    {
        return m_mapPgmPlaylistCtrls.value(pgm);
    }
    std::shared_ptr<PlaylistController> panelPlaylistController(int panelId) const;
    std::shared_ptr<PlaylistController> mainPlaylistController() const { return m_mainPlaylistCtrl; }
    QList<std::shared_ptr<PlaylistController>> playlistControllers() const;
    // The camera port a channel starts on: the channel's own enabled camera.
    int nextEnabledCam(PgmNum pgm) const;
    void updatePgmInfo(PgmNum pgm);
    void updateAllPgmInfo();
    // Rebuilds the channel's control-state display (until the browser's
    // status bars exist: its info line).
    void updateControlStatus(PgmNum pgm);
    // Gives the output channels to the panels by the panel mode.
    void assignPgmsToPanels() override;
    QList<std::shared_ptr<PgmController>> pgmControllersOfPanel(const PanelController *panel) const override;
    PgmController *pgmControllerForPanel(const PanelController *panel) const override;
    // The live record timecode of the channel's camera: the last timecode
    // of that camera at its recording port; empty (offset -1) without one.
    TimeCode cameraLiveTimecode(const PgmController *pgm) const override;
    // Whether the recording ports' loop mode agrees with the setting, asked
    // on the request worker; recording starts when the answer agrees (the
    // operator is told when not).
    void startRecordingWhenModeAgrees() override;
    PlaylistController *playlistControllerForPanel(const PanelController *panel, bool create) const override;
    int mainPanelId() const override;
    std::shared_ptr<PanelController> mainPanel() const { return panelController(mainPanelId()); }
    int pgmCount() const override;

    // Control panels on screen and their slot keys.
    void initPanelLcds();
    void syncMainPanelWithBrowser();
    // The LCD's page, bank and clip-location text of a panel.
    void setPanelLcdLocation(PanelController *panel, int page, int bank);
    void updatePanelViews() override;
    void resetPanelPlaylists();
    // The record-train dialog of a channel, made on first use; null for
    // other channels.
    UIRecordTrainSelect *recTrainDialog(PgmNum iPgm);
    void panelLoadOrMakeClip(PanelController *panel, int slot) override;

    // Panel key map, page selection, playlist slots and marks.
    void setupSelectPageSoftKeys(int panelId) override;
    bool startSelectPage(PanelController *panel);
    void panelSelectClip(PanelController *panel, int index) override;
    // The search and metadata dialogs are not here yet: the panel menus'
    // calls to them are recorded with the criteria they carry.
    struct PanelDialogRecord {
        int panelId;
        PanelDialogCall call;
        int value;
        QMap<int, QString> criteria;
    };
    void panelDialogCall(PanelController *panel, PanelDialogCall call, int value) override;
    const QList<PanelDialogRecord> &panelDialogCalls() const { return m_panelDialogCalls; }
    void panelSelectPlaylistLoc(PanelController *panel, const ClipLoc &loc);
    void markInOut(PanelController *panel, bool latchedShift, bool isIn);
    // The IN and OUT keys in the panel's playlist preview.
    void markPlaylistItem(PanelController *panel, bool latchedShift, bool isIn);
    // Actions the key map binds that the panel commands provide; each is a
    // settable hook until those commands exist here.
    void setPanelCommand(int key, PanelAction action) override { m_panelCommands[key] = std::move(action); }
    void setPanelValueCommand(int hook, PanelValueAction action) override
    {
        m_panelValueCommands[hook] = std::move(action);
    }
    void toggleSettingsView() override { shortcutToggleSetting(); }
    void runSettingsAction(PanelSettingsAction action) override;
    void setControllerCamMode(int mode) override;
    // The panel commands' reach into the windows.
    void closePanelQuestion(const PanelController *panel) override;
    void openPanelConfirmDialog(PanelController *panel, int buttonType, std::function<void(int)> answered) override;
    // An explicit question in the confirmation dialog (OK and cancel),
    // not waited for; with a panel its answer also reaches the panel's keys.
    void confirmInDialog(PanelController *panel, const QString &message, const QString &title,
                         std::function<void(bool)> answered);
    void cancelTransfersAt(const ClipLoc &loc) override;
    void setPanelControlsEnabled(bool panelControls, bool third) override;
    UISetting *settingWindow() const override;

    // Shared operations of the manager events.
    bool showConfirmDialog(const QString &message, const QString &title, int buttonType) override;
    bool askConfirm(const QString &message) { return showConfirmDialog(message, QStringLiteral("Confirm"), 2); }
    void showPanelMessage(const QString &question, std::function<void()> onYes);
    void refreshClip(const QString &serverId, const ClipNum &clip);
    void updatePanelClipKeyLeds(int panelId) override;
    void updatePanelClipKeyLed(const ClipNum &clip);
    QString channelControlText(const QList<std::shared_ptr<PgmController>> &pgms) const override;
    void refreshPanelChannelTitles();
    void refreshAllSoftKeys();
    bool isLocOccupied(const QString &serverId, const ClipLoc &loc);
    // The cut-out (made at start-up for channel 1) and the clip-name dialog.
    std::shared_ptr<CutoutController> cutoutController() const { return m_cutout; }
    void setCutoutController(std::shared_ptr<CutoutController> cutout) { m_cutout = std::move(cutout); }
    // (The UI mode of the same name hides the class name here.)
    class ClipName *clipNameDialog() const { return m_pClipName; }
    void setClipNameDialog(class ClipName *dialog) { m_pClipName = dialog; }
    void updateClipNameTargets() override;
    // Clips a panel's playlist takes once they are made (panel id ->
    // position -> clip).
    void addPendingPlaylistInsert(int panelId, int position, const PendingInsert &insert);
    QMap<int, QMap<int, PendingInsert>> pendingPlaylistInserts() const { return m_mapPendingPlaylistInserts; }
    // A network-copy run: its items are copied one after the other to the
    // local server; progress and failures show on the main panel's LCD or
    // in the open dialog.
    void startNetworkCopyRun(const QList<NetworkCopyItem> &items, const ClipLoc &loc);
    QList<NetworkCopyItem> networkCopyQueue() const { return m_networkCopyQueue; }
    QMap<NetworkCopyItem, int> networkCopyProgress() const { return m_mapNetworkCopyProgress; }
    int meltRequests() const { return m_iMeltRequests; }
    // Channel playlists of a panel: bound, playing, starting play-out and
    // stepping its playlist.
    bool isPanelChannelBound(const PanelController *panel) const override;
    bool isPanelPlaylistMode(const PanelController *panel) const override;
    bool startPanelPlayout(PanelController *panel);
    void panelPlaylistStep(PanelController *panel) override;
    bool panelQuestionOpen() const override;
    void refreshPanelsOfPgm(PgmController *pgm);
    void panelSelectServer(PanelController *panel);
    bool isPgmClipLoaded(const PgmController *pgm, const QString &serverId, const ClipNum &clip) const;

    // Navigation state.
    ClipNum localCursor() const { return m_localCursor; }
    ClipNum networkCursor() const { return m_networkCursor; }
    bool cursorInLowerRow() const { return m_bLowerRow; }
    bool cursorInNetworkRow() const { return m_bNetworkRow; }
    int clipSelMode() const { return m_iClipSelMode; }
    UIMode uiMode() const override { return m_iUIMode; }
    void cutoutTake() override;
    void cutoutStepKeyFrame(bool backward) override;
    ClipNum clipboard() const { return m_clipboard; }
    int pasteMode() const { return m_iPasteMode; }
    bool isDialogFree() const;
    bool isMoveBlocked() const;
    QString networkServerId() const { return m_strNetworkServerId; }
    void setNetworkServerId(const QString &id) { m_strNetworkServerId = id; }
    // The keyboard's server choice: its last mode and server.
    int selectServerMode() const { return m_iSelectServerMode; }
    QString selectedServerId() const { return m_strSelectedServerId; }
    bool isRecording() const override { return m_bRecording; }
    // The keyboard shortcuts of the main window.
    void createShortcuts();
    void setClipLevel(const QString &serverId, const ClipNum &clip, int level);
    void clearAllPlaylistAndCutoutData();

    // The port the remote-control server listens on; the settings' port
    // (50001) unless set here.
    void setRemoteControlPort(int port) { m_iRemotePort = port; }

    std::shared_ptr<XAVCServerController> serverLink() const override { return m_serverCtrl; }
    // What the clip cells ask.
    XAVCServerController *cellServerLink() const override { return m_serverCtrl.get(); }
    bool canSharePlayOnChannel(int pgm, AppClipObj *clip) override;
    void copyClipToLocal(AppClipObj *clip) override;
    MediaGatewayController *mediaGateway() const { return m_mediaGateway.get(); }
    SettingData *settings() const override { return m_pSetting; }
    UIServerIpInput &addressWindow() { return m_addressWindow; }
    QvrMngDisconnected *disconnectedWindow() const { return m_disconnectedWindow; }
    bool isQvrmConnected() const { return m_bQvrmConnected; }
    bool isServerConnected() const { return m_bServerConnected; }
    bool isChoosingServer() const { return m_bChoosingServer; }
    bool isInitialised() const { return m_bInitialised; }
    // From init until sigInitDone, or until the start-up ended otherwise
    // (the address window cancelled, a quit).
    bool isStartingUp() const { return m_bInitialised && !m_bInitFinished && !m_bQuitting; }
    // A card input's frame, in its convert thread: to the viewers of that input.
    void frameReceived(int index, int width, int height, const unsigned char *pixels, int timecode, int userBits,
                       int kind) override;
    const Zx60InitStatus &cardInfo() const { return m_cardInfo; }
    // The codec-card check of start-up: false after the error was shown and
    // quit called.
    bool checkCardConfiguration();
    // A panel was plugged in or removed since start-up finished.
    bool isPanelConnectionChanged() const { return m_iPanelConnectionChanged.loadAcquire() != 0; }

    // What entering and leaving a UI mode does to the panels and the
    // browser's other parts.
    void enterServerViewMode();
    void enterPlaylistMode();
    void leavePlaylistMode();
    void leaveSettingsMode();
    void leaveClipNameMode();
    void enterPanelSettingsMode(PanelController *panel);
    void applyModeToPanels(int mode);
    void updateUiEnabled();
    // Browser and panels follow a page, bank or server change of a view.
    void refreshServerView(const QString &serverId);
    // Reads the cut-out settings when a reload is pending.
    void loadCutoutSetting();
    // The monitors' on-screen layouts and the ports' control status.
    void resetMonitorOsd();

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
    void sigInitSoftKeysForSelectPage(PanelController *panel);
    void sigInitSoftKeysForSelectBank(PanelController *panel);

public slots:
    // Loads a cached clip on every channel the main panel controls.
    void loadXAVC(QString strServerId, QString strClipId) override;
    // Manager events (queued from the server link).
    void makeClipDone(QString strServerId, ClipNum iClip);
    void loadClipDone(QString strServerId, PgmNum iPgm, ClipNum iClip, bool bSuccess, int iFlags) override;
    void loadPlaylistDone(QString strServerId, PgmNum iPgm, QString strPlNum, bool bSucceed, QString strMsg);
    void playlistJumpDone(PgmNum iPgm, int iType, bool bSucceed, int iStartFrame, int iCount);
    void renameClipDone(QString strServerId, ClipNum iClip, int field);
    void deleteClipDone(QString strServerId, ClipNum iClip);
    void copyClipDone(ClipNum iSrcClip, ClipNum iDstClip);
    void moveClipDone(QString strServerId, ClipNum iSrcClip, ClipNum iDstClip);
    void clipTransferProgress(ServerClipId srcClip, ServerClipId dstClip, int iProgress);
    void clipTransferProgress(bool bPush, ClipNum iLocalClip, ClipNum iRemoteClip, int iProgress);
    void clipUpdated(ClipNum iClip);
    void serverConnectStateChanged(bool bConnected);
    void pgmSpeedChanged(PgmNum iPgm, int iSpeed);
    void syncDone();
    void recordStateChanged(QString strServerId, bool bRecording, QMap<PortNo, bool> portsRecordingState);
    void pgmUserBitsReceived(PgmNum iPgm, int iTc, int iUserBit);
    void camUserBitsReceived(CamNum iCam, int iTc, int iUserBit);
    void setCueupTc(int iCueupTc) { m_iCueupTc = iCueupTc; }
    void pgmLoad(PgmNum iPgm);
    void prepareMelt(int iPanelId);
    void mgwsReady();
    // The storyboard's questions and requests.
    bool slotShowConfirmDlg(const UIMode &iMode);
    void enablePlaylistOverwrite(bool bEnable);
    void slotMeltPlaylist();
    void copyNetworkClipsToLocalPlaylist(bool bDummyOnly);
    void playlistLimitReached(const ClipLoc &loc);

    // Drag and drop of clips.
    bool canCopyOrMove(ClipNum iClip);
    bool canCopyOrMove(QPair<QString, ClipNum> iClip);
    bool canCopy(ClipNum iFromClip, ClipNum iToClip);
    bool canMove(ClipNum iFromClip, ClipNum iToClip);
    void copyOrMove(ClipNum iFromClip, ClipNum iToClip, bool bMove);
    void copyPlaylistTo(const ClipLoc &source, const ClipNum &destination, bool fromClipboard);
    void slotCopyPL(ClipNum iFromClip, ClipNum iToClip);
    QPixmap dragImage(ClipNum iClip);

    // Cursor, pages, banks and UI modes.
    void cursorChanged(int iIndex, CamNum iCam);
    void cursorDbClicked(int iIndex, CamNum iCam);
    void gotoPage(int iPage) override;
    void gotoBank(int iBank) override;
    bool canChangeToUIMode(UIMode iMode);
    void prepareToChangeUIMode(UIMode iMode) override;
    void remoteCursorChanged(int iIndex, CamNum iCam);
    void gotoRemotePage(int iPage);
    void gotoRemoteBank(int iBank);
    void prepareClearAllClips();
    void prepareClearAllData();
    void toggleRecordButton();
    void setMGIpAddress(QString strId, QString strIp);
    void angleModeChanged(int iMode);
    void slotBtnLoopPlayClicked(PgmNum iPgm, bool bClicked);
    void slotUpdateCutoutData(QString strId, CutoutCtrlKeyFrames kf, QString strServerId);
    // Media gateway events and the settings window's archive choices.
    void mgDrivesUpdated(QStringList drives);
    void evsDrivesUpdated(QStringList drives);
    void selectedMGDriveChanged(int iIndex);
    void archiveStatusUpdated(ClipNum iClip, int iProgress);
    void mgStatusUpdated(bool bActive);
    // A server's clip list arrived: the browser's labels or remote banks
    // and every panel's clip keys follow.
    void remoteClipsReady(QString strServerId);
    void dataRetrieved(QString strData, ClipNumMap clipMap);
    void retrieveMGFolder(const QString &parentId);
    void mgFoldersRetrieved(QString parentId, QStringList folders);
    void setMGFolder(const QString &id);

    // Keyboard.
    void shortcutArchive();
    void shortcutPlayStop();
    void shortcutMove();
    void shortcutCopy();
    void shortcutPaste();
    void shortcutPasteLongMode() {}
    void shortcutCall();
    void shortcutToggleSetting();
    void shortcutRename();
    void shortcutFocusInput();
    void shortcutToggleClipSelMode();
    void shortcutCursorUp();
    void shortcutCursorDown();
    void shortcutCursorUpSplit();
    void shortcutCursorDownSplit();
    void shortcutCursorUpNetwork();
    void shortcutCursorDownNetwork();
    void shortcutCursorUpPlaylist();
    void shortcutCursorDownPlaylist();
    void shortcutCursorLeft();
    void shortcutCursorRight();
    void shortcutPageUp();
    void shortcutPageDown();
    void shortcutBankUp();
    void shortcutBankDown();
    void shortcutSelServer();
    void shortcutHome();
    void shortcutEnd();
    void shortcutAngles();
    void shortcutPlaylist();
    void shortcutCopyToLocal();
    void shortcutSetPrimaryLevel();
    void shortcutSetSecondaryLevel();
    void shortcutContextMenu() {}
    void shortcutViewer();
    void shortcutSplitOrNetwork();
    void shortcutClipName();
    void shortcutCutout();
    void shortcutLocalServer() {}
    void shortcutChooseKWD() {}
    void shortcutChooseMemo() {}
    void shortcutChooseName() {}
    void shortcutImportFile() {}
    void shortcutExportFile() {}
    void shortcutEditKWDBtn() {}
    void shortcutSearchByName() {}
    void shortcutModifySTC() {}
    void shortcutLoad();
    void shortcutDelete();
    void shortcutTranscode();
    void slotConnectServer(int index);

    // Settings-window and browser changes that reach the manager, the
    // channels, the panels or the cut-out.
    void slotServerInfoChanged(ServerChangedType type, const QString &strId, const XAVServerConfig &value);
    void slotPushChanged(ServerChangedType type, const QString &strId, const XAVServerConfig &value);
    void slotReSetServerList();
    void slotRecControlChanged(const QString &strServerId, bool bStart);
    void slotCancelTranscode(const QString &strServerId, const QString &strClipId);
    void slotCharacterSuperChanged(CharacterSuperMode iMode);
    void slotHfrTcModeChanged(HfrTcMode iMode);
    void autoMaintenanceChanged(bool bOn);
    void metadataOnOSDChanged();
    void slotPortNameChanged(const qvr::ServerPort &port, const QString &strName);
    void slotInOutDurOnOSDChanged();
    void setPtpDomain(int iPriVal, int iSecVal);
    void chaseDelayChanged();
    void recordingPortsChanged();
    void panelSyncConfigChanged();
    // Record-train modes of a channel (2 is 1 with one channel).
    bool setRecTrainModeLive(PgmNum iPgm, QString strServerId);
    bool setRecTrainModeSelectedFile(PgmNum iPgm, QString strServerId);
    void recTrainInfoUpdated(RecordTrain train);
    bool canOpenRecTrainFile(QString strServerId, PgmNum iPgm, QString strFileName);
    void loadServerRecords(QString strId, PgmNum iPgm);
    bool settingsOpened();
    bool upRecTrainViewOpended();
    bool downRecTrainViewOpended();
    void clearAllClips();
    void cutoutLive(bool bLive);
    void autoStill(bool bAutoStill);
    void autoPlay(bool bAutoPlay);
    void touchZoom(bool bTouchZoom);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    // The key rules of the whole application, then the typing that goes to
    // the browser's search field.
    bool filterKeyPress(QObject *watched, QKeyEvent *key);
    bool redirectTyping(QObject *watched, QEvent *event);
    void handleServerDialogKey(class ServerSelectDialog *dialog, QKeyEvent *key);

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
    void moveCursorToCamera(int cam);
    MainController();
    ~MainController() override;
    int refreshServerList(QVector<qvr::ServerInfo> *servers);
    // The start-up's answers of the manager once a server is connected,
    // asked in one go on the request worker.
    struct StartupAnswers {
        bool haveNames = false;
        qvr::ServerPortNames portNames;
        QVector<TranscodeTaskInfo> tasks;
        bool loopAnswered = false;
        int loopMode = -1;
    };
    void initAfterConnection();
    void initWithAnswers(const StartupAnswers &answers);
    void initAfterClips();
    // The local clip list asked on the request worker; then runs when the
    // list is in the cache (at once when a sync runs already).
    void syncThen(std::function<void()> then);
    // Steps of the start-up connection, each going on from an answer the
    // request worker brings back.
    void connectManagerLater(std::function<void()> connected, std::function<void(int)> firstFailure);
    void managerUnreachable(int error);
    void connectServerLater(const QString &address, bool chosen);
    void serverNotConnected(const QString &address, const QString &message);
    void showAddressWindow();
    void addressWindowClosed();
    void serverConnected();
    void reconnectServerLater();
    void initServerList(const QVector<qvr::ServerInfo> &servers);
    QString managerText() const;
    static QVector<TranscodeTaskInfo> askTranscodeTasks(const QString &serverId);
    // Where pushed clips go on the push target server (settings' push page
    // and bank, -1 while unknown).
    void searchPushTarget();
    void runClearAllClips(const QVector<qvr::ClipInfo> &clips);
    static QPair<int, int> firstFreePushLocation(const QSet<QString> &clipIds, QVector<int> pages);
    static bool askPortNames(qvr::ServerPortNames *names);
    void applyPortNames(const qvr::ServerPortNames &names);
    void connectMediaGatewaySignals();
    void startCapture();
    void initCutout();
    // The view of the server chosen in the upper row follows a page or bank.
    void refreshUpperServerView();
    void refreshChannelClipCells(const PgmController *pgm);
    bool cutoutOn() const;
    void sendNextNetworkCopy(int shownProgress);
    void networkCopySent(const NetworkCopyItem &item, bool sent, int shownProgress);
    void showNetworkCopyProgress(const QString &srcServerId, const QString &srcClipId, int progress);
    bool panelShowsClipKeys(const PanelController *panel) const;
    void setPanelClipKeyLed(PanelController *panel, int slot, bool loaded, const ClipLoc &loc,
                            const QString &serverId);
    // The cursor the keyboard works on: the network row's or the local one.
    ClipNum currentCursor() const { return m_bNetworkRow ? m_networkCursor : m_localCursor; }
    QString currentCursorServer() const { return m_bNetworkRow ? m_strNetworkServerId : m_strLocalServerId; }
    void setCursorSlot(int slot, CamNum cam);
    void runPanelCommand(int key, PanelController *panel);
    bool confirmMoveInUseClips(PanelController *panel, const ClipNum &dest, const QVector<AppClipObj *> &clips,
                               const std::function<void()> &action);
    // Manager requests that wait for their answer go through the request
    // worker; what the answer decides runs on the GUI thread afterwards.
    void postManagerRequest(std::function<void()> job) override;
    bool sendTransferLater(const QString &source, const QString &destination, const QMap<QString, QString> &map,
                           int op);
    void askCanRemoveClips(const QString &serverId, std::function<void(bool)> then);
    bool lastCanRemoveClipsAnswer(const QString &serverId);
    void pasteClips(const ClipNum &source, const QString &sourceServer, const ClipNum &dest,
                    const QString &destServer, int pasteMode, int clipSelMode);
    void deleteClipsAt(const ClipNum &cursor, int clipSelMode);
    bool loopRecordingAgrees(bool answered, int mode);
    void askClearAllClips(const QVector<qvr::ClipInfo> &clips);
    void archiveClipsWith(const QList<ServerClipId> &ids, const QMap<QString, CutoutCtrlKeyFrames> &cutoutData);

    Zx60InitStatus m_cardInfo;
    // The timecode text of each card input, rewritten by its frames.
    std::array<QString, 8> m_tcLabels;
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

    // Output channels by bit value and their playlist controllers.
    QMap<PgmNum, std::shared_ptr<PgmController>> m_mapPgms;
    QMap<PgmNum, std::shared_ptr<PlaylistController>> m_mapPgmPlaylistCtrls;
    QMap<int, std::shared_ptr<PlaylistController>> m_mapPanelPlaylistCtrls;
    std::shared_ptr<PlaylistController> m_mainPlaylistCtrl;
    QList<std::shared_ptr<PlaylistController>> m_listPlaylistCtrls;
    mutable QMutex m_playlistMutex;
    QMap<int, QList<std::shared_ptr<PgmController>>> m_mapPanelPgms;
    QMap<int, PanelAction> m_panelCommands;
    QMap<int, PanelValueAction> m_panelValueCommands;

    // Navigation.
    ClipNum m_localCursor{0, 0, 0, 1, false};
    ClipNum m_networkCursor{0, 0, 0, 1, true};
    bool m_bLowerRow = false;
    bool m_bNetworkRow = false;
    int m_iClipSelMode = 0;
    UIMode m_iUIMode = UIModeNone;
    UIMode m_iModeBeforeSettings = Split;
    // The pre-roll as the settings view found it.
    int m_iPrerollAtSettings = 0;
    UIMode m_iLastSplitOrNetworkMode = Split;
    QString m_strNetworkServerId;
    int m_iNetworkServerIndex = -1;
    int m_iSelectServerMode = 0;
    // Keyboard clipboard.
    ClipNum m_clipboard;
    QString m_strClipboardServerId;
    int m_iPasteMode = 0;

    // Manager events.
    QMap<int, int> m_mapCamTc;
    int m_iCueupTc = -1;
    bool m_bRecording = false;
    QMap<QString, bool> m_mapClearingClips;
    bool m_bMeltPending = false;
    // Melt requests from the storyboard; the melt dialog takes them later.
    int m_iMeltRequests = 0;
    int m_iMeltPreparations = 0;
    QMap<int, QMap<int, PendingInsert>> m_mapPendingPlaylistInserts;
    QList<NetworkCopyItem> m_networkCopyQueue;
    QMap<NetworkCopyItem, int> m_mapNetworkCopyProgress;
    ClipLoc m_networkCopyLoc;
    std::unique_ptr<ManagerRequestWorker> m_requestWorker;
    // Connection attempts to the manager, apart from the requests so that
    // none of those waits behind a manager that does not answer.
    std::unique_ptr<ManagerRequestWorker> m_connectWorker;
    // Counts the start-up connection's steps: an answer of an older step
    // (before a Set, a loss, a quit) is dropped.
    std::atomic<int> m_iConnectRun{0};
    // The servers the manager listed with the last server answers.
    QVector<qvr::ServerInfo> m_vecManagerServers;
    bool m_bInitFinished = false;
    // The manager's last answer per server on removing clips, for the drag
    // checks, and the servers asked again meanwhile.
    QMap<QString, bool> m_mapCanRemoveClips;
    QSet<QString> m_setCanRemoveAsked;
    std::shared_ptr<CutoutController> m_cutout;
    class ClipName *m_pClipName = nullptr;  // the class, not the UI mode
    // Window visibility as the GUI thread last saw it: the panel key gate
    // reads these from the panel thread.
    QAtomicInt m_iSettingsVisible{0};
    QAtomicInt m_iRecTrainVisible{0};
    QPointer<UIRecordTrainSelect> m_recTrainDialogs[2];
    PgmController *recTrainChannel(PgmNum iPgm) const;
    QMap<int, bool> m_mapPanelStart;
    // Set from the panel threads when a panel comes or goes.
    QAtomicInt m_iPanelConnectionChanged{0};
    bool m_bCutoutSettingPending = true;
    bool m_bRedirectingKey = false;
    QList<PanelDialogRecord> m_panelDialogCalls;
};
