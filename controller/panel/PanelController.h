#pragma once
// The GUI-thread model of one control panel: what a key, the jog or the
// lever means at this moment. It holds the bindings (key handlers, key-range
// actions, soft keys with their label providers), the key filter, the
// one-shot SHIFT and CLEAR modifiers, the lock, the menu, a stack of saved
// bindings, an action stack, the marks, an F-key list, typed timecodes and a
// data map, and owns the panel's LCD controller. The panel thread reads the
// blocked flag, the SHIFT latch and the key flags and sets the pending-key
// flag, all under the panel's mutex.

#include <QDate>
#include <QList>
#include <QMap>
#include <QMutex>
#include <QObject>
#include <QPointer>
#include <QPair>
#include <QStringList>
#include <QVariant>
#include <QVector>

#include <functional>
#include <map>

#include "ChannelPanel.h"
#include "ClipNum.h"
#include "PanelLcdController.h"
#include "TimeCode.h"

// One panel search and metadata record.
struct PanelMetadata {
    int rating = -1;
    int keywordMask = 0;
    int number = -1;
    QStringList keywords;
    QString text;
    QDate from;
    QDate to;
    int lastNumber = -1;
    int colors = 0;     // colour bits 1 to 128
    int archive = -1;   // -1 any, 0 not archived, 2 archiving, 3 archived
};

struct PanelSearchParams {
    int type = 0;
    int number1 = 0;
    int number2 = 0;
    PanelMetadata metadata;
};

// A cue point of the panel with the cameras on air when it was set.
struct PanelMark {
    int number = 0;
    bool pgm1 = false;
    bool pgm2 = false;
    int reserved1 = 1;
    int reserved2 = 0;
    int channelA = 255;
    int channelB = 255;
    int stateA = 0;
    int stateB = 0;
    TimeCode tc;
};

// Typed eight-digit timecode of the panel's searches.
struct TcEntry {
    unsigned char digits[8] = {};
    void parse(const QString &text);
    QString toString(bool dropFrame) const;
};

class PanelController;
class QWidget;
// The panel controller behind a channel's panel; null for none.
PanelController *panelControllerOf(ChannelPanel *panel);
const PanelController *panelControllerOf(const ChannelPanel *panel);
// The panel's typed timecode as a packed binary timecode; -1 when it does
// not parse or its frames lie beyond the server's frame rate.
int tcFromPanelInput(const PanelController *panel);

// The state the main controller's panel commands keep on the panel, beside
// the fields of the panel's own record below.
struct PanelCommandState {
    int speedPreset = 0;       // 0, 1 or 2
    int effectType = 6;        // 0 cut, 2 wipe, 6 mix, 7 white flash
    bool playlistMode = false;  // PLST
    bool partialControl = false;
    bool networkCopy = false;
    bool listNavigation = false;
    bool settingsMode = false;
    bool playlistSwitchedByTake = false;
    int anglePage = 0;       // page of the camera keys A-D
    int anglePageCount = 1;
    int dialRemainder = 0;   // dial counts left over from the last step
    int listIndex = 0;       // entry of the list the dial steps through
    int networkCopyStep = 0;
    int copyMode = 0;        // playlist copy: 0 copy, 2 new playlist
    // Push: the target's place in the server list (-1 none), and which of
    // its page or bank the F-keys pick.
    int pushServerIndex = -1;
    bool pushPageSelecting = false;
    bool pushBankSelecting = false;
    // Network copy: 0 local to network, 1 network to local; the chosen
    // server's place in the server list (-1 none).
    int networkCopyDirection = 0;
    int networkServerIndex = -1;
    // Server menu: 0 local, 1 clips, 2 records, 3 clips and records; the
    // mode kept for the next opening and the page of the server list.
    int serverMode = 0;
    int savedServerMode = 0;
    int serverPage = 0;
    int selectedServerIndex = -1;
    // Remembered location and server of the panel (copy sources).
    ClipLoc storedLoc;
    QString storedServerId;
    // Search and metadata menus: the edit record as the metadata menu found
    // it; the search scope (1 clips, 2 records, 3 both) and network flag;
    // the search state each search mode was left with.
    struct SavedSearch {
        int mode = 1;
        int scope = 1;
        bool network = false;
        PanelMetadata record;
    };
    PanelMetadata savedMetadata;
    int searchScope = 1;
    bool searchNetwork = false;
    bool searchDialogOpen = false;
    bool searchShown = false;
    bool keywordMode = false;
    bool angleByNumber = false;  // other-angle search by clip number, else by timecode
    int setTcSource = 0;         // 0 start TC, 1 in TC, 2 current TC
    QMap<int, SavedSearch> savedSearches;
};

