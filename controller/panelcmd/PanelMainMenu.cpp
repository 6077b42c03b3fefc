// The main soft-key menu of a panel in normal operation and the two meanings
// of the keys A-D in its first menu: camera angles of the panel's channel or
// the output channels the panel controls.
#include "PanelCommands.h"

#include "AppClipManager.h"
#include "PanelController.h"
#include "PanelKeyLed.h"
#include "PgmController.h"
#include "PlaylistController.h"
#include "SettingData.h"
#include "XAVCServerController.h"

namespace {

constexpr int kKeyTake = 22;
constexpr int kKindClip = 1, kKindLive = 2, kKindPlaylist = 3;

SoftKeyInfo label(const QString &text, bool highlighted = false)
{
    SoftKeyInfo info;
    info.valid = true;
    info.text = text;
    info.highlighted = highlighted;
    return info;
}

QString effectName(int type)
{
    switch (type) {
    case 0:
        return QStringLiteral("Cut");
    case 2:
        return QStringLiteral("Wipe");
    case 6:
        return QStringLiteral("Mix");
    case 7:
        return QStringLiteral("White Flash");
    default:
        return QString();
    }
}

}  // namespace

int PanelCommands::controlledPgmCount(const PanelController *panel) const
{
    int n = 0;
    for (const std::shared_ptr<PgmController> &pgm : channelsOf(panel))
        n += pgm->m_bCtrl ? 1 : 0;
    return n;
}

int PanelCommands::panelSourceKind(const PanelController *panel, bool channelOneOnly) const
{
    QList<std::shared_ptr<PgmController>> pgms = channelsOf(panel);
    if (channelOneOnly && pgms.size() > 1) {
        QList<std::shared_ptr<PgmController>> first;
        for (const std::shared_ptr<PgmController> &pgm : pgms)
            if (pgm->m_iPgm == 1)
                first << pgm;
        pgms = first;
    }
    for (const std::shared_ptr<PgmController> &pgm : pgms) {
        if (!pgm->m_bCtrl)
            continue;
        if (pgm->m_iSourceType == 2)
            return kKindClip;
        if (pgm->m_iSourceType == 3)
            return kKindPlaylist;
        return kKindLive;
    }
    return kKindLive;
}

bool PanelCommands::anyClipLoaded(const PanelController *panel) const
{
    for (const std::shared_ptr<PgmController> &pgm : channelsOf(panel))
        if (pgm->m_iSourceType == 2)
            return true;
    return false;
}

bool PanelCommands::panelOnLocalServer(const PanelController *panel) const
{
    return panel->m_strServerId.isEmpty() || panel->m_strServerId == localServerId();
}

AppClipObj *PanelCommands::currentClipObjOfPanel(const PanelController *panel) const
{
    AppClipManager *clips = AppClipManager::instance();
    if (!clips || !panel)
        return nullptr;
    const QString server = panelOnLocalServer(panel) ? localServerId() : panel->m_strServerId;
    for (AppClipObj *clip : clips->getServerClipsAtLoc(server, ClipLoc(panel->m_iPage, panel->m_iBank, panel->m_iIndex)))
        if (clip && clip->clipState != 0)
            return clip;
    return nullptr;
}

void PanelCommands::applyPanelServer(PanelController *panel)
{
    PanelLcdState &st = panel->lcdState();
    if (panelOnLocalServer(panel)) {
        panel->m_strServerId = localServerId();
        st.m_strServer = QStringLiteral("Local");
    } else {
        // A network server: its clips are asked for (off the GUI thread)
        // and the panel's F-keys show them once they came.
        const int index = m_mc->serverIndexOf(panel->m_strServerId);
        if (!m_mc->hasServerAt(index)) {
            panel->beep();
            panel->m_strServerId = localServerId();
            st.m_strServer = QStringLiteral("Local");
        } else {
            st.m_strServer = m_mc->serverDisplayName(panel->m_strServerId);
            const int id = panel->id();
            m_mc->connectNetworkServer(index, id == m_mc->mainPanelId(), [this, id](bool connected) {
                const std::shared_ptr<PanelController> p = m_mc->panelController(id);
                if (!p)
                    return;
                if (!connected)
                    p->beep();
                m_mc->updatePanelClipKeyLeds(id);
            });
        }
    }
    emit st.sigClipsLocChanged();
    emit st.sigServerChanged();
    updatePanelChannelInfo();
    m_mc->updatePanelClipKeyLeds(panel->id());
    panel->updateSoftKeys(false);
}

