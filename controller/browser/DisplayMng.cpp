#include "DisplayMng.h"

#include <QMutexLocker>
#include <QTimerEvent>

#include "ControllerLog.h"
#include "SettingData.h"
#include "SmallViewerWidget.h"

namespace {

struct CamEntry {
    int input, cam;
    char view;  // 'A' to 'H'
};
struct PgmEntry {
    int input, pgm;
    char view;
};
struct ModeRow {
    std::vector<CamEntry> cams;
    int cutoutInput;  // -1: none
    char cutoutView;
    std::vector<PgmEntry> pgms;
    char takeView;          // 0: unchanged
    char takeViewWithCutout;
};

// Input bindings by PGM mode 1 to 18.
const ModeRow &modeRow(int mode)
{
    static const ModeRow rows[18] = {
        {{{0, 1, 'C'}}, 2, 'A', {{1, 1, 'B'}}, 'A', 'A'},
        {{{0, 1, 'C'}}, -1, 0, {{2, 1, 'A'}, {3, 2, 'B'}}, 0, 0},
        {{{0, 1, 'C'}}, -1, 0, {{3, 1, 'A'}, {1, 2, 'B'}}, 0, 0},
        {{{2, 1, 'C'}, {0, 2, 'D'}}, -1, 0, {{1, 1, 'B'}}, 'A', 'A'},
        {{{0, 1, 'C'}, {2, 2, 'D'}}, 1, 'A', {{3, 1, 'B'}}, 'A', 0},
        {{{0, 1, 'C'}, {2, 2, 'D'}}, -1, 0, {{1, 1, 'A'}, {3, 2, 'B'}}, 0, 0},
        {{{0, 1, 'C'}, {2, 2, 'D'}}, -1, 0, {{1, 1, 'A'}, {3, 2, 'B'}}, 0, 0},
        {{{2, 1, 'C'}, {0, 2, 'D'}}, -1, 0, {{3, 1, 'A'}, {1, 2, 'B'}}, 0, 0},
        {{{0, 1, 'C'}, {2, 3, 'D'}, {1, 2, 'A'}}, 1, 'A', {{3, 1, 'B'}}, 'A', 'A'},
        {{{0, 1, 'C'}, {1, 2, 'A'}, {2, 3, 'D'}}, -1, 0, {{3, 1, 'B'}}, 'A', 'A'},
        {{{0, 1, 'C'}, {1, 2, 'G'}, {2, 3, 'E'}}, -1, 0, {{7, 1, 'A'}, {3, 2, 'B'}}, 0, 0},
        {{{0, 1, 'C'}, {6, 2, 'D'}, {2, 3, 'E'}}, -1, 0, {{7, 1, 'A'}, {3, 2, 'B'}}, 0, 0},
        {{{4, 1, 'C'}, {0, 2, 'D'}, {6, 3, 'E'}, {2, 4, 'F'}}, -1, 0, {{1, 1, 'A'}, {3, 2, 'B'}}, 0, 0},
        {{{0, 1, 'C'}, {1, 2, 'G'}, {6, 3, 'E'}, {2, 4, 'F'}}, -1, 0, {{7, 1, 'A'}, {3, 2, 'B'}}, 0, 0},
        {{{0, 1, 'C'}, {5, 2, 'D'}, {1, 3, 'G'}, {6, 4, 'H'}, {2, 5, 'E'}}, -1, 0, {{7, 1, 'A'}, {3, 2, 'B'}}, 0, 0},
        {{{4, 1, 'C'}, {0, 2, 'D'}, {5, 3, 'G'}, {1, 4, 'A'}, {6, 5, 'E'}, {2, 6, 'F'}}, -1, 0, {{3, 1, 'B'}}, 'A', 'A'},
        {{{4, 1, 'C'}, {0, 2, 'D'}, {5, 3, 'G'}, {1, 4, 'H'}, {6, 5, 'E'}, {2, 6, 'F'}}, -1, 0,
         {{7, 1, 'A'}, {3, 2, 'B'}}, 0, 0},
        {{{0, 1, 'C'}, {1, 2, 'D'}, {6, 3, 'E'}, {2, 4, 'F'}}, -1, 0, {{3, 1, 'B'}}, 'A', 'A'},
    };
    return rows[mode - 1];
}

SettingData *settings() { return SettingData::current(); }

}  // namespace

bool DisplayMng::characterSuperOff() const { return !settings() || settings()->m_iCharacterSuper == 0; }

QList<DirectDrawWidget *> DisplayMng::viewsOf(int key) const
{
    QMutexLocker lock(&m_listMutex);
    return m_viewsBySource.value(key);
}

