#pragma once
// Stand-in of a panel's controller until the panel front exists: the panel
// id, key filtering with its flag map and saved copy, and the key actions the
// confirmation dialog takes over.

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
    // through.
    void keyPressed(int key);

    // Sets a key LED through setPanelKeyLed unless the key filter holds the
    // key back.
    void setKeyLed(int key, int mode, bool flashing);

private:
    int m_id;
    mutable QMutex m_lock;
    bool m_bKeyFilter = false;
    QMap<int, bool> m_keyFlags;
    QMap<int, bool> m_savedKeyFlags;
    QMap<int, KeyAction> m_keyActions;
};
