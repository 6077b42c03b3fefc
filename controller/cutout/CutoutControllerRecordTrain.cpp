// Record trains: their key frames (named "RT@" and the train's number), and
// the window of 90 seconds around the position that is built for them alone,
// since a recording grows without end.

#include "CutoutController.h"

#include "ControllerLog.h"
#include "CutOutWidget.h"
#include "CutoutFrameTable.h"
#include "DirectDrawWidget.h"
#include "PgmController.h"
#include "QVRMClient.h"
#include "TimeCode.h"
#include "XAVCServerController.h"

#include <QPointer>

QString CutoutController::recordTrainKeyName(const qvr::RecordTrainInfo &train)
{
    return QStringLiteral("RT@%1").arg(train.fileId);
}

bool CutoutController::isLocalRecordTrain() const
{
    return !channel() || m_recordTrain.serverIdText() == m_strServerId;
}

bool CutoutController::isRemoteRecordTrain() const
{
    const PgmController *pgm = channel();
    if (!pgm || pgm->m_iRecTrainMode != 0 || !pgm->m_pServer)
        return false;
    return pgm->m_strLiveServerId == pgm->m_pServer->localServerId() && m_recordTrain.serverIdText() != m_strServerId;
}

void CutoutController::updateEditLock(bool bAfterClipChange)
{
    const PgmController *pgm = channel();
    bool b = true;
    if (bAfterClipChange)
        b = !pgm || pgm->m_strClipServerId == m_strServerId;
    else
        b = isLocalRecordTrain() || isRemoteRecordTrain();
    m_bEditLocked = !(m_bCutoutLive || b);
    DirectDrawWidget *viewer = viewerWidget();
    if (b != m_bViewerEnabled && viewer) {
        m_bViewerEnabled = b;
        if (!m_bCutoutLive && !b)
            viewer->setEnabled(false);
        else if (b)
            viewer->setEnabled(true);
        if (CutOutWidget *w = cutoutWidget())
            w->setEditEnabled(b);
    }
}

int CutoutController::currentRecordTrainLength() const
{
    const PgmController *pgm = channel();
    if (m_recordTrain.recording && pgm && pgm->m_pServer)
        return qMax(0, pgm->m_pServer->getPortState(pgm->m_iCamPort).currentLength);
    return int(m_recordTrain.length);
}

bool CutoutController::recordTrainSourceInfo(CutoutSourceInfo *info) const
{
    if (!info || !m_recordTrain.isComplete())
        return false;
    const int length = currentRecordTrainLength();
    if (length <= 0)
        return false;
    info->startTc = m_recordTrain.startTc;
    info->rateCode = int(m_recordTrain.frameRateCode);
    info->dropFrame = m_recordTrain.dropFrame;
    info->scanMode = m_recordTrain.scan;
    info->inFrame = info->outFrame = -1;
    info->frameMultiplier = m_recordTrain.frameRatio > 0 ? int(m_recordTrain.frameRatio) : 1;
    info->duration = m_recordTrain.recording ? length + 30 * info->frameMultiplier : int(m_recordTrain.length);
    info->subFrameOffset = 0;
    return true;
}

QMap<int, CutoutKeyPoint> CutoutController::storedRecordTrainKeyFrames() const
{
    return m_recordTrainKeyFrames.value(qMakePair(m_recordTrain.serverIdText(), recordTrainKeyName(m_recordTrain)));
}

QMap<int, CutoutKeyPoint> CutoutController::recordTrainKeyFramesFrom(const CutoutCtrlKeyFrames &set) const
{
    // The train's frames count from its start timecode.
    QMap<int, CutoutKeyPoint> keyFrames;
    for (const CutoutCtrlKeyFrame &k : set) {
        CutoutKeyPoint p;
        p.strTc = frameToTcText(k.frame);
        p.x = k.ptX;
        p.y = k.ptY;
        p.zoom = k.ptZ;
        p.bValid = true;
        if (isLocalRecordTrain()) {
            p.stillX = k.stillX;
            p.stillY = k.stillY;
            p.stillZoom = k.stillZ;
            p.bStillFlag = k.stillIn;
            p.bHasStill = k.stillOut;
        }
        keyFrames.insert(k.frame, p);
    }
    return keyFrames;
}

