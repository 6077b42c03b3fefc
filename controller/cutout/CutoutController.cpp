#include "CutoutController.h"

#include <QWidget>

#include "ControllerLog.h"
#include "CutoutCalculator.h"
#include "CutOutWidget.h"
#include "CutoutZoomWidget.h"
#include "DirectDrawWidget.h"
#include "PaintZooms.h"
#include "PgmController.h"
#include "SettingData.h"
#include "TimeCode.h"
#include "ZoomTransition.h"

#include <QLineEdit>
#include <QSlider>

CutoutController::CutoutController(std::shared_ptr<PgmController> pgm)
    : m_pCalc(std::make_unique<CutoutCalculator>()), m_pgm(pgm), m_strSettingPath(CutoutSettingFile::defaultPath())
{
    setObjectName(QStringLiteral("CutoutController"));
    m_liveBasePoint = CutoutPoint{-1, float(m_dWidth / 2), float(m_dHeight / 2), 100, false, false, false};
    m_livePoint = m_liveBasePoint;
    m_thread.setChannel(pgm.get());
    // The timer stores dirty key frames while the widgets are attached.
    m_timer.setParent(this);
    m_timer.setInterval(1000);
    connect(&m_timer, &QTimer::timeout, this, &CutoutController::informQvrmUpdate);
    readCutoutSetting();
    const SettingData *settings = SettingData::current();
    if (settings) {
        m_strServerId = settings->m_strLocalServerId;
        m_iHfrTcMode = settings->HfrTcMode;
    }
    if (settings && settings->m_bCutoutMode && pgm) {
        connect(pgm.get(), &PgmController::sigLTCChanged, this, &CutoutController::slotLTCChanged);
        connect(pgm.get(), &PgmController::sigFTCChanged, this, &CutoutController::slotFTCChanged);
    }
}

CutoutController::~CutoutController()
{
    // Jobs still queued would answer a controller that is gone.
    m_requests.stop();
}

Coordinate CutoutController::windowCentre(const Coordinate &point, float fZoom) const
{
    if (!m_pCalc)
        return point;
    std::lock_guard<std::mutex> lock(m_pCalc->mutex());
    m_pCalc->aimAt(point, fZoom);
    const VirtualCutOutControlLibrary::PerspectiveCalculator &calc = m_pCalc->calculator();
    float cx = 0, cy = 0;
    for (const Coordinate &c : calc.m_outputCorners) {
        cx += c.x;
        cy += c.y;
    }
    cx *= 0.25f;
    cy *= 0.25f;
    const std::array<float, 9> &m = calc.m_matrix;
    const float w = m[6] * cx + m[7] * cy + m[8];
    return Coordinate{(m[0] * cx + m[1] * cy + m[2]) / w, (m[3] * cx + m[4] * cy + m[5]) / w};
}

Coordinate CutoutController::slotSetCutParam(Coordinate clickedPos, float fzoom)
{
    return windowCentre(clickedPos, fzoom);
}

void CutoutController::attachToPgmView(QObject *browserPart, QWidget *pgmView)
{
    m_view = pgmView;
    m_bEditing = true;
    CutOutWidget *widget =
        browserPart ? browserPart->findChild<CutOutWidget *>(QStringLiteral("m_cutOutListWidget")) : nullptr;
    attach(widget, qobject_cast<DirectDrawWidget *>(pgmView));
}

void CutoutController::attach(CutOutWidget *widget, DirectDrawWidget *viewer)
{
    // A second attach without done in between must not double connections.
    if (cutoutWidget() || viewerWidget())
        disconnectWidgets();
    m_iTargetFrame = -1;
    m_pCutoutWidgetObj = widget;
    m_pViewerObj = viewer;
    m_pCutoutWidget = widget;
    m_pViewer = viewer;
    m_timer.start();
    connectWidgets();
    if (widget && m_bLoadSettingsOnAttach) {
        readCutoutSetting();
        m_bLoadSettingsOnAttach = false;
        if (widget->m_pZoomWidget)
            widget->m_pZoomWidget->m_sliderCurve->setValue(m_iCurveValue);
        // Value 0 moves no slider, yet the preview needs its first curve.
        if (m_iCurveValue == 0)
            sliderChanged(0);
    }
    if (widget) {
        if (PgmController *pgm = channel()) {
            if (m_bSourceChangePending) {
                // The source changed while detached: load it afresh.
                if (pgm->m_iSourceType == 2)
                    clipChanged(currentFtc());
                else
                    recordTrainChanged();
            } else {
                updateEditLock(pgm->m_iSourceType == 2);
                selectCurrentKeyFrame(currentFtc());
                const SettingData *settings = SettingData::current();
                if (settings && settings->HfrTcMode != m_iHfrTcMode) {
                    m_iHfrTcMode = settings->HfrTcMode;
                    for (auto it = m_viewKeyFrames.begin(); it != m_viewKeyFrames.end(); ++it)
                        it->strTc = frameToTcText(it.key());
                    widget->setKeyFrames(m_viewKeyFrames, QString());
                    refreshPaintKeyPoints();
                }
            }
        }
    }
    if (m_bRestoreLive)
        setCutoutLive(true);
    showKeyPoints(m_bShowKeyPoints);
}

