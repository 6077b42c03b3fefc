// The controller's binding to the editing control panels: opens the panel
// stack, turns key and dial reports into key codes, lever and jog events for
// the delegate, and owns the panels' LED words and jog clutch.
#pragma once

#include "KhRediViroruz.h"

#include <QString>

#include <atomic>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <vector>

class IKhDeviceManager;
class PanelCtrlDelegate;

// The panel key codes 0 to 27.
constexpr int kPanelKeyCount = 28;
constexpr int kPanelKeyShift = 0;
constexpr int kPanelKeyClear = 2;
// LED masks of keys F1-F10 and ENTER.
constexpr uint32_t kClearLedMask = 0xFFC1;

struct LedState
{
    uint32_t colour = 0;
    uint32_t flashing = 0;
    uint32_t on = 0;
};

// One panel as the module knows it.
struct PanelEntry
{
    explicit PanelEntry(int id);

    uint8_t keys[16] = {};
    uint8_t previousKeys[16] = {};
    // One bit per key (the key's mask): second colour, flashing, lit.
    uint32_t ledColour = 0;
    uint32_t ledFlashing = 0;
    uint32_t ledOn = 0;
    // What was last handed to the panel.
    uint64_t sentColour = 0;
    uint64_t sentOn = 0;
    uint64_t sentFlashing = 0;
    uint16_t leverPosition = 0;
    uint8_t leverMoved = 0;
    uint8_t clutchByte = 0;
    std::atomic<int16_t> rawJog{0};
    std::atomic<int32_t> clutchMode{0};
    std::atomic<int32_t> absent{1};
    int32_t panelId;
    std::vector<LedState> ledStack;
    std::deque<int> jogHistory;   // newest first
    int smoothedJog = 0;
    std::atomic<bool> locked{false};
};

class RealPanelCtrlModule : public CCKhRediViroruzCallback
{
public:
    // The process-wide module, null when there is none.
    static RealPanelCtrlModule* instance();

    RealPanelCtrlModule();
    virtual ~RealPanelCtrlModule();
    RealPanelCtrlModule(const RealPanelCtrlModule&) = delete;
    RealPanelCtrlModule& operator=(const RealPanelCtrlModule&) = delete;

    bool Init(PanelCtrlDelegate* delegate);

    PanelEntry* findPanel(int panelId);
    int applyLeds(int panelId);
    int applyLedFlashing(int panelId);
    int applyPanelLeds(PanelEntry* entry, int mode, bool flash);
    int clearLeds(int panelId);
    void pushLedState(int panelId);
    void popLedState(int panelId);
    int setClutchMode(int mode, int panelId);
    // Sounds the buzzer of a present panel, or of every present panel for 0.
    int beep(int panelId);
    int shapeJog(PanelEntry& entry, int delta);

    // Key table: mask and name of a code (0 and "" outside 0..27).
    static uint32_t keyMask(int code);
    static QString keyName(int code);

    IKhRediViroruz* panelInterface() const { return m_panel; }
    IKhDeviceManager* deviceManager() const { return m_devMgr; }
    int32_t lastDeviceError() const { return m_lastDeviceError; }
    int32_t lastResult() const { return m_lastResult; }

    // Panel interface callbacks.
    int OnDialDataChanged(int32_t pid, const BYTE* dial16) override;
    int OnKeyDataChanged(int32_t pid, const BYTE* keys16, const BYTE* previous16) override;
    int OnLedDataChanged(int32_t pid, const BYTE* led8) override;
    int OnRediViroruzDeviceError(int32_t pid, int32_t code) override;
    int OnPanelConnected(int32_t pid) override;
    int OnPanelRemoved(int32_t pid) override;

private:
    PanelEntry* addEntry(int panelId);
    std::vector<PanelEntry*> entries(int panelId);

    bool m_modifier = false;
    bool m_forbidAdding = false;
    std::atomic<int32_t> m_lastDeviceError{0};
    std::atomic<int32_t> m_lastResult{0};
    // Guards the panel list and the LED stacks.
    std::recursive_mutex m_mutex;
    IKhDeviceManager* m_devMgr = nullptr;
    IKhRediViroruz* m_panel = nullptr;
    std::atomic<PanelCtrlDelegate*> m_delegate{nullptr};
    std::vector<std::unique_ptr<PanelEntry>> m_entries;
};
