#include "CutoutController.h"

#include <QWidget>

#include "ControllerLog.h"
#include "PgmController.h"

CutoutController::CutoutController(std::shared_ptr<PgmController> pgm) : m_pgm(pgm)
{
    setObjectName(QStringLiteral("CutoutController"));
}

void CutoutController::attachToPgmView(QObject *, QWidget *pgmView)
{
    m_view = pgmView;
    m_bEditing = true;
}

void CutoutController::setCutoutInfo()
{
    // No key frame is edited yet: nothing to describe.
    emit sigSetCutoutInfo(QString());
}

QMap<QString, CutoutCtrlKeyFrames> CutoutController::cutoutData() const
{
    QMutexLocker lock(&m_keyFrameLock);
    return m_keyFrames;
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
    const auto it = m_keyFrames.constFind(source);
    if (it == m_keyFrames.constEnd() || it->isEmpty())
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
        for (const CutoutCtrlKeyFrame &k : m_keyFrames.value(item.clipId)) {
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
    m_keyFrames = data;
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
    m_keyFrames.remove(iClip.toString());
}

void CutoutController::cutoutDataChanged(ServerClipId clipId, CutoutCtrlKeyFrames kf)
{
    QMutexLocker lock(&m_keyFrameLock);
    if (kf.isEmpty())
        m_keyFrames.remove(clipId.clipId);
    else
        m_keyFrames[clipId.clipId] = kf;
}

void CutoutController::clearAllData()
{
    QMutexLocker lock(&m_keyFrameLock);
    m_keyFrames.clear();
}

void CutoutController::done()
{
    logInfo("CutoutController", QStringLiteral("CutoutController::done()."));
    m_bEditing = false;
}
