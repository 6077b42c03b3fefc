#pragma once
// The splash window shown while the main controller initialises: a picture
// with the version and a status line. Every paint announces itself; the
// first one starts the initialisation.

#include <QWidget>

class QLabel;

class SplashWindow : public QWidget {
    Q_OBJECT
public:
    SplashWindow();
    QString statusText() const;

signals:
    void sigSplashShow();

public slots:
    void SetStatText(QString strText);
    void slotClose();

protected:
    void paintEvent(QPaintEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    QLabel *m_splashImg = nullptr;
    QLabel *m_lbStatBar = nullptr;
};

// The operator's window: hosts the clip browser, carries the title by which
// a second controller finds the first, and routes a close through the main
// controller's exit question.
class UIBrowser;
class QHBoxLayout;

class KuvoCorvalManagerBrowser : public QWidget {
    Q_OBJECT
public:
    KuvoCorvalManagerBrowser();
    UIBrowser *browser() const { return m_pBrowser; }
    QHBoxLayout *mainLayout() const { return m_horizontalLayout; }

signals:
    bool sigExit();

public slots:
    void Init();
    void slotBtnMonitorClicked();
    void slotBtnHelpClicked() {}
    void slotBtnSettingClicked() {}
    void slotBtnJobListClicked() {}
    void slotBtnViewModeClicked() {}
    void slotToggleSetting() {}
    void slotExitApp();

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    UIBrowser *m_pBrowser = nullptr;
    QHBoxLayout *m_horizontalLayout = nullptr;
};