void PanelCommands::showPanelMainMenu(PanelController *panel)
{
    if (!panel)
        return;
    panel->setAction(1);
    PanelLcdState &st = panel->lcdState();
    st.m_iMenu = 0;
    emit st.sigMenuChanged();
    panel->lcd().setTitle(m_mc->channelControlText(channelsOf(panel)));
    st.m_iPage = panel->m_iPage;
    emit st.sigPageChanged();
    st.m_iBank = panel->m_iBank;
    emit st.sigBankChanged();
    st.m_strServer = QStringLiteral("Local");
    emit st.sigClipsLocChanged();
    st.m_strMsg.clear();
    emit st.sigMsgChanged();

    const SettingData *s = settings();
    const bool pgmPrv = s && s->PgmPrvMode;
    // Kind of channel 1 where the panel controls more than one channel.
    auto kind = [this](PanelController *p) { return panelSourceKind(p, controlledPgmCount(p) > 1); };

    panel->setSoftKey(0, 4, [this](PanelController *p) { panelResetCameras(p, false); },
                      [](PanelController *) { return label(QStringLiteral("Rst Cam")); });
    panel->setSoftKey(
        0, 5,
        [this](PanelController *p) {
            p->m_strServerId2.clear();
            p->m_strServerId = localServerId();
            p->cmd.selectedServerIndex = -1;
            applyPanelServer(p);
        },
        [this](PanelController *p) { return label(QStringLiteral("Local"), panelOnLocalServer(p)); });
    panel->setSoftKey(0, 6, [this](PanelController *p) { panelSyncPreview(p); },
                      [pgmPrv](PanelController *) { return label(pgmPrv ? QStringLiteral("Sync Prv") : QString()); });
    panel->setSoftKey(1, 5, [this](PanelController *p) { panelAuxClipOrSpeed(p); },
                      [this](PanelController *p) {
                          const int k = channelPlaylistMode(p) ? panelSourceKind(p, false)
                                                               : panelSourceKind(p, controlledPgmCount(p) > 1);
                          if (k == kKindPlaylist)
                              return SoftKeyInfo();
                          if (k == kKindLive) {
                              const int preset = p->cmd.speedPreset;
                              return label(preset == 2 ? QStringLiteral("VarMax") : QStringLiteral("PgmSpd"),
                                           preset != 0);
                          }
                          const SettingData *st = settings();
                          if (!panelOnLocalServer(p) || !currentClipObjOfPanel(p) || (st && st->isServerModeByte21()))
                              return SoftKeyInfo();
                          PlaylistController *ctrl = m_mc->playlistControllerForPanel(p, false);
                          return label(QStringLiteral("Aux Clip"), ctrl && ctrl->hasAuxClip());
                      });
    panel->setSoftKey(1, 0, [this](PanelController *p) { panelArchiveOrEffect(p); },
                      [this, kind](PanelController *p) {
                          switch (kind(p)) {
                          case kKindClip:
                              return label(QStringLiteral(">Archive"));
                          case kKindLive: {
                              const SettingData *st = settings();
                              return label(st && st->PgmPrvMode ? effectName(p->cmd.effectType) : QString());
                          }
                          default:
                              return SoftKeyInfo();
                          }
                      });
    panel->setSoftKey(1, 1, [this](PanelController *p) { togglePanelLoop(p); },
                      [this](PanelController *p) { return loopLabel(p); });
    panel->setSoftKey(1, 2, [this](PanelController *p) { panelMetadataOrSearch(p); },
                      [this, kind](PanelController *p) {
                          const int k = kind(p);
                          const bool mainInCutout = p->id() == m_mc->mainPanelId() &&
                                                    (m_mc->uiMode() == Cutout || m_mc->uiMode() == BigCutout);
                          if (k == kKindPlaylist || (p->cmd.playlistMode && p->m_bPrvCtl) || mainInCutout)
                              return SoftKeyInfo();
                          return label(k == kKindClip ? QStringLiteral("Metadata") : QStringLiteral("Search"));
                      });
    panel->setSoftKey(1, 6,
                      [this, kind](PanelController *p) {
                          if (kind(p) != kKindPlaylist)
                              p->m_bSwToIn = !p->m_bSwToIn;
                      },
                      [kind](PanelController *p) {
                          return kind(p) == kKindPlaylist ? SoftKeyInfo() : label(QStringLiteral("Sw to In"), p->m_bSwToIn);
                      });
    panel->setSoftKey(1, 4,
                      [this, kind](PanelController *p) {
                          if (kind(p) == kKindClip)
                              panelPush(p);
                      },
                      [this, kind](PanelController *p) {
                          return kind(p) == kKindClip && panelOnLocalServer(p) && currentClipObjOfPanel(p)
                                     ? label(QStringLiteral("Push"))
                                     : SoftKeyInfo();
                      });
    panel->setSoftKey(1, 7,
                      [this, kind](PanelController *p) {
                          if (kind(p) == kKindPlaylist)
                              return;
                          p->m_bPostRoll = !p->m_bPostRoll;
                          for (const std::shared_ptr<PgmController> &pgm : channelsOf(p))
                              pgm->updateStillPoints();
                      },
                      [kind](PanelController *p) {
                          return kind(p) == kKindPlaylist ? SoftKeyInfo() : label(QStringLiteral("PostRoll"), p->m_bPostRoll);
                      });
    panel->setSoftKey(1, 3,
                      [this, kind](PanelController *p) {
                          const int k = kind(p);
                          if (k == kKindClip) {
                              togglePanelCamMode(p, true);
                          } else if (k == kKindLive) {
                              p->m_bPref = !p->m_bPref;
                              m_mc->updateClipNameTargets();
                          }
                      },
                      [kind](PanelController *p) {
                          switch (kind(p)) {
                          case kKindClip:
                              return label(p->m_iClipSelMode == 0 ? QStringLiteral("CAM") : QStringLiteral("Clip"), true);
                          case kKindLive:
                              return label(QStringLiteral("Pref"), p->m_bPref);
                          default:
                              return SoftKeyInfo();
                          }
                      });
    panel->setSoftKey(0, 7,
                      [this](PanelController *p) {
                          if (p->id() == m_mc->mainPanelId())
                              m_mc->toggleSettingsView();
                      },
                      [this](PanelController *p) {
                          const UIMode mode = m_mc->uiMode();
                          const bool shown = p->id() == m_mc->mainPanelId() &&
                                             (mode == Split || mode == Viewer || mode == NetWorkCopy || mode == ClipName);
                          return label(shown ? QStringLiteral("Settings") : QString());
                      });
    updatePanelSelectKeys(panel);
}

