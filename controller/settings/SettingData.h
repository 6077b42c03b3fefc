#pragma once
// The controller's settings store: every operator setting with its default,
// the working values several parts share, the server list, port names,
// labels and viewer layouts, and the reader and writer of Setting.xml and
// ViewerLayout.xml. The store constructed last is the current one.

#include <QMap>
#include <QMutex>
#include <QObject>
#include <QPair>
#include <QString>
#include <QStringList>
#include <QVector>

#include "ServerInfo.h"
#include "ServerPort.h"
#include "ServerPortMaps.h"
#include "XAVServerConfig.h"

// Renames a file the program cannot use out of the way, with the time in its
// name, so that nothing overwrites it.
void keepFileAside(const QString &path);

// Largest Setting.xml or ViewerLayout.xml that is read; a larger one is kept
// aside like a malformed one.
constexpr qint64 kMaxSettingFileBytes = 8 * 1024 * 1024;

// One network camera mapping (camera slot -> a camera of another server).
struct NetworkCamEntry {
    QString serverId;
    int camNumber = 0;
    int serverCam = 255;  // 255: none
    int kvbChannel = -2;  // 0..7, -1 none, -2 not given
    bool counts() const { return !serverId.isEmpty() && serverCam != 255; }
};

class SettingData : public QObject {
    Q_OBJECT
public:
    SettingData();
    ~SettingData() override;
    SettingData(const SettingData &) = delete;
    SettingData &operator=(const SettingData &) = delete;

    // The store constructed last; null before the first.
    static SettingData *current();

    // The controller's program-data folder, ending with a separator.
    static QString getAppDataPath();

    bool saveSetting(const QString &path);
    bool loadSetting(const QString &path);
    int getPgmMode();

    // --- server list ---
    void initServerList(const QVector<qvr::ServerInfo> &infos);
    void changeServer(ServerChangedType kind, const QString &id, const XAVServerConfig &value);
    void setPushServerId(const QString &id) { m_strPushServerId = id; }
    bool isServerUnknown(const QString &id) const;
    void getServerConfig(const QString &id, XAVServerConfig &out) const;
    QString getServerName(const QString &id) const;

    // --- port names, labels, port mapping ---
    void setPortName(const qvr::ServerPort &port, const QString &name);
    QString getPortName(const QString &serverId, int port) const;
    QString getCamLabel(const QString &serverId, int cam) const;
    QString getLocalCamLabel(int port) const;
    QString getNetworkCamLabel(int cam) const;
    QString getPgmLabel(int pgm) const;
    QString getOutputLabel(int pgm) const;
    static QString getPortLabel(int port);
    QString getViewerLabelOfPort(const QString &serverId, int port) const;
    static int getCamNumberOfLabel(const QString &label);
    int getPortOfViewerLabel(const QString &serverId, const QString &label) const;
    int getPgmCount() const;
    int getPortOfPgm(int pgm) const;
    int getPortOfLocalCam(int cam) const;
    int getPortOfCam(const QString &serverId, int cam) const;
    int getCamOfPort(const QString &serverId, int port) const;
    int getCamPortState(const QString &serverId, int cam) const;
    bool isNetworkCamServer(const QString &serverId, QList<NetworkCamEntry> *entries = nullptr) const;
    bool getNetworkCam(int cam, NetworkCamEntry *entry = nullptr) const;
    void assignKvbChannel(int cam, int channel);
    QVector<int> unusedKvbChannels() const;
    int getMainPanel() const;
    int getTcFrameLimit() const;
    bool isServerOptionSet() const;
    bool isServerModeByte21() const;
    QString makeClipName(const QString &serverId, int cam, int port, const QString &date, const QString &tc,
                         const QString &pattern) const;

    // --- viewer layouts ---
    void initViewerLayoutData();
    bool loadViewerLayoutData(const QString &path);
    bool saveViewerLayoutData(const QString &path);
    QStringList &getViewerLayout(int key);
    QString viewerModeText();

