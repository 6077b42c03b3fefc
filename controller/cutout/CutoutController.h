#pragma once
// The cut-out controller of output channel 1. It keeps the key frames of
// the local clips (the manager's arrive directly in the manager client's
// thread, hence the lock), the channel it follows, the program viewer and
// key-frame widget it is attached to while a cut-out mode is shown, the
// key points the viewer paints, the current clip's key frames, and the
// operator's preferences, which live in the cut-out settings file.

#include <QMap>
#include <QMutex>
#include <QObject>
#include <QPoint>
#include <QPointer>
#include <QString>
#include <QTimer>
#include <QWidget>

#include <memory>

#include "ClipNum.h"
#include "CutoutKeyPoint.h"
#include "CutoutPoint.h"
#include "CutoutSettingFile.h"
#include "CutoutSourceInfo.h"
#include "CutoutThread.h"
#include "ManagerRequestWorker.h"
#include "CutoutCtrlKeyFrames.h"
#include "PerspectiveCalculator.h"
#include "Playlist.h"
#include "QVRMRequestRecords.h"
#include "RecordTrain.h"
#include "ServerClipId.h"

class CutOutWidget;
class CutoutCalculator;
class DirectDrawWidget;
class PgmController;
class QWidget;

class CutoutController : public QObject {
    Q_OBJECT
public:
    explicit CutoutController(std::shared_ptr<PgmController> pgm);
    ~CutoutController() override;

    // The source point shown at the centre of a window aimed at a touched
    // point with a zoom: the perspective moves it off the touched point.
    Coordinate windowCentre(const Coordinate &point, float fZoom) const;

    // The channel the cut-out follows; none when the channel went away.
    PgmController *channel() const { return m_pgm.lock().get(); }
    QString serverId() const { return m_strServerId; }
    QMap<QString, CutoutCtrlKeyFrames> cutoutData() const;
    // The program viewer the cut-out works on, and whether editing runs.
    QWidget *attachedView() const { return m_view; }
    bool isEditing() const { return m_bEditing; }
    // The main controller's hook on entering a cut-out mode: the program
    // viewer and the browser's key-frame widget ("m_cutOutListWidget").
    void attachToPgmView(QObject *browserPart, QWidget *pgmView);
    // Takes the widgets for a cut-out mode: connects their signals, reads
    // the settings file into them the first time, shows the key points.
    void attach(CutOutWidget *widget, DirectDrawWidget *viewer);
    CutOutWidget *cutoutWidget() const;
    // The preferences the settings file keeps.
    int zoomLimit() const { return m_iZoomLimit; }
    bool keyPointsShown() const { return m_bShowKeyPoints; }
    int curveValue() const { return m_iCurveValue; }
    // Where the settings file lives; tests point it elsewhere.
    void setSettingFilePath(const QString &path) { m_strSettingPath = path; }
    void readCutoutSetting();
    bool writeCutoutSetting() const;
    // Builds the info text and sends it to the browser.
    void setCutoutInfo();
    void setServerId(const QString &id) { m_strServerId = id; }

    // The still view and the channel state the events reset.
    bool stillViewOpen() const { return m_bStillViewOpen; }
    void setStillViewOpen(bool open) { m_bStillViewOpen = open; }
    void resetStillView();
    void resetChannelState();
    int stillViewResets() const { return m_iStillResets; }
    int channelStateResets() const { return m_iChannelResets; }

    bool keyFrameEditing() const { return m_bKeyFrameEditing; }
    void setKeyFrameEditing(bool on) { m_bKeyFrameEditing = on; }
    bool liveKeyFrameMode() const { return m_bLiveKeyFrameMode; }
    void setLiveKeyFrameMode(bool on) { m_bLiveKeyFrameMode = on; }
    // The operator's toggles: live zoom, a still at each key frame, play on
    // from a key frame, zoom by touch.
    bool cutoutLive() const { return m_bCutoutLive; }
    bool liveZoomedIn() const { return m_bLiveZoomedIn; }
    int liveZoom() const { return m_iLiveZoom; }
    CutoutPoint liveBasePoint() const { return m_liveBasePoint; }
    CutoutPoint livePoint() const { return m_livePoint; }
    const CutoutThread &liveSender() const { return m_thread; }
    // A live touch (fromViewer: in viewer pixels) or TAKE's zoom-in.
    void liveZoomAt(int x, int y, bool fromViewer);
    void cancelLiveZoom();
    // Appends count entries moving between two windows along the curve.
    void buildZoomTransition(CutoutPointTable &list, const CutoutPoint &from, const CutoutPoint &to, int count) const;
    bool m_bAutoStill = false;
    bool m_bAutoPlay = false;
    bool m_bTouchZoom = false;

