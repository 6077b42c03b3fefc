#pragma once
// Stand-in of a panel's controller until the panel front exists: the panel
// id, key filtering with its flag map and saved copy, the key actions the
// confirmation dialog takes over, the pending-key flag that keeps one key in
// flight from the panel thread, SHIFT latching and blocking.

#include <QMap>
#include <QMutex>
#include <QPair>
#include <QString>
#include <QVector>

#include "TimeCode.h"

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
    // The last mode and flashing set for a key; (-1, false) before any.
    QPair<int, bool> shownKeyLed(int key) const { return m_shownLeds.value(key, qMakePair(-1, false)); }

    // --- what the output channels read of the panel and tell it ---
    void beep() { ++m_iBeeps; }
    int beeps() const { return m_iBeeps; }
    void clearPgmFlag(int pgm) { m_clearedPgmFlags.append(pgm); }
    void updateSoftKeys(bool all) { Q_UNUSED(all) ++m_iSoftKeyUpdates; }
    // Whether a cue mark of the panel lies at the position, and its index.
    bool findMark(const TimeCode &position, int *index) const;
    bool hasMarks() const { return !m_marks.isEmpty(); }
    // Shown on the panel's LCD for ms milliseconds.
    void showLcdMessage(const QString &text, int ms)
    {
        Q_UNUSED(ms)
        m_strLcdMessage = text;
    }
    QString lcdMessage() const { return m_strLcdMessage; }
    // The LCD's in, out and duration texts of a channel; the LCD is
    // refreshed for the channel.
    void setLcdPgmTexts(int pgm, const QString &in, const QString &out, const QString &dur)
    {
        m_lcdPgmTexts[pgm] = QStringList{in, out, dur};
        ++m_iLcdRefreshes;
    }
    QStringList lcdPgmTexts(int pgm) const { return m_lcdPgmTexts.value(pgm); }

    bool m_bSwToIn = false;        // "Sw to In": switch to the in mark
    bool m_bPref = false;          // "Pref": prefer marked angles
    bool m_bMarkHold = false;      // MARK key held lit
    bool m_bLeverCtrl = false;     // the lever drives the channel
    int m_iPlayMode = 0;           // 0 to 2
    int m_iAction = 0;             // 8 playlist preview, 9 playlist play-out
    bool m_bPlaylistMode = false;
    bool m_bPortSync = false;
    bool m_bPlaylistLoad = false;
    QVector<TimeCode> m_marks;     // cue marks
    QList<int> m_clearedPgmFlags;
    int m_iSoftKeyUpdates = 0;
    int m_iLcdRefreshes = 0;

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
    QMap<int, QPair<int, bool>> m_shownLeds;
    int m_iBeeps = 0;
    QString m_strLcdMessage;
    QMap<int, QStringList> m_lcdPgmTexts;
};
