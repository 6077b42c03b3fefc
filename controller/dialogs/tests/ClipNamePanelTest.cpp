// The clip-name panel: word pages and buttons from the word store, the
// navigation order, focus bookkeeping and its frames, and the store's save
// when the panel goes.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

#include "ClipName.h"
#include "ClipNameConfig.h"
#include "ClipNameEdit.h"

namespace {

class ClipNamePanel : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        qputenv("PROGRAMDATA", dir.path().toUtf8());
        QDir().mkpath(QFileInfo(clipNameConfigPath()).path());
        // Every entry names itself, so a button shows which entry it reads.
        ClipNameConfig *words = getClipNameConfig();
        for (int n = 1; n <= kClipNameEntries; ++n)
            (*words)[clipNameKeyFromNumber(n)] = QStringLiteral("w%1").arg(n);
        panel = std::make_unique<ClipName>();
    }
    void TearDown() override
    {
        panel.reset();
        releaseClipNameConfig();
        qunsetenv("PROGRAMDATA");
    }

    bool greenAt(const QImage &img, const QPoint &p) const { return img.pixelColor(p) == QColor(Qt::green); }

    QTemporaryDir dir;
    std::unique_ptr<ClipName> panel;
};

}  // namespace

TEST_F(ClipNamePanel, StartsOnPageZeroWithItsWords)
{
    Ui::ClipName &f = panel->form();
    EXPECT_EQ(panel->currentTab(), f.m_btnCategory[0]);
    EXPECT_TRUE(f.m_btnCategory[0]->isChecked());
    EXPECT_EQ(panel->m_pCurrentBtn, f.m_btnCategory[0]);
    EXPECT_EQ(panel->m_iFocusSection, 0);
    EXPECT_EQ(panel->m_pFocusInput, f.m_txtInputName);
    EXPECT_TRUE(f.m_txtInputBtnText->isHidden());
    EXPECT_TRUE(f.m_labelCopyMode->isHidden());
    EXPECT_FALSE(f.m_btnCopyMode->isHidden());
    for (QLineEdit *kwd : panel->m_lstKWDEdits)
        EXPECT_TRUE(kwd->isReadOnly());
    // Tabs carry entries 1, 51, 101, 151; the grids page 0's entries.
    const struct {
        QPushButton *btn;
        const char *word;
    } cases[] = {{f.m_btnCategory[0], "w1"},           {f.m_btnCategory[3], "w151"},
                 {panel->wordButton(1, 0, 0), "w2"},    {panel->wordButton(1, 4, 4), "w26"},
                 {panel->wordButton(2, 0, 0), "w31"},   {panel->wordButton(2, 4, 3), "w50"}};
    for (const auto &c : cases) {
        ASSERT_NE(c.btn, nullptr) << c.word;
        EXPECT_EQ(c.btn->text(), QLatin1String(c.word));
        EXPECT_EQ(c.btn->size(), QSize(170, 70)) << c.word;
    }
    EXPECT_EQ(panel->wordButton(1, 0, 5), nullptr);
    EXPECT_EQ(panel->wordButton(2, 0, 4), nullptr);
}

TEST_F(ClipNamePanel, NavigationOrderRunsRowByRowAcrossTabsAndGrids)
{
    Ui::ClipName &f = panel->form();
    const QList<QPushButton *> &nav = panel->m_lstNaviBtns;
    ASSERT_EQ(nav.size(), 49);
    const struct {
        int index;
        QPushButton *btn;
    } cases[] = {{0, f.m_btnCategory[0]},          {1, panel->wordButton(1, 0, 0)}, {5, panel->wordButton(1, 0, 4)},
                 {6, panel->wordButton(2, 0, 0)},  {9, panel->wordButton(2, 0, 3)}, {10, f.m_btnCategory[1]},
                 {30, f.m_btnCategory[3]},         {39, panel->wordButton(2, 3, 3)}, {40, panel->wordButton(1, 4, 0)},
                 {44, panel->wordButton(1, 4, 4)}, {48, panel->wordButton(2, 4, 3)}};
    for (const auto &c : cases)
        EXPECT_EQ(nav.at(c.index), c.btn) << c.index;
}

