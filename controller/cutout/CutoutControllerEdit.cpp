// Key-frame editing: placing key frames by touch, zoom by buttons, wheel and
// pinch, copying the previous key frame, clearing, jumping to a key frame and
// the zoom transition.

#include "CutoutController.h"

#include "CutOutWidget.h"
#include "DirectDrawWidget.h"
#include "PgmController.h"
#include "Timecode.h"

namespace {

CutoutKeyPoint newKeyPoint(const QString &tc, float x, float y, float zoom)
{
    CutoutKeyPoint p;
    p.strTc = tc;
    p.x = x;
    p.y = y;
    p.zoom = zoom;
    p.bValid = true;
    return p;
}

}  // namespace

int CutoutController::keyFrameRow(const QMap<int, CutoutKeyPoint> &keyFrames, int frame)
{
    int row = 0;
    for (auto it = keyFrames.cbegin(); it != keyFrames.cend() && it.key() < frame; ++it)
        row += it->bHasStill ? 2 : 1;
    return row;
}

void CutoutController::reloadAfterKeyFrameChange()
{
    if (!channel())
        return;
    setCurNormalKeyPoints();
    refreshPaintKeyPoints();
}

void CutoutController::setKeyFrame(const CutoutKeyPoint &value, bool bStillRow, int type)
{
    CutoutSourceInfo info;
    if (!channel() || !getSourceInfo(&info))
        return;
    const int k = currentClipFrame();
    CutoutKeyPoint shown = value;
    const Coordinate c = windowCentre(Coordinate{value.x, value.y}, value.zoom);
    shown.x = float(int(c.x));
    shown.y = float(int(c.y));
    shown.strTc = frameToTcText(k);
    if (value.bHasStill) {
        const Coordinate s = windowCentre(Coordinate{value.stillX, value.stillY}, value.stillZoom);
        shown.stillX = float(int(s.x));
        shown.stillY = float(int(s.y));
    }
    m_keyFrames.insert(k, value);
    m_viewKeyFrames.insert(k, shown);
    if (CutOutWidget *w = cutoutWidget())
        w->changeKeyFrame(keyFrameRow(m_keyFrames, k) + (bStillRow ? 1 : 0), shown, keyFrameChangeType(type),
                          bStillRow);
    reloadAfterKeyFrameChange();
    m_bDirty = true;
}

void CutoutController::addKeyFrameByTouch(QPoint pt)
{
    if (!isEditableSource())
        return;
    if (m_bCutoutLive) {
        liveZoomAt(pt.x(), pt.y(), true);
        return;
    }
    addKeyFrameAt(pt.x(), pt.y());
}

void CutoutController::addKeyFrameAt(int px, int py)
{
    CutoutSourceInfo info;
    DirectDrawWidget *viewer = viewerWidget();
    if (m_bEditLocked || !channel() || !viewer || !getSourceInfo(&info))
        return;
    if (viewer->width() <= 0 || viewer->height() <= 0)
        return;
    const int x = int(px * (m_dWidth / viewer->width()));
    const int y = int(py * (m_dHeight / viewer->height()));
    if (x < 0 || x > m_dWidth || y < 0 || y > m_dHeight)
        return;
    const int k = currentClipFrame();
    if (k < 0 || k >= info.duration)
        return;
    CutoutKeyPoint value = newKeyPoint(frameToTcText(k), x, y, m_iZoom);
    int type = KeyFrameInsert;
    const auto it = m_keyFrames.constFind(k);
    if (it != m_keyFrames.constEnd()) {
        type = KeyFrameModify;
        // The still is kept; moving it needs the still playlist, which is
        // only shown in still mode.
        value.stillX = it->stillX;
        value.stillY = it->stillY;
        value.stillZoom = it->stillZoom;
        value.bStillFlag = it->bStillFlag;
        value.bHasStill = it->bHasStill;
    }
    setKeyFrame(value, false, type);
}

void CutoutController::zoom(int iZoom)
{
    if (!isEditableSource())
        return;
    m_iZoom = iZoom;
    setZoomAtCurrentFrame(iZoom);
}

