#pragma once
// Stand-in of the clip browser until the browser exists: a plain form that
// owns the settings window (and with it the settings store) and records
// itself as the process-wide clip browser, the parent of the controller's
// dialogs.

#include <QMap>
#include <QWidget>

#include "DisplayMng.h"

class UISetting;

class UIBrowser : public QWidget {
    Q_OBJECT
public:
    explicit UIBrowser(QWidget *parent = nullptr);
    ~UIBrowser() override;

    static UIBrowser *instance();
    UISetting *settingWidget() const { return m_settingWidget; }
    DisplayMng *displayMng() { return &m_display; }

    // A channel's info line: its label, camera text and server name.
    void setPgmInfo(const QString &label, const QString &camText, const QString &serverName);
    QString pgmInfo(const QString &label) const { return m_pgmInfo.value(label); }
    void takeCamChanged(int cam) { m_takeCam = cam; }
    // Switches the loop-play button of a channel off.
    void resetLoopPlayButton(int pgm) { m_lastLoopReset = pgm; }
    int lastLoopPlayReset() const { return m_lastLoopReset; }
    int takeCam() const { return m_takeCam; }

private:
    UISetting *m_settingWidget = nullptr;
    DisplayMng m_display;
    QMap<QString, QString> m_pgmInfo;
    int m_lastLoopReset = 0;
    int m_takeCam = 1;
};