class PanelController : public QObject, public ChannelPanel {
    Q_OBJECT
public:
    using KeyAction = std::function<void(PanelController *)>;
    using RangeAction = std::function<void(PanelController *, int)>;
    using LabelProvider = std::function<SoftKeyInfo(PanelController *)>;
    using AdLabelProvider = std::function<SoftKeyInfo(PanelController *, int)>;
    using IdleCallback = std::function<void(int)>;
    using JogAction = std::function<void(PanelController *, int, int)>;
    using LeverAction = std::function<void(PanelController *, int)>;
    using SoftKeyId = QPair<int, int>;  // (menu, key)
    using KeyRange = QPair<int, int>;   // (first, last)

    struct PanelBindings {
        AdLabelProvider adLabels;
        QMap<SoftKeyId, LabelProvider> softKeyLabels;
        QMap<KeyRange, RangeAction> rangeActions;
        QMap<int, KeyAction> keyHandlers;
        QMap<int, bool> keyFlags;
        QMap<int, bool> savedKeyFlags;
        QMap<SoftKeyId, KeyAction> softKeyActions;
        IdleCallback idle;
        JogAction jog;
        LeverAction lever;
        int action = 1;  // saved with the bindings
    };

    // Named key codes and ranges.
    static constexpr int kShift = 0, kMenu = 1, kClear = 2, kEnter = 3, kRecord = 4, kPlay = 5, kF1 = 6,
                         kF10 = 15, kKeyA = 16, kKeyD = 19, kBrowse = 23, kShiftA = 116, kShiftD = 119;

    explicit PanelController(int id);
    ~PanelController() override;
    int id() const override { return m_id; }

    // Timers the tests shorten: CLEAR latch 5000 ms, identification 3000 ms.
    static void setTimeouts(int clearLatchMs, int identifyMs);

    // --- events (GUI thread) ---
    // flags -1 passes a locked panel.
    virtual void keyPressed(int key, int flags = 0);
    virtual void leverChanged(int value);
    virtual void dialChanged(int value, int raw);

    // --- bindings ---
    KeyAction setKeyHandler(int key, KeyAction action);
    KeyAction keyAction(int key) const { return m_bindings.keyHandlers.value(key); }
    void setSoftKey(int menu, int key, KeyAction action, LabelProvider label);
    void removeSoftKey(int menu, int key);
    void setEnterMenuActions(RangeAction action, AdLabelProvider labels);
    void setFKeyAction(RangeAction action);
    void setJogAction(JogAction action) { m_bindings.jog = std::move(action); }
    void setLeverAction(LeverAction action) { m_bindings.lever = std::move(action); }
    void setIdleCallback(IdleCallback callback) { m_bindings.idle = std::move(callback); }
    void updateSoftKeys(bool all) override;
    void refreshSoftKeyLabel(int code);
    void clearSoftKeys();
    void pushSoftKeys();
    void popSoftKeys();
    void setAction(int id);
    int action() const override { return m_iAction; }
    void pushAction();
    void popAction() override;
    const QVector<int> &actionStack() const { return m_actionStack; }

    // --- key filter (panel mutex) ---
    void setKeyFlag(int key, bool on = true);
    void setKeyFlags(int first, int last);
    bool keyFlag(int key) const;
    QMap<int, bool> keyFlags() const;
    void clearKeyFlags();
    void enableKeyFlags();
    bool keyFilterOn() const;
    void saveKeyFlags();
    void restoreKeyFlags();
    void clearFunctionKeyFlags();
    bool isBlocked() const;
    void setBlocked(bool on);
    void blockPanel() { setBlocked(true); }
    void unblockPanel() { setBlocked(false); }
    // Taken by the panel thread before it queues a key; false while one is
    // still on its way.
    bool claimPendingKey();
    bool pendingKey() const;
    bool shiftLatched() const;
    void setShiftLatched(bool on);
    // Code as the dispatch sees it: +100 under SHIFT except SHIFT and F1-F10.
    int shiftedCode(int key) const;

