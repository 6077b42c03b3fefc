#include "CutoutController.h"

#include <QWidget>

#include "ControllerLog.h"
#include "CutoutCalculator.h"
#include "CutOutWidget.h"
#include "CutoutZoomWidget.h"
#include "DirectDrawWidget.h"
#include "PaintZooms.h"
#include "PgmController.h"
#include "ZoomTransition.h"

#include <QSlider>

CutoutController::CutoutController(std::shared_ptr<PgmController> pgm)
    : m_pCalc(std::make_unique<CutoutCalculator>()), m_pgm(pgm), m_strSettingPath(CutoutSettingFile::defaultPath())
{
    setObjectName(QStringLiteral("CutoutController"));
    readCutoutSetting();
}

CutoutController::~CutoutController() = default;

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
    m_pCutoutWidgetObj = widget;
    m_pViewerObj = viewer;
    m_pCutoutWidget = widget;
    m_pViewer = viewer;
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
    showKeyPoints(m_bShowKeyPoints);
}

// The widgets may go before done(): the guarded pointers tell.
CutOutWidget *CutoutController::cutoutWidget() const { return m_pCutoutWidgetObj ? m_pCutoutWidget : nullptr; }

DirectDrawWidget *CutoutController::viewerWidget() const { return m_pViewerObj ? m_pViewer : nullptr; }