QString DisplayMng::viewLabel(int number) const
{
    if (number == kCutoutSource)
        return QStringLiteral("CUTOUT");
    SettingData *s = settings();
    return s ? s->getCamLabel(s->m_strLocalServerId, number) : QString();
}

void DisplayMng::InitPortAndCam()
{
    SettingData *s = settings();
    if (!s)
        return;
    int mode;
    {
        QMutexLocker lock(&s->m_mutex);
        mode = s->m_iPgmMode;
    }
    const bool cutout = s->m_bCutoutMode;
    s->m_vecKvbChannels.clear();
    for (int i = 0; i < 4 * s->m_iCardCount; ++i)
        s->m_vecKvbChannels.append(i);
    auto big = [&](char v) { return v ? m_bigViews[size_t(v - 'A')] : nullptr; };
    if (mode >= 1 && mode <= 18) {
        const ModeRow &row = modeRow(mode);
        for (const CamEntry &c : row.cams) {
            int input = c.input;
            // Mode 9 takes camera 2 from input 5 while the cut-out uses input 1.
            if (mode == 9 && c.cam == 2 && cutout)
                input = 5;
            assignCameraInput(input, c.cam - 1, c.cam, m_smallViews[size_t(c.cam - 1)], big(c.view));
        }
        if (cutout && row.cutoutInput >= 0)
            assignCameraInput(row.cutoutInput, 6, kCutoutSource, nullptr, big(row.cutoutView));
        for (const PgmEntry &p : row.pgms)
            assignPgmInput(p.input, p.pgm, big(p.view));
        const char take = cutout ? row.takeViewWithCutout : row.takeView;
        if (take)
            m_pTakeView = big(take);
    }
    slotSettingChanged();
    m_bViewerMode = s->m_iDefaultScreenMode == 2;
}

void DisplayMng::assignCameraInput(int input, int slot, int source, SmallViewerWidget *small, DirectDrawWidget *big)
{
    SettingData *s = settings();
    InputRecord &r = m_inputs[size_t(input)];
    {
        QMutexLocker lock(&r.mutex);
        r.iCam = r.iCamCfg = source;
        if (small)
            r.pSmallDisplay = small->m_displayWidget;
        r.pBigView = big;
        if (source >= 1 && source <= 6) {
            if (s)
                s->m_mapCamKvb[source] = input;
            r.iPort = s ? s->getPortOfLocalCam(source) : 8;
            if (r.iPort == 8) {
                source = kNoSource;
                r.pSmallDisplay = nullptr;
                r.pBigView = nullptr;
                small = nullptr;
                big = nullptr;
            }
        } else if (source == kCutoutSource) {
            r.iPort = s ? s->getPortOfPgm(1) : 8;
            if (s)
                s->m_vecKvbChannels.removeAll(input);
        }
    }
    ViewSlot &v = m_viewSlots[size_t(slot)];
    v.iSource = source;
    v.pBigView = big;
    v.pSmallView = small;
    v.iInput = input;
    labelCameraViews(source, small, big);
    QMutexLocker lock(&m_listMutex);
    m_viewsBySource[source] = QList<DirectDrawWidget *>{big};
    r.pSmallDisplayOrig = r.pSmallDisplay;
}

void DisplayMng::assignPgmInput(int input, int channel, DirectDrawWidget *big)
{
    SettingData *s = settings();
    InputRecord &r = m_inputs[size_t(input)];
    {
        QMutexLocker lock(&r.mutex);
        r.bIsPgm = true;
        r.iPgmNo = channel;
        r.pBigView = big;
        r.iPort = s ? s->getPortOfPgm(channel) : 8;
    }
    if (big) {
        big->setLabelText(QString());
        big->setOverlayText(5, QString());
        big->setOverlayText(6, QString());
    }
    if (s)
        s->m_vecKvbChannels.removeAll(input);
    QMutexLocker lock(&m_listMutex);
    m_viewsBySource[channelKey(channel)] = QList<DirectDrawWidget *>{big};
}

void DisplayMng::labelCameraViews(int source, SmallViewerWidget *small, DirectDrawWidget *big)
{
    if (source != kCutoutSource && (source < 1 || source > 6))
        return;
    const QString text = viewLabel(source);
    if (big)
        resetBigView(big, text);
    if (small)
        small->setLabelText(text);
}

void DisplayMng::resetBigView(DirectDrawWidget *view, const QString &text)
{
    view->setOverlayText(4, QString());
    view->setOverlayText(5, QString());
    view->setLabelText(text);
    for (int item : {7, 2, 8, 9, 6})
        view->setOverlayText(item, QString());
}