void CutoutController::setZoomAtCurrentFrame(int iZoom)
{
    CutoutSourceInfo info;
    if (!channel() || !getSourceInfo(&info))
        return;
    const int k = currentClipFrame();
    if (k < 0 || k >= info.duration)
        return;
    const QString tc = frameToTcText(k);
    CutoutKeyPoint value = newKeyPoint(tc, float(m_dWidth / 2), float(m_dHeight / 2), iZoom);
    int type = KeyFrameInsert;
    const auto it = m_keyFrames.constFind(k);
    if (it != m_keyFrames.constEnd()) {
        type = KeyFrameModify;
        value = *it;
        value.zoom = iZoom;
    } else if (!m_keyFrames.isEmpty()) {
        // A new key frame where the window is now.
        value = newKeyPoint(tc, m_iCurX, m_iCurY, iZoom);
    }
    setKeyFrame(value, false, type);
}

int CutoutController::wheelStepZoom(double dWidth, int iZoom, bool bWheelUp, int iZoomLimit)
{
    const float w = float(dWidth * 100.0 / iZoom);
    const float next = bWheelUp ? w + 64.0f : w - 64.0f;
    const int zoom = int(dWidth * 100.0 / next);
    return qBound(100, zoom, iZoomLimit);
}

int CutoutController::pinchZoom(double dWidth, int iStartZoom, double dScale, int iZoomLimit)
{
    const float w = float(dWidth * 100.0 / iStartZoom);
    const int zoom = int(dWidth * 100.0 / (w / dScale));
    return qBound(100, zoom, iZoomLimit);
}

void CutoutController::wheelZoomChanged(bool bWheelUp)
{
    if (m_bEditLocked || m_bCutoutLive || !isEditableSource())
        return;
    m_iZoom = wheelStepZoom(m_dWidth, m_iZoom, bWheelUp, m_iZoomLimit);
    setZoomAtCurrentFrame(m_iZoom);
}

void CutoutController::setCurZoom()
{
    if (!m_bEditLocked && isEditableSource())
        m_iCurZoom = m_iZoom;
}

void CutoutController::scale(double dScale)
{
    if (m_bEditLocked || m_bCutoutLive || !isEditableSource() || dScale <= 0)
        return;
    const int zoom = pinchZoom(m_dWidth, m_iZoom, dScale, m_iZoomLimit);
    if (zoom == m_iCurZoom)
        return;
    m_iCurZoom = zoom;
    m_bZoomGesture = true;
    setZoomAtCurrentFrame(zoom);
}

void CutoutController::setZoom()
{
    if (!m_bEditLocked && isEditableSource())
        m_iZoom = m_iCurZoom;
    m_bZoomGesture = false;
}

void CutoutController::copyPrevKeyFrame()
{
    CutoutSourceInfo info;
    if (!isEditableSource() || !getSourceInfo(&info) || m_keyFrames.isEmpty())
        return;
    const int k = currentClipFrame();
    if (k < 0 || k >= info.duration || m_keyFrames.contains(k))
        return;
    auto it = m_keyFrames.lowerBound(k);
    if (it == m_keyFrames.begin())
        return;  // no key frame before k
    --it;
    CutoutKeyPoint value = *it;
    value.strTc = frameToTcText(k);
    value.stillX = value.stillY = value.stillZoom = -1;
    value.bStillFlag = value.bHasStill = false;
    setKeyFrame(value, false, KeyFrameInsert);
}

void CutoutController::clear()
{
    if (!isEditableSource())
        return;
    m_keyFrames.clear();
    m_viewKeyFrames.clear();
    m_bStillMode = false;
    if (PgmController *pgm = channel()) {
        pgm->m_iStillMode = 0;
        reloadAfterKeyFrameChange();
    }
    m_bDirty = true;
}

void CutoutController::gotoKeyFrame(int iRowNumber)
{
    PgmController *pgm = channel();
    CutoutSourceInfo info;
    if (!pgm || !getSourceInfo(&info) || iRowNumber < 0 || iRowNumber >= m_keyPointList.size())
        return;
    const int f = m_keyPointList[iRowNumber].frame;
    if (f == currentFtc())
        return;
    m_iTargetFrame = f;
    if (m_bStillMode)
        pgm->cueup(cmn::frames_to_tc(info.rateCode, info.dropFrame, f), 1, false, 0, true);
    else
        pgm->cueup(f, 2, false, 0, true);
}

void CutoutController::zoomTransitionChanged(QString strZoomTransition)
{
    m_iPrevZoomTransFrames = m_iZoomTransFrames;
    if (strZoomTransition == m_strZoomTransition)
        return;
    m_strZoomTransition = strZoomTransition;
    m_iZoomTransFrames = transitionFrames(strZoomTransition);
}

void CutoutController::sliderReleased(int value)
{
    m_iCurveValue = value;
}
