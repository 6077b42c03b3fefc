#pragma once
// The clip browser on its form: it owns the settings window (and with it the
// settings store), records itself as the process-wide clip browser (the
// parent of the controller's dialogs) and drives the form's mode, bank,
// page, layout, loop-play, live and sync buttons, server choices, viewers,
// storyboard and clip-name panel. Until the clip tables are bound to the
// form's rows, the rows' texts are shown by a grid of cell labels above the
// form (two bank rows and the network row, ten slots by up to six cameras).
// Everything runs in the GUI thread.

#include <QMap>
#include <QPointer>
#include <QVector>
#include <QWidget>

#include "ChannelDisplay.h"
#include "ClipNum.h"
#include "DisplayMng.h"
#include "UIBrowserForm.h"
#include "UIBrowserLayoutMng.h"
#include "UIMode.h"

class ClipName;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QVBoxLayout;
class UISetting;
class DirectDrawWidget;
class SmallViewerWidget;

class UIBrowser : public QWidget, public ChannelDisplay {
    Q_OBJECT
public:
    static constexpr int kSlots = 10;
    static constexpr int kCams = 6;
    static constexpr int kViewers = 8;
    // Clip-cell rows: the upper and lower bank rows and the network row.
    enum Row { UpperRow = 0, LowerRow = 1, NetworkRow = 2 };

    explicit UIBrowser(QWidget *parent = nullptr);
    ~UIBrowser() override;

    static UIBrowser *instance();
    // The form: every panel and widget of the browser by its object name.
    Ui::UIBrowser ui;
    UISetting *settingWidget() const { return m_settingWidget; }
    class ClipName *clipNameDialog() const { return m_clipName; }
    DisplayMng *displayMng() { return &m_display; }
    ChannelOverlay *channelOverlay() override { return &m_display; }

    void setPgmInfo(const QString &label, const QString &camText, const QString &serverName) override;
    QString pgmInfo(const QString &label) const { return m_pgmInfo.value(label); }
    void takeCamChanged(int cam) override { m_takeCam = cam; }
    void resetLoopPlayButton(int pgm) override { m_lastLoopReset = pgm; }
    int lastLoopPlayReset() const { return m_lastLoopReset; }
    // The controls that need a panel (two) and the third one the panel
    // commands enable by the UI mode.
    void setPanelControlsEnabled(bool panelControls, bool third)
    {
        m_bPanelControlsEnabled = panelControls;
        m_bThirdControlEnabled = third;
    }
    bool panelControlsEnabled() const { return m_bPanelControlsEnabled; }
    bool thirdControlEnabled() const { return m_bThirdControlEnabled; }
    int takeCam() const { return m_takeCam; }

    // Local rows: page, bank (the upper row's; the lower row shows the next
    // bank), cursor slot and camera.
    int page() const { return m_iPage; }
    int bank() const { return m_iBank; }
    int cursorSlot() const { return m_iCurSlot; }
    CamNum cursorCam() const { return m_iCurCam; }
    void setPage(int page);
    void setBank(int bank);
    void clearBankCursor();
    void clearDownBankCursor();
    // Network row.
    int remotePage() const { return m_iRemotePage; }
    int remoteBank() const { return m_iRemoteBank; }
    void setRemotePage(int page);
    void setRemoteBank(int bank);
    void clearNetworkBankCursor();

    // Cell texts come from the clip cache (the local server's clips, the
    // network server's in the network row).
    void setCellText(Row row, CamNum cam, int slot, const QString &text);
    QString cellText(Row row, CamNum cam, int slot) const;
    void updateBankClip(const ClipNum &clip);
    void updateCamClip(const ClipNum &clip);
    void updateClipLabels();

