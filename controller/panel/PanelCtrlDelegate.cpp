#include "PanelCtrlDelegate.h"

void PanelCtrlDelegate::panelConnectionChanged(int, bool) {}

int PanelCtrlDelegate::panelKeyDown(int, int, int)
{
    return 0;
}

int PanelCtrlDelegate::panelValueChanged(int kind, int value, int raw, int panelId)
{
    return handlePanelValue(kind, value, raw, panelId);
}

int PanelCtrlDelegate::handlePanelValue(int, int, int, int)
{
    return 1;
}
