// The soft-key menus of a panel editing its playlist: effects and their
// length, speed, delete, edit-all, archive, slow, melt, other angle and cut,
// and the two split menus (video base and audio base) with the advance and
// delay entries. The lever sets the value of the running edit action.
#include "PanelCommands.h"

#include <QDebug>

#include "PanelController.h"
#include "PgmController.h"
#include "Playlist.h"
#include "PlaylistController.h"
#include "RealPanelCtrlModule.h"
#include "SettingData.h"

namespace {

constexpr int kKeyMenu = 1, kKeyEnter = 3, kKeyC = 18, kKeyD = 19, kKeyPlst = 24;
constexpr int kFixed = 2;  // the fixed edit type
constexpr int kLeverFull = 1600;

SoftKeyInfo label(const QString &text, bool highlighted = false)
{
    SoftKeyInfo info;
    info.valid = true;
    info.text = text;
    info.highlighted = highlighted;
    return info;
}

bool allItemsHaveClips(const Playlist *pl)
{
    if (!pl)
        return false;
    for (const PlaylistItem &item : pl->items)
        if (!item.clip)
            return false;
    return true;
}

int editType(const PlaylistController *ctrl)
{
    const Playlist *pl = ctrl ? ctrl->curPlaylist() : nullptr;
    return pl ? pl->cursor.insertMode : 0;
}

}  // namespace

PlaylistController *PanelCommands::editCtrl(PanelController *panel) const
{
    return m_mc->playlistControllerForPanel(panel, false);
}

bool PanelCommands::editEffectsPossible(PanelController *panel) const
{
    PlaylistController *c = editCtrl(panel);
    return c && c->curPlaylist() && c->curPlaylist()->canUseEffects();
}

void PanelCommands::toggleEditAction(PanelController *panel, int action)
{
    if (PlaylistController *c = editCtrl(panel)) {
        c->doAction(action);
        panel->updateSoftKeys(false);
    }
}

bool PanelCommands::editActionRuns(PanelController *panel, int action) const
{
    PlaylistController *c = editCtrl(panel);
    return c && c->action() == action;
}

void PanelCommands::applyLeverToPlaylistEdit(PanelController *panel, int value)
{
    PlaylistController *ctrl = editCtrl(panel);
    Playlist *pl = ctrl ? ctrl->curPlaylist() : nullptr;
    if (!pl)
        return;
    const int lever = qBound(0, value, kLeverFull);
    PlaylistItem &edit = pl->cursor.editedItem;
    const int cursor = ctrl->cursor();
    const PlaylistItem current = cursor >= 0 && cursor < pl->items.size() ? pl->items.at(cursor) : PlaylistItem();
    switch (ctrl->action()) {
    case 1:
    case 19:
    case 20: {
        const int type = lever * 3 / kLeverFull;
        edit.videoFxType = type;
        edit.audioFxType = type < 2 ? type : 0;
        break;
    }
    case 2:
    case 21:
    case 22: {
        const cmn::timecode_format fmt = current.clip
                                             ? cmn::timecode_format_of_rate(current.clip->frameRate, current.clip->dropFrame)
                                             : cmn::timecode_format_of_rate(30, false);
        const int maximum = packedTcToFrames(fmt, 0x00000300);
        const int frames = wrapFrames(fmt, int(maximum * (lever + 1 + (lever > 0 ? 1 : 0)) / double(kLeverFull)));
        edit.videoFxDuration = edit.audioFxDuration = framesToPackedTc(fmt, frames);
        qDebug().nospace() << "Val = " << lever << ", frames = " << frames;
        break;
    }
    case 3: {
        const SettingData *s = settings();
        const int ceiling = s && s->m_iPlstMaxSpd == 1 && !s->isServerModeByte21() ? 400 : 100;
        const int ratio = current.frameRatio();  // never below 1
        int limit = 0;
        if (ctrl->allItems()) {
            for (const PlaylistItem &item : pl->items)
                limit = qMax(limit, item.clip ? 10 * item.clip->length / item.frameRatio() : 0);
        } else if (current.clip) {
            limit = 10 * current.clip->length / ratio;
        }
        if (limit == 0)
            limit = 100;
        const int speed = qMin((lever + 1) * ceiling / kLeverFull, limit);
        edit.speed = speed * ratio;
        edit.recomputeDuration();
        break;
    }
    default:
        break;
    }
    ctrl->refreshPlaylistView(false, 0, true);
}