    // Key frames of a clip (its id text), false when it has none.
    bool getKeyFrames(const QString &source, CutoutCtrlKeyFrames *out) const;
    // Key-frame positions of a playlist's clips in item order, for the
    // manager's play-out of the playlist, and the offset they start at.
    QVector<qvr::KeyFrameTriple> playlistKeyFrames(const Playlist &playlist, int *offset) const;
    // Frame position for key frames: the one set here, else the channel's
    // current one.
    int currentFtc() const;
    // The clip frame key frames are placed at.
    int currentClipFrame() const;
    void setFramePosition(int frame) { m_iFramePos = frame; }
    // The frame position again from the channel.
    void resetFramePosition() { m_iFramePos = -1; }
    int framePosition() const { return m_iFramePos; }
    // Timecode text of a frame of the current source, as the table shows it.
    QString frameToTcText(int frame) const;

    // The current source: its information, its server, a transition text
    // (SS:FF) in frames of it.
    bool getSourceInfo(CutoutSourceInfo *info) const;
    bool clipSourceInfo(const QString &strServerId, const ClipNum &clip, CutoutSourceInfo *info) const;
    QString sourceServerId() const;
    int transitionFrames(const QString &text) const;
    // The operator can place key frames on a clip or a record train.
    bool isEditableSource() const;
    bool stillMode() const { return m_bStillMode; }
    bool sourceChangePending() const { return m_bSourceChangePending; }
    int targetFrame() const { return m_iTargetFrame; }
    int zoomTransFrames() const { return m_iZoomTransFrames; }
    int prevZoomTransFrames() const { return m_iPrevZoomTransFrames; }
    QString zoomTransition() const { return m_strZoomTransition; }
    const QVector<CutoutTimedPoint> &keyPointList() const { return m_keyPointList; }
    const CutoutPointTable &frameTable() const { return m_frameTable; }
    int rangeStartTc() const { return m_iRangeStartTc; }
    int rangeEndTc() const { return m_iRangeEndTc; }
    int currentX() const { return m_iCurX; }
    int currentY() const { return m_iCurY; }
    bool timerActive() const { return m_timer.isActive(); }
    // Key-frame map -> time-ordered key points (stills ignored outside
    // still mode).
    void expandKeyFrames(const QMap<int, CutoutKeyPoint> &keyFrames, QVector<CutoutTimedPoint> *out) const;
    // Builds the clip's per-frame table and sends the window around the
    // position to the channel's port.
    void setCurNormalKeyPoints();
    // Playing a clip: sends the window again when the position nears either
    // end of the one sent last.
    void followClipPosition(int frame);
    void updateRange(const CutoutSourceInfo &info, int cur);

    // Record trains.
    static QString recordTrainKeyName(const qvr::RecordTrainInfo &train);
    bool isLocalRecordTrain() const;
    bool isRemoteRecordTrain() const;
    // Key frames are edited only where they can be stored: the local
    // server's clips and the record trains kept here or there.
    void updateEditLock(bool bAfterClipChange);
    bool editLocked() const { return m_bEditLocked; }
    bool recordTrainSourceInfo(CutoutSourceInfo *info) const;
    QMap<int, CutoutKeyPoint> storedRecordTrainKeyFrames() const;
    bool recordTrainSource() const { return m_bRecordTrainSource; }
    // The window of 90 s around the position, with points interpolated at
    // its edges; sent again when the position nears either end.
    void buildRecordTrainWindow();
    void slotLTCChanged4(int frame);
    struct CutoutWindow {
        int padBefore = 0;
        int padAfter = 0;
        QVector<CutoutTimedPoint> points;
    };
    // Rebuilds the viewer's point list from the shown key frames.
    void refreshPaintKeyPoints();
    void selectCurrentKeyFrame(int frame);
    void updateCurrentPosition(const CutoutSourceInfo &info, int frame);
    // Places or moves a key frame at a touched viewer point; sets the zoom
    // of the key frame at the current frame.
    void addKeyFrameAt(int x, int y);
    void setZoomAtCurrentFrame(int iZoom);

