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
#include "CutoutCtrlKeyFrames.h"
#include "ClipNum.h"
#include "MakeClipParam.h"
#include "Playlist.h"
#include "RecordTrain.h"
#include "ServerClipId.h"
#include "StillPoint.h"
#include "TimeCode.h"

class AppClipManager;
class ChannelDisplay;
class ChannelOverlay;
class ChannelPanel;
class PlaylistController;
class SettingData;
class XAVCServerController;

class PgmController : public QObject {
    Q_OBJECT
public:
    static constexpr int kNoPort = 8;

    PgmController(XAVCServerController *server, int pgm, int cam);
    ~PgmController() override;

    void setViewer(QObject *viewer, ChannelDisplay *browser);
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
    // Puts the selected camera live; failures are told on the own panel
    // (ownPanel) or the controlling one.
    bool loadCam(bool ownPanel);
    // Leaves a clip for the live picture it came from, or the camera.
    bool backToLive();
    bool playForCutout(int speed);
    // type 1 follows the recording, 2 plays from its start, others at the
    // position (tc with fromTc).
    bool playCamRecordTrain(int cam, int type, bool fromTc, TimeCode *tc);
    bool loadNextCamRecordTrain(int cam, int type);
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
    bool canLoadPlaylistHere() const;

    // Live chase and record trains. loadLiveCam answers -1 when the camera
    // has no record train to chase.
    int chaseDelaySeconds() const;
    int loadLiveCam(int cam, int speed, int tc, bool useMarkIn, bool live, bool fromTc, TimeCode *t);
    bool playLive(int recPort, int decPort, int speed, int tc);
    bool loadRecordTrain(int decPort, RecordTrain *rt, int speed, int tc, int mode);
    void refreshLocalRecordTrains();
    // The manager's answer to a record-train load.
    void setLoadedRecordTrain(const RecordTrain &rt, bool loaded);
    // Loop between the clip's or playlist's in and out (1) or not (0).
    bool setLoopPlay(int mode);
    // The browser's loop-play button.
    void setLoopPlaySwitch(bool on);
    // Asks a playing playlist for its next clip (type 0) or the one after.
    bool playlistNextClip(int type);

    // Making and trimming clips. makeClip writes 1 to 4 to *err when it
    // fails for a reason the caller tells the operator.
    bool makeClip(const ClipLoc &loc, int camMask, int primary, int secondary, int *err);
    bool buildMakeClipParam(const ClipLoc &loc, int cam, const RecordTrain *train, TimeCode in, TimeCode out,
                            MakeClipParam *entry, bool hfr, int port);
    // index -1 chooses the entry without a role whose clip id sorts first.
    static void setEntryRole(QVector<MakeClipParam> &entries, int index, int role);
    bool trimClipIn();
    bool trimClipOut();
    bool canTrimClip(const AppClipObj *clip) const;
    bool isLocationInUse(const ClipLoc &loc) const;

    // Still points, monitor lines, control mode and the live cut-out.
    void makeStill();
    void clearStill(bool resend);
    void updateStillPoints();
    void clearServerStillPoints();
    // 12 control mode, 30/65 transport status, 50 play-out, 109 cue text.
    void sendMonitorStatus(int code);
    void showCtrlMode(bool duringEffect);
    bool sendCutoutControl(const CutoutCtrlKeyFrame &kf);

    // Source, overlays and the loads of a location or a playlist item.
    void changeSourceType(int type);
    QString liveServerId() const;
    QString serverName() const;
    void updateOverlay();
    void updateClipOverlay(bool withClip);
    void updatePlaylistOverlay();
    void updateLiveOverlay();
    // 0 full overlay layout, 1 compact.
    void setOverlayState(int state);
    bool loadServerClip(const QString &serverId, const ClipLoc &loc, int n, bool flag);
    bool loadPlaylistItem(const PlaylistItem &item, int n, bool flag);
    bool isPlayingPlaylist() const;
    bool hasLoadedId() const;
    void resetInOut();
    // The angle of a location to load: the same camera as the reference,
    // a marked angle, or the next one the local server can play.
    AppClipObj *findPlayableClip(const ServerClipId &ref, const QString &serverId, const ClipNum &target, int n,
                                 bool recall);
    void setCtrlMode(quint8 mode);

    // Position, marks and their displays. Marks are kept per camera; the
    // setting for marks per angle decides which are in force.
    void userBitsReceived(int tc, int userBits);
    void setMarkIn(int cam, const TimeCode &tc);
    void setMarkOut(int cam, const TimeCode &tc);
    TimeCode markIn(int cam) const;
    TimeCode markOut(int cam) const;
    void updatePositionText(const TimeCode &audioIn, const TimeCode &audioOut, const QString &remaining);
    void updateInOutDur();
    void updateCueText();
    // Moves the cursor of the channel's playlist to the position and shows
    // where the playlist stands; the outputs may be null.
    void updatePlaylistPosition(int packedTc, TimeCode *audioIn, TimeCode *audioOut, QString *remainText);
    // Sends a monitor text only when it changed.
    void sendOsdText(int key, const QString &text);
    // In, out and position of the loaded clip for a port timecode.
    void computeClipTimes(TimeCode *in, TimeCode *out, TimeCode *pos, int portTc, int *ratio);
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
    ChannelPanel *m_pCtrlPanel = nullptr;
    ChannelPanel *m_pPanel = nullptr;
    XAVCServerController *m_pServer;
    AppClipManager *m_pClipMgr;
    QObject *m_pViewer = nullptr;
    int m_iStatus = 1;  // 1 idle or live, 2 cued, 3 playing
    SettingData *m_pSetting;
    ChannelDisplay *m_pBrowser = nullptr;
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
    // Set while a load from another server goes on with the manager's answers.
    bool m_bRemoteAnswered = false;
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
    ChannelOverlay *m_pDisplay = nullptr;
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

public slots:
    void viewClip(ClipNum iClip);
    bool canViewClip(ClipNum iClip);
    bool canLoadPlaylist(ClipNum iPL);
    bool canViewCam(CamNum iCam, QString strServerId);
    void viewCam(CamNum iCam);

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
    // The info line and overlay item 1 after the camera changed.
    void showCamera(int cam);
    // Frames of the chase delay in a timecode mode.
    int chaseDelayFrames(const cmn::timecode_format &fmt) const;
    // Gives the playlist on the channel back to the repository.
    void releasePlaylist();
};