TEST_F(ClipNamePanel, TabClicksChangeThePageAndTheCurrentTabGivesItsWord)
{
    Ui::ClipName &f = panel->form();
    QTest::mouseClick(f.m_btnCategory[3], Qt::LeftButton);
    EXPECT_EQ(panel->currentPage(), 3);
    EXPECT_TRUE(f.m_btnCategory[3]->isChecked());
    EXPECT_FALSE(f.m_btnCategory[0]->isChecked());
    EXPECT_EQ(panel->m_pCurrentBtn, f.m_btnCategory[3]);
    EXPECT_EQ(panel->wordButton(1, 0, 0)->text(), QStringLiteral("w152"));
    EXPECT_EQ(panel->wordButton(1, 4, 4)->text(), QStringLiteral("w176"));
    EXPECT_EQ(panel->wordButton(2, 0, 0)->text(), QStringLiteral("w181"));
    EXPECT_EQ(panel->wordButton(2, 4, 3)->text(), QStringLiteral("w200"));
    // The grid buttons' keys follow the page; the tabs keep theirs.
    const ClipNameKey k = panel->wordKey(panel->wordButton(2, 1, 2));
    EXPECT_TRUE(k == clipNameKeyFromNumber(187));
    EXPECT_TRUE(panel->wordKey(f.m_btnCategory[1]) == clipNameKeyFromNumber(51));

    // The current tab again: the page stays and its title is the word.
    QTest::mouseClick(f.m_btnCategory[3], Qt::LeftButton);
    EXPECT_EQ(panel->currentPage(), 3);
    EXPECT_TRUE(f.m_btnCategory[3]->isChecked());
    EXPECT_EQ(panel->lastClickedWord(), QStringLiteral("w151"));
    QTest::mouseClick(panel->wordButton(1, 2, 1), Qt::LeftButton);
    EXPECT_EQ(panel->lastClickedWord(), QStringLiteral("w163"));
    EXPECT_EQ(panel->m_pCurrentBtn, panel->wordButton(1, 2, 1));

    // Edit mode holds the page.
    panel->m_bEditMode = true;
    QTest::mouseClick(f.m_btnCategory[1], Qt::LeftButton);
    EXPECT_EQ(panel->currentPage(), 3);
    EXPECT_TRUE(f.m_btnCategory[3]->isChecked());
    EXPECT_EQ(panel->wordButton(1, 0, 0)->text(), QStringLiteral("w152"));
}

TEST_F(ClipNamePanel, WordsShowElidedWithTipOrWholeAndAmpersandsLiterally)
{
    QPushButton *btn = panel->wordButton(1, 0, 0);
    const QString longWord = QStringLiteral("Extraordinarily long word for a button");
    const struct {
        QString word;
        bool elided;
        QString shown;  // empty: elided, checked by its tail
    } cases[] = {{QStringLiteral("Goal"), false, QStringLiteral("Goal")},
                 {QStringLiteral("R&D"), false, QStringLiteral("R&&D")},
                 {longWord, true, QString()},
                 {QString(), false, QString()}};
    for (const auto &c : cases) {
        panel->setWordButtonText(btn, c.word);
        EXPECT_EQ(ClipName::fullWord(btn), c.word);
        EXPECT_EQ(btn->toolTip(), c.elided ? c.word : QString()) << qPrintable(c.word);
        if (c.elided) {
            EXPECT_TRUE(btn->text().endsWith(QChar(0x2026))) << qPrintable(btn->text());
            const QFontMetrics fm(QFont(QStringLiteral("Arial"), 18));
            EXPECT_LE(fm.horizontalAdvance(btn->text()), 170 - 9);
        } else {
            EXPECT_EQ(btn->text(), c.shown);
        }
    }
    // Keyword boxes: same rule, no ampersand doubling.
    QLineEdit *kwd = panel->m_lstKWDEdits.first();
    panel->setElidedLineEditText(kwd, QStringLiteral("R&D"));
    EXPECT_EQ(kwd->text(), QStringLiteral("R&D"));
    EXPECT_TRUE(kwd->toolTip().isEmpty());
    panel->setElidedLineEditText(kwd, longWord + longWord);
    EXPECT_EQ(kwd->toolTip(), longWord + longWord);
    EXPECT_EQ(ClipName::fullWord(kwd), longWord + longWord);
    EXPECT_NE(kwd->text(), longWord + longWord);
}