    // --- modes ---
    bool clearLatched() const { return m_bClear; }
    bool menuShown() const { return m_lcd.state().m_iMenu != 0; }
    bool isLocked() const { return m_bLocked; }
    bool pageSelection() const { return m_bPageSelect; }
    void setPageSelection(bool on) { m_bPageSelect = on; }
    bool browseOn() const { return m_bBrowse; }
    void setKeepLeds(bool on) { m_bKeepLeds = on; }
    void setForcedFilter(bool on) { m_bForcedFilter = on; }
    void setHold(bool on) { m_bHold = on; }
    bool identifying() const { return m_iIdentifyTimer != -1; }

    // --- LEDs and buzzer ---
    void setKeyLed(int key, int mode, bool flash) override;
    void beep() override;
    void restoreKeyLeds();
    void identifyPanel();
    void identify() { identifyPanel(); }
    void switchShiftLed();
    void toggleShift();  // the CLEAR latch
    void toggleMenu();
    void toggleBrowse();
    void unlock();
    void enterPageSelection();
    void beginPageSelect() { enterPageSelection(); }
    void enterPushPageSelection();
    void enterPushBankSelection();

    // --- marks ---
    int addMark(const TimeCode &tc, bool flag, int ref, int cur, int chA, int chB);
    bool removeMark(const TimeCode &tc);
    bool findMark(const TimeCode &tc, int *number) const override;
    bool markBefore(const TimeCode &tc, TimeCode *before, PanelMark *record) const;
    void updateMarkState(const TimeCode &tc);
    void checkMarksAhead(const TimeCode &tc);
    void clearPgmFlag(int channel) override;
    void clearMarks();
    int markCount() const override { return int(m_marks.size()); }
    bool markPosition() const { return m_bMarkPos; }
    void setMarkPosition(bool on) { m_bMarkPos = on; }
    QList<int> markNumbers() const;

    // --- F-key list ---
    void setListEntries(const QStringList &entries);
    int listPage() const { return m_iListPage; }
    QString listItemText(int index) const;
    int listEntryCount() const { return m_listEntries.size(); }
    QString listEntry(int index) const { return m_listEntries.value(index); }
    void updatePageKeys();
    void nextListPage();

    // --- search and metadata ---
    void setSearchType(int type);
    int searchType() const { return m_search.type; }
    void setSearchTcRange(int from, int to);
    void setSearchDate(const QDate &date);
    void showSearchDateFrom(const QDate &date);
    void showSearchDateTo(const QDate &date);
    void setSearchKeywords(const QStringList &keywords);
    void showList();
    void applySearchParams(const PanelSearchParams &params);
    void clearMetadataEdit();
    bool applyMetadataEdit(int searchType, bool fromSecondHistory);
    QMap<int, QString> searchCriteria(const PanelMetadata &metadata) const;
    // The working search kept under its type in the first history, then
    // started afresh.
    void saveSearchParams();
    void saveSearchParams2(int searchType, const PanelSearchParams &params) { m_searchHistory2[searchType] = params; }
    const PanelSearchParams &searchParams() const { return m_search; }
    PanelMetadata &searchRecord() { return m_search.metadata; }
    PanelSearchParams savedSearchParams(int searchType) const { return m_searchHistory.value(searchType); }
    bool hasSavedSearchParams(int searchType) const { return m_searchHistory.contains(searchType); }
    PanelMetadata &metadata() { return m_metadata; }
    const TcEntry &tcFrom() const { return m_tcFrom; }
    const TcEntry &tcTo() const { return m_tcTo; }
    TcEntry &typedTcFrom() { return m_tcFrom; }
    const QMap<int, int> &typedDigits() const { return m_typedDigits; }
    QMap<int, int> &typedDigitMap() { return m_typedDigits; }
    // The window the search shows in; its title follows the search type. A
    // closed window reads as none.
    void setSearchWindow(QWidget *window);
    void setSearchResults(const QList<QVariant> &results) { m_searchResults = results; }
    const QList<QVariant> &searchResults() const { return m_searchResults; }
    void clearSearchResult();

