#include "PanelKeyLed.h"

#include "RealPanelCtrlModule.h"

int panelKeyLedBit(int key)
{
    static const int kBits[28] = {2,  1,  5,  7,  30, 21, 0,  8,  9,  10, 11, 12, 13, 14,
                                  15, 6,  16, 17, 18, 19, 26, 27, 28, 25, 24, 23, 22, 31};
    return (key >= 0 && key < 28) ? kBits[key] : -1;
}

void setPanelKeyLed(int key, int mode, bool flashing, int panelId)
{
    RealPanelCtrlModule *module = RealPanelCtrlModule::instance();
    if (!module)
        return;
    PanelEntry *entry = module->findPanel(panelId);
    if (!entry)
        return;
    if (entry->secondKind && key == 2) {
        module->applyPanelLeds(entry, mode, flashing);
        return;
    }
    const int bitNo = panelKeyLedBit(key);
    if (bitNo < 0)
        return;
    const quint32 bit = quint32(1) << bitNo;
    quint32 on = entry->ledOn | bit;
    quint32 colour = entry->ledColour;
    if (mode == 0)
        colour &= ~bit;
    else if (mode == 1)
        colour |= bit;
    else if (mode == 2)
        on = entry->ledOn & ~bit;
    if (on != entry->ledOn || colour != entry->ledColour) {
        entry->ledOn = on;
        entry->ledColour = colour;
        module->applyLeds(entry->id);
    }
    const quint32 flash = flashing ? (entry->ledFlashing | bit) : (entry->ledFlashing & ~bit);
    if (flash != entry->ledFlashing) {
        entry->ledFlashing = flash;
        module->applyLedFlashing(entry->id);
    }
}
