#include <gtest/gtest.h>

#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

#include "CutoutZoomWidget.h"
#include "PaintZooms.h"

namespace {

QString withoutPercentForTest(QString text) { return text.remove(QLatin1Char('%')); }

struct ZoomWidget : ::testing::Test {
    CutoutZoomWidget w;
    void SetUp() override
    {
        qRegisterMetaType<QPushButton *>();
        w.show();
    }

    QStringList enabledZoomTexts() const
    {
        QStringList out;
        for (QPushButton *b : w.m_btnZoom)
            if (b->isEnabled())
                out << b->text();
        return out;
    }
    void click(QPushButton *b) { QTest::mouseClick(b, Qt::LeftButton); }
};

TEST_F(ZoomWidget, LimitDisablesHigherPresetsOutsideLiveAndEdit)
{
    w.slotZoomLimitChanged(QStringLiteral("250%"));
    EXPECT_EQ(w.m_combZoomLimit->currentText(), QStringLiteral("250%"));
    EXPECT_EQ(enabledZoomTexts(), (QStringList{"100%", "200%"}));

    const QStringList all{"100%", "200%", "300%", "400%", "500%", "600%"};
    struct Case { bool live, edit, locked; QStringList want; };
    const Case cases[] = {
        {true, false, false, all},
        {false, true, true, all},
        {false, false, true, {}},
        {false, false, false, {"100%", "200%"}},
    };
    for (const Case &c : cases) {
        w.m_bLive = c.live;
        w.m_bEditMode = c.edit;
        w.m_bEditLocked = c.locked;
        w.refreshZoomButtons();
        EXPECT_EQ(enabledZoomTexts(), c.want) << c.live << c.edit << c.locked;
    }
}

TEST_F(ZoomWidget, PresetClickSignalsByMode)
{
    QSignalSpy setZoom(&w, &CutoutZoomWidget::sigSetZoom);
    QSignalSpy live(&w, &CutoutZoomWidget::sigLiveZoomChanged);
    QSignalSpy limit(&w, &CutoutZoomWidget::sigZoomLimitChanged);
    click(w.m_btnZoom[2]);
    w.m_bLive = true;
    click(w.m_btnZoom[4]);
    w.m_combZoomLimit->setCurrentText(QStringLiteral("175%"));

    ASSERT_EQ(setZoom.size(), 1);
    EXPECT_EQ(setZoom[0][0].toInt(), 300);
    ASSERT_EQ(live.size(), 1);
    EXPECT_EQ(live[0][0].value<QPushButton *>(), w.m_btnZoom[4]);
    ASSERT_FALSE(limit.isEmpty());
    EXPECT_EQ(limit.last()[0].toInt(), 175);
}

TEST_F(ZoomWidget, ZoomPresetEditKeepsValuesFrom100To600)
{
    click(w.m_btnNormalEdit);
    ASSERT_TRUE(w.m_bEditMode);
    struct Case { const char *typed; const char *want; };
    const Case cases[] = {{"75", "200%"}, {"450", "450%"}, {"600", "600%"}, {"99", "600%"}};
    for (const Case &c : cases) {
        click(w.m_btnZoom[1]);
        ASSERT_TRUE(w.m_txtZoomValueInput->isVisible());
        EXPECT_EQ(w.m_txtZoomValueInput->text(), withoutPercentForTest(w.m_btnZoom[1]->text()));
        w.m_txtZoomValueInput->clear();
        QTest::keyClicks(w.m_txtZoomValueInput, QLatin1String(c.typed));
        QTest::keyClick(w.m_txtZoomValueInput, Qt::Key_Return);
        EXPECT_EQ(w.m_btnZoom[1]->text(), QLatin1String(c.want)) << c.typed;
        EXPECT_FALSE(w.m_txtZoomValueInput->isVisible());
    }
}

TEST_F(ZoomWidget, TransitionEditorInsertsColonAndCompletesFrames)
{
    click(w.m_btnNormalEdit);
    click(w.m_btnZoomTransition[2]);
    QLineEdit *ed = w.m_txtZoomTransitionValueInput;
    ASSERT_TRUE(ed->isVisible());
    ed->clear();
    QTest::keyClicks(ed, QStringLiteral("0"));
    EXPECT_EQ(ed->text(), QStringLiteral("0"));
    QTest::keyClicks(ed, QStringLiteral("1"));
    EXPECT_EQ(ed->text(), QStringLiteral("01:"));
    QTest::keyClicks(ed, QStringLiteral("1"));
    EXPECT_EQ(ed->text(), QStringLiteral("01:1"));
    QTest::keyClick(ed, Qt::Key_Return);
    EXPECT_EQ(w.m_btnZoomTransition[2]->text(), QStringLiteral("01:10"));
    EXPECT_EQ(CutoutZoomWidget::transitionFrames(w.m_btnZoomTransition[2]->text()), 40);

    // 01:5 stands for 50 frames: refused, the preset keeps its text.
    click(w.m_btnZoomTransition[2]);
    ed->clear();
    QTest::keyClicks(ed, QStringLiteral("01:5"));
    EXPECT_EQ(ed->styleSheet(), QStringLiteral("color:rgb(255,0,0)"));
    QTest::keyClick(ed, Qt::Key_Return);
    EXPECT_EQ(w.m_btnZoomTransition[2]->text(), QStringLiteral("01:10"));
}

TEST_F(ZoomWidget, EscapeEmptiesTheOpenEditorAndLeavesItOpen)
{
    click(w.m_btnNormalEdit);
    for (bool zoom : {true, false}) {
        click(zoom ? w.m_btnZoom[0] : w.m_btnZoomTransition[1]);
        QLineEdit *ed = zoom ? w.m_txtZoomValueInput : w.m_txtZoomTransitionValueInput;
        ASSERT_FALSE(ed->text().isEmpty());
        QTest::keyClick(ed, Qt::Key_Escape);
        EXPECT_TRUE(ed->text().isEmpty()) << zoom;
        EXPECT_TRUE(ed->isVisible()) << zoom;
        ed->hide();
    }
}

TEST_F(ZoomWidget, TransitionTextValidity)
{
    w.setZoomTransitionValues({"00:00", "00:00", "00:00", "00:00"});
    w.m_pEditButton = w.m_btnZoomTransition[0];
    struct Case { const char *text; bool valid; };
    const Case cases[] = {
        {"30:00", true}, {"30:01", false}, {"31:00", false}, {"00:30", false},
        {"00:05", false}, {"00:10", true}, {"1", true}, {"01:", true}, {":2", true},
        {"01:5", false}, {"0:1:2", false}, {"ab:cd", false},
    };
    for (const Case &c : cases)
        EXPECT_EQ(w.isValidTransitionText(QLatin1String(c.text)), c.valid) << c.text;
}

TEST_F(ZoomWidget, TransitionRefreshPicksSelectedUsablePreset)
{
    QSignalSpy spy(&w, &CutoutZoomWidget::sigZoomTransitionChanged);
    struct Case { QVector<QString> texts; int index; int want; bool disabled0; };
    const Case cases[] = {
        {{"00:00", "00:15", "01:00", "02:00"}, 0, 1, true},
        {{"00:00", "00:15", "01:00", "02:00"}, 2, 2, true},
        {{"00:05", "00:00", "0:09", "01:00"}, 1, 3, true},
        {{"00:00", "00:00", "00:00", "00:00"}, 0, -1, true},
    };
    for (const Case &c : cases) {
        w.setZoomTransitionValues(c.texts);
        w.m_iTransitionIndex = c.index;
        spy.clear();
        w.refreshTransitionButtons();
        ASSERT_EQ(spy.size(), 1);
        QPushButton *want = c.want < 0 ? nullptr : w.m_btnZoomTransition[c.want];
        EXPECT_EQ(spy[0][0].value<QPushButton *>(), want) << c.index;
        EXPECT_EQ(!w.m_btnZoomTransition[0]->isEnabled(), c.disabled0);
    }
    // Live mode enables every preset and reports nothing.
    w.m_bLive = true;
    spy.clear();
    w.refreshTransitionButtons();
    EXPECT_TRUE(spy.isEmpty());
    EXPECT_TRUE(w.m_btnZoomTransition[0]->isEnabled());
}

TEST(PaintZooms, CurveOfWindowWidthsSpansThePreview)
{
    PaintZooms p;
    const double W = 3840;
    QVector<double> widths;
    for (int i = 0; i < 60; ++i)
        widths << W / 6 + (W - W / 6) * i / 59.0;  // 600 % rising to 100 %
    p.setCurve(widths, W);
    ASSERT_EQ(p.pointCount(), 60);
    EXPECT_NEAR(p.point(0).x(), 0.0, 1e-9);
    EXPECT_NEAR(p.point(0).y(), 80.0, 1e-9);
    EXPECT_NEAR(p.point(59).x(), 49.1666, 1e-3);
    EXPECT_NEAR(p.point(59).y(), 30.0, 1e-9);
}

}  // namespace