// The widgets may go before done(): the guarded pointers tell.
CutOutWidget *CutoutController::cutoutWidget() const { return m_pCutoutWidgetObj ? m_pCutoutWidget : nullptr; }

DirectDrawWidget *CutoutController::viewerWidget() const { return m_pViewerObj ? m_pViewer : nullptr; }

void CutoutController::connectWidgets()
{
    if (DirectDrawWidget *v = viewerWidget()) {
        connect(v, &DirectDrawWidget::sigWheelChanged, this, &CutoutController::wheelZoomChanged);
        connect(v, &DirectDrawWidget::sigMousePress, this, &CutoutController::addKeyFrameByTouch);
        connect(v, &DirectDrawWidget::sigScale, this, &CutoutController::scale);
        connect(v, &DirectDrawWidget::sigSetZoom, this, &CutoutController::setZoom);
        connect(v, &DirectDrawWidget::sigSetCurZoom, this, &CutoutController::setCurZoom);
        connect(v, &DirectDrawWidget::sigGetKeyPoints, this, &CutoutController::curKeyPoints, Qt::DirectConnection);
    }
    if (!cutoutWidget())
        return;
    CutOutWidget *w = cutoutWidget();
    connect(w, &CutOutWidget::sigZoomLimitChanged, this, &CutoutController::zoomLimitChanged);
    connect(w, &CutOutWidget::sigSetZoom, this, &CutoutController::zoom);
    connect(w, &CutOutWidget::sigCopyPrevKeyFrame, this, &CutoutController::copyPrevKeyFrame);
    connect(w, &CutOutWidget::sigRemoveKeyFrame, this, &CutoutController::removeKeyFrame);
    connect(w, &CutOutWidget::sigKeyFrameDbClicked, this, &CutoutController::gotoKeyFrame);
    connect(w, &CutOutWidget::sigRemoveAllKeyFrames, this, &CutoutController::clear);
    connect(w, &CutOutWidget::sigZoomTransitionChanged, this, &CutoutController::zoomTransitionChanged);
    connect(w, &CutOutWidget::sigLiveZoomChanged, this, &CutoutController::liveZoomChanged);
    connect(w, &CutOutWidget::sigShowControlPoints, this, &CutoutController::showKeyPoints);
    connect(w, &CutOutWidget::sigMark, this, &CutoutController::mark);
    connect(w, &CutOutWidget::sigSliderChanged, this, &CutoutController::sliderChanged);
    connect(w, &CutOutWidget::sigSliderReleased, this, &CutoutController::sliderReleased);
}

void CutoutController::disconnectWidgets()
{
    if (viewerWidget())
        disconnect(viewerWidget(), nullptr, this, nullptr);
    if (cutoutWidget())
        disconnect(cutoutWidget(), nullptr, this, nullptr);
}

void CutoutController::readCutoutSetting()
{
    CutoutSettingValues values;
    values.iZoomLimit = m_iZoomLimit;
    values.bShowKeyPoints = m_bShowKeyPoints;
    values.iCurveValue = m_iCurveValue;
    CutoutPresetValues presets;
    CutoutSettingFile::read(m_strSettingPath, &values, &presets);
    m_iZoomLimit = values.iZoomLimit;
    m_bShowKeyPoints = values.bShowKeyPoints;
    m_iCurveValue = values.iCurveValue;
    CutoutSettingFile::applyToWidget(values, presets, cutoutWidget());
}

bool CutoutController::writeCutoutSetting() const
{
    CutoutSettingValues values;
    values.iZoomLimit = m_iZoomLimit;
    values.bShowKeyPoints = m_bShowKeyPoints;
    values.bCutoutLive = m_bCutoutLive;
    values.bAutoStill = m_bAutoStill;
    values.bAutoPlay = m_bAutoPlay;
    values.bTouchZoom = m_bTouchZoom;
    values.iCurveValue = m_iCurveValue;
    return CutoutSettingFile::write(m_strSettingPath, values, cutoutWidget());
}

void CutoutController::sliderChanged(int value)
{
    CutOutWidget *w = cutoutWidget();
    if (w && w->m_pZoomWidget)
        w->m_pZoomWidget->m_paintZoomWidget->setCurve(zoomPreviewCurve(m_dWidth, value), m_dWidth);
}

void CutoutController::showKeyPoints(bool bShow)
{
    if (viewerWidget())
        viewerWidget()->m_bShowCutoutPoints = bShow;
    QMutexLocker lock(&m_mutexKeyPoints);
    m_bShowKeyPoints = bShow;
    m_bKeyPointsChanged = bShow;
}