void DisplayMng::distributeFrame(int input, const CapturedImageDesc &desc)
{
    if (input < 0 || input >= kInputs)
        return;
    InputRecord &r = m_inputs[size_t(input)];
    QMutexLocker lock(&r.mutex);
    if (r.pSmallDisplay)
        r.pSmallDisplay->slotThreadPaint(desc);
    if (!m_bViewerMode) {
        if (r.pBigView)
            r.pBigView->slotThreadPaint(desc);
    } else {
        QList<DirectDrawWidget *> views;
        {
            QMutexLocker listLock(&m_listMutex);
            bool hasKey = true;
            int key = 0;
            bool overridden = false;
            for (auto it = m_pgmInputOverride.cbegin(); it != m_pgmInputOverride.cend(); ++it)
                if (it.value() == input) {
                    key = channelKey(it.key());
                    overridden = true;
                    break;
                }
            if (r.bIsPgm && m_pgmInputOverride.contains(r.iPgmNo))
                hasKey = false;
            else if (!overridden)
                key = r.bIsPgm ? channelKey(r.iPgmNo) : r.iCam;
            if (hasKey)
                views = m_viewsBySource.value(key);
        }
        for (DirectDrawWidget *v : views)
            if (v)
                v->slotThreadPaint(desc);
    }
    if (r.bIsPgm)
        emit sigPgmUserBits(r.iPgmNo, int(desc.timecode), int(desc.userBits));
    else if (r.iCam != kNoSource)
        emit sigCamUserBits(r.iCam, int(desc.timecode), int(desc.userBits));
}

void DisplayMng::applySourceToView(int number, bool channel, DirectDrawWidget *view)
{
    if (!view)
        return;
    if (channel) {
        view->setOverlayTexts(m_pgmOverlayTexts.value(number));
        return;
    }
    const QString text = number == kCutoutSource ? QStringLiteral("CUTOUT") : viewLabel(number);
    view->clearOverlayTexts();
    view->setLabelText(text);
}

void DisplayMng::slotSettingChanged()
{
    SettingData *s = settings();
    if (!s)
        return;
    int mode, screen;
    {
        QMutexLocker lock(&s->m_mutex);
        mode = s->m_iPgmMode;
        screen = s->m_iViewerScreen;
    }
    const bool cutout = s->m_bCutoutMode;
    m_bAppliedCutout = m_bCutoutEnable;
    ViewSlot &cut = m_viewSlots[6];
    const bool hasCutout = cut.iInput >= 0 && cut.iInput < kInputs;
    if (screen == 0) {
        if (hasCutout && m_bCutoutEnable && cutout) {
            for (InputRecord &r : m_inputs) {
                QMutexLocker lock(&r.mutex);
                if (r.pBigView == cut.pBigView)
                    r.pBigView = nullptr;
            }
            if (cut.pBigView) {
                const QString text = cut.iSource == kCutoutSource ? QStringLiteral("CUTOUT")
                                     : cut.iSource >= 1 && cut.iSource <= 6 ? viewLabel(cut.iSource)
                                                                            : QString();
                resetBigView(cut.pBigView, text);
            }
            InputRecord &r = m_inputs[size_t(cut.iInput)];
            QMutexLocker lock(&r.mutex);
            r.pBigView = cut.pBigView;
            return;
        }
        if (hasCutout && cutout) {
            InputRecord &r = m_inputs[size_t(cut.iInput)];
            QMutexLocker lock(&r.mutex);
            r.pBigView = nullptr;
        }
        bool taken = false;
        for (InputRecord &r : m_inputs) {
            QMutexLocker lock(&r.mutex);
            if (r.bIsPgm)
                continue;
            // Without a take view the camera keeps its own view.
            if (m_iTakeCam > 0 && m_iTakeCam == r.iCam && m_pTakeView) {
                r.pBigView = m_pTakeView;
                taken = true;
            } else if (r.pBigView == m_pTakeView) {
                r.pBigView = nullptr;
            }
        }
        if (!taken && m_pTakeView)
            m_pTakeView->update();
    } else if (screen == 1) {
        if (hasCutout && cutout && mode != 1) {
            InputRecord &r = m_inputs[size_t(cut.iInput)];
            QMutexLocker lock(&r.mutex);
            r.pBigView = nullptr;
        }
        for (int i = 0; i < 6; ++i) {
            ViewSlot &v = m_viewSlots[size_t(i)];
            if (v.iSource <= 0 || v.iInput < 0 || v.iInput >= kInputs)
                continue;
            InputRecord &r = m_inputs[size_t(v.iInput)];
            bool differs;
            {
                QMutexLocker lock(&r.mutex);
                differs = r.pBigView != v.pBigView;
            }
            if (!differs)
                continue;
            labelCameraViews(v.iSource, nullptr, v.pBigView);
            QMutexLocker lock(&r.mutex);
            r.pBigView = v.pBigView;
        }
    }
}