void PanelCommands::panelResetCameras(PanelController *panel, bool all)
{
    if (!panel)
        return;
    for (const std::shared_ptr<PgmController> &pgm : channelsOf(panel)) {
        if ((!pgm->m_bCtrl && !all) || pgm->m_iSourceType == 2 || pgm->m_iSourceType == 3)
            continue;
        pgm->updateAvailableAngles();
        const int fallback = pgm->m_iPgm == 1 ? 1 : pgm->m_iPgm == 2 ? 2 : 0;
        int cam = fallback;
        bool found = false;
        for (int angle : pgm->m_angles)
            if (angle >= fallback) {
                cam = angle;
                found = true;
                break;
            }
        if (!found && !pgm->m_angles.isEmpty())
            cam = pgm->m_angles.first();
        const int previous = pgm->m_iCam;
        pgm->m_iCam = 255;
        TimeCode start;
        if (!pgm->playCamRecordTrain(cam, 0, false, &start))
            pgm->m_iCam = previous;
    }
    for (const std::shared_ptr<PanelController> &p : m_mc->panelControllers())
        if (p->id() == panel->id() || panel->id() == -1)
            p->updateSoftKeys(false);
}

void PanelCommands::togglePanelCamMode(PanelController *panel, bool checkClip)
{
    if (!panel || (checkClip && !anyClipLoaded(panel)))
        return;
    panel->m_iClipSelMode = panel->m_iClipSelMode == 0 ? 1 : 0;
    if (panel->id() == m_mc->mainPanelId())
        m_mc->setControllerCamMode(panel->m_iClipSelMode);
}

