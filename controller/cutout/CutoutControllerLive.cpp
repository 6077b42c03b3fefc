// Live mode: the operator steers the window directly; zooms and pans are
// lists of per-frame windows that the sender thread hands to the server.

#include "CutoutController.h"

#include "CutOutWidget.h"
#include "DirectDrawWidget.h"
#include "PgmController.h"
#include "ZoomTransition.h"

namespace {

CutoutCtrlKeyFrame toControl(const CutoutPoint &p)
{
    CutoutCtrlKeyFrame k;
    k.frame = -1;
    k.ptX = p.x;
    k.ptY = p.y;
    k.ptZ = p.zoom;
    return k;
}

}  // namespace

void CutoutController::buildZoomTransition(CutoutPointTable &list, const CutoutPoint &from, const CutoutPoint &to,
                                           int count) const
{
    appendZoomTransition(list, from, to, count, m_dWidth, m_iCurveValue);
}

QVector<CutoutPoint> CutoutController::liveList(const CutoutPoint &from, const CutoutPoint &to) const
{
    QVector<CutoutPoint> list;
    if (m_iZoomTransFrames > 0)
        buildZoomTransition(list, from, to, 2 * m_iZoomTransFrames);
    else
        list.append(to);
    return list;
}

void CutoutController::sendLiveList(const QVector<CutoutPoint> &list)
{
    if (list.isEmpty())
        return;
    CutoutSourceInfo info;
    getSourceInfo(&info);
    if (!m_thread.isRunning())
        m_thread.start(QThread::InheritPriority);
    m_thread.setSendData(list, info, m_bAutoStill, m_bAutoPlay, m_bLiveZoomedIn);
    m_thread.requestSend();
}

void CutoutController::setLivePaintPoint(const QString &tc)
{
    CutoutKeyPoint k;
    k.strTc = tc;
    k.x = m_livePoint.x;
    k.y = m_livePoint.y;
    k.zoom = m_livePoint.zoom;
    k.bValid = true;
    QMutexLocker lock(&m_mutexKeyPoints);
    m_paintKeyPoints.resize(0);
    m_paintKeyPoints.append(k);
    m_bSelPoint = false;
    m_bKeyPointsChanged = true;
}

void CutoutController::liveZoomAt(int x, int y, bool fromViewer)
{
    const CutoutPoint previous = m_livePoint;
    PgmController *pgm = channel();
    DirectDrawWidget *viewer = viewerWidget();
    CutoutSourceInfo info;
    if (!pgm || !viewer || !m_bCutoutLive || m_thread.isBusy() || !getSourceInfo(&info))
        return;
    int px = x, py = y;
    if (fromViewer) {
        if (viewer->width() <= 0 || viewer->height() <= 0)
            return;
        px = int(x * m_dWidth / viewer->width());
        py = int(y * m_dHeight / viewer->height());
    }
    if (px < 0 || px > m_dWidth || py < 0 || py > m_dHeight)
        return;
    const int k = currentClipFrame();
    if (k < 0 || k >= info.duration)
        return;
    const Coordinate c100 = windowCentre(Coordinate{float(px), float(py)}, 100);
    const Coordinate cZ = windowCentre(Coordinate{float(px), float(py)}, float(m_iLiveZoom));
    if (fromViewer) {
        m_liveBasePoint = CutoutPoint{-1, c100.x, c100.y, 100, false, false, false};
        m_livePoint = CutoutPoint{-1, cZ.x, cZ.y, float(m_iLiveZoom), false, false, false};
    }
    setLivePaintPoint(pgm->m_tcCur.frames >= 0 ? cmn::timecode(pgm->m_tcCur.frames, pgm->m_tcCur.format).to_string()
                                               : QString());
    if (m_bLiveZoomedIn) {
        sendLiveList(liveList(previous, m_livePoint));  // a pan at the zoomed level
    } else if (m_bTouchZoom || !fromViewer) {
        m_bLiveZoomedIn = true;
        sendLiveList(liveList(m_liveBasePoint, m_livePoint));
    } else {
        pgm->sendCutoutControl(toControl(m_liveBasePoint));  // the window jumps there at 100 %
    }
}

void CutoutController::take()
{
    PgmController *pgm = channel();
    CutoutSourceInfo info;
    if (!pgm || m_thread.isBusy() || !getSourceInfo(&info))
        return;
    if (!m_bCutoutLive) {
        pgm->play(100);
        return;
    }
    const int k = currentClipFrame();
    if (k < 0 || k >= info.duration)
        return;
    if (!m_bLiveZoomedIn) {
        liveZoomAt(int(m_liveBasePoint.x), int(m_liveBasePoint.y), false);
        return;
    }
    m_bLiveZoomedIn = false;
    sendLiveList(liveList(m_livePoint, m_liveBasePoint));
}

void CutoutController::liveZoomChanged(int iLiveZoom)
{
    m_iLiveZoom = iLiveZoom;
    m_livePoint = CutoutPoint{-1, m_livePoint.x, m_livePoint.y, float(iLiveZoom), false, false, false};
    if (PgmController *pgm = channel())
        if (m_bLiveZoomedIn && !m_thread.isBusy())
            pgm->sendCutoutControl(toControl(m_livePoint));
}

void CutoutController::cancelLiveZoom()
{
    if (m_thread.isRunning()) {
        m_thread.clearBusy();
        m_thread.wake();
    }
    m_bLiveZoomedIn = false;
}

void CutoutController::setCutoutLive(bool bLive)
{
    DirectDrawWidget *viewer = viewerWidget();
    if (!m_bViewerEnabled && viewer)
        viewer->setEnabled(bLive);
    m_bCutoutLive = bLive;
    m_bLiveZoomedIn = false;
    if (CutOutWidget *w = cutoutWidget())
        w->setCutoutLive(bLive);
    PgmController *pgm = channel();
    if (bLive) {
        if (!m_thread.isRunning())
            m_thread.start(QThread::InheritPriority);
        if (pgm)
            pgm->sendCutoutControl(toControl(m_liveBasePoint));
        m_iShowPointsBeforeLive = m_bShowKeyPoints ? 0 : 1;
        if (viewer)
            viewer->m_bShowCutoutPoints = true;
        {
            QMutexLocker lock(&m_mutexKeyPoints);
            m_bShowKeyPoints = true;
            m_bKeyPointsChanged = true;
        }
        setLivePaintPoint(QString());
        return;
    }
    cancelLiveZoom();
    if (m_iShowPointsBeforeLive != 2)
        showKeyPoints(m_iShowPointsBeforeLive == 0);
    if (pgm && pgm->m_iSourceType == 2)
        clipChanged(currentFtc());
    else if (pgm)
        recordTrainChanged();
}
