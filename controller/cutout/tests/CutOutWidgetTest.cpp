#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QPushButton>
#include <QSignalSpy>
#include <QSlider>
#include <QStandardItemModel>
#include <QTableView>
#include <QTest>

#include "CutOutWidget.h"
#include "CutoutZoomWidget.h"
#include "SettingData.h"
#include "StillItem.h"

namespace {

CutoutKeyPoint kp(const char *tc, float x, float y, float zoom, bool still = false, bool back = false)
{
    CutoutKeyPoint k;
    k.strTc = QLatin1String(tc);
    k.x = x;
    k.y = y;
    k.zoom = zoom;
    k.bHasStill = still;
    k.bStillFlag = back;
    k.stillX = x + 1;
    k.stillY = y + 1;
    k.stillZoom = zoom + 1;
    return k;
}

struct KeyFrameWidget : ::testing::Test {
    SettingData settings;
    CutoutZoomWidget zoom;
    CutOutWidget w;

    void SetUp() override
    {
        qRegisterMetaType<QVector<int>>();
        qRegisterMetaType<QPushButton *>();
        // As the browser wires it.
        w.m_pZoomWidget = &zoom;
        zoom.m_sliderCurve->setRange(0, 100);
        QObject::connect(zoom.m_sliderCurve, &QSlider::sliderReleased, &w, &CutOutWidget::slotSliderReleased);
        QObject::connect(zoom.m_chkShowCtrlPoints, &QCheckBox::clicked, &w, &CutOutWidget::slotChkShowCtrlPoints);
        QObject::connect(&zoom, &CutoutZoomWidget::sigLiveZoomChanged, &w, &CutOutWidget::slotLiveZoomChanged);
        QObject::connect(&zoom, &CutoutZoomWidget::sigLiveZoomEditChanged, &w,
                         &CutOutWidget::slotLiveZoomEditChanged);
        w.show();
        zoom.show();
    }

