#pragma once
// What the keys of the editing control panels do in the controller: the
// commands behind RECORD, PLAY, PRV CTL, MARK and TAKE, returning a panel to
// its normal state, and which panels are active and which output channels
// each drives. One object per main controller, living in the GUI thread; it
// reaches the channels and panels through its host (the main controller) and
// binds itself to the host's panel key map.

#include <QMap>
#include <QObject>
#include <QVector>

#include <memory>

#include "PanelCommandHost.h"
#include "PanelController.h"

class AppClipObj;
class PanelController;
class PgmController;
class PlaylistController;
class SettingData;
class TimeCode;

class PanelCommands : public QObject {
    Q_OBJECT
public:
    // Redraws an entry's title: (panel, title, hidden leading digits).
    using TitleDisplay = std::function<void(PanelController *, const QString &, int)>;
    // A digit entry on the panel's LCD (F1-F9 = 1-9, F10 = 0).
    struct DigitEntry {
        QString title;
        int hidden = 0;  // leading digits of HH:MM:SS:FF not edited
        PanelCommandHost::PanelAction menuAction;
        PanelCommandHost::PanelAction enterAction;
        bool mirror = false;
        TitleDisplay titleCallback;  // empty: title and the typed timecode
        QString pattern;             // the eight digits must match; empty: a timecode
        int digits = 8;              // ENTER follows this many typed digits
        bool ownLeds = true;
    };
    // The commands of this host, created on first use as its child and bound
    // to its key map; the host is a QObject.
    template <class Host>
    static PanelCommands *attach(Host *host)
    {
        return attachTo(static_cast<PanelCommandHost *>(host), static_cast<QObject *>(host));
    }
    static PanelCommands *attachTo(PanelCommandHost *host, QObject *owner);
    PanelCommands(PanelCommandHost *host, QObject *owner);

    // The pause between the channels of one MARK (100 ms; tests shorten it).
    static void setMarkPauseMs(int ms);

    // Start-up: the panels rebuilt once, their channels given and shown; a
    // panel reported up to the start wait later is still taken (3000 ms;
    // tests shorten it).
    void startUp();
    static void setStartWaitMs(int ms);

    // --- returning a panel to normal operation ---
    void refreshPanel(PanelController *panel);
    void restorePanelAction(PanelController *panel);

    // --- panels and their channels ---
    void rebuildPanels();
    bool panelsChanged() const;
    void updatePanelChannelInfo();
    QVector<int> serverConfigIds(const QString &serverId) const;
    bool serverHasEntry(const QString &serverId, int pageIndex) const;
    void updatePanelProtectLcd();
    // The browser's controls by the UI mode and the panels.
    void updateUiEnabled();
    bool isPlaylistModeActive() const;

    // --- live, record and transport keys ---
    void panelRecord(PanelController *panel, bool startRecording);
    void panelPlay(PanelController *panel);
    void panelTogglePortSync(PanelController *panel);
    void panelCueToIn(PanelController *panel) { cueToInOut(panel, true); }
    void panelCueToOut(PanelController *panel) { cueToInOut(panel, false); }
    void panelServerKey(PanelController *panel);
    void panelReloadLive(PanelController *panel);
    // SHIFT+TAKE and SHIFT+MARK: the lever-range and fast-jog flags.
    void panelToggleLeverRange(PanelController *panel);
    void panelToggleFastJog(PanelController *panel);
    bool channelPlaylistMode(const PanelController *panel) const;

    // --- MARK and TAKE ---
    void panelMark(PanelController *panel);
    void panelTake(PanelController *panel);
    bool sendTakePgmPrv(int effectType);