void DisplayMng::slotTakeCamChange(int iTakeCam)
{
    m_iTakeCam = iTakeCam;
    slotSettingChanged();
}

void DisplayMng::slotSetCutoutEnable(bool bEnable)
{
    m_bCutoutEnable = bEnable;
    slotSettingChanged();
}

DirectDrawWidget *DisplayMng::GetPgmWidget(PgmNum iPgm) const
{
    DirectDrawWidget *view = nullptr;
    for (const InputRecord &r : m_inputs)
        if (r.iPgmNo == iPgm)
            view = r.pBigView;
    return view;
}

void DisplayMng::portViewChanged(int iIdx, bool bPgm, DirectDrawWidget *pWidget)
{
    const int key = bPgm ? channelKey(iIdx) : iIdx;
    {
        QMutexLocker lock(&m_listMutex);
        for (auto it = m_viewsBySource.begin(); it != m_viewsBySource.end(); ++it) {
            if (it.key() == key) {
                if (!it.value().contains(pWidget))
                    it.value().append(pWidget);
            } else {
                it.value().removeAll(pWidget);
            }
        }
        if (!m_viewsBySource.contains(key))
            m_viewsBySource[key] = QList<DirectDrawWidget *>{pWidget};
        if (m_bViewerMode && pWidget) {
            const bool active = characterSuperOff() && !(bPgm && m_pgmInputOverride.contains(iIdx));
            pWidget->setViewActive(active);
            const bool compact = bPgm && m_pgmCompact.value(iIdx);
            pWidget->m_bCompactOverlay = compact;
            pWidget->setCompactOverlay(compact);
            pWidget->update();
        }
    }
    if (!m_bViewerMode)
        return;
    if (iIdx == kNoSource && pWidget) {
        m_pendingRepaint.append(pWidget);
        startTimer(100, Qt::CoarseTimer);
    } else {
        applySourceToView(iIdx, bPgm, pWidget);
    }
}

void DisplayMng::timerEvent(QTimerEvent *event)
{
    for (DirectDrawWidget *v : m_pendingRepaint)
        if (v)
            v->update();
    m_pendingRepaint.clear();
    killTimer(event->timerId());
}

void DisplayMng::setViewerMode(bool on)
{
    m_bViewerMode = on;
    const bool active = characterSuperOff();
    if (on) {
        QMutexLocker lock(&m_listMutex);
        for (auto it = m_viewsBySource.cbegin(); it != m_viewsBySource.cend(); ++it) {
            const int number = it.key() & 0xFFFF;
            const bool channel = (uint32_t(it.key()) & 0xFFFF0000u) == 0xFFFF0000u;
            for (DirectDrawWidget *v : it.value()) {
                applySourceToView(number, channel, v);
                if (!v)
                    continue;
                bool compact = false;
                if (channel) {
                    v->setViewActive(active && !m_pgmInputOverride.contains(number));
                    compact = m_pgmCompact.value(number);
                } else {
                    v->setViewActive(active);
                }
                v->m_bCompactOverlay = compact;
                v->setCompactOverlay(compact);
            }
        }
        return;
    }
    for (InputRecord &r : m_inputs) {
        if (!r.pBigView)
            continue;
        DirectDrawWidget *v = r.pBigView;
        if (r.bIsPgm) {
            v->setOverlayTexts(m_pgmOverlayTexts.value(r.iPgmNo));
            v->setViewActive(active);
            const bool compact = m_pgmCompact.value(r.iPgmNo);
            v->m_bCompactOverlay = compact;
            v->setCompactOverlay(compact);
            v->update();
        } else {
            v->clearOverlayTexts();
            v->setLabelText(r.iCam == kCutoutSource ? QStringLiteral("CUTOUT") : viewLabel(r.iCam));
            v->m_bCompactOverlay = false;
            v->setCompactOverlay(false);
        }
    }
    QMutexLocker lock(&m_listMutex);
    for (auto it = m_pgmInputOverride.cbegin(); it != m_pgmInputOverride.cend(); ++it) {
        DirectDrawWidget *v = m_inputs[size_t(it.value())].pBigView;
        if (v) {
            v->setViewActive(false);
            v->update();
        }
    }
}