PlaylistController *PanelCommands::editPlaylistFromPanel(PanelController *panel, bool reset)
{
    if (!panel)
        return nullptr;
    if (panel->action() == 7) {
        setLed(panel, kKeyMenu, 2, false);
        setLed(panel, kKeyEnter, 2, false);
        if (RealPanelCtrlModule *module = panel->id() < 3 ? RealPanelCtrlModule::instance() : nullptr)
            module->popLedState(panel->id());
        panel->clearKeyFlags();
        panel->setKeyHandler(kKeyMenu, nullptr);
    }
    if (panel->menuShown())
        panel->toggleMenu();
    panel->setAction(8);
    PlaylistController *ctrl = editCtrl(panel);
    if (!ctrl)
        return nullptr;
    setLed(panel, kKeyPlst, panel->m_bPrvCtl ? 2 : 1, false);
    ctrl->setPlaylistMode(0, reset);
    const bool fixed = editType(ctrl) == kFixed;

    panel->removeSoftKey(0, 0);
    if (fixed)
        panel->removeSoftKey(0, 1);
    else
        panel->setSoftKey(0, 1, [this](PanelController *p) { toggleEditAction(p, 3); },
                          [this](PanelController *p) { return label(QStringLiteral("Speed"), editActionRuns(p, 3)); });
    if (channelsOf(panel).size() > 1 && !channelPlaylistMode(panel))
        panel->setSoftKey(0, 0, [this](PanelController *p) { panelInsertClip(p); },
                          [](PanelController *) { return label(QStringLiteral("Insert")); });
    panel->setSoftKey(
        0, 2,
        [this](PanelController *p) {
            if (editEffectsPossible(p))
                toggleEditAction(p, 2);
        },
        [this](PanelController *p) {
            return editEffectsPossible(p) ? label(QStringLiteral("Fx Dur"), editActionRuns(p, 2)) : SoftKeyInfo();
        });
    panel->setSoftKey(
        0, 6,
        [this](PanelController *p) {
            if (editEffectsPossible(p))
                toggleEditAction(p, 1);
        },
        [this](PanelController *p) {
            return editEffectsPossible(p) ? label(QStringLiteral("Effect"), editActionRuns(p, 1)) : SoftKeyInfo();
        });
    if (fixed)
        panel->removeSoftKey(0, 3);
    else
        panel->setSoftKey(0, 3,
                          [this](PanelController *p) {
                              if (PlaylistController *c = editCtrl(p))
                                  c->clearCurPlaylistItem(c->cursor(), 1);
                          },
                          [](PanelController *) { return label(QStringLiteral("Delete")); });
    panel->setSoftKey(
        0, 7,
        [this](PanelController *p) {
            PlaylistController *c = editCtrl(p);
            if (!c)
                return;
            if (c->allItems())
                c->setAllItems(false);
            else if (!c->swapMode() && c->action() != 23 && c->action() != 24)
                c->setAllItems(true);
            else
                p->beep();
        },
        [this](PanelController *p) {
            PlaylistController *c = editCtrl(p);
            return label(QStringLiteral("Edit All"), c && c->allItems());
        });
    panel->setSoftKey(1, 0,
                      [this](PanelController *p) {
                          PlaylistController *c = editCtrl(p);
                          if (!c || !m_mc->archivePlaylist(c->curLocation()))
                              p->beep();
                      },
                      [](PanelController *) { return label(QStringLiteral(">Archive")); });
    if (fixed)
        panel->removeSoftKey(1, 1);
    else
        panel->setSoftKey(1, 1,
                          [this](PanelController *p) {
                              PlaylistController *c = editCtrl(p);
                              Playlist *pl = c ? c->curPlaylist() : nullptr;
                              if (!pl)
                                  return;
                              if (c->allItems()) {
                                  for (int i = 0; i < pl->items.size(); ++i)
                                      pl->setItemSpeed(i, 100, true);
                              } else {
                                  pl->setItemSpeed(c->cursor(), 100, true);
                              }
                              c->setAllItems(false);
                              p->updateSoftKeys(false);
                          },
                          [](PanelController *) { return label(QStringLiteral("Slow")); });
    panel->setSoftKey(1, 4,
                      [this](PanelController *p) {
                          if (p->id() == m_mc->mainPanelId())
                              emit panelMeltRequested(p->id());
                      },
                      [this](PanelController *p) {
                          return label(p->id() == m_mc->mainPanelId() ? QStringLiteral("Melt") : QString());
                      });
    panel->removeSoftKey(1, 5);
    panel->setSoftKey(1, 6, [this](PanelController *p) { emit panelOtherAngleSearchRequested(p->id()); },
                      [](PanelController *) { return label(QStringLiteral("Other Angle")); });
    panel->setSoftKey(1, 7,
                      [this](PanelController *p) {
                          if (PlaylistController *c = editCtrl(p))
                              c->splitItem();
                      },
                      [](PanelController *) { return label(QStringLiteral("Add Cut")); });
    if (fixed) {
        panel->removeSoftKey(0, 4);
        panel->removeSoftKey(0, 5);
    } else {
        auto split = [this](PanelController *p) {
            const SettingData *s = settings();
            PlaylistController *c = editCtrl(p);
            return s && s->AdvanceAudioEditing && c && allItemsHaveClips(c->curPlaylist());
        };
        panel->setSoftKey(
            0, 4,
            [this, split](PanelController *p) {
                if (split(p))
                    panelVBaseMenu(p, true);
            },
            [split](PanelController *p) { return label(split(p) ? QStringLiteral("V Base") : QString()); });
        panel->setSoftKey(
            0, 5,
            [this, split](PanelController *p) {
                if (split(p))
                    panelABaseMenu(p, true);
            },
            [split](PanelController *p) { return label(split(p) ? QStringLiteral("A Base") : QString()); });
    }
    panel->setKeyHandler(kKeyEnter, [this](PanelController *p) { panelAppendClip(p); });
    panel->lcd().setTitle(QStringLiteral("Edit Playlist ") + ctrl->curLocation().toString());
    return ctrl;
}

