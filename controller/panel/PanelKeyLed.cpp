#include "PanelKeyLed.h"

#include "RealPanelCtrlModule.h"

void setPanelKeyLed(int key, int mode, bool flashing, int panelId)
{
    RealPanelCtrlModule *module = RealPanelCtrlModule::instance();
    if (!module)
        return;
    PanelEntry *entry = module->findPanel(panelId);
    if (!entry)
        return;
    // A locked panel shows its own pattern; only CLEAR follows the caller.
    if (entry->locked && key == kPanelKeyClear) {
        module->applyPanelLeds(entry, mode, flashing);
        return;
    }
    const uint32_t mask = RealPanelCtrlModule::keyMask(key);
    if (!mask)
        return;
    uint32_t on = entry->ledOn | mask;
    uint32_t colour = entry->ledColour;
    if (mode == 0)
        colour &= ~mask;
    else if (mode == 1)
        colour |= mask;
    else if (mode == 2)
        on = entry->ledOn & ~mask;
    if (on != entry->ledOn || colour != entry->ledColour) {
        entry->ledOn = on;
        entry->ledColour = colour;
        module->applyLeds(entry->panelId);
    }
    const uint32_t flash = flashing ? (entry->ledFlashing | mask) : (entry->ledFlashing & ~mask);
    if (flash != entry->ledFlashing) {
        entry->ledFlashing = flash;
        module->applyLedFlashing(entry->panelId);
    }
}

void setPanelLocked(int panelId, bool locked)
{
    RealPanelCtrlModule *module = RealPanelCtrlModule::instance();
    if (!module)
        return;
    PanelEntry *entry = module->findPanel(panelId);
    if (!entry || entry->panelId != panelId)
        return;
    entry->locked = locked;
    module->applyPanelLeds(entry, 1, true);
}