void DisplayMng::setOverlayText(PgmNum pgm, int item, const QString &text)
{
    m_pgmOverlayTexts[pgm][item] = text;
    if (m_bViewerMode) {
        for (DirectDrawWidget *v : viewsOf(channelKey(pgm)))
            if (v)
                v->setOverlayText(item, text);
    } else if (DirectDrawWidget *v = GetPgmWidget(pgm)) {
        v->setOverlayText(item, text);
    }
}

QString DisplayMng::overlayText(PgmNum pgm, int item) const
{
    const auto it = m_pgmOverlayTexts.constFind(pgm);
    return it == m_pgmOverlayTexts.cend() ? QString() : it.value().value(item);
}

void DisplayMng::showInput4OnPgm(int channel, bool on)
{
    int found = -1;
    for (int i = 0; i < kInputs && found < 0; ++i) {
        QMutexLocker lock(&m_inputs[size_t(i)].mutex);
        if (m_inputs[size_t(i)].bIsPgm && m_inputs[size_t(i)].iPgmNo == channel)
            found = i;
    }
    // The channel's own input is never input 4: nothing to swap with itself.
    if (found < 0 || found == 4)
        return;
    const bool active = characterSuperOff();
    {
        QMutexLocker lock(&m_listMutex);
        if (on)
            m_pgmInputOverride[channel] = 4;
        else
            m_pgmInputOverride.remove(channel);
        if (m_bViewerMode)
            for (DirectDrawWidget *v : m_viewsBySource.value(channelKey(channel)))
                if (v) {
                    v->setViewActive(on ? false : active);
                    v->update();
                }
    }
    InputRecord &four = m_inputs[4];
    InputRecord &own = m_inputs[size_t(found)];
    QMutexLocker lockFour(&four.mutex);
    QMutexLocker lockOwn(&own.mutex);
    DirectDrawWidget *moved;
    if (on) {
        four.bIsPgm = false;
        four.pBigView = own.pBigView;
        own.pBigView = nullptr;
        moved = four.pBigView;
    } else {
        own.pBigView = four.pBigView;
        four.pBigView = nullptr;
        moved = own.pBigView;
    }
    if (!m_bViewerMode && moved) {
        moved->setViewActive(on ? false : active);
        moved->update();
    }
}

void DisplayMng::setNetworkCamMapping(CamNum cam, int port, int oldPort)
{
    logInfo(QStringLiteral("DisplayMng"), QStringLiteral("DisplayMng::setNetworkCamMapping: CamNum: [%1], port: [%2], "
                                                         "oldPort: [%3].")
                                              .arg(cam)
                                              .arg(port)
                                              .arg(oldPort));
    for (InputRecord &r : m_inputs) {
        QMutexLocker lock(&r.mutex);
        if (r.bIsPgm)
            continue;
        if (r.iCam == cam)
            r.pSmallDisplay = nullptr;
        if (r.iCamCfg == cam && port == -2)
            r.pSmallDisplay = r.pSmallDisplayOrig;
    }
    if (oldPort >= 0 && oldPort < kInputs) {
        const int cfg = m_inputs[size_t(oldPort)].iCamCfg;
        bool elsewhere = false;
        for (int i = 0; i < kInputs; ++i) {
            const InputRecord &o = m_inputs[size_t(i)];
            if (i != oldPort && !o.bIsPgm && o.iCam == cfg && o.iCamCfg != cfg)
                elsewhere = true;
        }
        QMutexLocker lock(&m_inputs[size_t(oldPort)].mutex);
        m_inputs[size_t(oldPort)].iCam = elsewhere ? -1 : cfg;
    }
    DirectDrawWidget *display =
        cam >= 1 && cam <= 6 && m_smallViews[size_t(cam - 1)] ? m_smallViews[size_t(cam - 1)]->m_displayWidget : nullptr;
    if (display)
        display->m_iMappedInput = port;
    if (port >= 0 && port < kInputs && cam >= 1 && cam <= 6) {
        for (InputRecord &r : m_inputs) {
            QMutexLocker lock(&r.mutex);
            if (!r.bIsPgm && r.iCam == cam) {
                r.iCam = -1;
                r.pSmallDisplay = nullptr;
                break;
            }
        }
        InputRecord &target = m_inputs[size_t(port)];
        QMutexLocker lock(&target.mutex);
        target.iCam = cam;
        target.pSmallDisplay = display;
    } else if (port < 0 || port >= kInputs) {
        for (InputRecord &r : m_inputs) {
            QMutexLocker lock(&r.mutex);
            if (!r.bIsPgm && r.iCamCfg == cam && !(r.iCam >= 1 && r.iCam <= 8)) {
                r.iCam = cam;
                break;
            }
        }
    }
}