    // The clip input field's text; the field loses the focus.
    QString searchText();
    QLineEdit *clipInput() const { return m_txtClipIdx; }
    void setCamMode(int mode) { m_iCamMode = mode; }
    int camMode() const { return m_iCamMode; }
    void switchUIMode(int mode);
    // The layout slot of the current UI mode (and, in the Viewer mode, of
    // the output mode), applied when it differs from the last one.
    void applyModeLayout();
    // 0 system, 1 four, 2 ten, 3 six viewers.
    void applyViewerLayoutMode(int mode);
    int uiMode() const { return m_iUIMode; }
    // Clicks the mode button of the kind when it is enabled.
    void triggerShortcut(int kind);
    QPushButton *modeButton(UIMode mode) const { return m_modeButtons.value(mode); }
    QPushButton *bankButton(int bank) const { return m_bankButtons.value(bank); }
    QPushButton *remoteBankButton(int bank) const { return m_remoteBankButtons.value(bank); }
    QPushButton *layoutButton(int mode) const { return m_layoutButtons.value(mode); }
    // Loop-play buttons of the upper and lower channel panels.
    QPushButton *loopPlayButton(bool upper) const { return upper ? m_btnLoopPlayUp : m_btnLoopPlayDown; }
    // Live buttons of the upper (first channel) and lower channel panels.
    QPushButton *liveButton(bool upper) const { return upper ? m_btnLiveUp : m_btnLiveDown; }
    void enableLiveButton(PgmNum pgm, bool on);
    QPushButton *syncButton() const { return m_btnSync; }
    bool syncRunning() const { return m_bSyncRunning; }
    void startSync();
    void stopSync();
    QComboBox *upServerBox() const { return m_cmbUpServer; }
    QComboBox *networkServerBox() const { return m_cmbNetworkServer; }
    // Channel number each of the eight viewer slots shows (0 none).
    int viewerChannel(int index) const { return index >= 0 && index < kViewers ? m_viewerPgm[index] : 0; }
    void setViewerChannel(int index, PgmNum pgm);
    QObject *viewer(int index) const { return index >= 0 && index < kViewers ? m_viewers[index] : nullptr; }

    // The panel area holds one panel LCD view at a time; the view belongs to
    // its panel's LCD controller, which may delete it.
    QWidget *panelView() const { return m_panelView; }
    void setPanelView(QWidget *view);
    // Takes the view out of the area, hides it and forgets it.
    void clearPanelView();

    QString cutoutInfo() const { return m_strCutoutInfo; }
    // Cameras the bank rows show: six with seven ports, else four.
    int shownCams() const { return m_iShownCams; }