    // The playlist copy the cut-out edits its key frames against, guarded
    // by the key-frame lock.
    QMutex &keyFrameLock() { return m_keyFrameLock; }
    Playlist &playlistCopy() { return m_playlistCopy; }
    bool playlistChanged() const { return m_bPlaylistChanged; }
    void setPlaylistChanged(bool changed) { m_bPlaylistChanged = changed; }

    // What the events told the cut-out last.
    QString madeServerId() const { return m_strMadeServerId; }
    ClipNum madeClip() const { return m_madeClip; }
    int cueupFrame() const { return m_iCueupFrame; }
    int clipChanges() const { return m_iClipChanges; }

    // The key-frame store. A clip's set is named after its clip number's
    // text; the manager keeps the sets in their wire form.
    static CutoutCtrlKeyFrames toCtrlKeyFrames(const QMap<int, CutoutKeyPoint> &keyFrames);
    // The wire form back into placed key frames of a clip (of strServerId,
    // or the one on the channel when empty); stills are kept only for the
    // local server's source unless dropped. A frame given twice keeps the
    // later element. Empty without the clip's information.
    QMap<int, CutoutKeyPoint> fromCtrlKeyFrames(const ClipNum &clip, const CutoutCtrlKeyFrames &set,
                                                bool bDropStills, const QString &strServerId) const;
    // Placed key frames as shown: positions become window centres.
    QMap<int, CutoutKeyPoint> toViewKeyFrames(const QMap<int, CutoutKeyPoint> &keyFrames) const;
    CutoutCtrlKeyFrames localCutoutData(const QString &name) const;
    // Stores the current set under the current clip when it is the local
    // server's, and hands it to the manager.
    void updateLocalCutoutData();
    // Stores a made clip's set and hands it to the manager with its server.
    void updateClipCutoutData(const ClipNum &clip, const QString &strServerId,
                              const QMap<int, CutoutKeyPoint> &keyFrames);
    // The current source and its key frames.
    void setCurrentClip(const ClipNum &clip) { m_curClip = clip; }
    ClipNum currentClip() const { return m_curClip; }
    void setCurrentKeyFrames(const QMap<int, CutoutKeyPoint> &keyFrames);
    QMap<int, CutoutKeyPoint> keyFrames() const { return m_keyFrames; }
    QMap<int, CutoutKeyPoint> viewKeyFrames() const { return m_viewKeyFrames; }
    void setMadeClipKeyFrames(const QMap<int, CutoutKeyPoint> &keyFrames);

    // The table row of the key frame at a frame: one row per key frame
    // before it and one more for each of those with a still.
    static int keyFrameRow(const QMap<int, CutoutKeyPoint> &keyFrames, int frame);
    // The one path by which a placed or changed key frame enters the
    // stores and the key-frame table, at the current frame.
    void setKeyFrame(const CutoutKeyPoint &value, bool bStillRow, int type);