void PanelCommands::panelVBaseMenu(PanelController *panel, bool reset)
{
    PlaylistController *ctrl = editCtrl(panel);
    if (!ctrl)
        return;
    ctrl->setPlaylistMode(1, reset);
    if (ctrl->swapMode()) {
        setLed(panel, kKeyC, 0, true);
        setLed(panel, kKeyD, 2, false);
    } else if (ctrl->action() == 23) {
        setLed(panel, kKeyC, 2, false);
        setLed(panel, kKeyD, 0, true);
    }
    const bool fixed = editType(ctrl) == kFixed;
    const bool split = allItemsHaveClips(ctrl->curPlaylist()) && !fixed;
    panel->setSoftKey(0, 4, [this](PanelController *p) { editPlaylistFromPanel(p, true); },
                      [](PanelController *) { return label(QStringLiteral("V Base"), true); });
    if (split)
        panel->setSoftKey(0, 5, [this](PanelController *p) { panelABaseMenu(p, true); },
                          [](PanelController *) { return label(QStringLiteral("A Base")); });
    else
        panel->removeSoftKey(0, 5);
    if (fixed)
        panel->removeSoftKey(0, 6);
    else
        panel->setSoftKey(0, 6,
                          [this](PanelController *p) {
                              PlaylistController *c = editCtrl(p);
                              if (!c)
                                  return;
                              c->doAction(14);
                              c->setSwapMode(!c->swapMode());
                              c->setAllItems(false);
                              p->updateSoftKeys(false);
                          },
                          [this](PanelController *p) {
                              PlaylistController *c = editCtrl(p);
                              const bool on = c && c->swapMode();
                              setLed(p, kKeyC, on ? 0 : 2, on);
                              if (on)
                                  setLed(p, kKeyD, 2, false);
                              return label(QStringLiteral("Swap"), on);
                          });
    if (!split) {
        for (int k = 0; k < 4; ++k)
            panel->removeSoftKey(0, k);
        return;
    }
    installOffsetKeys(panel,
                      {{15, QStringLiteral("A  Advance"), QStringLiteral("A Advance")},
                       {16, QStringLiteral("A Delay"), QStringLiteral("A Delay")}},
                      22, QStringLiteral("A Fx Dur"), 23, QStringLiteral("A Split"));
}

void PanelCommands::panelABaseMenu(PanelController *panel, bool reset)
{
    PlaylistController *ctrl = editCtrl(panel);
    if (!ctrl)
        return;
    ctrl->setPlaylistMode(2, reset);
    panel->setSoftKey(0, 4, [this](PanelController *p) { panelVBaseMenu(p, true); },
                      [](PanelController *) { return label(QStringLiteral("V Base")); });
    panel->setSoftKey(0, 5, [this](PanelController *p) { editPlaylistFromPanel(p, true); },
                      [](PanelController *) { return label(QStringLiteral("A Base"), true); });
    if (editType(ctrl) == kFixed) {
        for (int k : {0, 1, 2, 3, 6})
            panel->removeSoftKey(0, k);
        return;
    }
    panel->setSoftKey(
        0, 6,
        [this](PanelController *p) {
            if (!editEffectsPossible(p))
                return;
            toggleEditAction(p, 19);
            setLed(p, kKeyC, 2, false);
            setLed(p, kKeyD, 2, false);
        },
        [this](PanelController *p) {
            return editEffectsPossible(p) ? label(QStringLiteral("V Effect"), editActionRuns(p, 19)) : SoftKeyInfo();
        });
    installOffsetKeys(panel,
                      {{17, QStringLiteral("V Advance"), QStringLiteral("V Advance")},
                       {18, QStringLiteral("V Delay"), QStringLiteral("V Delay")}},
                      21, QStringLiteral("V Fx Dur"), 24, QStringLiteral("V Split"));
}