void CutoutController::requestRecordTrainCutoutData(const QString &strServerId, const QString &name)
{
    QPointer<CutoutController> self(this);
    m_requests.post([self, strServerId, name]() {
        QMap<QString, CutoutCtrlKeyFrames> all;
        if (!qvr::QVRMClient::getCutoutData(strServerId, &all, false))
            all.clear();
        const CutoutCtrlKeyFrames set = all.value(name);
        if (self)
            QMetaObject::invokeMethod(
                self.data(), [self, strServerId, name, set]() {
                    if (!self || set.isEmpty() || !self->m_bRecordTrainSource || !self->m_keyFrames.isEmpty() ||
                        self->m_recordTrain.serverIdText() != strServerId ||
                        recordTrainKeyName(self->m_recordTrain) != name)
                        return;  // another source came meanwhile
                    self->loadRecordTrainKeyFrames(self->recordTrainKeyFramesFrom(set));
                },
                Qt::QueuedConnection);
    });
}

void CutoutController::loadRecordTrainKeyFrames(const QMap<int, CutoutKeyPoint> &keyFrames)
{
    m_keyFrames = keyFrames;
    m_viewKeyFrames = toViewKeyFrames(m_keyFrames);
    if (m_bCutoutLive)
        return;
    if (CutOutWidget *w = cutoutWidget())
        w->setKeyFrames(m_viewKeyFrames, QString());
    setCurNormalKeyPoints();
    refreshPaintKeyPoints();
}

void CutoutController::recordTrainChanged()
{
    PgmController *pgm = channel();
    if (!pgm)
        return;
    if (m_bSkipNextSourceChange) {
        m_bSkipNextSourceChange = false;
        return;
    }
    CutOutWidget *w = resetForNewSource(pgm, true, "recordTrainChanged");
    m_recordTrain = pgm->m_recordTrain;
    logInfo("cutoutWidget", QStringLiteral("CutoutController::recordTrainChanged: curFrames: [%1].").arg(currentClipFrame()));
    m_curClip = ClipNum();
    m_bRecordTrainSource = true;
    m_keyFrames.clear();
    m_viewKeyFrames.clear();

    if (m_recordTrain.isComplete()) {
        const QString name = recordTrainKeyName(m_recordTrain);
        if (isLocalRecordTrain())
            m_keyFrames = recordTrainKeyFramesFrom(localCutoutData(name));
        else if (isRemoteRecordTrain())
            m_keyFrames = storedRecordTrainKeyFrames();
        else
            requestRecordTrainCutoutData(m_recordTrain.serverIdText(), name);
        m_viewKeyFrames = toViewKeyFrames(m_keyFrames);
        m_iZoomTransFrames = transitionFrames(m_strZoomTransition);
        if (w)
            updateEditLock(false);
        if (m_bCutoutLive) {
            CutoutCtrlKeyFrame base;
            base.frame = -1;
            base.ptX = m_liveBasePoint.x;
            base.ptY = m_liveBasePoint.y;
            base.ptZ = m_liveBasePoint.zoom;
            pgm->sendCutoutControl(base);
        } else {
            if (w)
                w->setKeyFrames(m_viewKeyFrames, QString());
            // Still playlists are not generated yet: plain key frames.
            setCurNormalKeyPoints();
            refreshPaintKeyPoints();
        }
    } else if (w && !m_bCutoutLive) {
        w->setKeyFrames(m_viewKeyFrames, QString());
    }
    CutoutSourceInfo info;
    recordTrainSourceInfo(&info);
    if (!m_bZoomGesture)
        updateCurrentPosition(info, currentFtc());
    setCutoutInfo();
}

