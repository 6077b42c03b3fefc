// Two questions of playlist editing on a panel: the audio track selection
// of the current item (slot digit, then track digit) and clearing the
// item's swap points.
#include "PanelCommands.h"

#include "PanelController.h"
#include "Playlist.h"
#include "PlaylistController.h"
#include "RealPanelCtrlModule.h"

namespace {

constexpr int kKeyMenu = 1, kKeyEnter = 3, kKeyF9 = 14, kKeyF10 = 15;
constexpr int kTrackSlots = 4;
const char *const kHint = "[MENU] Cancel          [ENTER] OK";

}  // namespace

void PanelCommands::enterEditQuestion(PanelController *panel, const QString &title,
                                      const PanelCommandHost::PanelAction &onEnter)
{
    panel->pushAction();
    panel->setAction(6);
    panel->clearKeyFlags();
    panel->setKeyFlag(kKeyMenu);
    panel->setKeyFlag(kKeyEnter);
    panel->setKeyFlags(PanelController::kF1, PanelController::kF10);
    panel->enableKeyFlags();
    if (RealPanelCtrlModule *module = panel->id() < 3 ? RealPanelCtrlModule::instance() : nullptr)
        module->pushLedState(panel->id());
    setLed(panel, kKeyMenu, 0, true);
    setLed(panel, kKeyEnter, 0, true);
    // MENU: back into the playlist's edit menu, at its video base page.
    panel->setKeyHandler(kKeyMenu, [this](PanelController *p) {
        refreshPanel(p);
        editPlaylistFromPanel(p, false);
        panelVBaseMenu(p, false);
    });
    panel->setKeyHandler(kKeyEnter, [onEnter](PanelController *p) {
        p->keyPressed(kKeyMenu, -1);
        onEnter(p);
    });
    panel->lcd().setTitle(title);
    PanelLcdState &st = panel->lcdState();
    st.m_strMsg = QLatin1String(kHint);
    emit st.sigMsgChanged();
}

void PanelCommands::selectPanelTracks(PanelController *panel, const QByteArray &trackMap,
                                      std::function<void(const QByteArray &)> apply)
{
    if (!panel)
        return;
    m_trackMaps[panel->id()] = trackMap.left(kTrackSlots).leftJustified(kTrackSlots, '\0');
    m_pendingTrackSlot[panel->id()] = -1;
    enterEditQuestion(panel, QString(), [this, apply](PanelController *p) {
        if (apply)
            apply(m_trackMaps.value(p->id()));
    });
    panel->setFRangeHandler([this](PanelController *p, int index) { panelTrackKey(p, PanelController::kF1 + index); });
    showPanelTracks(panel);
}

void PanelCommands::panelTrackKey(PanelController *panel, int key)
{
    if (key == kKeyF9)
        return;
    const int digit = (key - 5) % 10;
    int &pending = m_pendingTrackSlot[panel->id()];
    if (pending < 0) {
        // The first digit names a slot 1 to 4 (F10 is never a first digit).
        if (key == kKeyF10)
            return;
        if (digit < 1 || digit > kTrackSlots) {
            panel->beep();
            return;
        }
        pending = digit;
    } else {
        QByteArray &map = m_trackMaps[panel->id()];
        map[pending - 1] = char((pending << 4) | digit);
        pending = -1;
    }
    showPanelTracks(panel);
}

QByteArray PanelCommands::panelTrackMap(int panelId) const
{
    return m_trackMaps.value(panelId);
}

void PanelCommands::showPanelTracks(PanelController *panel)
{
    const QByteArray map = m_trackMaps.value(panel->id());
    QStringList lines{m_pendingTrackSlot.value(panel->id(), -1) < 0 ? QStringLiteral("Select new channel")
                                                                      : QStringLiteral("Select Out track")};
    for (int slot = 0; slot < map.size(); ++slot) {
        const int pair = quint8(map.at(slot));
        lines << QStringLiteral("Track%1: %2").arg(slot + 1).arg(QStringLiteral("%1%2").arg(pair >> 4).arg(pair & 15));
    }
    panel->lcd().setTitle(lines.join(QLatin1Char('\n')));
}

void PanelCommands::confirmClearSwapPoints(PanelController *panel)
{
    if (!panel)
        return;
    enterEditQuestion(panel, QStringLiteral("Clear all swap points in this clip?"), [this](PanelController *p) {
        PlaylistController *ctrl = m_mc->playlistControllerForPanel(p, false);
        Playlist *pl = ctrl ? ctrl->curPlaylist() : nullptr;
        const int index = ctrl ? ctrl->cursor() : -1;
        if (!pl || index < 0 || index >= pl->items.size() || pl->items.at(index).swapPoints.isEmpty())
            return;
        pl->items[index].swapPoints.clear();
        emit pl->sigPlaylistChanged(14, index, 1);
    });
}