    // The server link the label and port look-ups read; null in a store
    // without one (they then fall back as for an unknown server).
    void setServerController(ServerPortMaps *ctrl) { m_pServerCtrl = ctrl; }

signals:
    void sigUpdateSetting(int iItem);

public slots:
    void resourceStateChanged(const ResourceStateData &states);
    void serverInfoChanged(const qvr::ServerInfo &info);
    void serverStatusUpdated(const QString &strServerId, GlobalStatusItem iItem, const QString &strVal);

public:
    // --- persistent fields (Setting.xml), in file order ---
    int m_iPgmMode = 6;
    int m_iLeverRangeMin = -100;
    int m_iLeverRangeMax = 100;
    int m_iFastJogRatio = 20;
    QString m_strXAVServerIp;
    QString m_strSelectedRemoteName;
    QString m_strMeidaGateWayIp;
    QString m_strMeidaGateWaySvrDir = QStringLiteral("/TLV-7700/InternalStorage1");
    QString m_strJobRefreshInterval = QStringLiteral("10");
    int m_iDefaultClipDur = 1024;
    bool m_bEnableDefaultClipDur = false;
    QString m_strMediaGateWayDiskName;
    int m_iRecTrainOutMode = 0;
    int m_iAutoNameClipMode = 0;
    int m_iPostRollDur = 2;
    int m_iPgm1ChaseDelayDur = 0;
    int m_iPgm2ChaseDelayDur = 0;
    int m_iPlaylistPreRollDur = 0;
    int m_iPlaylistPostRollDur = 0;
    int m_iPgmSpd = 50;
    int m_iLeverEngageMode = 0;
    bool m_bRecallClipOn = true;
    int m_iRecordKeyMode = 1;
    int m_iPlayKeyMode = 0;
    int m_iPortCount = 4;
    bool m_bLoopRecOn = false;
    QString m_strPushServerId;
    int m_iMarkMode = 1;
    int m_iPanelMode = 0;
    int m_iLeverMode = 0;
    int PushMachineType = 0;
    QString EvsDriveName;
    bool m_bEditFromQVR9 = false;
    bool m_bPLSamllSize = true;
    QMap<int, int> PanelConfig{{1, 3}, {2, 4}};
    int RecordingPorts = 255;
    int AutoCam = 255;
    bool FreezeOnCuepoints = false;
    int Guardbands = 5;
    int HfrTcMode = 1;
    int LoadPlaylistMode = 0;
    bool m_bIsTcFromXavc = true;
    bool PgmPrvMode = false;
    bool PreviewWithDummyClip = false;
    int TakeEffectDur = 5;
    int PrerollValue = 5;
    QString m_strQvrMngIp;
    QString m_strQvrMngCmdPort;
    QString m_strQvrMngTcPort;
    bool m_SharePlay = false;
    QString m_strPrimaryQvrMngIp;
    QString m_strPrimaryQvrMngPort = QStringLiteral("51000");
    QString m_strSecQvrMngIp;
    QString m_strSecQvrMngPort;
    int m_iDefaultEffectMode = 1;
    int m_iDefaultSpdForHfrClip = 0;
    int m_iInsertInPlaylistMode = 0;
    int m_iVideoEffectDur = 5;
    int m_iAudioEffectDur = 5;
    bool m_bLockToVideo = true;
    bool AudioSlowMotion = false;
    bool AdvanceAudioEditing = false;
    int m_iSwapAudioTrackMode = 0;
    int m_iCharacterSuper = 0;
    bool m_bSharePlayFromRXC = false;
    int m_iViewerLayoutMode = 0;
    int m_iDefaultScreenMode = 1;
    bool m_bMetadataOnOSD = false;
    int m_iDefaultCueupMode = 1;
    int m_iMetadataClipNameMode = 1;
    int m_iBrowseKeyMode = 1;
    int m_iDefaultNameIndex = 0;
    int m_iAuxSourceChannel = 1;
    int m_iAuxOutputTrack = 0;
    bool m_bImpulseJog = true;
    int m_iHfrJogMode = 0;
    QMap<int, QString> DefaultName;
    QMap<int, bool> AddSpace;
    QMap<int, bool> ChooseType;
    QMap<int, NetworkCamEntry> NetworkCams;
    bool m_bInOutDurOnOSD = false;
    int m_iDefaultInPointTc = 16777216;
    bool m_bMarkForEachAngle = false;
    bool m_bEffectByTwoPorts = false;
    bool m_bOutPointInclude = true;
    bool m_bShowPushDlg = false;
    int m_iPlstMaxSpd = 0;
    bool m_bDlgForPlaylist = false;
    bool m_bDlgForCutout = false;
    int m_iPlFirstLeverMode = 0;

    // Where the remote-control server listens; kept in the file only when it
    // differs from the default.
    QString m_strRemoteListenAddress = QStringLiteral("127.0.0.1");
    int m_iRemoteListenPort = 50001;
    // The id the media gateway knows this application by (empty: the built-in
    // id) and the folder where the gateways' shares are mounted (empty: the
    // program-data folder's "Shares"); kept in the file only when set. The
    // id is never written to the log.
    QString m_strMgwApplicationId;
    QString m_strMgwShareRoot;

    // --- working values ---
    QMutex m_mutex;         // first lock
    QMutex m_mutexTcXavc;   // second lock
    int m_iCurUIMode = 0;
    // True while the UI mode is the settings mode; the panel's LCD view reads it.
    bool m_bSettingsMode = false;
    bool m_bCutoutMode = false;
    bool m_bPaintServerOn = false;
    QString m_strLocalServerId;
    QVector<XAVServerConfig> m_vecServers;
    QMap<QString, QMap<int, QString>> m_mapPortNames;
    QMap<int, QStringList> m_viewerLayoutData;
    QString m_strClipNamePattern;
    int m_iClipNameDlgFlag = 0;
    int m_iPushPage = -1;
    int m_iPushBank = -1;
    bool m_bPushDlg = false;
    bool m_bLeverEngage = false;
    bool m_bUIModeChanged = false;
    int m_iDisplayValue = 0;
    bool m_bCaptureDisplay = true;  // captured frames reach the viewers; under m_mutex
    int m_iViewerScreen = 0;  // 1 while the browser shows its Viewer mode
    int m_iCardCount = 0;     // codec cards found at start
    QMap<int, int> m_mapCamKvb;
    QVector<int> m_vecKvbChannels;
    int m_iLocalFormat1 = 2;
    int m_iLocalFormat2 = 2;
    int m_iLocalWidth = 1920;
    int m_iLocalHeight = 1080;
    QMap<int, QPair<int, int>> m_mapPgmPairs{{1, {1, 1}}, {2, {2, 2}}};
    QMap<int, QPair<int, int>> m_mapPgmPairsCopy{{1, {1, 1}}, {2, {2, 2}}};
    int m_iServerNumber2 = 0;  // the four numbers the server link copies
    int m_iServerNumber3 = 0;
    int m_iServerNumber4 = 0;
    int m_iServerNumber5 = 0;

private:
    ServerPortMaps *m_pServerCtrl = nullptr;
};