void PanelCommands::panelSyncPreview(PanelController *panel)
{
    const SettingData *s = settings();
    if (!panel || !s || !s->PgmPrvMode)
        return;
    const QList<std::shared_ptr<PgmController>> pgms = channelsOf(panel);
    if (pgms.size() < 2)
        return;
    PgmController *program = pgms.at(0).get();
    PgmController *preview = pgms.at(1).get();
    const std::shared_ptr<XAVCServerController> link = m_mc->serverLink();
    if (!link || link->portStateNumber5(program->m_iOutPort) != 0)
        return;
    const TimeCode &pc = program->m_tcCur;
    const TimeCode &vc = preview->m_tcCur;
    int target = pc.offset;
    AppClipManager *clips = AppClipManager::instance();
    const AppClipObj *progClip = clips && program->m_iSourceType == 2
                                     ? clips->getClip(program->m_strClipServerId, program->m_clipNum)
                                     : nullptr;
    const AppClipObj *prevClip = clips && preview->m_iSourceType == 2
                                     ? clips->getClip(preview->m_strClipServerId, preview->m_clipNum)
                                     : nullptr;
    if (s->HfrTcMode == 1 && progClip && prevClip) {
        target = pc.mapBetweenClips(progClip, prevClip).offset;
    } else if (pc.format.mode != vc.format.mode) {
        const int absolute = wrapFrames(pc.format, pc.frames + pc.offset);
        target = wrapFrames(pc.format, absolute - wrapFrames(pc.format, vc.frames));
    }
    preview->cueup(target, 2, false, 0, true);
}

void PanelCommands::panelAuxClipOrSpeed(PanelController *panel)
{
    if (!panel)
        return;
    const int kind = channelPlaylistMode(panel) ? panelSourceKind(panel, false)
                                                : panelSourceKind(panel, controlledPgmCount(panel) > 1);
    if (kind == kKindLive) {
        if (anyClipLoaded(panel))
            return;
        // The channels read the preset from their driving panel.
        panel->cmd.speedPreset = (panel->cmd.speedPreset + 1) % 3;
        return;
    }
    if (kind != kKindClip)
        return;
    const SettingData *s = settings();
    PlaylistController *ctrl = m_mc->playlistControllerForPanel(panel, false);
    if ((s && s->isServerModeByte21()) || !anyClipLoaded(panel) || !ctrl)
        return;
    if (panel->clearLatched()) {
        panel->toggleShift();
        ctrl->setAuxClip(ClipNum());
        return;
    }
    const AppClipObj *clip = currentClipObjOfPanel(panel);
    const bool usable = panelOnLocalServer(panel) && clip && clip->clipState != 1 &&
                        clip->sourceServerId.isEmpty() && clip->fileValue <= 1;
    if (!usable) {
        panel->beep();
        return;
    }
    ctrl->setAuxClip(ClipNum(clip->page, clip->bank, clip->slot, clip->cameraIndex + 1));
}

void PanelCommands::panelArchiveOrEffect(PanelController *panel)
{
    if (!panel)
        return;
    const int kind = panelSourceKind(panel, controlledPgmCount(panel) > 1);
    const SettingData *s = settings();
    if (kind == kKindClip) {
        if (!anyClipLoaded(panel))
            return;
        const QVector<AppClipObj *> clips = panelSourceClips(panel);
        for (const AppClipObj *clip : clips)
            if (clip->clipState == 1) {
                panel->beep();
                return;
            }
        m_mc->archiveClips(clips);
    } else if (kind == kKindLive && s && s->PgmPrvMode) {
        int &effect = panel->cmd.effectType;
        effect = effect == 0 ? 6 : effect == 6 ? 7 : 0;
    }
}

void PanelCommands::panelMetadataOrSearch(PanelController *panel)
{
    if (!panel || (panel->cmd.playlistMode && panel->m_bPrvCtl))
        return;
    if (panel->id() == m_mc->mainPanelId() && (m_mc->uiMode() == Cutout || m_mc->uiMode() == BigCutout))
        return;
    const int kind = panelSourceKind(panel, controlledPgmCount(panel) > 1);
    const int id = panel->id();
    if (kind == kKindClip) {
        const AppClipObj *clip = currentClipObjOfPanel(panel);
        if (!clip || clip->clipState == 1) {
            panel->beep();
            return;
        }
        QMetaObject::invokeMethod(this, [this, id] { emit panelMetadataEditRequested(id); }, Qt::QueuedConnection);
    } else if (kind == kKindLive) {
        panel->setSearchType(1);
        panel->lcd().setTitle(QStringLiteral("Search"));
        QMetaObject::invokeMethod(this, [this, id] { emit panelSearchRequested(id); }, Qt::QueuedConnection);
    }
}

QVector<AppClipObj *> PanelCommands::panelSourceClips(const PanelController *panel) const
{
    QVector<AppClipObj *> out;
    AppClipManager *clips = AppClipManager::instance();
    if (!clips)
        return out;
    for (const std::shared_ptr<PgmController> &pgm : channelsOf(panel)) {
        if (pgm->m_iSourceType != 2 || !pgm->m_bCtrl)
            continue;
        for (AppClipObj *clip : clips->getServerClipsAtLoc(pgm->m_strClipServerId, pgm->m_clipNum.loc))
            if (clip && clip->clipState != 0 && !out.contains(clip))
                out << clip;
    }
    return out;
}

