// What the panel module hands its events to; the main controller implements
// it and turns each event into a queued signal.
#pragma once

class PanelCtrlDelegate
{
public:
    virtual ~PanelCtrlDelegate() = default;
    virtual void panelConnectionChanged(int panelId, bool connected);
    virtual int panelKeyDown(int key, int flags, int panelId);
    // kind 3: lever (value = raw = position); kind 4: jog (value shaped,
    // raw the dial's delta).
    virtual int panelValueChanged(int kind, int value, int raw, int panelId);
    virtual int handlePanelValue(int kind, int value, int raw, int panelId);
};
