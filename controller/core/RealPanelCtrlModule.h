#pragma once
// Stand-in of the control panel module until the panel front exists: the
// process-wide module with its panel entries and their LED words. Without
// the panel interface library Init fails and the controller runs without
// panels. What would be sent to a panel is recorded in the entry.

#include <QList>
#include <QMutex>
#include <QVector>

#include <memory>

class PanelCtrlDelegate;

struct PanelEntry {
    int id = 0;
    bool secondKind = false;  // drives its CLEAR key LED differently
    quint32 ledOn = 0;
    quint32 ledColour = 0;
    quint32 ledFlashing = 0;
    QVector<QVector<quint32>> ledStack;  // saved on, colour, flashing
    // Words as last sent: on, colour, flashing; and how often each was sent.
    quint32 sentOn = 0, sentColour = 0, sentFlashing = 0;
    int ledSends = 0;
    int flashSends = 0;
    int clearKeyMode = -1;  // last CLEAR LED mode of a second-kind panel
};

class RealPanelCtrlModule {
public:
    // The process-wide module; null while none was created.
    static RealPanelCtrlModule *instance();
    static RealPanelCtrlModule *create();  // with entries 1 and 2
    static void destroy();

    // Creates the device manager (and with it the log object) when none
    // exists, then asks it for the panel interface, which fails while the
    // panel interface library is missing: the controller then runs without
    // panels.
    bool Init(PanelCtrlDelegate *delegate);
    bool hasPanelInterface() const { return m_pPanelInterface != nullptr; }
    bool holdsDeviceManager() const { return m_pDevMgr != nullptr; }

    PanelEntry *findPanel(int id);
    void applyLeds(int id);
    void applyLedFlashing(int id);
    void applyPanelLeds(PanelEntry *entry, int mode, bool flashing);
    void pushLedState(int id);
    void popLedState(int id);
    void clearLeds(int id);

private:
    RealPanelCtrlModule();
    ~RealPanelCtrlModule();
    void *m_pPanelInterface = nullptr;
    class IKhDeviceManager *m_pDevMgr = nullptr;
    PanelCtrlDelegate *m_pDelegate = nullptr;
    QMutex m_lock;
    QList<std::shared_ptr<PanelEntry>> m_entries;
};
