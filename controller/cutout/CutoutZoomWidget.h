#pragma once
// The strip of cut-out zoom controls under the key-frame list: live-zoom
// presets, zoom-transition presets, the zoom limit, the curve slider with its
// preview, the control-points box and Edit, which turns the presets into
// editable fields. It only reports the operator's choices; the key-frame
// widget relays them and sets the live and locked states.

#include <QString>
#include <QVector>
#include <QWidget>

class PaintZooms;
class QCheckBox;
class QComboBox;
class QHBoxLayout;
class QLabel;
class QLineEdit;
class QPushButton;
class QSlider;
class QVBoxLayout;

class CutoutZoomWidget : public QWidget {
    Q_OBJECT
public:
    explicit CutoutZoomWidget(QWidget *parent = nullptr);

    void setZoomValues(const QVector<int> &values);
    void setZoomTransitionValues(const QVector<QString> &values);
    void refreshZoomButtons();
    void refreshTransitionButtons();

    // Length in frames (30 a second) of a transition preset text "S:F"; a
    // one-digit part stands for that digit followed by 0. -1 without ":".
    static int transitionFrames(const QString &text);
    // A preset the transition may use: at least 10 frames.
    static bool isUsableTransition(const QString &text);
    // The text "S:F" completed to two digits a part.
    static QString normaliseTransition(const QString &text);
    // Whether t may replace the edited preset's text.
    bool isValidTransitionText(const QString &t) const;

    // Form.
    QVBoxLayout *verticalLayout = nullptr;
    QWidget *m_widgetZoom = nullptr;
    QWidget *widget = nullptr;
    QLabel *label = nullptr;
    QWidget *widget_7 = nullptr;
    QWidget *widget_8 = nullptr;
    QLabel *label_2 = nullptr;
    QLabel *label_3 = nullptr;
    QSlider *m_sliderCurve = nullptr;
    PaintZooms *m_paintZoomWidget = nullptr;
    QWidget *widget_9 = nullptr;
    QWidget *widget_3 = nullptr;
    QCheckBox *m_chkShowCtrlPoints = nullptr;
    QWidget *widget_10 = nullptr;
    QWidget *m_widgetZoomTransitionBtn = nullptr;
    QLabel *m_labelZoom_2 = nullptr;
    QPushButton *m_btnZoomTransition[4] = {};
    QLineEdit *m_txtZoomTransitionValueInput = nullptr;
    QWidget *widget_2 = nullptr;
    QLabel *m_labelZoomLimit = nullptr;
    QComboBox *m_combZoomLimit = nullptr;
    QWidget *m_widgetZoomBtn = nullptr;
    QLabel *m_labelZoom = nullptr;
    QPushButton *m_btnZoom[6] = {};
    QLineEdit *m_txtZoomValueInput = nullptr;
    QPushButton *m_btnNormalEdit = nullptr;

    // State; the last four are written by the key-frame widget and the main
    // window.
    QPushButton *m_pEditButton = nullptr;
    bool m_bEditMode = false;
    bool m_bLive = false;
    bool m_bEditLocked = false;
    bool m_bSkipColonInsert = false;
    bool m_bEditingZoom = false;
    int m_iTransitionIndex = 0;

signals:
    void sigSetZoom(int iZoom);
    void sigLiveZoomChanged(QPushButton *pBtn);
    void sigZoomTransitionChanged(QPushButton *pBtn);
    void sigLiveZoomEditChanged();
    void sigZoomTransitionEditChanged();
    void sigZoomLimitChanged(int iZoomLimit);

public slots:
    void slotFinishZoomInput();
    void slotFinishZoomTransitionInput();
    void slotCancelZoomInput();
    void slotCancelZoomTransitionInput();
    void slotEidtZoom(QString strText);
    void slotEditZoomTransition(QString strZoomTransition);
    void slotEditBtnClick();
    void slotZoomBtnClick();
    void slotZoomTransitionBtnClick();
    void slotZoomLimitChanged(QString strCurrentText);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void setupForm();
    QList<QPushButton *> zoomButtons() const;
    QList<QPushButton *> transitionButtons() const;
    void openEditor(QLineEdit *editor, QPushButton *button, bool zoom);
};
