#pragma once
// The address window of the start-up: asks for the manager's address and
// command port, shows whether the manager answers, and offers its servers
// once it does. The main controller reads the public results after each run.

#include <QDialog>
#include <QMap>
#include <QVector>

#include <functional>

#include "ServerInfo.h"
#include "ServerSettings.h"

class QLabel;
class QLineEdit;
class QPushButton;
class UIComboBox;

class UIServerIpInput : public QDialog {
    Q_OBJECT
public:
    UIServerIpInput();

    void setConnected(bool connected);
    // The indicator, the server choice and the message in one step, so the
    // window never shows one state with the words of another.
    void setConnected(bool connected, const QString &message);
    void setServerList(const QVector<qvr::ServerInfo> &servers);
    void setCurrentServer(const QString &address);
    // Where the window finds a server's cached settings (the server link's);
    // without it every server counts as unavailable.
    void setSettingsLookup(std::function<qvr::ServerSettings(const QString &)> lookup)
    {
        m_settingsOf = std::move(lookup);
    }

    int m_iResult = 0;
    QString m_strServerIp;
    QMap<QString, QString> m_mapServerIp;

    QLabel *m_labelInfo = nullptr;
    QLineEdit *m_lineQvrMngIp = nullptr;
    QLineEdit *m_lineQvrMngPort = nullptr;
    QPushButton *sm_btnSetQvrMng = nullptr;
    QWidget *m_indicatorWidget = nullptr;
    UIComboBox *m_combServerlistWidget = nullptr;
    QPushButton *m_btnOk = nullptr;
    QPushButton *m_btnCancel = nullptr;

signals:
    void sigConnectQvrMng();

public slots:
    void slotBtnOkClicked();
    void slotBtnCancelClicked();
    void slotBtnSetClicked();
    void slotQvrMngPortChanged(const QString &strQvrMngPort);

protected:
    void paintEvent(QPaintEvent *event) override;
    void closeEvent(QCloseEvent *event) override;

private:
    std::function<qvr::ServerSettings(const QString &)> m_settingsOf;
};

// Shown while a lost manager connection is being re-established; its only
// choice is to quit.
class QvrMngDisconnected : public QDialog {
    Q_OBJECT
public:
    explicit QvrMngDisconnected(QWidget *parent);
    bool m_bExit = false;
    QLabel *m_labelText = nullptr;
    QPushButton *m_btnExit = nullptr;

public slots:
    void init(QString strTitle);
    bool exit();
    void slotBtnExit();
};
