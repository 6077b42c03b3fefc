// LAST CUE (back to the panel's last mark) and Goto TC (a typed timecode,
// the start or the end of the material).
#include "PanelCommands.h"

#include "ControllerLog.h"
#include "PanelController.h"
#include "PgmController.h"
#include "PortSyncSuspender.h"
#include "SettingData.h"
#include "XAVCServerController.h"

namespace {

constexpr int kKeyA = 16, kKeyB = 17;
const char *const kNoMoreCues = "No More Cue Points.";

SoftKeyInfo plainLabel(const QString &text)
{
    SoftKeyInfo info;
    info.valid = true;
    info.text = text;
    return info;
}

QString dayText(const TimeCode &tc)
{
    return cmn::timecode(wrapFrames(tc.format, tc.frames + tc.subFrame), tc.format).to_string();
}

}  // namespace

// The position of a mark on a channel whose current timecode is cur.
static int markTarget(const TimeCode &mark, const TimeCode &cur, int ratio, bool hfr)
{
    if (hfr)
        return mark.relativeTo(cur, ratio < 1 ? 1 : ratio).offset;
    if (normalizeTcFrames(mark.format, mark.frames) == normalizeTcFrames(cur.format, cur.frames))
        return mark.offset;
    const int markDay = wrapFrames(mark.format, mark.frames + mark.subFrame);
    return wrapFrames(mark.format, markDay - wrapFrames(cur.format, cur.frames));
}

void PanelCommands::panelLastCue(PanelController *panel)
{
    if (!panel || anyClipLoaded(panel) || panel->action() == 8 || panel->action() == 9)
        return;
    PgmController *pgm = m_mc->pgmControllerForPanel(panel);
    if (!pgm)
        return;
    const SettingData *s = settings();
    const bool hfr = s && s->HfrTcMode == 1;
    const TimeCode reference = hfrConverted(pgm->m_tcCur);
    TimeCode markTc;
    PanelMark mark;
    const bool found = panel->markBefore(reference, &markTc, &mark);
    const std::shared_ptr<XAVCServerController> link = m_mc->serverLink();
    const qvr::PortState state = link ? link->getPortState(pgm->m_iOutPort) : qvr::PortState();
    idbg_api("[%04x] INFO <MainController> LAST CUE pushed. Current tc : [%s], controlled pgm : [%d], port : [%d], "
             "can shortest chase : [%d].",
             logThreadId(), dayText(reference).toUtf8().constData(), pgm->m_iPgm, pgm->m_iOutPort, int(state.flag11));
    auto refuse = [panel] {
        panel->showLcdMessage(QString::fromLatin1(kNoMoreCues), 3000);
        panel->beep();
    };
    if (!found) {
        refuse();
        return;
    }
    const int ratio = link ? link->portFrameRatio(pgm->m_iOutPort) : 1;
    const int target = markTarget(markTc, pgm->m_tcCur, ratio, hfr);
    const int currentFrame = int(state.value14);
    idbg_api("[%04x] INFO <MainController> Cue up to file. Pgm : [%d], port : [%d], current frame : [%d], target "
             "offset : [%d], file : [%s:%s], is recording : [%d], current length : [%d].",
             logThreadId(), pgm->m_iPgm, pgm->m_iOutPort, currentFrame, target,
             pgm->m_recordTrain.serverIdText().toUtf8().constData(), pgm->m_recordTrain.fileName.toUtf8().constData(),
             int(m_mc->isRecording()), int(pgm->m_recordTrain.length));
    if (target > currentFrame) {
        refuse();
        return;
    }
    PortSyncSuspender suspend(panel);
    int role = 2;
    for (const std::shared_ptr<PgmController> &channel : channelsOf(panel)) {
        if (!channel->m_bCtrl)
            continue;
        int cam = mark.stateA == role ? mark.channelA
                  : mark.stateB == role ? mark.channelB
                                        : (channel->m_iPgm == 1 ? mark.channelA : mark.channelB);
        role = 1;
        if (panel->m_bPref && cam != 255 && cam != channel->m_iCam) {
            TimeCode at = markTc;
            channel->playCamRecordTrain(cam, 0, true, &at);
            continue;
        }
        int preroll = s ? packedTcToFrames(markTc.format, s->PrerollValue) : 0;
        if (hfr)
            preroll *= ratio < 1 ? 1 : ratio;
        const int offset = markTarget(markTc, channel->m_tcCur, ratio, hfr);
        channel->cueup(offset - preroll, 2, true, 0, true);
    }
}

void PanelCommands::panelGotoTc(PanelController *panel)
{
    if (!panel || panel->action() == 8 || panel->action() == 9 || panel->cmd.networkCopy)
        return;
    panel->setAction(5);
    panel->setKeyFlag(kKeyA);
    panel->setKeyFlag(kKeyB);
    auto cueAll = [this](PanelController *p, int tc, int mode) {
        {
            PortSyncSuspender suspend(p);
            for (const std::shared_ptr<PgmController> &pgm : channelsOf(p))
                if (pgm->m_bCtrl)
                    pgm->cueup(tc, mode, false, 0, true);
        }
        refreshPanel(p);
    };
    panel->setSoftKey(0, 0, [cueAll](PanelController *p) { cueAll(p, 0, 3); },
                      [](PanelController *) { return plainLabel(QStringLiteral("Goto Start")); });
    panel->setSoftKey(0, 1, [cueAll](PanelController *p) { cueAll(p, -1, 4); },
                      [](PanelController *) { return plainLabel(QStringLiteral("Goto End")); });
    panel->typedTcFrom() = TcEntry();
    panel->typedDigitMap().clear();
    DigitEntry entry;
    entry.title = QStringLiteral("Goto TC");
    entry.menuAction = [this](PanelController *p) { refreshPanel(p); };
    entry.enterAction = [this](PanelController *p) { panelGotoTcEnter(p); };
    entry.mirror = true;
    panelSelectFromList(panel, entry);
}

void PanelCommands::panelGotoTcEnter(PanelController *panel)
{
    if (!panel)
        return;
    panel->lcd().setCursor(0);
    int tc = tcFromPanelInput(panel);
    const std::shared_ptr<XAVCServerController> link = m_mc->serverLink();
    if (tc >= 0 && cmn::drop_frame_display()) {
        // Frames 00 and 01 do not exist in a minute not divisible by ten.
        const int minutes = (tc >> 16) & 0xFF;
        const int seconds = (tc >> 8) & 0xFF;
        const int frames = tc & 0xFF;
        if (minutes % 10 != 0 && seconds == 0 && frames < 2)
            tc += 2;
    }
    const SettingData *s = settings();
    if (tc >= 0) {
        PortSyncSuspender suspend(panel);
        for (const std::shared_ptr<PgmController> &pgm : channelsOf(panel)) {
            if (!pgm->m_bCtrl)
                continue;
            if (!s || s->HfrTcMode != 1) {
                pgm->cueup(tc, 0, false, 0, true);
                continue;
            }
            const TimeCode at = makePortTimecode(link.get(), pgm->m_iOutPort, tc, false);
            pgm->cueup(at.offset, 2, false, 0, true);
        }
    }
    refreshPanel(panel);
}
