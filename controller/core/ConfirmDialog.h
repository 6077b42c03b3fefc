#pragma once
// The controller's modal question: a message, a title and one of five button
// sets, answered with the mouse, Enter and Escape, or a panel's ENTER and
// MENU keys. While it is open for a panel it takes those two keys over (their
// actions and LEDs) and gives everything back when it closes.
// Answers: 1 OK or Yes, 2 No, 0 Cancel.

#include <QDialog>

#include "PanelController.h"

class QLabel;
class QPushButton;

class ConfirmDialog : public QDialog {
    Q_OBJECT
public:
    ConfirmDialog(PanelController *panel, bool bindPanel, bool noForm = false);
    ~ConfirmDialog() override;

    // The most recently constructed dialog, until it is destroyed.
    static ConfirmDialog *current();
    PanelController *panel() const { return m_pPanel; }

    int setupMessage(const QString &message, const QString &title, int type);
    // The same question without waiting: the answer comes with finished().
    void openMessage(const QString &message, const QString &title, int type);
    // Closed by a newer question (result 2): nothing is answered and the
    // panel keeps the keys the newer question gave it.
    void closeForNewerQuestion();
    void setupPanelKeys(int type);

    QLabel *textLabel() const { return m_labelText; }
    QPushButton *okButton() const { return m_btnOK; }
    QPushButton *noButton() const { return m_btnNo; }
    QPushButton *cancelButton() const { return m_btnCancel; }

public slots:
    void slotBtnOk();
    void slotBtnCancel();
    void slotBtnNo();
    void showMessage(QString strMsg);

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    virtual void answerOk();
    virtual void answerCancel();
    virtual void answerNo();
    virtual void restorePanelKeys();

    bool m_bKeyFilterSet = false;
    bool m_bBindPanel = false;
    PanelController *m_pPanel = nullptr;
    PanelController::KeyAction m_savedMenuAction;
    PanelController::KeyAction m_savedEnterAction;
    QWidget *m_icon = nullptr;
    QLabel *m_labelText = nullptr;
    QLabel *m_labelCancel = nullptr;
    QLabel *m_labelOK = nullptr;
    QPushButton *m_btnOK = nullptr;
    QPushButton *m_btnNo = nullptr;
    QPushButton *m_btnCancel = nullptr;
    bool m_bGotoTc = false;
    int m_iGotoTcCursor = 0;

private:
    void prepareMessage(const QString &message, const QString &title, int type);
    bool m_bRestored = true;
};
