#pragma once
// The live-zoom sender of the cut-out: hands one list of per-frame windows at
// a time to the channel's server, waits while the server plays it (a wake
// cancels the zoom), and may freeze the channel before a zoom-in or play on
// after a zoom-out. Idle, it sleeps on a condition until a request comes.

#include <QMutex>
#include <QThread>
#include <QWaitCondition>

#include <atomic>

#include "CutoutPoint.h"
#include "CutoutSourceInfo.h"

class PgmController;

class CutoutThread : public QThread {
public:
    CutoutThread() = default;
    ~CutoutThread() override;

    void setChannel(PgmController *pgm);
    void setSendData(const QVector<CutoutPoint> &list, const CutoutSourceInfo &info, bool bAutoStill,
                     bool bAutoPlay, bool bZoomIn);
    void requestSend();
    // Cancels a zoom being waited for; a cancel that comes before the wait
    // begins still counts.
    void wake();
    // The controller's cancel: new live-zoom actions are accepted at once.
    void clearBusy() { m_bBusy = false; }
    bool isBusy() const { return m_bBusy; }
    // Asks the thread to end and joins it.
    void stop();

    // The wait for a list of count entries at a rate: its playing time less
    // four frames, two entries a frame.
    static int waitMs(int count, const CutoutSourceInfo &info);

protected:
    void run() override;

private:
    QMutex m_mutex;
    QWaitCondition m_cond;     // woken by a request, a cancel or stop
    PgmController *m_pgm = nullptr;
    QVector<CutoutPoint> m_keyFrames;
    CutoutSourceInfo m_sourceInfo;
    bool m_bAutoStill = false;
    bool m_bSendRequested = false;
    bool m_bAutoPlay = false;
    bool m_bZoomIn = false;
    bool m_bCancel = false;
    bool m_bStop = false;
    std::atomic<bool> m_bBusy{false};
};