// ---------------------------------------------------------------- A-D keys

void PanelCommands::updatePanelSelectKeys(PanelController *panel)
{
    if (!panel)
        return;
    const SettingData *s = settings();
    const bool pgmPrv = s && s->PgmPrvMode;
    const bool channelPl = channelPlaylistMode(panel);
    if (panel->cmd.playlistMode && !panel->m_bPrvCtl && !channelPl)
        return;
    const int n = controlledPgmCount(panel);
    const bool range = panel->m_bTakeOption;
    if (panel->cmd.playlistMode && s && s->LoadPlaylistMode && s->m_iPanelMode == 0) {
        if (!pgmPrv) {
            if (panel->cmd.partialControl && panel->m_iPrvCtlState != 0) {
                if (m_mc->isPanelPlaylistMode(panel) || n > 1) {
                    setLed(panel, kKeyTake, n > 1 ? 2 : 0, range);
                    installChannelKeys(panel);
                } else {
                    setLed(panel, kKeyTake, 1, range);
                    installAngleKeys(panel);
                }
            }
            return;
        }
    } else if (!pgmPrv) {
        if (panel->m_iPrvCtlState != 0) {
            setLed(panel, kKeyTake, 1, range);
            installAngleKeys(panel);
            return;
        }
        if (channelsOf(panel).size() != 1 && !panel->m_bPrvCtl) {
            setLed(panel, kKeyTake, n == 1 || range ? 0 : 2, range);
            installChannelKeys(panel);
            return;
        }
        installAngleKeys(panel);
        return;
    }
    setLed(panel, kKeyTake, panel->m_iPrvCtlState != 0 ? 1 : range ? 0 : 2, range);
    installAngleKeys(panel);
}

void PanelCommands::installAngleKeys(PanelController *panel)
{
    auto cameraOfKey = [](const PgmController *pgm, int index, int page) {
        const int base = !pgm->m_angles.isEmpty() && pgm->m_angles.first() < 4 ? 1 : 4;
        return base + index + 3 * page;
    };
    auto twoPages = [](const PgmController *pgm) {
        const QVector<int> &a = pgm->m_angles;
        return a.size() > 4 || (!a.isEmpty() && a.first() < 4 && a.last() > 4);
    };
    auto labels = [this, cameraOfKey, twoPages](PanelController *p, int index) -> SoftKeyInfo {
        PgmController *pgm = m_mc->pgmControllerForPanel(p);
        const int key = PanelController::kKeyA + index;
        if (!pgm) {
            setLed(p, key, 2, false);
            return SoftKeyInfo();
        }
        pgm->updateAvailableAngles();
        p->cmd.anglePageCount = twoPages(pgm) ? 2 : 1;
        if (p->cmd.anglePage >= p->cmd.anglePageCount)
            p->cmd.anglePage = 0;
        if (p->cmd.anglePageCount == 2 && index == 3) {
            setLed(p, key, 2, false);
            return label(p->cmd.anglePage == p->cmd.anglePageCount - 1 ? QStringLiteral("←") : QStringLiteral("→"));
        }
        const int cam = cameraOfKey(pgm, index, p->cmd.anglePage);
        if (!pgm->m_angles.contains(cam)) {
            setLed(p, key, 2, false);
            return SoftKeyInfo();
        }
        const int onAir = pgm->m_iSourceType == 2 ? pgm->m_clipNum.camera : pgm->m_iCam;
        const SettingData *s = settings();
        int led = 2;
        if (!s || !s->PgmPrvMode) {
            led = onAir == cam ? 1 : 2;
        } else if (p->m_bPrvCtl) {
            led = pgm->m_iPgm == 2 && onAir == cam ? 0 : 2;
        } else {
            const QList<std::shared_ptr<PgmController>> pgms = channelsOf(p);
            const PgmController *second = pgms.size() > 1 ? pgms.at(1).get() : nullptr;
            const int secondOnAir = !second ? -1 : second->m_iSourceType == 2 ? second->m_clipNum.camera : second->m_iCam;
            if (pgm->m_iPgm == 1 && onAir == cam)
                led = 0;
            else if (secondOnAir == cam)
                led = 1;
        }
        setLed(p, key, led, false);
        const QString server = pgm->m_iSourceType == 2 ? pgm->m_strClipServerId : pgm->sourceServerId();
        return label(s ? s->getCamLabel(server, cam) : QString::number(cam), onAir == cam);
    };
    auto action = [this](PanelController *p, int code) {
        PgmController *pgm = m_mc->pgmControllerForPanel(p);
        if (!pgm)
            return;
        if (p->cmd.anglePageCount == 2 && code == PanelController::kKeyD) {
            p->cmd.anglePage = p->cmd.anglePage == p->cmd.anglePageCount - 1 ? p->cmd.anglePage - 1
                                                                              : p->cmd.anglePage + 1;
            return;
        }
        pgm->switchAngle(code - PanelController::kKeyA + 3 * p->cmd.anglePage);
        p->lcd().setTitle(m_mc->channelControlText(channelsOf(p)));
    };
    panel->setEnterMenuActions(action, labels);
}

