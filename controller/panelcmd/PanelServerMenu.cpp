// The panel's server choice: the local server or a configured one, and
// whether clips, records or both are taken from it. The chosen server is
// kept as its absolute position in the server list, on the panel and in
// the server dialog alike, so ENTER applies what the operator highlighted.
#include "PanelCommands.h"

#include "PanelController.h"
#include "SettingData.h"

namespace {

constexpr int kKeyMenu = 1, kKeyEnter = 3, kKeyA = 16;

SoftKeyInfo label(const QString &text, bool highlighted)
{
    SoftKeyInfo info;
    info.valid = true;
    info.text = text;
    info.highlighted = highlighted;
    return info;
}

}  // namespace

int PanelCommands::serverPageCount() const
{
    const SettingData *st = settings();
    const int servers = st ? st->m_vecServers.size() : 0;
    return qMax(1, (servers + 9) / 10);
}

void PanelCommands::panelSelectServer(PanelController *panel)
{
    SettingData *st = settings();
    if (!panel || !st)
        return;
    panel->setAction(3);
    panel->cmd.serverMode = panel->cmd.savedServerMode;
    QStringList names;
    for (const XAVServerConfig &server : st->m_vecServers)
        names << server.name;
    const int selected = panel->cmd.selectedServerIndex;
    panel->cmd.serverPage = selected >= 0 ? qMin(selected / 10, serverPageCount() - 1) : 0;
    panel->lcd().setServers(names);
    panel->lcd().updateServerList(panel->cmd.serverPage);
    panel->lcd().setTitle(QStringLiteral("Select Server"));
    panel->clearKeyFlags();
    panel->setKeyFlag(kKeyMenu);
    panel->setKeyFlag(kKeyEnter);
    panel->setKeyFlags(kKeyA, PanelController::kKeyD);
    panel->setKeyFlags(PanelController::kShiftA, PanelController::kShiftD);
    panel->setKeyFlag(0);  // SHIFT, for the page keys
    panel->setKeyFlags(PanelController::kF1, PanelController::kF10);
    panel->enableKeyFlags();

    const char *const modes[] = {"Local", "Clips", "Records", "Clips + Records"};
    for (int mode = 0; mode < 4; ++mode) {
        PanelController::KeyAction action;
        if (mode == 0)
            action = [this](PanelController *p) {
                p->cmd.serverMode = 0;
                p->cmd.savedServerMode = 0;
                p->m_strServerId = localServerId();
                p->cmd.selectedServerIndex = -1;
                refreshPanel(p);
                applyPanelServer(p);
            };
        else
            action = [mode](PanelController *p) {
                p->cmd.serverMode = mode;
                p->updateSoftKeys(false);
            };
        panel->setSoftKey(0, mode, action, [this, mode, modes](PanelController *p) {
            const bool on = p->cmd.serverMode == mode;
            setLed(p, kKeyA + mode, on ? 1 : 2, false);
            return label(QLatin1String(modes[mode]), on);
        });
    }
    panel->setSoftKey(0, 6,
                      [](PanelController *p) {
                          if (p->cmd.serverPage <= 0)
                              return;
                          p->lcd().updateServerList(--p->cmd.serverPage);
                          p->updateSoftKeys(false);
                      },
                      [](PanelController *p) {
                          return label(p->cmd.serverPage > 0 ? QStringLiteral("Previous") : QString(), false);
                      });
    panel->setSoftKey(0, 7,
                      [this](PanelController *p) {
                          if (p->cmd.serverPage >= serverPageCount() - 1)
                              return;
                          p->lcd().updateServerList(++p->cmd.serverPage);
                          p->updateSoftKeys(false);
                      },
                      [this](PanelController *p) {
                          return label(p->cmd.serverPage < serverPageCount() - 1 ? QStringLiteral("Next") : QString(),
                                       false);
                      });
    panel->setKeyHandler(kKeyMenu, [this](PanelController *p) {
        p->cmd.savedServerMode = p->cmd.serverMode;
        refreshPanel(p);
    });
    panel->setKeyHandler(kKeyEnter, [this](PanelController *p) {
        p->cmd.savedServerMode = p->cmd.serverMode;
        const int index = p->cmd.selectedServerIndex;
        refreshPanel(p);
        if (!m_mc->hasServerAt(index)) {
            p->beep();
            return;
        }
        p->m_strServerId = settings()->m_vecServers.at(index).id;
        applyPanelServer(p);
    });
    panel->setFRangeHandler([this](PanelController *p, int key) {
        p->cmd.savedServerMode = p->cmd.serverMode;
        const int index = 10 * p->cmd.serverPage + key;
        if (!m_mc->hasServerAt(index)) {
            p->beep();
            return;
        }
        p->cmd.selectedServerIndex = index;
        p->m_strServerId = settings()->m_vecServers.at(index).id;
        if (p->cmd.serverMode != 0) {
            refreshPanel(p);
            applyPanelServer(p);
        } else {
            PanelLcdState &lcd = p->lcdState();
            lcd.m_iCursor = key;
            emit lcd.sigCursorChanged();
        }
    });
    panel->updateSoftKeys(true);
}