    // Zoom of new key frames, and the steps that move it.
    int zoomValue() const { return m_iZoom; }
    void setZoomValue(int iZoom) { m_iZoom = iZoom; }
    int gestureZoom() const { return m_iCurZoom; }
    bool zoomGestureRunning() const { return m_bZoomGesture; }
    void setEditLocked(bool bLocked) { m_bEditLocked = bLocked; }
    bool isDirty() const { return m_bDirty; }
    // One wheel step moves the window width by 64 source pixels; the
    // result is kept within 100 and the limit.
    static int wheelStepZoom(double dWidth, int iZoom, bool bWheelUp, int iZoomLimit);
    // A pinch scales the window width of the zoom at the gesture's start.
    static int pinchZoom(double dWidth, int iStartZoom, double dScale, int iZoomLimit);

public slots:
    void initCutoutData(const QMap<QString, CutoutCtrlKeyFrames> &data);
    void makeClip(QString strServerId, ClipNum iClip);
    void clipChanged(int iCueupFrame);
    void clipChanged() { clipChanged(-1); }
    // A new record train is on the channel (or live mode ended on one).
    void recordTrainChanged();
    // Removes the key frames at the given indexes (in frame order).
    void removeKeyFrame(QVector<int> iRows);
    // Cues the channel to the next key frame, or the one before the current.
    void jogGotoKeyFrame(bool bBackward);
    // The panel's jog dial in the cut-out views.
    void stepKeyFrame(bool bBackward) { jogGotoKeyFrame(bBackward); }
    // The first and last key frame (iFrame -1).
    QVector<int> keyframesAt(int iFrame, bool bBefore);
    void deleteClip(ClipNum iClip);
    void cutoutDataChanged(ServerClipId clipId, CutoutCtrlKeyFrames kf);
    void clearAllData();
    // Ends cut-out editing: stores the settings and lets the widgets go.
    void done();
    void showKeyPoints(bool bShow);
    void zoomLimitChanged(int iZoomLimit) { m_iZoomLimit = iZoomLimit; }
    // Runs in the viewer's paint thread (direct connection): hands over the
    // paint list and its mutex, which the viewer holds while it paints.
    void curKeyPoints(CutoutKeyPointsDescriptor *pDesc);
    void mark() {}
    // The curve slider moved: the zoom widget's preview shows the new curve.
    void sliderChanged(int value);
    // The curve slider was let go: new transitions use the value.
    void sliderReleased(int value);
    void addKeyFrameByTouch(QPoint pt);
    void zoom(int iZoom);
    void gotoKeyFrame(int iRowNumber);
    void zoomTransitionChanged(QString strZoomTransition);
    // Stores the current set while it is dirty (every timer tick).
    void informQvrmUpdate();
    // The channel's position: selects the key frame at it.
    void slotLTCChanged(int iFrame);
    void slotFTCChanged(int iFTC);
    void setCutoutLive(bool bLive);
    void take();
    void liveZoomChanged(int iLiveZoom);
    void setAutoStill(bool bAutoStill) { m_bAutoStill = bAutoStill; }
    void setAutoPlay(bool bAutoPlay) { m_bAutoPlay = bAutoPlay; }
    void setTouchZoom(bool bTouchZoom) { m_bTouchZoom = bTouchZoom; }
    void wheelZoomChanged(bool bWheelUp);
    // Copies the last key frame before the current frame to it, without
    // its still.
    void copyPrevKeyFrame();
    // The widget has emptied its table already.
    void clear();
    void setCurZoom();
    void scale(double dScale);
    void setZoom();
    Coordinate slotSetCutParam(Coordinate clickedPos, float fzoom);

signals:
    void sigUpdateCutoutData(const QString &strId, const CutoutCtrlKeyFrames &kf, QString strServerId);
    void sigSetCutoutInfo(const QString &text);

private:
    // What any change of source resets: still mode, key-frame cursor, live
    // zoom; stores the last source's key frames. Returns the cut-out widget.
    CutOutWidget *resetForNewSource(PgmController *pgm, bool recordTrain, const char *who);
    DirectDrawWidget *viewerWidget() const;
    // Applies another server's key frames once the manager answered, when
    // the clip is still the one on the channel.
    void applyServerCutoutData(const QString &strServerId, const ClipNum &clip, const CutoutCtrlKeyFrames &set);
    void requestServerCutoutData(const QString &strServerId, const ClipNum &clip);
    void reloadAfterKeyFrameChange();
    int currentRecordTrainLength() const;
    QMap<int, CutoutKeyPoint> recordTrainKeyFramesFrom(const CutoutCtrlKeyFrames &set) const;
    void requestRecordTrainCutoutData(const QString &strServerId, const QString &name);
    void loadRecordTrainKeyFrames(const QMap<int, CutoutKeyPoint> &keyFrames);
    CutoutPoint interpolatedPoint(const CutoutTimedPoint &a, const CutoutTimedPoint &b, int w) const;
    CutoutWindow windowFromStart(const CutoutSourceInfo &info, int total) const;
    CutoutWindow windowAroundPosition(const CutoutSourceInfo &info, int cur) const;
    CutoutWindow windowToEnd(const CutoutSourceInfo &info, int total) const;
    void sendRecordTrainWindow();
    void buildClipTable(const CutoutSourceInfo &info, int cur);
    QVector<CutoutPoint> liveList(const CutoutPoint &from, const CutoutPoint &to) const;
    void sendLiveList(const QVector<CutoutPoint> &list);
    void setLivePaintPoint(const QString &tc);
    void sendClipWindow(const CutoutSourceInfo &info);
    void connectWidgets();
    void disconnectWidgets();