    // --- main soft-key menu and the A-D keys ---
    void showPanelMainMenu(PanelController *panel);
    void updatePanelSelectKeys(PanelController *panel);
    void installAngleKeys(PanelController *panel);
    void installChannelKeys(PanelController *panel);
    // 1 clip, 2 live (or nothing controlled), 3 playlist: what the first
    // controlled channel of the panel shows; channel 1 only when asked for
    // and the panel drives more than one channel.
    int panelSourceKind(const PanelController *panel, bool channelOneOnly) const;
    int controlledPgmCount(const PanelController *panel) const;
    void panelResetCameras(PanelController *panel, bool all);
    void togglePanelCamMode(PanelController *panel, bool checkClip);
    void panelSyncPreview(PanelController *panel);
    void panelAuxClipOrSpeed(PanelController *panel);
    void panelArchiveOrEffect(PanelController *panel);
    void panelMetadataOrSearch(PanelController *panel);
    // Soft key (1, 1): the loop flag of the panel's channels.
    SoftKeyInfo loopLabel(PanelController *panel) const;
    void togglePanelLoop(PanelController *panel);
    // The panel back on the local server.
    void applyPanelServer(PanelController *panel);
    bool panelOnLocalServer(const PanelController *panel) const;
    // The clip (first angle) at the panel's cursor: page, bank and index of
    // its clip view on its server; null for none.
    AppClipObj *currentClipObjOfPanel(const PanelController *panel) const;
    bool anyClipLoaded(const PanelController *panel) const;
    // Every angle of the clips loaded on the panel's controlled channels.
    QVector<AppClipObj *> panelSourceClips(const PanelController *panel) const;
    // The panel's server menu (local, or a configured server with the kind
    // of clips shown).
    void panelSelectServer(PanelController *panel);
    int serverPageCount() const;
    // Push of the clips the panel shows to the push server or drive.
    void panelPush(PanelController *panel);
    void confirmPanelPush(PanelController *panel);
    void panelPushChoice(PanelController *panel);
    void panelNetworkPush(PanelController *panel);
    // Asks where the clips land (off the GUI thread); shown tells whether
    // the question is on the LCD.
    void confirmNetworkPush(PanelController *panel, std::function<void(PanelController *, bool)> shown);
    void executeNetworkPush(PanelController *panel);
    QVector<AppClipObj *> readyPushClips(const PanelController *panel) const;

    // --- lever, dial and F-keys ---
    void panelLeverChanged(PanelController *panel, int value);
    void panelDialChanged(PanelController *panel, int value, int rawValue);
    void panelFunctionKey(PanelController *panel, int index);
    void assignPanelsToChannels(int uiMode);
    // The channel speed of a lever value by the channel's speed preset.
    int leverSpeed(const PgmController *pgm, bool leverRange, int value) const;
    // Adds a dial count to the panel's remainder; +1 or -1 when a step of 50
    // counts is reached, else 0.
    static int dialStep(PanelController *panel, int raw);

    void showPanelListEntry(PanelController *panel);

    // --- digit entry, LAST CUE and Goto TC ---
    void panelSelectFromList(PanelController *panel, const DigitEntry &entry);
    static QString entryTitleText(PanelController *panel, const QString &title, int hidden);
    static void showEntryTitle(PanelController *panel, const QString &title, int hidden);
    static void showListStepTitle(PanelController *panel, const QString &title, int hidden);
    static bool entryDigitsValid(const PanelController *panel, const QString &pattern, int position);
    void panelLastCue(PanelController *panel);
    void panelGotoTc(PanelController *panel);
    void panelGotoTcEnter(PanelController *panel);

    // --- the panel's playlist: keys, edit and play-out ---
    void panelPlaylistKey(PanelController *panel);
    void enterPanelPlaylistMode(PanelController *panel);
    void panelPlaylistAction(PanelController *panel, int type);
    void panelAppendClip(PanelController *panel);
    void panelInsertClip(PanelController *panel);
    void panelBrowseKey(PanelController *panel);
    // Server id and clip of what the panel points at: the clip loaded on
    // its channel, else on any of its channels; camera 7 for none.
    QPair<QString, ClipNum> currentClipOfPanel(const PanelController *panel, bool preferSelection) const;
    // The panel's playlist controller wired to its channels, and whether
    // the panel controls fewer than all channels.
    void connectPanelPlaylist(PanelController *panel);
    void applyLeverToPlaylistEdit(PanelController *panel, int value);
    // The edit menus of a panel's playlist; the controller, null for none.
    PlaylistController *editPlaylistFromPanel(PanelController *panel, bool reset);
    void panelVBaseMenu(PanelController *panel, bool reset);
    void panelABaseMenu(PanelController *panel, bool reset);
    void returnToEditMenu(PanelController *panel, bool cancel);
    void panelOffsetEntry(PanelController *panel, const QString &title);
    void applyOffsetEntry(PanelController *panel);
    void enterPanelPlaylistEdit(PanelController *panel);
    void panelPlaylistStep(PanelController *panel);
    void panelPlayout(PanelController *panel);
    // Copy of the panel's playlist to the playlist location it picked, or
    // a new playlist there.
    void panelCopyPlaylistMenu(PanelController *panel);
    void updateCopyPlaylistTitle(PanelController *panel);
    void panelCopyPlaylistEnter(PanelController *panel);
    // A yes/no question on the panel (MENU no, ENTER yes); an empty ENTER
    // action leaves only the cancel.
    void panelConfirm(PanelController *panel, const QString &question, const PanelCommandHost::PanelAction &onEnter,
                      const PanelCommandHost::PanelAction &onMenu);
    // The panel's question in a dialog on screen, not waited for: OK
    // presses ENTER on the panel, cancel MENU.
    void showPanelConfirm(PanelController *panel, bool simple, int type);
    void confirmOnMainPanel(PanelController *panel, bool simple, int type);
    void panelCancelNetworkCopy(PanelController *panel);
    // The audio track selection of the current playlist item: F-keys give
    // a slot digit (1-4), then its track digit; ENTER hands the map on.
    void selectPanelTracks(PanelController *panel, const QByteArray &trackMap,
                           std::function<void(const QByteArray &)> apply);
    void panelTrackKey(PanelController *panel, int key);
    void showPanelTracks(PanelController *panel);
    QByteArray panelTrackMap(int panelId) const;
    void confirmClearSwapPoints(PanelController *panel);
    // The settings view: the panels' settings soft keys.
    void showPanelSettingsMenu(PanelController *panel);
    void enterPanelSettingsMode();
    void leavePanelSettingsMode();
    // The browser's playlist mode begins or ends: the main panel follows.
    void enterMainPanelPlaylist();
    void leaveMainPanelPlaylist();

