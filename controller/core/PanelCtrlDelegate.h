#pragma once
// Callbacks from the control panel module, called in its threads.

class PanelCtrlDelegate {
public:
    virtual ~PanelCtrlDelegate() = default;
    virtual void onPanelConnection(int panelId, bool connected)
    {
        (void)panelId;
        (void)connected;
    }
    virtual int onPanelKey(int key, int value, int panelId)
    {
        (void)key;
        (void)value;
        (void)panelId;
        return 0;
    }
    // Lever (kind 3) and dial (kind 4); forwards to handlePanelControl.
    virtual int onPanelControl(int kind, int value, int rawValue, int panelId)
    {
        return handlePanelControl(kind, value, rawValue, panelId);
    }
    virtual int handlePanelControl(int kind, int value, int rawValue, int panelId)
    {
        (void)kind;
        (void)value;
        (void)rawValue;
        (void)panelId;
        return 1;
    }
};