void PanelCommands::installOffsetKeys(PanelController *panel, const QList<OffsetKey> &offsets, int fxAction,
                                      const QString &fxText, int splitAction, const QString &splitText)
{
    for (int k = 0; k < offsets.size(); ++k) {
        const OffsetKey key = offsets.at(k);
        panel->setSoftKey(0, k,
                          [this, key](PanelController *p) {
                              if (!editCtrl(p))
                                  return;
                              toggleEditAction(p, key.action);
                              panelOffsetEntry(p, key.title);
                          },
                          [key](PanelController *) { return label(key.text); });
    }
    panel->setSoftKey(
        0, 2,
        [this, fxAction](PanelController *p) {
            PlaylistController *c = editCtrl(p);
            if (!c || !editEffectsPossible(p))
                return;
            c->doAction(fxAction);
            if (fxAction == 22)
                c->setSwapMode(false);
            p->updateSoftKeys(false);
            setLed(p, kKeyC, 2, false);
            setLed(p, kKeyD, 2, false);
        },
        [this, fxAction, fxText](PanelController *p) {
            return editEffectsPossible(p) ? label(fxText, editActionRuns(p, fxAction)) : SoftKeyInfo();
        });
    panel->setSoftKey(
        0, 3,
        [this, splitAction](PanelController *p) {
            PlaylistController *c = editCtrl(p);
            if (!c || p->browseOn())
                return;
            if (splitAction == 23)
                c->setSwapMode(false);
            c->doAction(splitAction);
            c->setAllItems(false);
            setLed(p, kKeyC, 2, false);
            const bool on = c->action() == splitAction;
            setLed(p, kKeyD, on ? 0 : 2, on);
            p->updateSoftKeys(false);
        },
        [this, splitAction, splitText](PanelController *p) {
            return label(splitText, editActionRuns(p, splitAction));
        });
}

void PanelCommands::returnToEditMenu(PanelController *panel, bool cancel)
{
    refreshPanel(panel);
    PlaylistController *ctrl = editPlaylistFromPanel(panel, false);
    if (!ctrl)
        return;
    const Playlist *pl = ctrl->curPlaylist();
    const int base = pl ? pl->cursor.panelMode : 0;
    if (base == 1)
        panelVBaseMenu(panel, false);
    else if (base == 2)
        panelABaseMenu(panel, false);
    ctrl->doAction(cancel ? 0 : ctrl->action());
    panel->updateSoftKeys(false);
}

void PanelCommands::panelOffsetEntry(PanelController *panel, const QString &title)
{
    PlaylistController *ctrl = editCtrl(panel);
    if (!ctrl)
        return;
    ctrl->takeChannelMarks();
    panel->typedTcFrom() = TcEntry();
    panel->typedDigitMap().clear();
    if (ctrl->action() == 15 || ctrl->action() == 16) {
        panel->setAction(5);
        panel->setData(18, 0);
    }
    DigitEntry entry;
    entry.title = title;
    entry.hidden = 4;  // seconds and frames
    entry.menuAction = [this](PanelController *p) { returnToEditMenu(p, true); };
    entry.enterAction = [this](PanelController *p) { applyOffsetEntry(p); };
    entry.mirror = true;
    entry.titleCallback = [](PanelController *p, const QString &t, int h) { showListStepTitle(p, t, h); };
    entry.digits = 4;
    panelSelectFromList(panel, entry);
}

void PanelCommands::applyOffsetEntry(PanelController *panel)
{
    PlaylistController *ctrl = editCtrl(panel);
    Playlist *pl = ctrl ? ctrl->curPlaylist() : nullptr;
    const int tc = tcFromPanelInput(panel);
    if (pl && tc >= 0) {
        PlaylistItem &edit = pl->cursor.editedItem;
        const cmn::timecode_format fmt = edit.clip
                                             ? cmn::timecode_format_of_rate(edit.clip->frameRate, edit.clip->dropFrame)
                                             : cmn::timecode_format_of_rate(30, false);
        const int frames = packedTcToFrames(fmt, tc);
        const int action = ctrl->action();
        if (action == 15 || action == 16) {
            edit.audioSplitType = action == 15 ? 1 : 2;
            edit.audioSplitOffset = frames;
            edit.updateTiming();
        } else if (action == 17 || action == 18) {
            edit.setEffect(action == 17 ? 1 : 2, frames);
        }
    }
    returnToEditMenu(panel, false);
}
