// Clip transfers started from a panel: push, delete of a slot and the steps
// of a network copy. Until the transfer commands are in place a push and a
// delete are refused with the buzzer.
#include "PanelCommands.h"

#include "AppClipManager.h"
#include "PanelController.h"

void PanelCommands::panelPush(PanelController *panel)
{
    if (panel)
        panel->beep();
}

void PanelCommands::panelDeleteSlot(PanelController *panel, int)
{
    if (panel)
        panel->beep();
}

bool PanelCommands::isPanelDestinationFree(const PanelController *panel) const
{
    AppClipManager *clips = AppClipManager::instance();
    if (!panel || !clips)
        return false;
    for (const AppClipObj *clip :
         clips->getServerClipsAtLoc(localServerId(), ClipLoc(panel->m_iPage, panel->m_iBank, panel->m_iIndex)))
        if (clip && clip->clipState != 0)
            return false;
    return true;
}

void PanelCommands::showNetworkCopyStep(PanelController *panel)
{
    updateNetworkCopyTitle(panel);
}

void PanelCommands::updateNetworkCopyTitle(PanelController *panel)
{
    if (!panel)
        return;
    panel->lcd().setTitle(QStringLiteral("Network Copy: %1-%2-%3")
                              .arg(panel->m_iPage)
                              .arg(panel->m_iBank)
                              .arg(panel->m_iIndex));
}