    // --- clip transfers and network copy ---
    // Copy or move of the clips on the panel's channels to its slot.
    void startPanelCopyMove(PanelController *panel, int slot);
    void showCopyMoveTitle(PanelController *panel);
    void executePanelCopyMove(PanelController *panel);
    // CLEAR + F-key: the clips (or the playlist) of a slot deleted after a
    // question.
    void panelDeleteSlot(PanelController *panel, int slot);
    void confirmDeletePlaylist(PanelController *panel, const ClipLoc &loc);
    void confirmDeleteInUseClips(PanelController *panel, const ClipLoc &loc, const QVector<AppClipObj *> &clips);
    void confirmDeleteClips(PanelController *panel, const ClipLoc &loc, const QVector<AppClipObj *> &clips);
    // Deletes the clips after the checks (playlist work, the manager's
    // removal check, every clip made, available and not in transfer);
    // refusals beep the panel.
    void deleteClipsFromPanel(PanelController *panel, const QVector<AppClipObj *> &clips);
    // Every clip at the location made, available and not in transfer; an
    // empty location is deletable.
    bool isLocDeletable(const ClipNum &clip) const;
    bool isServerLocDeletable(const QString &serverId, const ClipLoc &loc) const;
    // Network clips or clips without a task, made and not in transfer.
    QVector<AppClipObj *> pastableClips(const QVector<AppClipObj *> &clips) const;
    // -1: every panel.
    void refreshPanelSoftKeys(int panelId);
    // A panel entering playlist work: its playlist controller on its
    // channels (or its channel's own playlist) with its current playlist.
    void preparePanelPlaylist(PanelController *panel);
    // Names of the clips that local playlists use.
    QStringList clipsInUseByPlaylists(const QVector<AppClipObj *> &clips) const;
    // True when a question was shown; false when the move ran at once.
    bool confirmPanelMoveInUseClips(PanelController *panel, const ClipNum &dest, const QVector<AppClipObj *> &clips);
    // No clip made or being made at the panel's page, bank and slot of its
    // server; beeps when there is.
    bool isPanelDestinationFree(PanelController *panel) const;
    // Network copy: server (step 1), source and destination (2, 3), the
    // question (4).
    void showNetworkCopyStep(PanelController *panel);
    void networkCopySelectServer(PanelController *panel);
    void networkCopyServerKey(PanelController *panel, int key);
    void networkCopySelectDestination(PanelController *panel);
    void networkCopyConfirm(PanelController *panel);
    void networkCopyFKey(PanelController *panel, int index);
    void updateNetworkCopyTitle(PanelController *panel);
    // "Local" (localWord) or nothing for the local server, else " / name".
    QString serverLabel(const QString &serverId, bool localWord) const;
    // The ready clips at the panel's remembered location and server.
    QVector<AppClipObj *> panelStoredLocClips(const PanelController *panel) const;
    QString panelServer(const PanelController *panel) const;

