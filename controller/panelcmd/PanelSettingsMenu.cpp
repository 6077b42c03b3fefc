// A panel in the settings view: its soft keys clear clips, start or stop
// recording, switch the character super and leave the settings or the
// application (the main panel only).
#include "PanelCommands.h"

#include "PanelController.h"
#include "PgmController.h"
#include "SettingData.h"

namespace {

constexpr int kKeyShift = 0, kKeyA = 16, kKeyD = 19, kKeyBrowse = 23, kShiftA = 116, kShiftD = 119;

SoftKeyInfo label(const QString &text)
{
    SoftKeyInfo info;
    info.valid = true;
    info.text = text;
    return info;
}

}  // namespace

void PanelCommands::showPanelSettingsMenu(PanelController *panel)
{
    if (!panel)
        return;
    panel->cmd.settingsMode = true;
    if (panel->menuShown())
        panel->toggleMenu();
    panel->clearKeyFlags();
    panel->setKeyFlags(kKeyA, kKeyD);
    panel->setKeyFlags(kShiftA, kShiftD);
    panel->setKeyFlag(kKeyShift);
    panel->setKeyFlag(kKeyBrowse, false);
    panel->enableKeyFlags();
    const bool main = panel->id() == m_mc->mainPanelId();
    panel->lcd().showMessage(QStringLiteral("Settings mode"), main ? -2 : -1);
    panel->clearSoftKeys();
    // Every key acts on the main panel only.
    auto onMain = [this](std::function<void()> action) {
        return [this, action](PanelController *p) {
            if (p->id() == m_mc->mainPanelId())
                action();
        };
    };
    panel->setSoftKey(0, 0, onMain([this] { m_mc->runSettingsAction(kSettingsClearAllClips); }),
                      [](PanelController *) { return label(QStringLiteral("Clear all clips")); });
    panel->setSoftKey(0, 1, onMain([this] { m_mc->runSettingsAction(kSettingsToggleRecord); }),
                      [this](PanelController *) {
                          return label(QStringLiteral("Rec ") +
                                       (m_mc->isRecording() ? QStringLiteral("Stop") : QStringLiteral("Start")));
                      });
    panel->setSoftKey(0, 2, onMain([this] { m_mc->runSettingsAction(kSettingsCharacterSuper); }),
                      [this](PanelController *) {
                          const SettingData *s = settings();
                          return label(s && s->m_iCharacterSuper == 1 ? QStringLiteral("Char super QVR")
                                                                       : QStringLiteral("Char super TLV"));
                      });
    panel->setSoftKey(0, 4,
                      [this](PanelController *p) {
                          if (p->id() != m_mc->mainPanelId())
                              return;
                          p->setShiftLatched(false);
                          m_mc->runSettingsAction(kSettingsExitApp);
                      },
                      [](PanelController *) { return label(QStringLiteral("Exit App")); });
    panel->setSoftKey(0, 7, onMain([this] { m_mc->toggleSettingsView(); }),
                      [](PanelController *) { return label(QStringLiteral("Exit Settings")); });
    panel->updateSoftKeys(true);
}

void PanelCommands::enterPanelSettingsMode()
{
    for (const std::shared_ptr<PanelController> &panel : m_mc->panelControllers())
        if (!panel->isBlocked())
            showPanelSettingsMenu(panel.get());
}

void PanelCommands::leavePanelSettingsMode()
{
    for (const std::shared_ptr<PanelController> &panel : m_mc->panelControllers()) {
        if (panel->cmd.settingsMode) {
            panel->cmd.settingsMode = false;
            panel->clearKeyFlags();
            panel->clearSoftKeys();
            if (!panel->isBlocked())
                refreshPanel(panel.get());
            for (const std::shared_ptr<PgmController> &pgm : channelsOf(panel.get()))
                pgm->updateStillPoints();
        }
        panel->lcd().showMessage(QString(), 0);
    }
}
