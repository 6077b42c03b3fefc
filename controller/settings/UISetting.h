#pragma once
// Stand-in of the settings window until its pages exist: it holds the
// settings store (constructing it makes it the current store) and the log
// window, carries the signals the main controller connects, and the two
// advanced-audio-editing choices the manager connection may disable.

#include <QVector>
#include <QWidget>

#include "SettingData.h"
#include "TranscodeTaskInfo.h"

class QPushButton;
class UILog;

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

    // No row is edited in the stand-in: nothing to keep.
    void saveEditedRow() {}
    bool isArchiveDeviceSelected() const { return false; }
    void enableSharePlayOptions(bool on) { m_bSharePlayOptions = on; }
    bool sharePlayOptionsEnabled() const { return m_bSharePlayOptions; }
    void updateTranscodeTasks(const QVector<TranscodeTaskInfo> &tasks) { m_transcodeTasks = tasks; }
    QVector<TranscodeTaskInfo> transcodeTasks() const { return m_transcodeTasks; }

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

public slots:
    void slotUpdateSetting(int iItem) { m_iLastUpdate = iItem; }

public:
    int lastUpdateItem() const { return m_iLastUpdate; }

private:
    SettingData m_settingData;
    UILog *m_log = nullptr;
    QPushButton *m_optAdvanceAudioEditingYes = nullptr;
    QPushButton *m_optAdvanceAudioEditingNo = nullptr;
    QPushButton *m_btnRecord = nullptr;
    bool m_bSharePlayOptions = false;
    QVector<TranscodeTaskInfo> m_transcodeTasks;
    int m_iLastUpdate = -1;
};