TEST_F(ClipNamePanel, FocusSetsTheSectionAndItsGreenFrame)
{
    panel->show();
    QApplication::setActiveWindow(panel.get());
    ASSERT_TRUE(QTest::qWaitForWindowActive(panel.get()));
    Ui::ClipName &f = panel->form();
    const struct {
        QWidget *w;
        int section;
        bool isButton;
        int extraRight;
    } cases[] = {{f.m_btnColour[2], 4, true, 0},
                 {f.m_txtInputKWD[1], 1, false, 40},
                 {f.m_btnRanking[3], 3, true, 0},
                 {f.m_txtInputMemo, 2, false, 40},
                 {f.m_txtInputName, 0, false, 40}};
    for (const auto &c : cases) {
        c.w->setFocus(Qt::OtherFocusReason);
        EXPECT_TRUE(QTest::qWaitFor([&] { return c.w->hasFocus(); }, 3000)) << qPrintable(c.w->objectName());
        EXPECT_EQ(panel->m_iFocusSection, c.section) << qPrintable(c.w->objectName());
        if (c.isButton)
            EXPECT_EQ(panel->m_pFocusButton, c.w);
        else
            EXPECT_EQ(panel->m_pFocusInput, c.w);
        const QImage img = panel->grab().toImage();
        const QPoint tl = c.w->mapTo(panel.get(), QPoint(0, 0));
        const int midY = tl.y() + c.w->height() / 2;
        EXPECT_TRUE(greenAt(img, QPoint(tl.x() - 1, midY))) << qPrintable(c.w->objectName());
        // The right edge lies under the widget (or its clear button); the
        // top edge shows, over the clear button too for text fields.
        EXPECT_TRUE(greenAt(img, QPoint(tl.x() + c.w->width() / 2, tl.y() - 1))) << qPrintable(c.w->objectName());
        EXPECT_EQ(greenAt(img, QPoint(tl.x() + c.w->width() + 20, tl.y() - 1)), c.extraRight > 0)
            << qPrintable(c.w->objectName());
    }
}

TEST_F(ClipNamePanel, FocusStepsBackAlongTheCycle)
{
    Ui::ClipName &f = panel->form();
    panel->show();
    QApplication::setActiveWindow(panel.get());
    ASSERT_TRUE(QTest::qWaitForWindowActive(panel.get()));
    const struct {
        QWidget *from, *to;
    } cases[] = {{f.m_txtInputName, f.m_btnColour[7]},
                 {f.m_txtInputKWD[0], f.m_txtInputName},
                 {f.m_txtInputMemo, f.m_txtInputKWD[4]},
                 {f.m_btnRanking[0], f.m_txtInputMemo},
                 {f.m_btnColour[0], f.m_btnRanking[3]}};
    for (const auto &c : cases) {
        c.from->setFocus(Qt::OtherFocusReason);
        ASSERT_TRUE(QTest::qWaitFor([&] { return c.from->hasFocus(); }, 3000)) << qPrintable(c.from->objectName());
        panel->focusPreviousField();
        EXPECT_TRUE(QTest::qWaitFor([&] { return c.to->hasFocus(); }, 3000))
            << qPrintable(c.from->objectName()) << " -> " << qPrintable(QApplication::focusWidget()->objectName());
    }
}

TEST_F(ClipNamePanel, CopyModeTextGoesToLabelAndButton)
{
    panel->setLabelCopyModeText(QStringLiteral("Copy"));
    EXPECT_EQ(panel->form().m_labelCopyMode->text(), QStringLiteral("Copy"));
    EXPECT_EQ(panel->form().m_btnCopyMode->text(), QStringLiteral("Copy"));
}

TEST_F(ClipNamePanel, ClosingThePanelSavesTheStoreEvenUnedited)
{
    const QString path = clipNameConfigPath();
    ASSERT_FALSE(QFileInfo::exists(path));
    panel.reset();
    ASSERT_TRUE(QFileInfo::exists(path));
    ClipNameConfig back;
    ASSERT_TRUE(loadClipNameHelperConfig(&back, path));
    EXPECT_EQ(back.value(clipNameKeyFromNumber(163)), QStringLiteral("w163"));
}