    // The row flags and the bank of the clip cursor that the main
    // controller keeps; the browser mirrors the flags.
    class CursorRows {
    public:
        virtual ~CursorRows() = default;
        virtual void setCursorInLowerRow(bool lower) = 0;
        virtual void setCursorInNetworkRow(bool network) = 0;
        virtual void addToCurrentBank(int delta) = 0;
    };
    void setCursorRows(CursorRows *rows) { m_cursorRows = rows; }
    bool cursorInLowerRow() const { return m_bLowerCursor; }
    bool cursorInNetworkRow() const { return m_bNetworkCursor; }
    // The UI mode the buttons last asked for (1 at construction).
    int requestedMode() const { return m_iRequestedMode; }
    QComboBox *pgmServerBox(bool upper) const { return upper ? m_cmbUpPgmServer : m_cmbDownPgmServer; }
    QLabel *cutoutInfoLabel() const { return m_labCutoutInfo; }
    // The server id the output channel's server choice holds (empty when
    // none is chosen).
    QString pgmServerId(bool upper) const;

signals:
    void sigCursorChanged(int iIndex, CamNum iCam);
    void sigNetworkCursorChanged(int iIndex, CamNum iCam);
    void sigCursorDbClicked(int iIndex, CamNum iCam);
    void sigGotoPage(int iPage);
    void sigGotoBank(int iBank);
    bool sigCanChangeToUIMode(UIMode iMode);
    void sigPrepareToChangeUIMode(UIMode iMode);
    void sigSync();
    bool sigLive(PgmNum iPgm, QString strServerId);
    bool sigFile(PgmNum iPgm, QString strServerId);
    void sigExit();
    void sigCutoutLive(bool bLive);
    void sigCutoutAutoStill(bool bAutoStill);
    void sigCutoutAutoPlay(bool bAutoPlay);
    void sigCutoutTouchZoom(bool bTouchZoom);
    void sigBtnLoopPlayClicked(PgmNum iPgm, bool bClicked);
    void sigPgmServerChanged(PgmNum iPgm, QString strServerId);
    void sigChangeUILayoutDown();
    void sigCopyModeChanged();
    void sigPortViewChanged(int iIdx, bool bPgm, DirectDrawWidget *pWidget);

public slots:
    void setCurCursor(int iIndex, CamNum iCam);
    void setCurNetworkCursor(int iIndex, CamNum iCam);
    void cursorClicked(int iIndex, CamNum iCam) { setCurCursor(iIndex, iCam); }
    void cursorDownClicked(int iIndex, CamNum iCam);
    void cursorNetworkClicked(int iIndex, CamNum iCam) { setCurNetworkCursor(iIndex, iCam); }
    void cursorDbClicked(int iIndex, CamNum iCam);
    void cursorDownDbClicked(int iIndex, CamNum iCam);
    void cursorNetworkDbClicked(int iIndex, CamNum iCam);
    void slotBtnSyncPressed();
    void slotSyncCompleted() { stopSync(); }
    void slotBtnSplitClicked() { requestMode(Split); }
    void slotBtnViewerClicked() { requestMode(Viewer); }
    void slotBtnCutOutClicked(bool) { requestMode(Cutout); }
    void slotBtnClipBoardClicked(bool isChecked);
    void slotBtnNetWorkCopyClicked(bool) { requestMode(NetWorkCopy); }
    void slotBtnSettingClicked() { requestMode(Settings); }
    void slotBtnClipNameClicked() { requestMode(ClipName); }
    void slotPortCountChanged(int iPortCount);
    void slotBtnBigCutoutClicked(bool) { requestMode(BigCutout); }
    void slotBtnPageAndBankClicked();
    void slotBtnCloseClicked() { emit sigExit(); }
    void updateRemoteBanks();
    void slotUpPgmBtnLoopPlayClicked(bool bClicked);
    void slotdownPgmBtnLoopPlayClicked(bool bClicked);
    void slotUpPgmServerChanged(int index);
    void slotDownPgmServerChanged(int index);
    void slotSetCutoutInfo(const QString &strInfo);
    // Record-train and live buttons of the two output channels: the main
    // controller is asked to play the channel's server's record train from
    // its selected file or live.
    void slotUpBtnRecordTrainClicked(bool bCheck) { slotBtnRecordTrainClicked(bCheck, true); }
    void slotUpBtnLiveClicked(bool bCheck) { slotBtnLiveClicked(bCheck, true); }
    void slotDownBtnRecordTrainClicked(bool bCheck) { slotBtnRecordTrainClicked(bCheck, false); }
    void slotDownBtnLiveClicked(bool bCheck) { slotBtnLiveClicked(bCheck, false); }
    void slotBtnRecordTrainClicked(bool bCheck, bool bUp);
    void slotBtnLiveClicked(bool bCheck, bool bUp);
    // The cut-out's switches, handed on to the main controller.
    void slotCutoutLive(bool bCheck) { emit sigCutoutLive(bCheck); }
    void slotCutoutAutoStill(bool bCheck) { emit sigCutoutAutoStill(bCheck); }
    void slotCutoutAutoPlay(bool bCheck) { emit sigCutoutAutoPlay(bCheck); }
    void slotCutoutTouchZoom(bool bCheck) { emit sigCutoutTouchZoom(bCheck); }

private:
    void requestMode(UIMode mode);

public slots:
    void slot4ViewerMode();
    void slot6ViewerMode();
    void slot10ViewerMode() { applyViewerLayoutMode(2); }
    void slotSystemViewerMode() { applyViewerLayoutMode(0); }

private:
    void paintCursor();
    QLabel *cell(Row row, CamNum cam, int slot) const;
    QString clipCellText(const ClipNum &num) const;

