#pragma once
// Stand-in of the settings window until its pages exist: it holds the
// settings store (constructing it makes it the current store) and the log
// window, carries the signals the main controller connects, and the two
// advanced-audio-editing choices the manager connection may disable, and
// the media gateway page: the gateway choice, its drives and the archive
// folder tree with its dialog.

#include <QMap>
#include <QVector>
#include <QWidget>

#include "MgwInfo.h"
#include "ServerPort.h"
#include "SettingData.h"
#include "TranscodeTaskInfo.h"

class QComboBox;
class QLineEdit;
class QPushButton;
class QTreeWidgetItem;
class ServerListWidget;
class UIFolderDialog;
class UILog;

// Who draws the monitors' texts: 0 this controller, 1 the server.
typedef int CharacterSuperMode;
// Timecode of high-frame-rate material: 0 in high-frame-rate frames, 1 real time.
typedef int HfrTcMode;

class UISetting : public QWidget {
    Q_OBJECT
public:
    explicit UISetting(QWidget *parent = nullptr);
    ~UISetting() override;

    SettingData &settingData() { return m_settingData; }
    UILog *logWindow() const { return m_log; }
    QPushButton *advanceAudioEditingYes() const { return m_optAdvanceAudioEditingYes; }
    QPushButton *advanceAudioEditingNo() const { return m_optAdvanceAudioEditingNo; }
    // Reads "Start" or "Stop"; pressing it asks the controller to toggle.
    QPushButton *recordButton() const { return m_btnRecord; }
    // The server table of the system page.
    ServerListWidget *serverListWidget() const { return m_serverListWidget; }

    // No row is edited in the stand-in: nothing to keep.
    void saveEditedRow() {}
    bool isArchiveDeviceSelected() const { return false; }
    // The archive device options are re-read (none in the stand-in).
    void refreshArchiveDevices() { ++m_iArchiveRefreshes; }
    int archiveRefreshes() const { return m_iArchiveRefreshes; }
    // Asks which panels are plugged in (their selection cells follow); a
    // direct call emits nothing else.
    void updatePanelSubs();
    bool panelSubConnected(int panelId) const { return m_panelSubs.value(panelId); }
    void enableSharePlayOptions(bool on) { m_bSharePlayOptions = on; }
    bool sharePlayOptionsEnabled() const { return m_bSharePlayOptions; }
    void updateTranscodeTasks(const QVector<TranscodeTaskInfo> &tasks) { m_transcodeTasks = tasks; }
    QVector<TranscodeTaskInfo> transcodeTasks() const { return m_transcodeTasks; }

    // Media gateway page: the drive choices the main controller fills, and
    // the archive folder tree, filled level by level as folders arrive.
    QComboBox *driveCombo() const { return m_comboDrives; }
    QComboBox *evsDriveCombo() const { return m_comboEvsDrives; }
    UIFolderDialog *folderDialog() const { return m_folderDialog; }
    QLineEdit *folderText() const { return m_txtMgFolder; }
    QComboBox *mediaGatewayCombo() const { return m_combMediaGateway; }
    QPushButton *setMediaGatewayButton() const { return m_btnSetMediaGateway; }
    QPushButton *setMgFolderButton() const { return m_btnSetMgFolder; }
    QMap<QString, QString> mediaGatewayIps() const { return m_mapMgwIp; }
    QString folderId() const { return m_strMgFolderId; }
    void setMGFolders(const QString &parentId, const QStringList &folders);
    void resetMgFolderTree();

signals:
    void sigToggleRecordButton();
    void sigSetMGIpAddress(const QString &strId, const QString &strIp);
    void sigSelectedDriveChanged(int iIndex);
    void sigRetrieveMGFolder(const QString &parentId);
    void sigSetMGFolder(const QString &id);
    // The panel page: is a panel plugged in, identify the panels, rebuild
    // the panels after a change.
    bool sigPanelConnected(int iPanel);
    void sigIdentify();
    void sigUpdatePanels();
    void sigAngleModeChanged(int iMode);
    void sigClearAllClips();
    void sigClearAllData();
    void sigTransferIpChanged();
    void sigRecPortsChanged();
    void sigReSetServerList();
    void sigSetDomain(int iPriValue, int iSecValue);
    void sigCancelTranscode(const QString &strServerId, const QString &strClipId);
    void sigCharacterSuperChanged(CharacterSuperMode iMode);
    void sigHfrTcModeChanged(HfrTcMode iMode);
    void sigMetadataOnOSDChanged();
    void sigAutoMaintenanceChanged(bool bOn);
    void sigPortNameChanged(const qvr::ServerPort &port, const QString &strName);
    void sigInOutDurOnOSDChanged();
    void sigChaseDelayChanged();

public slots:
    void slotUpdateSetting(int iItem) { m_iLastUpdate = iItem; }
    void slotComboDriveChanged(int iIndex);
    void slotComboEvsDriveChanged(int iIndex);
    void mgFolderItemExpanded(QTreeWidgetItem *item);
    void mgFolderItemChanged(QTreeWidgetItem *current, QTreeWidgetItem *previous);
    // The manager's media gateways: one choice per gateway, the stored one
    // selected and applied.
    void slotInitMgws(QVector<qvr::MgwInfo> mgws);
    void slotMediaGatewayChanged(int index);
    void slotMediaGatewayChanged();
    // Runs the folder dialog and reports the chosen folder.
    void btnSetMgFolder();
    void updateFolder();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

public:
    int lastUpdateItem() const { return m_iLastUpdate; }

private:
    SettingData m_settingData;
    UILog *m_log = nullptr;
    QPushButton *m_optAdvanceAudioEditingYes = nullptr;
    QPushButton *m_optAdvanceAudioEditingNo = nullptr;
    QPushButton *m_btnRecord = nullptr;
    ServerListWidget *m_serverListWidget = nullptr;
    QComboBox *m_comboDrives = nullptr;
    QComboBox *m_comboEvsDrives = nullptr;
    QLineEdit *m_txtMgFolder = nullptr;
    QComboBox *m_combMediaGateway = nullptr;
    QPushButton *m_btnSetMediaGateway = nullptr;
    QPushButton *m_btnSetMgFolder = nullptr;
    QMap<QString, QString> m_mapMgwIp;  // gateway id -> IP address
    QString m_strMgFolderId;  // the folder the text names
    UIFolderDialog *m_folderDialog = nullptr;
    bool m_bSharePlayOptions = false;
    QVector<TranscodeTaskInfo> m_transcodeTasks;
    int m_iLastUpdate = -1;
    int m_iArchiveRefreshes = 0;
    QMap<int, bool> m_panelSubs;
};
