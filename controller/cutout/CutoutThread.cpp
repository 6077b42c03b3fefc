#include "CutoutThread.h"

#include <QDeadlineTimer>
#include <QMetaObject>
#include <QPointer>

#include "ControllerLog.h"
#include "PgmController.h"
#include "TimeCode.h"
#include "XAVCServerController.h"

namespace {

CutoutCtrlKeyFrames toWire(const QVector<CutoutPoint> &list)
{
    CutoutCtrlKeyFrames out;
    out.reserve(list.size());
    for (const CutoutPoint &p : list) {
        CutoutCtrlKeyFrame k;
        k.frame = -1;
        k.ptX = p.x;
        k.ptY = p.y;
        k.ptZ = p.zoom;
        out.append(k);
    }
    return out;
}

}  // namespace

CutoutThread::~CutoutThread() { stop(); }

void CutoutThread::stop()
{
    {
        QMutexLocker lock(&m_mutex);
        m_bStop = true;
        m_cond.wakeAll();
    }
    wait();
}

void CutoutThread::setChannel(PgmController *pgm)
{
    QMutexLocker lock(&m_mutex);
    m_pgm = pgm;
}

void CutoutThread::setSendData(const QVector<CutoutPoint> &list, const CutoutSourceInfo &info, bool bAutoStill,
                               bool bAutoPlay, bool bZoomIn)
{
    QMutexLocker lock(&m_mutex);
    m_keyFrames = list;
    m_sourceInfo = info;
    m_bAutoStill = bAutoStill;
    m_bAutoPlay = bAutoPlay;
    m_bZoomIn = bZoomIn;
}

void CutoutThread::requestSend()
{
    QMutexLocker lock(&m_mutex);
    m_bSendRequested = true;
    m_bCancel = false;
    m_bBusy = true;  // refused at once, not only once the thread took it
    m_cond.wakeAll();
}

void CutoutThread::wake()
{
    QMutexLocker lock(&m_mutex);
    m_bCancel = true;
    m_cond.wakeAll();
}

int CutoutThread::waitMs(int count, const CutoutSourceInfo &info)
{
    const cmn::timecode_format fmt = cmn::timecode_format_of_rate(info.rateCode, info.dropFrame);
    const int f4 = packedTcToFrames(fmt, 0x00000004);
    const int f1 = packedTcToFrames(fmt, 0x00000100);
    if (f1 <= 0)
        return 0;
    const int frames = qMax(0, count - 2 * f4);
    return int(double(frames) / (2.0 * f1) * 1000.0);
}

void CutoutThread::run()
{
    QMutexLocker lock(&m_mutex);
    for (;;) {
        while (!m_bSendRequested && !m_bStop)
            m_cond.wait(&m_mutex);
        if (m_bStop)
            return;
        // Take the request; the lock is not held over the manager calls.
        m_bSendRequested = false;
        m_bBusy = true;
        const QVector<CutoutPoint> list = m_keyFrames;
        const CutoutSourceInfo info = m_sourceInfo;
        const bool autoStill = m_bAutoStill && m_bZoomIn;
        const bool autoPlay = m_bAutoPlay && !m_bZoomIn;
        QPointer<PgmController> pgm(m_pgm);
        XAVCServerController *server = m_pgm ? m_pgm->m_pServer : nullptr;
        const int port = m_pgm ? m_pgm->m_iOutPort : PgmController::kNoPort;
        lock.unlock();

        // The channel is the GUI thread's: its transport runs there.
        if (autoStill && pgm) {
            QMetaObject::invokeMethod(pgm.data(), [pgm] {
                if (pgm)
                    pgm->play(0);
            }, Qt::QueuedConnection);
            logInfo("CutoutController", QStringLiteral("CutoutThread::sendKeyFrames(). Auto still before live zoom."));
        }
        if (server)
            server->sendCutoutLiveZoom(port, toWire(list));
        const int w = waitMs(list.size(), info);
        logInfo("CutoutController",
                QStringLiteral("CutoutThread::sendKeyFrames(). Send data to start live zoom. wait time : [%1 ms].").arg(w));

        lock.relock();
        QDeadlineTimer deadline(w);
        while (!m_bCancel && !m_bStop && !deadline.hasExpired())
            m_cond.wait(&m_mutex, deadline);
        const bool cancelled = m_bCancel || m_bStop;
        m_bCancel = false;
        lock.unlock();

        if (cancelled) {
            if (server)
                server->sendCutoutLiveZoom(port, CutoutCtrlKeyFrames());
            logInfo("CutoutController", QStringLiteral("CutoutThread::sendKeyFrames(). Live zoom canceled."));
        } else if (autoPlay && pgm) {
            QMetaObject::invokeMethod(pgm.data(), [pgm] {
                if (!pgm)
                    return;
                const int speed = pgm->m_iCutoutSpeed;
                if (speed != 0)
                    pgm->playForCutout(speed);
                else
                    pgm->play(100);
                logInfo("CutoutController",
                        QStringLiteral("CutoutThread::sendKeyFrames(). Auto play after live zoom. speed : [%1].")
                            .arg(speed != 0 ? speed : 100));
            }, Qt::QueuedConnection);
        }
        lock.relock();
        // A request made meanwhile (after a cancel) keeps the thread busy.
        if (!m_bSendRequested)
            m_bBusy = false;
    }
}