void PanelCommands::installChannelKeys(PanelController *panel)
{
    auto labels = [this](PanelController *p, int index) -> SoftKeyInfo {
        const int key = PanelController::kKeyA + index;
        const int count = m_mc->pgmCount();
        const std::shared_ptr<PgmController> pgm = index < count ? m_mc->pgmController(1 << index) : nullptr;
        if (pgm) {
            setLed(p, key, pgm->m_bCtrl ? 0 : 2, false);
            const SettingData *s = settings();
            return label(s ? s->getPgmLabel(pgm->m_iPgm) : QString::number(pgm->m_iPgm), pgm->m_bCtrl != 0);
        }
        setLed(p, key, 2, false);
        return label(index == 3 ? QStringLiteral("All") : QString());
    };
    auto action = [this](PanelController *p, int code) {
        const int b = code - PanelController::kKeyA;
        const bool all = b == 3;
        if ((!all && b >= m_mc->pgmCount()) || p->m_bPrvCtl)
            return;
        for (const std::shared_ptr<PgmController> &pgm : channelsOf(p)) {
            const bool selected = all || pgm->m_iPgm == (1 << b);
            pgm->setCtrlMode(selected ? 1 : 0);
            if (!all)
                pgm->m_pCtrlPanel = pgm->m_bCtrl ? p : nullptr;
        }
        const SettingData *s = settings();
        const bool channelPl = channelPlaylistMode(p);
        if (all) {
            assignPanelsToChannels(1);
            if (channelPl)
                p->m_iPrvCtlState = 1;
        } else if (channelPl && m_mc->playlistControllerForPanel(p, false)) {
            const bool set = p->cmd.playlistMode &&
                             (!s || s->LoadPlaylistMode == 0 || s->m_iPanelMode != 0 || s->PgmPrvMode ||
                              !p->cmd.partialControl || m_mc->isPanelPlaylistMode(p));
            p->m_iPrvCtlState = set ? 1 : 0;
        }
        setLed(p, kKeyTake, p->m_bTakeOption ? 0 : 2, p->m_bTakeOption);
        updatePanelSelectKeys(p);
    };
    panel->setEnterMenuActions(action, labels);
}

// "Loop" where looping means something: a ready clip on the panel's channel
// (not while the panel previews in program/preview mode), or the panel's
// playlist running or armed on the preview.
SoftKeyInfo PanelCommands::loopLabel(PanelController *panel) const
{
    PgmController *pgm = m_mc->pgmControllerForPanel(panel);
    if (!pgm)
        return SoftKeyInfo();
    const SettingData *s = settings();
    const bool clipReady = pgm->m_iSourceType == 2 && pgm->m_clip.clipState == 2 &&
                           !(panel->m_bPrvCtl && s && s->PgmPrvMode);
    bool playlistRuns = false;
    if (m_mc->isPanelPlaylistMode(panel))
        if (PlaylistController *ctrl = m_mc->playlistControllerForPanel(panel, false))
            playlistRuns = (ctrl->inPlayout() || panel->m_iPrvCtlState != 0);
    SoftKeyInfo info;
    info.valid = true;
    if (clipReady || playlistRuns) {
        info.text = QStringLiteral("Loop");
        info.highlighted = pgm->m_bLoopPlay != 0;
    }
    return info;
}

void PanelCommands::togglePanelLoop(PanelController *panel)
{
    for (const std::shared_ptr<PgmController> &pgm : channelsOf(panel))
        pgm->setLoopPlaySwitch(!pgm->m_bLoopPlay);
}
