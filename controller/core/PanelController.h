#pragma once
// Stand-in of a panel's controller until the panel front exists: the panel
// id, key filtering with its flag map and saved copy, the key actions the
// confirmation dialog takes over, the pending-key flag that keeps one key in
// flight from the panel thread, SHIFT latching and blocking; the page, bank,
// action and server the main controller reads and sets, and the texts its
// LCD would show.

#include <QMap>
#include <QMutex>
#include <QPair>
#include <QString>
#include <QVector>

#include "ClipNum.h"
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
    int beepCount() const { return m_iBeeps; }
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
    int m_iAction = 1;             // 1 clip keys, 8 playlist preview, 9 playlist play-out
    bool m_bPlaylistMode = false;
    bool m_bPortSync = false;
    bool m_bPlaylistLoad = false;
    QVector<TimeCode> m_marks;     // cue marks
    QList<int> m_clearedPgmFlags;
    int m_iSoftKeyUpdates = 0;
    int m_iLcdRefreshes = 0;

    // The panel's range handler of F1-F10, its lever and dial handlers.
    void setFRangeHandler(std::function<void(PanelController *, int)> fn) { m_fRange = std::move(fn); }
    void setLeverHandler(std::function<void(PanelController *, int)> fn) { m_lever = std::move(fn); }
    void setDialHandler(std::function<void(PanelController *, int, int)> fn) { m_dial = std::move(fn); }
    bool hasFRangeHandler() const { return bool(m_fRange); }
    void leverChanged(int value);
    void dialChanged(int value, int raw);
    void toggleShift() { setShiftLatched(!shiftLatched()); }
    void clearPendingKey();
    void setAction(int action) { m_iAction = action; }
    int action() const { return m_iAction; }
    void beginPageSelect();

    // Page, bank and cursor index of the panel's own clip view.
    int m_iPage = 0;
    int m_iBank = 0;
    int m_iIndex = 0;
    QString m_strServerId;
    QString m_strServerId2;
    bool m_bCopySelecting = false;
    bool m_bPrvCtl = false;
    int m_iPrvCtlState = 0;
    bool m_bPageSelect = false;
    bool m_bMarkOption = false;
    bool m_bTakeOption = false;
    bool m_bLeverEngaged = false;
    bool m_bPlayoutReady = false;
    int m_iClipSelMode = 0;
    std::function<void(int)> m_clipLedRefresh;
    // What the LCD shows: title, hint, page, bank, clip location, message.
    QString m_strLcdTitle;
    QString m_strLcdHint;
    int m_iLcdMessageMs = 0;
    int m_iLcdPage = 0;
    int m_iLcdBank = 0;
    bool m_bLcdMenu = false;
    QString m_strLcdClipsLoc;
    bool m_bLcdInBrowser = false;
    int m_iLcdScreen = -1;  // screen index of the panel's own LCD window, -1 hidden
    int m_iMarkLedBit = 0;
    int m_iSelectionState = 0;
    ClipLoc m_selectedPlaylistLoc;
    QString m_strSelectedPlaylistServer;

private:
    std::function<void(PanelController *, int)> m_fRange;
    std::function<void(PanelController *, int)> m_lever;
    std::function<void(PanelController *, int, int)> m_dial;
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