CutoutPoint CutoutController::interpolatedPoint(const CutoutTimedPoint &a, const CutoutTimedPoint &b, int w) const
{
    const double d = b.frame - a.frame;
    const double wa = d == 0 ? 1.0 : (b.frame - w) / d;
    const double wb = d == 0 ? 0.0 : (w - a.frame) / d;
    const double w100 = m_dWidth * 100.0;
    CutoutPoint p;
    p.frame = w;
    p.x = float(a.point.x * wa + b.point.x * wb);
    p.y = float(a.point.y * wa + b.point.y * wb);
    // The window width moves linearly, not the zoom.
    p.zoom = float(w100 / ((w100 / a.point.zoom) * wa + (w100 / b.point.zoom) * wb));
    return p;
}

CutoutController::CutoutWindow CutoutController::windowFromStart(const CutoutSourceInfo &info, int total) const
{
    const int h = info.entriesPerFrame();
    const int f90 = cutoutSpanFrames(info, kCutoutSpan90s);
    const QVector<CutoutTimedPoint> &list = m_keyPointList;
    CutoutWindow win;
    if (f90 >= total) {
        win.points = list;
        win.padBefore = h * list.first().frame;
        win.padAfter = h * (total - list.last().frame - 1);
        return win;
    }
    int n = 0;
    while (n < list.size() && list[n].frame <= f90 - 1)
        ++n;
    if (n == 0) {
        win.padBefore = h * f90;
        return win;
    }
    win.padBefore = h * list.first().frame;
    win.points = list.mid(0, n);
    if (n < list.size()) {
        CutoutTimedPoint edge;
        edge.frame = f90 - 1;
        edge.point = interpolatedPoint(list[n - 1], list[n], f90 - 1);
        win.points.append(edge);
    } else {
        win.padAfter = h * (f90 - list.last().frame - 1);
    }
    return win;
}

CutoutController::CutoutWindow CutoutController::windowAroundPosition(const CutoutSourceInfo &info, int cur) const
{
    const int h = info.entriesPerFrame();
    const int f45 = cutoutSpanFrames(info, kCutoutSpan45s);
    const int f90 = cutoutSpanFrames(info, kCutoutSpan90s);
    const QVector<CutoutTimedPoint> &list = m_keyPointList;
    const int s = cur - f45, e = cur + f45 - 1;
    int f = 0;
    while (f < list.size() && list[f].frame <= s)
        ++f;
    int g = f;
    while (g < list.size() && list[g].frame <= e)
        ++g;
    CutoutWindow win;
    if (f == list.size()) {
        win.padAfter = h * f90;  // every key frame before the window
        return win;
    }
    if (g == 0) {
        win.padBefore = h * f90;  // every key frame after the window
        return win;
    }
    if (f > 0) {
        CutoutTimedPoint edge;
        edge.frame = s;
        edge.point = interpolatedPoint(list[f - 1], list[f], s);
        win.points.append(edge);
    } else {
        win.padBefore = h * (list.first().frame - s);
    }
    win.points += list.mid(f, g - f);
    if (g < list.size()) {
        CutoutTimedPoint edge;
        edge.frame = e;
        edge.point = interpolatedPoint(list[g - 1], list[g], e);
        win.points.append(edge);
    } else {
        win.padAfter = h * (e - list.last().frame);
    }
    return win;
}

CutoutController::CutoutWindow CutoutController::windowToEnd(const CutoutSourceInfo &info, int total) const
{
    const int h = info.entriesPerFrame();
    const int f90 = cutoutSpanFrames(info, kCutoutSpan90s);
    const QVector<CutoutTimedPoint> &list = m_keyPointList;
    CutoutWindow win;
    if (f90 >= total) {
        win.points = list;
        win.padBefore = h * list.first().frame;
        win.padAfter = h * (total - list.last().frame - 1);
        return win;
    }
    const int d = total - f90;
    int f = 0;
    while (f < list.size() && list[f].frame <= d)
        ++f;
    if (f == list.size()) {
        win.padAfter = h * f90;
        return win;
    }
    if (f == 0) {
        win.points = list;
        win.padBefore = h * (list.first().frame - d);
    } else {
        CutoutTimedPoint edge;
        edge.frame = d;
        edge.point = interpolatedPoint(list[f - 1], list[f], d);
        win.points.append(edge);
        win.points += list.mid(f);
    }
    win.padAfter = h * (total - list.last().frame - 1);
    return win;
}

