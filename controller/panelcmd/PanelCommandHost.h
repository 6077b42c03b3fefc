#pragma once
// What the panel commands ask of the application that holds them: its
// settings and server link, the panels and the channels each drives, the
// clip browser's mode and controls, the settings window and the panel's
// open question. The main controller implements it.

#include <QList>
#include <QString>
#include <QVector>

#include <functional>
#include <memory>

#include "ChannelHost.h"
#include "ClipNum.h"
#include "TimeCode.h"
#include "UIMode.h"

class AppClipObj;
class PanelController;
class PgmController;
class PlaylistController;
class SettingData;
class UISetting;
class XAVCServerController;

// Hooks of the panel commands that are not keys.
constexpr int kPanelFRangeCommand = 1000;
constexpr int kPanelLeverCommand = 1001;
constexpr int kPanelDialCommand = 1002;
constexpr int kPanelCopyClipCommand = 1003;
constexpr int kPanelLeaveActionCommand = 1004;
constexpr int kPanelPreparePlaylistCommand = 1005;
constexpr int kPanelPlaylistLoadedCommand = 1006;
// Swap points of a playlist item from the IN and OUT keys in swap-point mode.
constexpr int kPanelAddSwapPointInCommand = 1007;
constexpr int kPanelAddSwapPointOutCommand = 1008;
constexpr int kPanelClearSwapPointsCommand = 1009;

// What the settings soft keys of the main panel ask of the application.
enum PanelSettingsAction {
    kSettingsClearAllClips,
    kSettingsToggleRecord,
    kSettingsCharacterSuper,  // the settings window's character-super option again
    kSettingsExitApp,
};

// What the search and metadata menus of a panel ask of the search and
// metadata dialogs.
enum class PanelDialogCall {
    RunSearch,      // the search by the panel's search record
    MetadataField,  // value: the field number, taken from the edit record
    MetadataFKey,   // value: the F-key code
    SearchFKey,     // value: the F-key code (keyword pick)
    StartSearch,    // the general search opened for the panel
    SetStartTc,     // the Set TC entry opened for the panel
    TcSearch,       // the search by the typed timecode
    DateApplied,    // value: 0 the "from" date, 1 the "to" date
    TakeAngle,      // the selected other-angle result taken
    SetTcApplied,   // the typed timecode applied by the Set TC source
};

class PanelCommandHost : public ChannelHost {
public:
    using PanelAction = std::function<void(PanelController *)>;
    // Binds a key (or a hook above) of the panel key map.
    virtual void setPanelCommand(int key, PanelAction action) = 0;
    // Binds a hook that carries values: the F-key range (index 0-9), the
    // lever (value) and the dial (value, raw count).
    using PanelValueAction = std::function<void(PanelController *, int, int)>;
    virtual void setPanelValueCommand(int hook, PanelValueAction action) = 0;

    virtual SettingData *settings() const = 0;
    virtual std::shared_ptr<XAVCServerController> serverLink() const = 0;
    virtual bool isRecording() const = 0;
    // Starts recording once the recording ports' loop mode, asked off the
    // GUI thread, agrees with the setting (the operator is told when not).
    virtual void startRecordingWhenModeAgrees() = 0;

    // --- panels ---
    virtual bool isPanelConnected(int panelId) const = 0;
    virtual int mainPanelId() const = 0;
    virtual std::shared_ptr<PanelController> panelController(int panelId) const = 0;
    virtual QList<std::shared_ptr<PanelController>> panelControllers() const = 0;
    virtual void setupSelectPageSoftKeys(int panelId) = 0;
    // -1: every panel.
    virtual void updatePanelClipKeyLeds(int panelId) = 0;
    virtual void updatePanelViews() = 0;
    // The panel's open question (the confirmation dialog) is over, answered
    // by another one.
    virtual void closePanelQuestion(const PanelController *panel) = 0;
    // The panel's LCD question in the confirmation dialog (its title follows
    // the LCD title), without waiting; a dialog of the same panel still open
    // is closed first. answered gets 1 OK, 0 cancel, 2 closed by a newer
    // question.
    virtual void openPanelConfirmDialog(PanelController *panel, int buttonType,
                                        std::function<void(int)> answered) = 0;
    // Cancels the transfers from or to a clip location (off the GUI
    // thread).
    virtual void cancelTransfersAt(const ClipLoc &loc) = 0;