void CutoutController::curKeyPoints(CutoutKeyPointsDescriptor *pDesc)
{
    if (!pDesc)
        return;
    QMutexLocker lock(&m_mutexKeyPoints);
    pDesc->pPaintList = &m_paintKeyPoints;
    pDesc->bChanged = m_bKeyPointsChanged;
    pDesc->iWidth = int(m_dWidth);
    pDesc->iHeight = int(m_dHeight);
    pDesc->pMutex = &m_mutexKeyPoints;
    pDesc->bSelPoint = m_bSelPoint;
    pDesc->iSelX = m_selPointX;
    pDesc->iSelY = m_selPointY;
    pDesc->bLive = m_bCutoutLive;
    m_bKeyPointsChanged = false;
}


void CutoutController::resetStillView()
{
    m_bStillViewOpen = false;
    ++m_iStillResets;
}

void CutoutController::resetChannelState()
{
    m_iFramePos = -1;
    ++m_iChannelResets;
}

QVector<qvr::KeyFrameTriple> CutoutController::playlistKeyFrames(const Playlist &playlist, int *offset) const
{
    QVector<qvr::KeyFrameTriple> values;
    QMutexLocker lock(&m_keyFrameLock);
    for (const PlaylistItem &item : playlist.items)
        for (const CutoutCtrlKeyFrame &k : m_cutoutData.value(item.clipId)) {
            qvr::KeyFrameTriple t;
            t.x = k.ptX;
            t.y = k.ptY;
            t.zoom = k.ptZ;
            values.append(t);
        }
    if (offset)
        *offset = 0;
    return values;
}

void CutoutController::makeClip(QString strServerId, ClipNum iClip)
{
    m_strMadeServerId = strServerId;
    m_madeClip = iClip;
}

void CutoutController::done()
{
    if (const SettingData *settings = SettingData::current())
        m_iHfrTcMode = settings->HfrTcMode;
    m_bSourceChangePending = false;
    m_iTargetFrame = -1;
    if (DirectDrawWidget *v = viewerWidget()) {
        if (!m_bViewerEnabled && cutoutWidget()) {
            m_bViewerEnabled = true;
            v->setEnabled(true);
            cutoutWidget()->setEditEnabled(true);
        }
        v->m_bShowCutoutPoints = false;
    }
    if (CutOutWidget *w = cutoutWidget()) {
        if (PgmController *pgm = channel())
            pgm->m_cutoutStillPoints.clear();
        m_bRestoreLive = m_bCutoutLive;
        if (m_bCutoutLive) {
            if (m_thread.isRunning()) {
                m_thread.clearBusy();
                m_thread.wake();
            }
            setCutoutLive(false);
        }
        logInfo("cutoutDataUpdate", QStringLiteral("CutoutController::done()."));
        updateLocalCutoutData();
        writeCutoutSetting();
        disconnectWidgets();
        // An entry left open is taken as the operator typed it.
        if (CutoutZoomWidget *z = w->m_pZoomWidget) {
            if (!z->m_txtZoomValueInput->isHidden())
                z->slotFinishZoomInput();
            else if (!z->m_txtZoomTransitionValueInput->isHidden())
                z->slotFinishZoomTransitionInput();
        }
    }
    disconnectWidgets();
    m_pCutoutWidgetObj = nullptr;
    m_pViewerObj = nullptr;
    m_pCutoutWidget = nullptr;
    m_pViewer = nullptr;
    m_bEditing = false;
    m_timer.stop();
}

void CutoutController::informQvrmUpdate()
{
    if (!m_bDirty)
        return;
    m_bDirty = false;
    updateLocalCutoutData();
}

void CutoutController::slotLTCChanged(int iFrame)
{
    if (iFrame < 0)
        return;
    const PgmController *pgm = channel();
    if (pgm && !m_bStillMode && !m_bCutoutLive && !m_keyPointList.isEmpty()) {
        if (iFrame != m_iLastLtc)
            selectCurrentKeyFrame(iFrame);
        if (pgm->m_iSourceType == 2)
            followClipPosition(iFrame);
        else if (m_bRecordTrainSource)
            slotLTCChanged4(iFrame);
    }
    m_iLastLtc = iFrame;
}

void CutoutController::slotFTCChanged(int iFTC)
{
    const PgmController *pgm = channel();
    CutoutSourceInfo info;
    if (pgm && getSourceInfo(&info)) {
        const cmn::timecode_format fmt = cmn::timecode_format_of_rate(info.rateCode, info.dropFrame);
        const int frames = fmt.mode ? packedTcToFrames(fmt, iFTC) : 0;
        if (frames < 0)
            return;
        if (m_bStillMode && !m_bCutoutLive && !m_keyPointList.isEmpty() && iFTC != m_iLastFtc)
            selectCurrentKeyFrame(frames);
    }
    m_iLastFtc = iFTC;
}