    std::unique_ptr<CutoutCalculator> m_pCalc;
    std::weak_ptr<PgmController> m_pgm;
    QString m_strServerId;
    bool m_bStillViewOpen = false;
    bool m_bKeyFrameEditing = false;
    bool m_bLiveKeyFrameMode = false;
    bool m_bCutoutLive = false;
    int m_iStillResets = 0;
    int m_iChannelResets = 0;
    int m_iFramePos = -1;
    mutable QMutex m_keyFrameLock;
    Playlist m_playlistCopy{ClipLoc(), QString()};
    bool m_bPlaylistChanged = false;
    QMap<QString, CutoutCtrlKeyFrames> m_cutoutData;  // key name -> key frames of the local server
    // The current set, as placed and as shown (window centres).
    QMap<int, CutoutKeyPoint> m_keyFrames;
    QMap<int, CutoutKeyPoint> m_viewKeyFrames;
    ClipNum m_curClip;
    QMap<int, CutoutKeyPoint> m_madeClipKeyFrames;
    bool m_bMadeClipPending = false;
    int m_iZoom = 100;
    int m_iCurZoom = 100;
    bool m_bZoomGesture = false;
    bool m_bEditLocked = false;
    bool m_bDirty = false;
    QString m_strMadeServerId;
    ClipNum m_madeClip;
    int m_iCueupFrame = -1;
    int m_iClipChanges = 0;
    QPointer<QWidget> m_view;
    bool m_bEditing = false;

    // Source picture size the key points are given in.
    double m_dWidth = 3840;
    double m_dHeight = 2160;
    // Held as plain widgets so that users of this header need not see them.
    QPointer<QWidget> m_pCutoutWidgetObj;
    QPointer<QWidget> m_pViewerObj;
    CutOutWidget *m_pCutoutWidget = nullptr;  // valid while m_pCutoutWidgetObj is
    DirectDrawWidget *m_pViewer = nullptr;
    QString m_strSettingPath;
    bool m_bLoadSettingsOnAttach = true;
    int m_iZoomLimit = 600;
    bool m_bShowKeyPoints = false;
    int m_iCurveValue = 0;
    // Guards the paint list, its changed flag and the selected point.
    QMutex m_mutexKeyPoints;
    QVector<CutoutKeyPoint> m_paintKeyPoints;
    bool m_bKeyPointsChanged = false;
    bool m_bSelPoint = false;
    int m_selPointX = 0, m_selPointY = 0;

    bool m_bRecordTrainSource = false;
    RecordTrain m_recordTrain;
    // Other servers' record trains: (server id, key name) -> key frames.
    QMap<QPair<QString, QString>, QMap<int, CutoutKeyPoint>> m_recordTrainKeyFrames;
    bool m_bStillMode = false;
    bool m_bStillPlaylistLoaded = true;
    bool m_bSourceChangePending = false;
    bool m_bSkipNextSourceChange = false;
    bool m_bSkipNextResend = false;
    bool m_bForceRangeUpdate = false;
    bool m_bViewerEnabled = true;
    bool m_bRestoreLive = false;
    bool m_bCueToEnd = false;
    int m_iTargetFrame = -1;
    int m_iCurKeyStart = -1;
    int m_iCurKeyEnd = -1;
    int m_iLastLtc = -1;
    int m_iLastFtc = -1;
    int m_iCurX = -1;
    int m_iCurY = -1;
    int m_iHfrTcMode = 1;
    int m_iZoomTransFrames = -1;
    int m_iPrevZoomTransFrames = -1;
    QString m_strZoomTransition = QStringLiteral("01:00");
    QVector<CutoutTimedPoint> m_keyPointList;
    CutoutPointTable m_frameTable;
    int m_iRangeStartTc = -1;
    int m_iRangeEndTc = -1;
    QTimer m_timer;
    int m_iLiveZoom = 100;
    bool m_bLiveZoomedIn = false;
    CutoutPoint m_liveBasePoint;
    CutoutPoint m_livePoint;
    int m_iShowPointsBeforeLive = 2;
    // Stopped and joined by its own destruction, before the channel goes.
    CutoutThread m_thread;
    // Last member: stopped and joined before anything its jobs touch goes.
    ManagerRequestWorker m_requests;
};
