#pragma once
// Stand-in of a panel's controller until the panel front exists: the panel
// id, key filtering with its flag map and saved copy, the key actions the
// confirmation dialog takes over, the pending-key flag that keeps one key in
// flight from the panel thread, SHIFT latching and blocking.

#include <QMap>
#include <QMutex>

#include <functional>

class PanelController {
public:
    using KeyAction = std::function<void(PanelController *)>;

    explicit PanelController(int id) : m_id(id) {}
    int id() const { return m_id; }

    void saveKeyFlags();
    void restoreKeyFlags();
    void enableKeyFlags();
    void clearKeyFlags();
    bool keyFilterOn() const;
    void setKeyFlag(int key, bool on);
    bool keyFlag(int key) const;
    QMap<int, bool> keyFlags() const;

    KeyAction keyAction(int key) const;
    void setKeyHandler(int key, KeyAction action);
    // A key press reaching the panel: its action runs when filtering lets it
    // through. Clears the pending-key flag.
    void keyPressed(int key);

    // Taken by the panel thread before it queues a key; false while one is
    // still on its way.
    bool claimPendingKey();
    bool pendingKey() const;

    // Key code as the panel sees it: +100 while SHIFT is latched, except for
    // SHIFT itself and F1-F10.
    int shiftedCode(int key) const;
    bool shiftLatched() const;
    void setShiftLatched(bool on);

    // A blocked panel drops its keys and dial events.
    bool isBlocked() const;
    void setBlocked(bool on);
    // A playlist panel may load clips while a playlist is on its channel.
    bool isPlaylistPanel() const { return m_bPlaylistPanel; }
    void setPlaylistPanel(bool on) { m_bPlaylistPanel = on; }
    // An effect panel drives transitions between two channels.
    bool isEffectPanel() const { return m_bEffectPanel; }
    void setEffectPanel(bool on) { m_bEffectPanel = on; }
    // Leaves the locked LED pattern of the panel.
    void unlock();

    // Sets a key LED through setPanelKeyLed unless the key filter holds the
    // key back.
    void setKeyLed(int key, int mode, bool flashing);

private:
    int m_id;
    mutable QMutex m_lock;
    bool m_bKeyFilter = false;
    bool m_bPendingKey = false;
    bool m_bShift = false;
    bool m_bBlocked = false;
    bool m_bPlaylistPanel = false;
    bool m_bEffectPanel = false;
    QMap<int, bool> m_keyFlags;
    QMap<int, bool> m_savedKeyFlags;
    QMap<int, KeyAction> m_keyActions;
};