    UISetting *m_settingWidget = nullptr;
    class ClipName *m_clipName = nullptr;  // the class, not the UI mode
    QString m_strCutoutInfo;
    int m_iShownCams = kCams;
    bool m_bPanelControlsEnabled = true;
    bool m_bThirdControlEnabled = true;
    DisplayMng m_display;
    UIBrowserLayoutMng m_layoutMng;
    QMap<QString, QString> m_pgmInfo;
    QVBoxLayout *m_panelArea = nullptr;
    QPointer<QWidget> m_panelView;
    int m_lastLoopReset = 0;
    int m_takeCam = 1;
    int m_iPage = 0;
    int m_iBank = 0;
    int m_iCurSlot = 0;
    CamNum m_iCurCam = 1;
    bool m_bLowerCursor = false;
    bool m_bNetworkCursor = false;
    CursorRows *m_cursorRows = nullptr;
    int m_iRequestedMode = Split;
    QComboBox *m_cmbUpPgmServer = nullptr;
    QComboBox *m_cmbDownPgmServer = nullptr;
    QLabel *m_labCutoutInfo = nullptr;
    bool m_bUpperCursor = true;
    int m_iRemotePage = 0;
    int m_iRemoteBank = 0;
    int m_iNetSlot = -1;
    CamNum m_iNetCam = 1;
    int m_iCamMode = 0;
    int m_iUIMode = 0;
    bool m_bSyncRunning = false;
    QVector<QLabel *> m_cells;  // row, camera, slot
    QLineEdit *m_txtClipIdx = nullptr;
    QMap<int, QPushButton *> m_modeButtons;
    QMap<int, QPushButton *> m_bankButtons;
    QMap<int, QPushButton *> m_remoteBankButtons;
    QMap<int, QPushButton *> m_layoutButtons;
    QPushButton *m_btnLoopPlayUp = nullptr;
    QPushButton *m_btnLoopPlayDown = nullptr;
    QPushButton *m_btnLiveUp = nullptr;
    QPushButton *m_btnLiveDown = nullptr;
    QPushButton *m_btnSync = nullptr;
    QComboBox *m_cmbUpServer = nullptr;
    QComboBox *m_cmbNetworkServer = nullptr;
    QLabel *m_lbPageBank = nullptr;
    int m_viewerPgm[kViewers] = {1, 2, 0, 0, 0, 0, 0, 0};
    QObject *m_viewers[kViewers] = {};

public:
    UIBrowserLayoutMng *layoutMng() { return &m_layoutMng; }
    // Per big viewer A to J its caption label, and per caption label whether
    // it runs at full width (the record indicator hidden).
    QList<QLabel *> m_captionLabels;
    bool m_bSystemLayout = true;
    bool m_bViewerSelectionReady = false;
    QMap<QLabel *, bool> m_captionFullWidth;
    // The viewers of the form, handed to the display manager.
    SmallViewerWidget *m_smallViewA = nullptr, *m_smallViewB = nullptr, *m_smallViewC = nullptr,
                      *m_smallViewD = nullptr, *m_smallViewE = nullptr, *m_smallViewF = nullptr;
    DirectDrawWidget *m_bigViewA = nullptr, *m_bigViewB = nullptr, *m_bigViewC = nullptr, *m_bigViewD = nullptr,
                     *m_bigViewE = nullptr, *m_bigViewF = nullptr, *m_bigViewG = nullptr, *m_bigViewH = nullptr,
                     *m_bigViewI = nullptr, *m_bigViewJ = nullptr;
};
