// A panel's playlist in edit (action 8) and in play-out (action 9): entering
// the edit, starting and restarting the play-out and the play-out menu.
#include "PanelCommands.h"

#include "PanelController.h"
#include "PgmController.h"
#include "Playlist.h"
#include "PlaylistController.h"
#include "RealPanelCtrlModule.h"
#include "SettingData.h"

namespace {

constexpr int kKeyTake = 22, kKeyBrowse = 23, kKeyPlst = 24;

bool isTrimAction(int action) { return action == 23 || action == 24; }

SoftKeyInfo label(const QString &text)
{
    SoftKeyInfo info;
    info.valid = true;
    info.text = text;
    return info;
}

}  // namespace

void PanelCommands::enterPanelPlaylistEdit(PanelController *panel)
{
    if (!panel || panel->action() == 8)
        return;
    if (panel->id() < 3)
        if (RealPanelCtrlModule *module = RealPanelCtrlModule::instance())
            module->setClutchMode(1, panel->id());
    PlaylistController *ctrl = m_mc->playlistControllerForPanel(panel, true);
    if (!ctrl)
        return;
    const bool fromPlayout = panel->action() == 9;
    editPlaylistFromPanel(panel, true);
    if (fromPlayout) {
        ctrl->exitPlayout(true);
        return;
    }
    panel->m_iPrvCtlState = 0;
    const bool channelPl = channelPlaylistMode(panel);
    setLed(panel, kKeyTake, panel->m_bTakeOption ? 0 : channelPl ? 1 : 2, panel->m_bTakeOption);
    const SettingData *s = settings();
    const bool preview = s && s->m_iPanelMode == 0 && !channelPl;
    Playlist *pl = ctrl->curPlaylist();
    if (!channelPl) {
        const bool firstMissing = pl && !pl->items.isEmpty() && ctrl->secondPgm() &&
                                  !(pl->items.first().clip && pl->items.first().clip->clipState == 2);
        const QList<std::shared_ptr<PgmController>> pgms = channelsOf(panel);
        if ((!pl || pl->items.isEmpty() || firstMissing) && pgms.size() >= 2)
            pgms.at(1)->loadCam(true);
    }
    ctrl->resetPlayoutPosition(0);
    ctrl->updateEditState(pl ? pl->cursor.insertMode : 0);
    if (PgmController *pgm = ctrl->firstPgm())
        pgm->setOsdStatus(2, true);
    ctrl->loadCurrentPlaylist(-1, 0, preview, -1);
}

void PanelCommands::panelPlaylistStep(PanelController *panel)
{
    PlaylistController *ctrl = panel ? m_mc->playlistControllerForPanel(panel, true) : nullptr;
    Playlist *pl = ctrl ? ctrl->curPlaylist() : nullptr;
    if (!pl || pl->items.isEmpty())
        return;
    if (panel->action() == 8) {
        const int next = ctrl->cursor() + 1;
        if (ctrl->secondPgm() && next >= 0 && next < pl->items.size())
            ctrl->secondPgm()->loadPlaylistItem(pl->items.at(next), 1, false);
        if (isTrimAction(ctrl->action()))
            ctrl->checkTrimRange(true);
    }
    if (panel->action() == 9) {
        // Play-out again from the start.
        ctrl->updateEditState(pl->cursor.insertMode);
        if (PgmController *pgm = ctrl->firstPgm())
            pgm->setOsdStatus(2, true);
        ctrl->resetPlayoutPosition(0);
        if (ctrl->secondPgm() && pl->items.size() >= 2)
            ctrl->secondPgm()->loadPlaylistItem(pl->items.at(1), 1, false);
        ctrl->enterPlayout();
        return;
    }
    ctrl->enterPlayout();
    ctrl->doAction(0);
    panelPlayout(panel);
}

void PanelCommands::panelPlayout(PanelController *panel)
{
    PlaylistController *ctrl = panel ? m_mc->playlistControllerForPanel(panel, true) : nullptr;
    if (!ctrl)
        return;
    if (panel->menuShown())
        panel->toggleMenu();
    if (panel->browseOn())
        panel->toggleBrowse();
    setLed(panel, kKeyBrowse, 2, false);
    setLed(panel, kKeyPlst, 0, false);
    panel->setAction(9);
    // Next and Skip need a channel that neither loops nor blocks the jump.
    auto canJump = [](PlaylistController *c) {
        return c->curPlaylist() && c->firstPgm() && !c->firstPgm()->m_bLoopPlay;
    };
    auto jump = [this, canJump](PanelController *p, int type) {
        PlaylistController *c = m_mc->playlistControllerForPanel(p, true);
        if (!c || !canJump(c)) {
            p->beep();
            return;
        }
        if (c->canSkip())
            c->firstPgm()->playlistNextClip(type);
    };
    auto jumpLabel = [this, canJump](PanelController *p, const QString &text) {
        PlaylistController *c = m_mc->playlistControllerForPanel(p, true);
        return label(c && canJump(c) ? text : QString());
    };
    panel->setSoftKey(0, 1, [jump](PanelController *p) { jump(p, 0); },
                      [jumpLabel](PanelController *p) { return jumpLabel(p, QStringLiteral("Next")); });
    panel->setSoftKey(0, 2, [jump](PanelController *p) { jump(p, 1); },
                      [jumpLabel](PanelController *p) { return jumpLabel(p, QStringLiteral("Skip")); });
    panel->setSoftKey(0, 3, [this](PanelController *p) { enterPanelPlaylistEdit(p); },
                      [](PanelController *) { return label(QStringLiteral("Edit")); });
    panel->lcd().setTitle(QStringLiteral("Playout Playlist ") + ctrl->curLocation().toString());
}