void CutoutController::buildRecordTrainWindow()
{
    m_frameTable.resize(0);
    CutoutSourceInfo info;
    if (m_keyPointList.isEmpty() || !channel() || !m_bRecordTrainSource || !recordTrainSourceInfo(&info))
        return;
    const int h = info.entriesPerFrame();
    const int f45 = cutoutSpanFrames(info, kCutoutSpan45s);
    const int f90 = cutoutSpanFrames(info, kCutoutSpan90s);
    const int cur = currentFtc();
    const int total = info.duration;
    const int remaining = total - cur;
    CutoutWindow win;
    if (cur < f45 && f45 < remaining) {
        win = windowFromStart(info, total);
    } else if (cur < f45) {
        win.points = m_keyPointList;
        win.padBefore = h * m_keyPointList.first().frame;
        win.padAfter = h * (total - m_keyPointList.last().frame - 1);
    } else if (f45 < remaining) {
        win = windowAroundPosition(info, cur);
    } else {
        win = windowToEnd(info, total);
    }
    for (int i = 0; i < win.padBefore; ++i)
        m_frameTable.append(m_keyPointList.first().point);
    CutoutRampParams params;
    params.dWidth = m_dWidth;
    params.iEntriesPerFrame = h;
    params.bLive = m_bCutoutLive;
    appendRampsBetweenKeyPoints(m_frameTable, win.points, params);
    for (int i = 0; i < win.padAfter; ++i)
        m_frameTable.append(m_keyPointList.last().point);
    if (cur <= f45)
        m_iRangeStartTc = 0;
    else if (f45 < remaining)
        m_iRangeStartTc = cur - f45;
    else
        m_iRangeStartTc = f90 < total ? total - f90 : 0;
    m_iRangeEndTc = (f90 < total ? m_iRangeStartTc + f90 : total) - 1;
}

void CutoutController::sendRecordTrainWindow()
{
    PgmController *pgm = channel();
    if (!pgm)
        return;
    CutoutCtrlKeyFrames entries;
    entries.reserve(m_frameTable.size());
    for (const CutoutPoint &p : m_frameTable) {
        CutoutCtrlKeyFrame k;
        k.frame = -1;
        k.ptX = p.x;
        k.ptY = p.y;
        k.ptZ = p.zoom;
        entries.append(k);
    }
    if (pgm->m_pServer)
        pgm->m_pServer->sendCutoutControlKeyFrames(pgm->m_iOutPort, entries, m_iRangeStartTc);
}

void CutoutController::slotLTCChanged4(int frame)
{
    CutoutSourceInfo info;
    if (!channel() || !m_bRecordTrainSource || !recordTrainSourceInfo(&info) || m_keyPointList.isEmpty())
        return;
    const int m = cutoutSpanFrames(info, kCutoutSpanMargin) * info.frameMultiplier;
    const bool startOk = frame >= m_iRangeStartTc + m || m_iRangeStartTc == 0;
    const bool endOk = frame <= m_iRangeEndTc - m || m_iRangeEndTc == info.duration - 1;
    if (startOk && endOk && !m_bForceRangeUpdate)
        return;
    m_bForceRangeUpdate = false;
    buildRecordTrainWindow();
    logInfo("cutoutWidget", QStringLiteral("CutoutController::slotLTCChanged4: curFrames: [%1].").arg(frame));
    sendRecordTrainWindow();
}
