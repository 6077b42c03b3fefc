// The cut-out key-frame store: every set known by key name, the current
// clip's set as placed and as shown, and the exchange with the manager.

#include "CutoutController.h"

#include "AppClipManager.h"
#include "AppClipObj.h"
#include "ControllerLog.h"
#include "CutOutWidget.h"
#include "PgmController.h"
#include "QVRMClient.h"
#include "TimeCode.h"

#include <QPointer>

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

QMap<int, CutoutKeyPoint> CutoutController::fromCtrlKeyFrames(const ClipNum &clip, const CutoutCtrlKeyFrames &set,
                                                              bool bDropStills, const QString &strServerId) const
{
    QMap<int, CutoutKeyPoint> keyFrames;
    CutoutSourceInfo info;
    const PgmController *pgm = channel();
    const bool haveInfo = !strServerId.isEmpty()
                              ? clipSourceInfo(strServerId, clip, &info)
                              : pgm && clipSourceInfo(pgm->m_strClipServerId, clip, &info);
    if (!haveInfo)
        return keyFrames;
    // Another server's stills mean nothing to the local one.
    const bool bKeepStills = !bDropStills && sourceServerId() == m_strServerId;
    const cmn::timecode_format fmt = cmn::timecode_format_of_rate(info.rateCode, info.dropFrame);
    const int start = fmt.mode ? packedTcToFrames(fmt, info.startTc) : 0;
    for (const CutoutCtrlKeyFrame &k : set) {
        CutoutKeyPoint p;
        p.strTc = cmn::timecode(fmt.mode ? wrapFrames(fmt, start + k.frame) : 0, fmt).to_string();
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
        p.strTc = frameToTcText(it.key());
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

QMap<QString, CutoutCtrlKeyFrames> CutoutController::cutoutData() const
{
    QMutexLocker lock(&m_keyFrameLock);
    return m_cutoutData;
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
    QString name;
    bool own = false;
    const PgmController *pgm = channel();
    if (m_curClip.isValid()) {
        name = m_curClip.toString();
        own = !pgm || pgm->m_strClipServerId == m_strServerId;
    } else if (m_bRecordTrainSource && m_recordTrain.isComplete()) {
        own = isLocalRecordTrain();
        name = recordTrainKeyName(m_recordTrain);
        logInfo("cutoutDataUpdate", QStringLiteral("CutoutController::updateLocalCutoutData: name:[%1], KeyFrames[%2].")
                                        .arg(name)
                                        .arg(m_keyFrames.size()));
        if (isRemoteRecordTrain()) {
            // Kept here only: the other server's manager data is not ours.
            m_recordTrainKeyFrames.insert(qMakePair(m_recordTrain.serverIdText(), name), m_keyFrames);
            return;
        }
    } else {
        return;  // nothing to name the set after
    }
    if (!own)
        return;  // another server's set is never stored back
    QMap<int, CutoutKeyPoint> keyFrames = m_keyFrames;
    if (m_bMadeClipPending && m_keyFrames.isEmpty()) {
        keyFrames = m_madeClipKeyFrames;
        m_bMadeClipPending = false;
    }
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

void CutoutController::initCutoutData(const QMap<QString, CutoutCtrlKeyFrames> &data)
{
    QMutexLocker lock(&m_keyFrameLock);
    m_cutoutData = data;
}

void CutoutController::deleteClip(ClipNum iClip)
{
    QMutexLocker lock(&m_keyFrameLock);
    m_cutoutData.remove(iClip.toString());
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
    const PgmController *pgm = channel();
    if (pgm && pgm->m_iSourceType == 2 && pgm->m_strClipServerId == m_strServerId)
        clipChanged(currentClipFrame());
    else if (pgm && pgm->m_iSourceType == 1 && isLocalRecordTrain())
        recordTrainChanged();
}

void CutoutController::requestServerCutoutData(const QString &strServerId, const ClipNum &clip)
{
    // The manager's answer may take long: asked away from the GUI thread and
    // applied by queued call, only if the clip is still the one shown.
    QPointer<CutoutController> self(this);
    m_requests.post([self, strServerId, clip]() {
        QMap<QString, CutoutCtrlKeyFrames> all;
        if (!qvr::QVRMClient::getCutoutData(strServerId, &all, false))
            all.clear();
        const CutoutCtrlKeyFrames set = all.value(clip.toString());
        if (self)
            QMetaObject::invokeMethod(
                self.data(), [self, strServerId, clip, set]() {
                    if (self)
                        self->applyServerCutoutData(strServerId, clip, set);
                },
                Qt::QueuedConnection);
    });
}

void CutoutController::applyServerCutoutData(const QString &strServerId, const ClipNum &clip,
                                             const CutoutCtrlKeyFrames &set)
{
    const PgmController *pgm = channel();
    if (!pgm || set.isEmpty() || m_bRecordTrainSource || !(m_curClip == clip) ||
        pgm->m_strClipServerId != strServerId || !m_keyFrames.isEmpty())
        return;  // another source came meanwhile, or the operator placed key frames
    m_keyFrames = fromCtrlKeyFrames(m_curClip, set, false, QString());
    m_viewKeyFrames = toViewKeyFrames(m_keyFrames);
    if (CutOutWidget *w = cutoutWidget())
        if (!m_bCutoutLive)
            w->setKeyFrames(m_viewKeyFrames, QString());
    if (!m_bCutoutLive) {
        setCurNormalKeyPoints();
        refreshPaintKeyPoints();
    }
    setCutoutInfo();
}

void CutoutController::clipChanged(int iCueupFrame)
{
    m_iCueupFrame = iCueupFrame;
    ++m_iClipChanges;
    PgmController *pgm = channel();
    if (!pgm)
        return;
    if (m_bSkipNextSourceChange) {
        m_bSkipNextSourceChange = false;
        return;
    }
    m_bCueToEnd = false;
    CutOutWidget *w = resetForNewSource(pgm, false, "clipChanged");
    m_curClip = pgm->m_clipNum;
    const QString strServerId = pgm->m_strClipServerId;
    m_bRecordTrainSource = false;
    m_keyFrames.clear();
    m_viewKeyFrames.clear();

    AppClipManager *cache = AppClipManager::instance();
    const AppClipObj *obj = cache ? cache->getClip(strServerId, m_curClip) : nullptr;
    CutoutSourceInfo info;
    const bool haveInfo = obj && clipSourceInfo(strServerId, m_curClip, &info);
    if (w)
        w->m_bClipStillLocked = false;  // the clip cache keeps no still lock yet
    if (!m_curClip.isValid()) {
        if (w && !m_bCutoutLive)
            w->setKeyFrames(m_viewKeyFrames, QString());
    } else {
        const bool own = strServerId == m_strServerId;
        if (own) {
            const CutoutCtrlKeyFrames set = localCutoutData(m_curClip.toString());
            if (!set.isEmpty()) {
                m_keyFrames = fromCtrlKeyFrames(m_curClip, set, false, QString());
                m_viewKeyFrames = toViewKeyFrames(m_keyFrames);
            }
        } else {
            requestServerCutoutData(strServerId, m_curClip);
        }
        m_iZoomTransFrames = transitionFrames(m_strZoomTransition);
        if (w)
            updateEditLock(true);
        if (m_bCutoutLive) {
            CutoutCtrlKeyFrame base;
            base.frame = -1;
            base.ptX = m_liveBasePoint.x;
            base.ptY = m_liveBasePoint.y;
            base.ptZ = m_liveBasePoint.zoom;
            pgm->sendCutoutControl(base);
        } else {
            for (const CutoutKeyPoint &k : m_keyFrames)
                if (k.bHasStill)
                    m_bStillMode = true;
            pgm->m_iStillMode = m_bStillMode ? 1 : 0;
            if (w) {
                w->setClipCreating(own && obj && obj->clipState == 1);
                w->setKeyFrames(m_viewKeyFrames, QString());
            }
            if (haveInfo && iCueupFrame == -1)
                iCueupFrame = info.inFrame;
            if (m_bSkipNextResend) {
                m_bSkipNextResend = false;
            } else {
                // Still playlists are not generated yet: the key frames are
                // followed as plain key frames.
                setCurNormalKeyPoints();
                refreshPaintKeyPoints();
                m_bStillPlaylistLoaded = true;
            }
        }
    }
    if (!m_bZoomGesture)
        updateCurrentPosition(info, currentFtc());
    setCutoutInfo();
}

CutOutWidget *CutoutController::resetForNewSource(PgmController *pgm, bool recordTrain, const char *who)
{
    pgm->m_iStillMode = 0;
    pgm->m_cutoutStillPoints.clear();
    m_bStillMode = false;
    m_iCurKeyStart = m_iCurKeyEnd = m_iTargetFrame = m_iLastLtc = m_iLastFtc = -1;
    m_bSourceChangePending = true;
    CutOutWidget *w = cutoutWidget();
    if (w) {
        w->m_bRecordTrain = recordTrain;
        cancelLiveZoom();
        logInfo("cutoutDataUpdate", QStringLiteral("CutoutController::%1().").arg(QLatin1String(who)));
        updateLocalCutoutData();
    }
    m_bForceRangeUpdate = true;
    return w;
}