    // --- search and metadata menus (the panel's search or metadata dialog open) ---
    void showPanelMetadataMenu(PanelController *panel);
    void showPanelSearchMenu(PanelController *panel);
    void showPanelClipNameSearch(PanelController *panel);
    void showPanelTcSearchMenu(PanelController *panel);
    void showPanelDateSearchMenu(PanelController *panel);
    void showPanelAngleSearchMenu(PanelController *panel);
    void showPanelSetTcMenu(PanelController *panel);

signals:
    // Queued towards the search and metadata menus of a panel.
    void panelMetadataEditRequested(int panelId);
    void panelSearchRequested(int panelId);
    void panelBrowseSearchRequested(int panelId, int type);
    void panelMeltRequested(int panelId);
    void panelOtherAngleSearchRequested(int panelId);

public slots:
    // The push page and bank picked with the F-keys.
    void initSoftKeysForNetworkPushSelectPage(PanelController *pPanel);
    void initSoftKeysForNetworkPushSelectBank(PanelController *pPanel);
    // The settings window's panel page.
    bool panelConnected(int panelId) const;
    void updatePanels();
    void identifyPanelAndSubm();

private:
    struct OffsetKey {
        int action;
        QString text;
        QString title;
    };
    // Keys 0-3 of a split menu: the two offsets, the effect length and the
    // split.
    void installOffsetKeys(PanelController *panel, const QList<OffsetKey> &offsets, int fxAction,
                           const QString &fxText, int splitAction, const QString &splitText);
    PlaylistController *editCtrl(PanelController *panel) const;
    QString serverSuffix(const QString &serverId) const;
    QVector<AppClipObj *> copyMoveClips(PanelController *panel, bool idleOnly) const;
    bool moveAllowed(PanelController *panel) const;
    bool slotEmpty(const PanelController *panel, int slot) const;
    // Asks the manager whether clips of the server may go (off the GUI
    // thread, the panel's keys waiting); runs allowed when they may, beeps
    // otherwise.
    void askRemovalThen(PanelController *panel, const QString &serverId, std::function<void(PanelController *)> allowed);
    ClipLoc copyPlaylistSource(PanelController *panel) const;
    void cancelCopyPlaylist(PanelController *panel);
    void finishCopyPlaylist(int panelId, bool created);
    bool editEffectsPossible(PanelController *panel) const;
    void toggleEditAction(PanelController *panel, int action);
    bool editActionRuns(PanelController *panel, int action) const;
    void cueToInOut(PanelController *panel, bool toIn);
    void takePgmPrv(PanelController *panel, const QList<std::shared_ptr<PgmController>> &pgms);
    void togglePrvPlaylist(PanelController *panel, int controlled);
    // The channel's position, converted to its timecode mode in HFR
    // timecode mode 1.
    TimeCode hfrConverted(const TimeCode &tc) const;
    SettingData *settings() const;
    QString localServerId() const;
    QList<std::shared_ptr<PgmController>> channelsOf(const PanelController *panel) const;
    void setLed(PanelController *panel, int key, int mode, bool flash);
    void askClearAllMarks(PanelController *panel);

    void enterPushQuestionKeys(PanelController *panel, int lastSoftKey);
    void enterEditQuestion(PanelController *panel, const QString &title,
                           const PanelCommandHost::PanelAction &onEnter);
    void startPushSelection(PanelController *panel, bool bank);
    void initPushSelection(PanelController *panel, bool bank);
    void showNetworkCopyServerLeds(PanelController *panel);
    void leaveNetworkCopy(PanelController *panel);

    void showColourMenu(PanelController *panel, bool search);
    void runPanelSearch(PanelController *panel);
    void enterSearchMode(PanelController *panel, int mode);
    void saveSearchState(PanelController *panel);
    SoftKeyInfo networkLabel(PanelController *panel) const;
    void showPanelSearchDateLine(PanelController *panel);
    void startPanelSearchDateEntry(PanelController *panel);

    PanelCommandHost *m_mc;
    // Track selections by panel: the map and the slot waiting for its track.
    QMap<int, QByteArray> m_trackMaps;
    QMap<int, int> m_pendingTrackSlot;
    // The push page and bank as the push choice found them.
    int m_savedPushPage = -1;
    int m_savedPushBank = -1;
    // The typed timecode as an entry found it, by panel.
    QMap<int, TcEntry> m_tcBackup;
    // Connection state of the panels when they were last rebuilt.
    QMap<int, bool> m_builtConnections;
    bool m_bBuilt = false;
    bool m_bLeavingPlaylist = false;
};