    // --- data map ---
    void setData(int key, const QVariant &value) { m_data.insert(key, value); }
    void setDataFlag(int key, bool on) override { setData(key, on); }
    QVariant data(int key) const { return m_data.value(key); }

    PanelLcdController &lcd() { return m_lcd; }
    PanelLcdState &lcdState() { return m_lcd.state(); }
    int page() const { return m_iPage; }
    void setPage(int page) { m_iPage = page; }

    // The handler forms the main controller's key map installs: F1-F10 get
    // the index 0-9, lever and dial their values.
    void setFRangeHandler(std::function<void(PanelController *, int)> fn);
    bool hasFRangeHandler() const { return m_bindings.rangeActions.contains(m_fRange); }
    void setLeverHandler(LeverAction fn) { setLeverAction(std::move(fn)); }
    void setDialHandler(JogAction fn) { setJogAction(std::move(fn)); }
    void clearPendingKey();
    int beepCount() const { return m_iBeeps; }

    // Kept by the main controller's panel commands.
    PanelCommandState cmd;
    // Page, bank and cursor index of the panel's own clip view, its server.
    int m_iPage = 0;
    int m_iBank = 0;
    int m_iIndex = 0;
    QString m_strServerId;
    QString m_strServerId2;
    bool m_bCopySelecting = false;
    bool m_bPrvCtl = false;        // preview control (PRV CTL)
    int m_iPrvCtlState = 0;        // PRV playlist state (TAKE)
    bool m_bPageSelect = false;
    bool m_bMarkOption = false;    // fast jog (SHIFT+MARK)
    bool m_bTakeOption = false;    // lever range (SHIFT+TAKE)
    bool m_bLeverEngaged = false;
    bool m_bPlayoutReady = false;
    int m_iClipSelMode = 0;
    std::function<void(int)> m_clipLedRefresh;
    // LCD texts the main controller keeps beside the LCD controller.
    QString m_strLcdMessage;
    int m_iLcdMessageMs = 0;
    int m_iLcdPage = 0;
    int m_iLcdBank = 0;
    bool m_bLcdMenu = false;
    QString m_strLcdClipsLoc;
    bool m_bLcdInBrowser = false;
    int m_iLcdScreen = -1;
    int m_iMarkLedBit = 0;
    int m_iSelectionState = 0;
    ClipLoc m_selectedPlaylistLoc;
    QString m_strSelectedPlaylistServer;
    // What the output channels read of the panel and tell it.
    int beeps() const { return m_iBeeps; }
    QPair<int, bool> shownKeyLed(int key) const { return m_shownLeds.value(key, qMakePair(-1, false)); }
    bool hasMarks() const { return !m_marks.empty(); }
    // The cue marks' timecodes in mark order.
    QList<TimeCode> markTimecodes() const override
    {
        QList<TimeCode> out;
        for (const auto &m : m_marks)
            out << m.second.tc;
        return out;
    }
    void showLcdMessage(const QString &text, int ms) override;
    QString lcdMessage() const { return m_strLcdMessage; }
    void setLcdText(const QString &text) override;
    void setLcdPgmTexts(int pgm, const QString &in, const QString &out, const QString &dur) override;
    void setLcdPgmInfoState(int pgm, bool on) override { m_lcd.setPgmInfoState(pgm, on); }
    const Playlist *lcdPlaylist() const override;
    void setLcdPlaylist(Playlist *playlist) override;
    void setClutchMode(int mode) override;
    // The switches as the channels read them.
    QString serverId() const override { return m_strServerId; }
    bool switchesToIn() const override { return m_bSwToIn; }
    bool prefersMarkedAngles() const override { return m_bPref; }
    bool markHold() const override { return m_bMarkHold; }
    bool leverControl() const override { return m_bLeverCtrl; }
    bool postRoll() const override { return m_bPostRoll; }
    bool previewControl() const override { return m_bPrvCtl; }
    int speedPreset() const override { return cmd.speedPreset; }
    bool playlistMode() const override { return cmd.playlistMode; }
    bool partialControl() const override { return cmd.partialControl; }
    void setPlaylistLoad(bool on) override { m_bPlaylistLoad = on; }
    QStringList lcdPgmTexts(int pgm) const { return m_lcdPgmTexts.value(pgm); }
    int m_iAction = 1;             // the current action (1 normal, 8 playlist edit, 9 play-out ...)
    bool m_bSwToIn = false;        // "Sw to In": switch to the in mark
    bool m_bPref = false;          // "Pref": prefer marked angles
    bool m_bMarkHold = false;      // MARK key held lit
    bool m_bLeverCtrl = false;     // the lever drives the channel
    bool m_bPostRoll = false;      // "PostRoll": hold after the out point
    int m_iPlayMode = 0;           // 0 to 2
    bool m_bPortSync = false;
    bool m_bPlaylistLoad = false;
    QList<int> m_clearedPgmFlags;
    int m_iSoftKeyUpdates = 0;
    int m_iLcdRefreshes = 0;
    // Older flags of the channels' panel checks.
    bool isPlaylistPanel() const override { return m_bPlaylistPanel; }
    void setPlaylistPanel(bool on) { m_bPlaylistPanel = on; }
    bool isEffectPanel() const override { return m_bEffectPanel; }
    void setEffectPanel(bool on) { m_bEffectPanel = on; }

protected:
    void timerEvent(QTimerEvent *event) override;

private:
    struct MarkKey {
        qint64 position;
        int subFrame;
        bool operator<(const MarkKey &o) const
        {
            return position != o.position ? position < o.position : subFrame < o.subFrame;
        }
    };
    static MarkKey markKey(const TimeCode &tc);
    bool keyAllowedForLed(int key) const;
    void releaseClearLatch();
    void setClearLed();
    void lockPanel();
    void enterSelection(bool *flag);
    const char *panelName() const;