    // Frames A (still, return on), B, C (still), D: rows A, A', B, C, C', D.
    void fillSix()
    {
        QMap<int, CutoutKeyPoint> m;
        m.insert(10, kp("00:00:00:10", 100, 200, 150, true, true));
        m.insert(20, kp("00:00:00:20", 110, 210, 160));
        m.insert(30, kp("00:00:01:00", 120, 220, 170, true, false));
        m.insert(40, kp("00:00:01:10", 130, 230, 180));
        w.setKeyFrames(m, QString());
    }
    QString cell(int r, int c) const { return w.m_pModel->item(r, c) ? w.m_pModel->item(r, c)->text() : "<none>"; }
    int grey(int r) const { return w.m_pModel->item(r, 0)->background().color().red(); }
    QVector<int> greys() const
    {
        QVector<int> out;
        for (int r = 0; r < w.m_pModel->rowCount(); ++r)
            out << grey(r);
        return out;
    }
    QVector<int> selectedRows() const
    {
        QVector<int> out;
        for (const QModelIndex &i : w.m_tableKeyFrame->selectionModel()->selectedRows(0))
            out << i.row();
        std::sort(out.begin(), out.end());
        return out;
    }
    void selectOnly(const QVector<int> &rows)
    {
        QItemSelectionModel *sel = w.m_tableKeyFrame->selectionModel();
        sel->clearSelection();
        for (int r : rows)
            sel->select(w.m_pModel->index(r, 0), QItemSelectionModel::Select | QItemSelectionModel::Rows);
    }
    QPoint cellCentre(int r) const
    {
        return w.m_tableKeyFrame->visualRect(w.m_pModel->index(r, 1)).center();
    }
};

TEST_F(KeyFrameWidget, RowsTextsColoursAndSelection)
{
    w.setKeyFrames({}, QString());
    EXPECT_EQ(w.m_pModel->rowCount(), 0);
    EXPECT_TRUE(selectedRows().isEmpty());

    QMap<int, CutoutKeyPoint> m;
    m.insert(5, kp("00:00:00:05", 1920, 33.333333f, 100));
    m.insert(9, kp("00:00:00:09", 1234567, 20, 150, true, true));
    m.insert(12, kp("00:00:00:12", 960, 540, 600));
    w.setKeyFrames(m, QStringLiteral("00:00:00:12"));

    ASSERT_EQ(w.m_pModel->rowCount(), 4);
    ASSERT_EQ(w.m_stillItems.size(), 4);
    EXPECT_EQ(greys(), (QVector<int>{59, 52, 52, 59}));
    EXPECT_EQ(selectedRows(), (QVector<int>{3}));
    struct Case { int r, c; const char *want; };
    const Case cases[] = {
        {0, 0, " 00:00:00:05"}, {0, 1, " 1920"}, {0, 2, " 33.3333"}, {0, 3, " 100%"},
        {1, 1, " 1.23457e+06"}, {1, 3, " 150%"},
        {2, 0, ""}, {2, 1, " 1.23457e+06"}, {2, 2, " 21"}, {2, 3, " 151%"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(cell(c.r, c.c), QLatin1String(c.want)) << c.r << "," << c.c;
    EXPECT_TRUE(w.m_stillItems[1]->m_chkStill->isChecked());
    EXPECT_TRUE(w.m_stillItems[2]->m_bStillRow);
    EXPECT_TRUE(w.m_stillItems[2]->m_btnStill->isChecked());
    EXPECT_TRUE(w.m_stillItems[2]->m_bBtnChecked);
    EXPECT_FALSE(w.m_stillItems[2]->m_chkStill->isVisible());

    // Fewer key frames: surplus rows go from the end, the rest are reused.
    StillItem *first = w.m_stillItems[0];
    m.remove(12);
    m.remove(9);
    w.setKeyFrames(m, QString());
    ASSERT_EQ(w.m_pModel->rowCount(), 1);
    ASSERT_EQ(w.m_stillItems.size(), 1);
    EXPECT_EQ(w.m_stillItems[0], first);
    EXPECT_TRUE(selectedRows().isEmpty());
}

TEST_F(KeyFrameWidget, ColumnsFitTheTableWidth)
{
    w.fitColumns();
    const int want[] = {185, 92, 92, 92, 92};
    for (int c = 0; c < 5; ++c)
        EXPECT_EQ(w.m_tableKeyFrame->columnWidth(c), want[c]) << c;
}

TEST_F(KeyFrameWidget, DeleteRemovesKeyFrameRowsWithTheirStills)
{
    struct Case { QVector<int> selected; int rowsLeft; QVector<int> emitted; };
    const Case cases[] = {
        {{1}, 6, {}},             // a still row alone
        {{0}, 4, {0}},            // A with its still
        {{0, 2}, 3, {0, 1}},      // A and B
        {{5, 3}, 3, {3, 2}},      // selection order kept in the signal
        {{2}, 5, {1}},
    };
    for (const Case &c : cases) {
        fillSix();
        QSignalSpy spy(&w, &CutOutWidget::sigRemoveKeyFrame);
        selectOnly(c.selected);
        w.slotDeleteItem();
        EXPECT_EQ(w.m_pModel->rowCount(), c.rowsLeft) << c.selected.first();
        EXPECT_EQ(w.m_stillItems.size(), c.rowsLeft);
        if (c.emitted.isEmpty()) {
            EXPECT_TRUE(spy.isEmpty());
        } else {
            ASSERT_EQ(spy.size(), 1);
            EXPECT_EQ(spy[0][0].value<QVector<int>>(), c.emitted);
        }
        for (int r = 0; r < w.m_stillItems.size(); ++r)
            EXPECT_EQ(w.m_stillItems[r]->m_iRow, r);
    }
}

TEST_F(KeyFrameWidget, CtrlDeleteOnlyWithExactlyControl)
{
    struct Case { Qt::KeyboardModifiers mods; int rowsLeft; };
    const Case cases[] = {{Qt::NoModifier, 6}, {Qt::ControlModifier | Qt::ShiftModifier, 6}, {Qt::ControlModifier, 5}};
    for (const Case &c : cases) {
        fillSix();
        selectOnly({2});
        QTest::keyClick(&w, Qt::Key_Delete, c.mods);
        EXPECT_EQ(w.m_pModel->rowCount(), c.rowsLeft) << int(c.mods);
    }
}

TEST_F(KeyFrameWidget, DeleteAllAsksOnlyWhenSetAndRowsPresent)
{
    QSignalSpy all(&w, &CutOutWidget::sigRemoveAllKeyFrames);
    // Setting on, nothing answers: the answer is no.
    settings.m_bDlgForCutout = true;
    fillSix();
    w.slotDeleteAll();
    EXPECT_EQ(w.m_pModel->rowCount(), 6);
    EXPECT_TRUE(all.isEmpty());

    int asked = 0;
    bool answer = false;
    QObject::connect(&w, &CutOutWidget::sigShowConfirmDlg, [&](UIMode mode) {
        EXPECT_EQ(mode, Cutout);
        ++asked;
        return answer;
    });
    answer = true;
    w.slotDeleteAll();
    EXPECT_EQ(w.m_pModel->rowCount(), 0);
    EXPECT_TRUE(w.m_stillItems.isEmpty());
    EXPECT_EQ(asked, 1);
    w.slotDeleteAll();  // empty: not asked, still reported
    EXPECT_EQ(asked, 1);

    settings.m_bDlgForCutout = false;
    fillSix();
    w.slotDeleteAll();
    EXPECT_EQ(asked, 1);
    EXPECT_EQ(w.m_pModel->rowCount(), 0);
    EXPECT_EQ(all.size(), 3);
}

TEST_F(KeyFrameWidget, ClickJumpsPastStillRowsWithReturnOn)
{
    fillSix();  // still row 1 has its return button on, row 4 not
    QSignalSpy spy(&w, &CutOutWidget::sigKeyFrameDbClicked);
    struct Case { int row; Qt::KeyboardModifiers mods; int want; };
    const Case cases[] = {
        {0, Qt::NoModifier, 0}, {2, Qt::NoModifier, 3}, {5, Qt::NoModifier, 6},
        {3, Qt::ControlModifier, -1}, {3, Qt::ShiftModifier, -1},
    };
    for (const Case &c : cases) {
        spy.clear();
        QTest::mouseClick(w.m_tableKeyFrame->viewport(), Qt::LeftButton, c.mods, cellCentre(c.row));
        if (c.want < 0) {
            EXPECT_TRUE(spy.isEmpty()) << c.row;
        } else {
            ASSERT_FALSE(spy.isEmpty()) << c.row;
            EXPECT_EQ(spy.last()[0].toInt(), c.want) << c.row;
        }
    }
}

TEST_F(KeyFrameWidget, StillClicksCarryRowAndStillCount)
{
    QMap<int, CutoutKeyPoint> m;
    m.insert(1, kp("00:00:00:01", 1, 1, 100, true));
    m.insert(2, kp("00:00:00:02", 2, 2, 100, true));
    w.setKeyFrames(m, QString());  // rows: A, A', B, B'
    QSignalSpy spy(&w, &CutOutWidget::sigChkStillChanged);
    QTest::mouseClick(w.m_stillItems[2]->m_chkStill, Qt::LeftButton);
    QTest::mouseClick(w.m_stillItems[3]->m_btnStill, Qt::LeftButton);
    ASSERT_EQ(spy.size(), 2);
    EXPECT_EQ(spy[0], (QList<QVariant>{false, 2, 1, false}));
    EXPECT_EQ(spy[1], (QList<QVariant>{true, 3, 2, true}));
}

TEST_F(KeyFrameWidget, SelectRowSpecialValues)
{
    fillSix();
    w.selectRow(-99);
    EXPECT_EQ(selectedRows(), (QVector<int>{5}));
    w.selectRow(2);
    EXPECT_EQ(selectedRows(), (QVector<int>{2}));
    w.selectRow(-1);
    EXPECT_TRUE(selectedRows().isEmpty());
}

TEST_F(KeyFrameWidget, RowChangesRenumberRecolourAndIgnoreOutsideRows)
{
    fillSix();
    // Still on for B: its still row goes in below it.
    w.changeKeyFrame(3, kp("00:00:00:20", 110, 210, 160), KeyFrameInsert, true);
    ASSERT_EQ(w.m_pModel->rowCount(), 7);
    EXPECT_EQ(greys(), (QVector<int>{59, 59, 52, 52, 59, 59, 52}));
    EXPECT_EQ(cell(3, 1), QStringLiteral(" 111"));
    EXPECT_TRUE(w.m_stillItems[3]->m_bStillRow);
    EXPECT_EQ(selectedRows(), (QVector<int>{3}));
    for (int r = 0; r < 7; ++r)
        EXPECT_EQ(w.m_stillItems[r]->m_iRow, r);

    w.changeKeyFrame(2, kp("00:00:00:21", 5, 6, 300), KeyFrameModify, false);
    EXPECT_EQ(cell(2, 0), QStringLiteral(" 00:00:00:21"));
    EXPECT_EQ(grey(2), 52);

    w.changeKeyFrame(0, CutoutKeyPoint(), KeyFrameRemove, false);
    EXPECT_EQ(w.m_pModel->rowCount(), 6);
    EXPECT_EQ(w.m_stillItems[0]->m_iRow, 0);

    // Rows outside the table change nothing.
    for (auto type : {KeyFrameInsert, KeyFrameRemove, KeyFrameModify}) {
        w.changeKeyFrame(type == KeyFrameInsert ? 7 : 6, kp("x", 0, 0, 0), type, false);
        w.changeKeyFrame(-1, kp("x", 0, 0, 0), type, false);
    }
    EXPECT_EQ(w.m_pModel->rowCount(), 6);
    EXPECT_EQ(w.m_stillItems.size(), 6);
}

TEST_F(KeyFrameWidget, LocksOnStillCheckBoxes)
{
    w.setEditEnabled(false);
    fillSix();
    EXPECT_FALSE(w.m_stillItems[0]->m_chkStill->isEnabled());
    EXPECT_FALSE(zoom.m_combZoomLimit->isEnabled());
    EXPECT_FALSE(w.m_btnDeleteBig->isEnabled());
    EXPECT_TRUE(w.m_btnDelete->isEnabled());

    w.setClipCreating(true);
    w.setClipCreating(false);  // ends creation: enabled whatever the other locks say
    for (StillItem *item : w.m_stillItems)
        EXPECT_TRUE(item->m_chkStill->isEnabled());

    w.setEditEnabled(true);
    w.m_bRecordTrain = true;
    fillSix();
    EXPECT_FALSE(w.m_stillItems[2]->m_chkStill->isEnabled());
}

TEST_F(KeyFrameWidget, LiveModeAndPresetSelection)
{
    QSignalSpy live(&w, &CutOutWidget::sigLiveZoomChanged);
    QSignalSpy transition(&w, &CutOutWidget::sigZoomTransitionChanged);
    w.selectLiveZoom(3);
    w.setCutoutLive(true);
    EXPECT_FALSE(w.m_cutoutWidget->isVisible());
    EXPECT_FALSE(zoom.m_combZoomLimit->isVisible());
    EXPECT_TRUE(zoom.m_btnZoom[0]->isCheckable());
    ASSERT_FALSE(live.isEmpty());
    EXPECT_EQ(live.last()[0].toInt(), 400);  // announced again on entering live

    QTest::mouseClick(zoom.m_btnZoom[1], Qt::LeftButton);
    EXPECT_EQ(w.m_iLiveZoomIndex, 1);
    EXPECT_EQ(live.last()[0].toInt(), 200);
    EXPECT_TRUE(zoom.m_btnZoom[1]->isChecked());
    EXPECT_FALSE(zoom.m_btnZoom[3]->isChecked());

    w.selectZoomTransition(2);
    EXPECT_EQ(zoom.m_iTransitionIndex, 2);
    ASSERT_FALSE(transition.isEmpty());
    EXPECT_EQ(transition.last()[0].toString(), QStringLiteral("01:00"));

    w.setCutoutLive(false);
    EXPECT_TRUE(w.m_cutoutWidget->isVisible());
    EXPECT_FALSE(zoom.m_btnZoom[0]->isCheckable());
}

TEST(KeyFrameWidgetAlone, PresetValuesWithoutZoomWidget)
{
    CutOutWidget w;
    EXPECT_EQ(w.zoomValues(), (QVector<int>{100, 200, 300, 400, 500, 600}));
    EXPECT_EQ(w.zoomTransitionValues(), (QVector<QString>{"00:00", "00:15", "01:00", "02:00"}));
    CutoutZoomWidget zoom;
    zoom.setZoomValues({150, 250, 350, 450, 550, 600});
    w.m_pZoomWidget = &zoom;
    EXPECT_EQ(w.zoomValues(), (QVector<int>{150, 250, 350, 450, 550, 600}));
}

}  // namespace