    // --- configured servers, push targets ---
    virtual bool hasServerAt(int index) const = 0;
    virtual int serverIndexOf(const QString &id) const = 0;
    virtual QString serverDisplayName(const QString &id) const = 0;
    // The drive the settings window chose for pushes to another drive
    // (empty: none), and the archive of clips to it through the media
    // gateway (false when the gateway or the drive is incomplete).
    virtual QString pushDriveText() const = 0;
    virtual bool archiveToPushDrive(const QVector<AppClipObj *> &clips) = 0;
    // Makes a configured server the network server; done gets whether its
    // clips came (asked off the GUI thread; at once when it is current).
    virtual void connectNetworkServer(int index, bool mainPanel, std::function<void(bool)> done) = 0;

    // --- channels ---
    virtual QList<PgmNum> pgmNumbers() const = 0;
    virtual int pgmCount() const = 0;
    virtual QList<std::shared_ptr<PgmController>> pgmControllersOfPanel(const PanelController *panel) const = 0;
    virtual PgmController *pgmControllerForPanel(const PanelController *panel) const = 0;
    virtual PlaylistController *playlistControllerForPanel(const PanelController *panel, bool create) const = 0;
    virtual void assignPgmsToPanels() = 0;
    // Whether the panel works on its channel's playlist, and whether the
    // channel it drives plays a playlist.
    virtual bool isPanelChannelBound(const PanelController *panel) const = 0;
    virtual bool isPanelPlaylistMode(const PanelController *panel) const = 0;
    // The panel's playlist steps on (play-out started or the next item).
    virtual void panelPlaylistStep(PanelController *panel) = 0;
    // A panel question's confirmation dialog is on screen.
    virtual bool panelQuestionOpen() const = 0;
    // Runs a manager request that waits for its answer away from the GUI
    // thread; the job hands its result back by a queued call.
    virtual void postManagerRequest(std::function<void()> job) = 0;
    virtual void createPlaylistControllers() = 0;
    virtual QString channelControlText(const QList<std::shared_ptr<PgmController>> &pgms) const = 0;
    virtual TimeCode cameraLiveTimecode(const PgmController *pgm) const = 0;
    virtual void loadClipDone(QString strServerId, PgmNum iPgm, ClipNum iClip, bool bSuccess, int iFlags) = 0;

    // --- the clip browser and the settings window ---
    virtual UIMode uiMode() const = 0;
    virtual void prepareToChangeUIMode(UIMode mode) = 0;
    // TAKE and the jog dial in the cut-out views go to the cut-out.
    virtual void cutoutTake() {}
    virtual void cutoutStepKeyFrame(bool /*backward*/) {}
    // The controls that need a panel (two) and the third one the UI mode
    // enables.
    virtual void setPanelControlsEnabled(bool panelControls, bool third) = 0;
    virtual UISetting *settingWindow() const = 0;
    // Opens or closes the settings view.
    virtual void toggleSettingsView() = 0;
    virtual void runSettingsAction(PanelSettingsAction action) = 0;
    // The controller's camera mode (0 angles on the channels, 1 every angle
    // of the clip) and the browser with it.
    virtual void setControllerCamMode(int mode) = 0;
    virtual void archiveClips(const QVector<AppClipObj *> &clips) = 0;
    virtual bool archivePlaylist(const ClipLoc &loc) = 0;
    virtual void updateClipNameTargets() = 0;
    // The local server view's page and bank.
    virtual void gotoPage(int page) = 0;
    virtual void gotoBank(int bank) = 0;
    // F-keys: the slot's clips loaded on the panel's channels, or the
    // playlist slot selected.
    virtual void panelLoadOrMakeClip(PanelController *panel, int slot) = 0;
    virtual void panelSelectClip(PanelController *panel, int slot) = 0;
    // A call of the panel's search or metadata menu to its dialog.
    virtual void panelDialogCall(PanelController *panel, PanelDialogCall call, int value) = 0;

protected:
    ~PanelCommandHost() = default;
};