void CutoutController::connectWidgets()
{
    if (viewerWidget())
        connect(viewerWidget(), &DirectDrawWidget::sigGetKeyPoints, this, &CutoutController::curKeyPoints,
                Qt::DirectConnection);
    if (!cutoutWidget())
        return;
    CutOutWidget *w = cutoutWidget();
    connect(w, &CutOutWidget::sigZoomLimitChanged, this, &CutoutController::zoomLimitChanged);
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

void CutoutController::setCutoutInfo()
{
    // No key frame is edited yet: nothing to describe.
    emit sigSetCutoutInfo(QString());
}

QMap<QString, CutoutCtrlKeyFrames> CutoutController::cutoutData() const
{
    QMutexLocker lock(&m_keyFrameLock);
    return m_cutoutData;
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

bool CutoutController::getKeyFrames(const QString &source, CutoutCtrlKeyFrames *out) const
{
    QMutexLocker lock(&m_keyFrameLock);
    const auto it = m_cutoutData.constFind(source);
    if (it == m_cutoutData.constEnd() || it->isEmpty())
        return false;
    if (out)
        *out = *it;
    return true;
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

int CutoutController::currentFtc() const
{
    if (m_iFramePos >= 0)
        return m_iFramePos;
    const PgmController *pgm = channel();
    return pgm ? pgm->m_tcCur.frames : 0;
}

QString CutoutController::frameTcText(int) const
{
    // No key-frame item is current without the cut-out editor.
    return QStringLiteral("00:00:00:00");
}

void CutoutController::initCutoutData(const QMap<QString, CutoutCtrlKeyFrames> &data)
{
    QMutexLocker lock(&m_keyFrameLock);
    m_cutoutData = data;
}

void CutoutController::makeClip(QString strServerId, ClipNum iClip)
{
    m_strMadeServerId = strServerId;
    m_madeClip = iClip;
}

void CutoutController::clipChanged(int iCueupFrame)
{
    m_iCueupFrame = iCueupFrame;
    ++m_iClipChanges;
}

void CutoutController::deleteClip(ClipNum iClip)
{
    QMutexLocker lock(&m_keyFrameLock);
    m_cutoutData.remove(iClip.toString());
}

void CutoutController::cutoutDataChanged(ServerClipId clipId, CutoutCtrlKeyFrames kf)
{
    QMutexLocker lock(&m_keyFrameLock);
    if (kf.isEmpty())
        m_cutoutData.remove(clipId.clipId);
    else
        m_cutoutData[clipId.clipId] = kf;
}

void CutoutController::clearAllData()
{
    m_keyFrames.clear();
    m_viewKeyFrames.clear();
    QStringList names;
    {
        QMutexLocker lock(&m_keyFrameLock);
        names = m_cutoutData.keys();
        m_cutoutData.clear();
    }
    // Emitted without the lock: a slot may read the store again.
    for (const QString &name : names) {
        logInfo("cutoutDataUpdate",
                QStringLiteral("CutoutController::clearAllData: name:[%1], KeyFrames[%2].").arg(name).arg(0));
        emit sigUpdateCutoutData(name, CutoutCtrlKeyFrames(), QString());
    }
}

CutoutCtrlKeyFrames CutoutController::toCtrlKeyFrames(const QMap<int, CutoutKeyPoint> &keyFrames)
{
    CutoutCtrlKeyFrames set;
    set.reserve(keyFrames.size());
    for (auto it = keyFrames.cbegin(); it != keyFrames.cend(); ++it) {
        CutoutCtrlKeyFrame k;
        k.frame = it.key();
        k.ptX = it->x;
        k.ptY = it->y;
        k.ptZ = it->zoom;
        k.stillIn = it->bStillFlag;
        k.stillOut = it->bHasStill;
        k.stillX = it->stillX;
        k.stillY = it->stillY;
        k.stillZ = it->stillZoom;
        set.append(k);
    }
    return set;
}

QMap<int, CutoutKeyPoint> CutoutController::fromCtrlKeyFrames(const CutoutCtrlKeyFrames &set, bool bKeepStills) const
{
    QMap<int, CutoutKeyPoint> keyFrames;
    for (const CutoutCtrlKeyFrame &k : set) {
        CutoutKeyPoint p;
        p.strTc = frameTcText(k.frame);
        p.x = k.ptX;
        p.y = k.ptY;
        p.zoom = k.ptZ;
        p.bValid = true;
        if (bKeepStills) {
            p.stillX = k.stillX;
            p.stillY = k.stillY;
            p.stillZoom = k.stillZ;
            p.bStillFlag = k.stillIn;
            p.bHasStill = k.stillOut;
        }
        keyFrames.insert(k.frame, p);  // a repeated frame keeps the later element
    }
    return keyFrames;
}

QMap<int, CutoutKeyPoint> CutoutController::toViewKeyFrames(const QMap<int, CutoutKeyPoint> &keyFrames) const
{
    QMap<int, CutoutKeyPoint> view;
    for (auto it = keyFrames.cbegin(); it != keyFrames.cend(); ++it) {
        CutoutKeyPoint p = *it;
        const Coordinate c = windowCentre(Coordinate{p.x, p.y}, p.zoom);
        p.x = float(int(c.x));
        p.y = float(int(c.y));
        p.strTc = frameTcText(it.key());
        if (p.bHasStill) {
            const Coordinate s = windowCentre(Coordinate{p.stillX, p.stillY}, p.stillZoom);
            p.stillX = float(int(s.x));
            p.stillY = float(int(s.y));
            p.stillZoom = float(int(p.stillZoom));
        }
        view.insert(it.key(), p);
    }
    return view;
}

CutoutCtrlKeyFrames CutoutController::localCutoutData(const QString &name) const
{
    QMutexLocker lock(&m_keyFrameLock);
    return m_cutoutData.value(name);
}

void CutoutController::setCurrentKeyFrames(const QMap<int, CutoutKeyPoint> &keyFrames)
{
    m_keyFrames = keyFrames;
    m_viewKeyFrames = toViewKeyFrames(keyFrames);
}

void CutoutController::setMadeClipKeyFrames(const QMap<int, CutoutKeyPoint> &keyFrames)
{
    m_madeClipKeyFrames = keyFrames;
    m_bMadeClipPending = true;
}

void CutoutController::updateLocalCutoutData()
{
    // Only a clip names a set here; record trains keep theirs elsewhere.
    if (!m_curClip.isValid())
        return;
    const PgmController *pgm = channel();
    if (pgm && pgm->sourceServerId() != m_strServerId)
        return;  // another server's set is never stored back
    QMap<int, CutoutKeyPoint> keyFrames = m_keyFrames;
    if (m_bMadeClipPending && m_keyFrames.isEmpty()) {
        keyFrames = m_madeClipKeyFrames;
        m_bMadeClipPending = false;
    }
    const QString name = m_curClip.toString();
    const CutoutCtrlKeyFrames set = toCtrlKeyFrames(keyFrames);
    {
        QMutexLocker lock(&m_keyFrameLock);
        m_cutoutData.insert(name, set);
    }
    emit sigUpdateCutoutData(name, set, QString());
}

void CutoutController::updateClipCutoutData(const ClipNum &clip, const QString &strServerId,
                                            const QMap<int, CutoutKeyPoint> &keyFrames)
{
    if (strServerId.isEmpty() || keyFrames.isEmpty() || !clip.isValid())
        return;
    const QString name = clip.toString();
    const CutoutCtrlKeyFrames set = toCtrlKeyFrames(keyFrames);
    {
        QMutexLocker lock(&m_keyFrameLock);
        m_cutoutData.insert(name, set);
    }
    logInfo("cutoutDataUpdate",
            QStringLiteral("CutoutController::updateClipCutoutData: name:[%1], KeyFrames[%2].").arg(name).arg(set.size()));
    emit sigUpdateCutoutData(name, set, strServerId);
}

int CutoutController::keyFrameRow(const QMap<int, CutoutKeyPoint> &keyFrames, int frame)
{
    int row = 0;
    for (auto it = keyFrames.cbegin(); it != keyFrames.cend() && it.key() < frame; ++it)
        row += it->bHasStill ? 2 : 1;
    return row;
}

void CutoutController::setKeyFrame(const CutoutKeyPoint &value, bool bStillRow, int type)
{
    if (!channel())
        return;
    const int k = currentFtc();
    CutoutKeyPoint shown = value;
    const Coordinate c = windowCentre(Coordinate{value.x, value.y}, value.zoom);
    shown.x = float(int(c.x));
    shown.y = float(int(c.y));
    shown.strTc = frameTcText(k);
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
    m_bDirty = true;
}

void CutoutController::copyPrevKeyFrame()
{
    if (!channel() || m_keyFrames.isEmpty())
        return;
    const int k = currentFtc();
    if (k < 0 || m_keyFrames.contains(k))
        return;
    auto it = m_keyFrames.lowerBound(k);
    if (it == m_keyFrames.begin())
        return;  // no key frame before k
    --it;
    CutoutKeyPoint value = *it;
    value.strTc = frameTcText(k);
    value.stillX = value.stillY = value.stillZoom = -1;
    value.bStillFlag = value.bHasStill = false;
    setKeyFrame(value, false, KeyFrameInsert);
}

void CutoutController::clear()
{
    m_keyFrames.clear();
    m_viewKeyFrames.clear();
    m_bDirty = true;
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
    if (m_bEditLocked || m_bCutoutLive)
        return;
    m_iZoom = wheelStepZoom(m_dWidth, m_iZoom, bWheelUp, m_iZoomLimit);
}

void CutoutController::setCurZoom()
{
    if (!m_bEditLocked)
        m_iCurZoom = m_iZoom;
}

void CutoutController::scale(double dScale)
{
    if (m_bEditLocked || m_bCutoutLive || dScale <= 0)
        return;
    const int zoom = pinchZoom(m_dWidth, m_iZoom, dScale, m_iZoomLimit);
    if (zoom == m_iCurZoom)
        return;
    m_iCurZoom = zoom;
    m_bZoomGesture = true;
}

void CutoutController::setZoom()
{
    if (!m_bEditLocked)
        m_iZoom = m_iCurZoom;
    m_bZoomGesture = false;
}

void CutoutController::done()
{
    if (viewerWidget())
        viewerWidget()->m_bShowCutoutPoints = false;
    if (cutoutWidget()) {
        logInfo("cutoutDataUpdate", QStringLiteral("CutoutController::done()."));
        writeCutoutSetting();
    }
    disconnectWidgets();
    m_pCutoutWidgetObj = nullptr;
    m_pViewerObj = nullptr;
    m_pCutoutWidget = nullptr;
    m_pViewer = nullptr;
    m_bEditing = false;
}
