#pragma once
// The operator's list of cut-out key frames: one row per key frame and a
// still row under each key frame with a still. It keeps only the texts and
// states of its rows; the cut-out controller owns the key frames, tells the
// widget what to show and receives the operator's actions as signals. It
// also relays the zoom widget's controls to the controller.

#include <QMap>
#include <QModelIndex>
#include <QPersistentModelIndex>
#include <QVector>
#include <QWidget>

#include "CutoutKeyPoint.h"
#include "UIMode.h"

class CutoutZoomWidget;
class QLabel;
class QPushButton;
class QStandardItemModel;
class QTableView;
class StillItem;

enum keyFrameChangeType { KeyFrameInsert = 0, KeyFrameRemove = 1, KeyFrameModify = 2 };

class CutOutWidget : public QWidget {
    Q_OBJECT
public:
    explicit CutOutWidget(QWidget *parent = nullptr);
    ~CutOutWidget() override;

    void setKeyFrames(QMap<int, CutoutKeyPoint> keyFrames, QString strSelectTc);
    void selectLiveZoom(int index);
    void selectZoomTransition(int index);
    void setClipCreating(bool b);
    void setEditEnabled(bool b);
    QVector<int> zoomValues() const;
    QVector<QString> zoomTransitionValues() const;
    void fitColumns();

    // Form.
    QWidget *m_titleWidget = nullptr;
    QLabel *m_CutOutNum[10] = {};
    QWidget *m_cutoutWidget = nullptr;
    QWidget *widget_11 = nullptr;
    QTableView *m_tableKeyFrame = nullptr;
    QWidget *m_btnwidget = nullptr;
    QPushButton *m_btnCopyPrev = nullptr;
    QPushButton *m_btnDelete = nullptr;
    QPushButton *m_btnDeleteAll = nullptr;
    QWidget *m_btnwidgetBig = nullptr;
    QPushButton *m_btnMark = nullptr;
    QPushButton *m_btnCopyPrevBig = nullptr;
    QPushButton *m_btnDeleteBig = nullptr;
    QPushButton *m_btnDeleteAllBig = nullptr;

    QStandardItemModel *m_pModel = nullptr;
    CutoutZoomWidget *m_pZoomWidget = nullptr;  // set once by the browser
    QList<StillItem *> m_stillItems;            // one per row
    bool m_bRecordTrain = false;
    bool m_bEditEnabled = true;
    bool m_bClipStillLocked = false;
    bool m_bClipCreating = false;
    int m_iLiveZoomIndex = 0;
    int m_iZoomTransitionIndex = 0;

signals:
    void sigShowControlPoints(bool bShowControlPoints);
    void sigZoomLimitChanged(int iZoomLimit);
    void sigSetZoom(int iZoom);
    void sigCopyPrevKeyFrame();
    void sigRemoveKeyFrame(QVector<int> iRows);
    void sigKeyFrameDbClicked(int iRowNumber);
    void sigRemoveAllKeyFrames();
    void sigChkStillChanged(bool bChecked, int iRowNumber, int iStillCount_S1, bool bStill_S1);
    void sigMark();
    void sigLiveZoomChanged(int iLiveZoom);
    void sigZoomTransitionChanged(QString strZoomTransition);
    void sigSliderChanged(int value);
    void sigSliderReleased(int value);
    bool sigShowConfirmDlg(UIMode iMode);

public slots:
    void slotDeleteAll();
    void slotDeleteItem();
    void slotItemDoubleClicked(QModelIndex index);
    void slotChkShowCtrlPoints(bool bChecked);
    void slotCopyPrev();
    void slotChkStillChanged(bool bChecked, int iRowNumber);
    void selectRow(int iRowCount);
    void slotMark();
    void setCutoutLive(bool bLive);
    void slotLiveZoomChanged(QPushButton *pBtn);
    void slotZoomTransitionChanged(QPushButton *pBtn);
    void slotLiveZoomEditChanged();
    void slotZoomTransitionEditChanged();
    void changeKeyFrame(int iRow, CutoutKeyPoint keyPoint, keyFrameChangeType type, bool bStill_S1);
    void refreshBackgroundColor();
    void slotSliderChanged(int value);
    void slotSliderReleased();
    void layoutChanged(const QList<QPersistentModelIndex> &parents, QAbstractItemModel::LayoutChangeHint hint);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    void setupForm();
    bool stillCheckLocked() const;
    void writeRow(int row, const CutoutKeyPoint &kp, bool stillRow);
    void colourRow(int row, const QColor &colour);
    StillItem *newStillItem(int row);
    void removeRowAt(int row);
    // Still rows above the given row (optionally only those whose return
    // button is on).
    int stillRowsAbove(int row, bool onlyButtonOn) const;
};
