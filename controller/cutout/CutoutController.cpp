#include "CutoutController.h"

#include <QWidget>

#include "ControllerLog.h"
#include "KhErrLogApi.h"

CutoutController::CutoutController(std::shared_ptr<PgmController> pgm) : m_pgm(std::move(pgm))
{
    setObjectName(QStringLiteral("CutoutController"));
}

void CutoutController::attachToPgmView(QObject *, QWidget *pgmView)
{
    m_view = pgmView;
    m_bEditing = true;
}

void CutoutController::done()
{
    idbg_api("[%04x] INFO <CutoutController> CutoutController::done().", logThreadId());
    m_bEditing = false;
}

void CutoutController::setCutoutInfo()
{
    // No key frame is edited yet: nothing to describe.
    emit sigSetCutoutInfo(QString());
}

QMap<QString, CutoutCtrlKeyFrames> CutoutController::cutoutData() const
{
    QMutexLocker lock(&m_keyFrameLock);
    return m_data;
}

void CutoutController::initCutoutData(const QMap<QString, CutoutCtrlKeyFrames> &data)
{
    QMutexLocker lock(&m_keyFrameLock);
    m_data = data;
}

void CutoutController::clearAllData()
{
    QMutexLocker lock(&m_keyFrameLock);
    m_data.clear();
}