    const KeyRange m_fRange{6, 15};
    const KeyRange m_adRange{16, 19};
    const KeyRange m_shiftAdRange{116, 119};
    PanelBindings m_bindings;
    QList<PanelBindings *> m_bindingStack;
    const int m_id;
    bool m_bBlocked = true;
    bool m_bKeyFilter = false;
    bool m_bShift = false;
    bool m_bMarkPos = false;
    bool m_bClear = false;
    bool m_bBrowse = false;
    bool m_bKeepLeds = false;
    bool m_bForcedFilter = false;
    int m_iPage2 = 0;
    int m_iBeeps = 0;
    QMap<int, QPair<int, bool>> m_shownLeds;
    QMap<int, QStringList> m_lcdPgmTexts;
    int m_iClearTimer = -1;
    int m_iIdentifyTimer = -1;
    TcEntry m_tcFrom;
    TcEntry m_tcTo;
    int m_iSelector1 = 0;
    int m_iSelector2 = 0;
    PanelLcdController m_lcd;
    QVector<int> m_actionStack;
    std::map<MarkKey, PanelMark> m_marks;
    int m_iMarkNumber = 0;
    bool m_bHold = false;
    bool m_bPendingKey = false;
    mutable QMutex m_mutex;
    bool m_bPushedWhileIdentifying = false;
    int m_iLastLever = 0;
    int m_iListPage = 0;
    QStringList m_listEntries;
    PanelMetadata m_metadata;
    PanelMetadata m_metadata2;
    QList<QVariant> m_searchResults;
    QMap<int, int> m_typedDigits;
    PanelSearchParams m_search;
    QMap<int, PanelSearchParams> m_searchHistory;
    QMap<int, PanelSearchParams> m_searchHistory2;
    QMap<int, QVariant> m_data;
    QPointer<QWidget> m_searchWindow;
    bool m_bPushPageSel = false;
    bool m_bPushBankSel = false;
    bool m_bLocked = false;
    bool m_bPlaylistPanel = false;
    bool m_bEffectPanel = false;
};
