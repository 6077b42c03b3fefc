#pragma once
// One output channel: a decoder port of the local server that plays to a
// program output. It knows what is on the port (live camera or record train,
// clip, playlist), the channel's marks and position, and names itself on the
// browser and the monitors. Everything but the timecode and user bits runs in
// the GUI thread.

#include <QMap>
#include <QMutex>
#include <QObject>
#include <QString>
#include <QVector>

#include "AppClipObj.h"
#include "ClipNum.h"
#include "Playlist.h"
#include "RecordTrain.h"
#include "ServerClipId.h"
#include "StillPoint.h"
#include "TimeCode.h"

class AppClipManager;
class DisplayMng;
class PanelController;
class PlaylistController;
class SettingData;
class UIBrowser;
class XAVCServerController;

class PgmController : public QObject {
    Q_OBJECT
public:
    static constexpr int kNoPort = 8;

    PgmController(XAVCServerController *server, int pgm, int cam);
    ~PgmController() override;

    void setViewer(QObject *viewer, UIBrowser *browser);
    // "PGM"/"PRV" in program/preview mode, else "PGM1", "PGM2"; "PGM0" for
    // any other channel.
    QString channelLabel() const;
    // The server whose name and camera describe what is on the channel.
    QString sourceServerId() const;
    void showInfo();
    void updateTitle(int cam, bool force);
    void refreshCamPort();
    // The live server changes; returning to the local server asks the next
    // refreshCamPort to restore the local camera.
    void setCurrentServer(const QString &serverId);

    // Loading and transport. Each sends one request for the output port and
    // answers whether the manager client took it.
    bool doViewClip(const ClipNum &num);
    bool loadClip(const AppClipObj *clip, int tc, int flags, bool checkSharePlay);
    bool play(int speed);
    bool cueup(int tc, int mode, bool preroll, int flags, bool reset);
    // The manager confirmed a load of num.
    void reloadClip(const ClipNum &num, int flags);
    void clearLoadedClip(bool setIdle);
    // Angles: camera numbers the operator may switch to.
    void updateAvailableAngles();
    bool switchAngle(int n);
    bool loadAngleClip(const AppClipObj *clip);
    bool canViewClip(const ClipNum &num);
    bool canLoadPlaylistHere() const;
    // Changes the transport status; the same status is left alone.
    void setOsdStatus(int status, bool send);
    bool playlistLoaded() const { return m_iSourceType == 3 && m_plLoc.isValid(); }

    QMutex m_mutexLtc;
    QMutex m_mutexUserBits;
    int m_iPgm;
    int m_iCam;
    int m_iCamPort = kNoPort;
    int m_iOutPort = kNoPort;
    int m_iCurSpeed = 0;
    int m_iLtc = -1;
    int m_iUserBits = 0;
    TimeCode m_tcIn;
    TimeCode m_tcOut;
    quint8 m_bCtrl = 1;
    ClipNum m_clipNum;
    ClipLoc m_plLoc;
    int m_iSourceType = 1;  // 1 live, 2 clip, 3 playlist
    RecordTrain m_recordTrain;
    PanelController *m_pCtrlPanel = nullptr;
    PanelController *m_pPanel = nullptr;
    XAVCServerController *m_pServer;
    AppClipManager *m_pClipMgr;
    QObject *m_pViewer = nullptr;
    int m_iStatus = 1;  // 1 idle or live, 2 cued, 3 playing
    SettingData *m_pSetting;
    UIBrowser *m_pBrowser = nullptr;
    QVector<int> m_angles;
    int m_iCutoutSpeed = 0;
    int m_iLeverDir = 1;
    QMap<int, RecordTrain> m_recordTrains;
    int m_iRecTrainMode = 0;  // 0 live, 1 selected file
    int m_iLoopMode = 3;
    QString m_strClipServerId;
    QString m_strLiveServerId;
    quint8 m_bLoopPlay = 0;
    quint8 m_bRestoreLocalCam = 0;
    int m_iLocalCam = 1;
    QString m_strHomeServerId;
    quint8 m_bLoopRange = 0;
    int m_iLoopIn = 0;
    int m_iLoopOut = 0;
    quint8 m_bRunning = 0;
    int m_iPlaySpeed = 100;
    QString m_strStillServerId;
    QString m_strStillClipId;
    int m_iStillTc = -1;
    int m_iStillMode = 0;
    quint8 m_bStill = 0;
    QString m_strCueOsd;
    TimeCode m_tcCur;
    TimeCode m_tcShowIn;
    TimeCode m_tcShowOut;
    QMap<int, RecordTrain> m_liveTrains;
    quint8 m_bClipCreating = 0;
    quint8 m_bClipRecording = 0;
    AppClipObj m_clip;
    quint8 m_bPreroll = 0;
    QVector<StillPoint> m_cutoutStillPoints;
    QVector<StillPoint> m_stillPoints;
    DisplayMng *m_pDisplay = nullptr;
    PlaylistItem m_item;
    quint8 m_bFromClip = 0;
    quint8 m_bLoadDone = 0;
    int m_iLoadFlags = 0;
    PlaylistController *m_pPlaylistCtrl = nullptr;
    QString m_strPanelIn;
    QString m_strPanelOut;
    QString m_strPanelDur;
    QMap<int, QString> m_osdTexts;
    quint8 m_bLeverDirChanged = 0;
    QString m_strShownIn;
    QString m_strShownOut;
    QString m_strShownDur;
    QMap<int, TimeCode> m_marksIn;
    QMap<int, TimeCode> m_marksOut;
    QMutex m_mutexPlaylist;
    Playlist m_playlist;
    ServerClipId m_loadedId;

signals:
    void sigFtcChanged(int iFtc, TimeCode *pCur, TimeCode *pIn, TimeCode *pOut, QString *pDur);
    void sigStillZoomTcChanged(int iFtc, TimeCode *pCur, TimeCode *pIn, TimeCode *pOut, QString *pDur);
    void sigGotoTC4playlist(int iTc);
    void sigLTCChanged(int iLtc);
    bool sigHasMark(TimeCode tc);
    void sigFTCChanged(int iFTC);
    void sigPlaylistCursorChanged(int iPos);
    void sigLoad(PgmNum iPgm);

private:
    QString cameraLabel(int cam) const;
    // Gives the playlist on the channel back to the repository.
    void releasePlaylist();
};
