// The clip-name panel's widget tree: names, classes, sizes, texts, focus
// and the first states.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>

#include "ClipNameEdit.h"
#include "ClipNameForm.h"

namespace {
constexpr int kAny = -1;
}

TEST(ClipNameForm, WidgetsByName)
{
    QWidget panel;
    Ui::ClipName ui;
    ui.setupUi(&panel);
    EXPECT_EQ(panel.objectName(), QStringLiteral("ClipName"));
    EXPECT_EQ(panel.size(), QSize(2037, 521));
    EXPECT_EQ(panel.windowTitle(), QStringLiteral("ClipName"));
    struct Row {
        const char *name, *cls;
        QSize min, max;  // kAny: not checked
        const char *text;  // null: not checked
        bool clickFocus;
    };
    const QSize any(kAny, kAny), h38(0, 38), tall38(16777215, 38), h354(16777215, 354);
    const Row rows[] = {
        {"m_chkChooseName", "QCheckBox", {111, 38}, {111, 38}, "Name:", false},
        {"m_txtInputName", "ClipNameEdit", {665, 38}, {665, 38}, nullptr, true},
        {"m_btnClearNameText", "QPushButton", {40, 38}, {40, 38}, "", true},
        {"m_labelMode", "QLabel", h38, tall38, "Mode:", false},
        {"m_btnCopyMode", "QPushButton", {96, 38}, {96, 38}, "CAM", false},
        {"m_labelCopyMode", "QLabel", {60, 38}, {60, 38}, "CAM", false},
        {"m_optSelect", "QRadioButton", {80, 38}, {80, 38}, "Select", false},
        {"m_optLoad", "QRadioButton", {80, 38}, {80, 38}, "Load", false},
        {"label_2", "QLabel", h38, tall38, "Add space:", false},
        {"m_chkAddSpace2", "QCheckBox", h38, tall38, "After 3", true},
        {"m_txtInputBtnText", "QLineEdit", any, any, nullptr, true},
        {"m_btnEditClipName", "QPushButton", {96, 38}, {96, 38}, "Edit", true},
        {"m_btnClipNameImport", "QPushButton", {96, 38}, {96, 38}, "Import", true},
        {"m_btnClipNameExport", "QPushButton", {96, 38}, {96, 38}, "Export", true},
        {"m_chkChooseKWD", "QCheckBox", {111, 38}, {111, 38}, "KW:", false},
        {"m_txtInputKWD1", "QLineEdit", {283, 38}, {283, 38}, nullptr, true},
        {"m_txtInputKWD5", "QLineEdit", {283, 38}, {284, 38}, nullptr, true},
        {"m_btnClearKWDText3", "QPushButton", {40, 38}, {40, 38}, "", true},
        {"m_btnClearAllKWDText", "QToolButton", {96, 38}, {96, 38}, "", false},
        {"m_chkChooseMemo", "QCheckBox", {111, 38}, {111, 38}, "Memo:", false},
        {"m_txtInputMemo", "ClipNameEdit", {1025, 38}, {1025, 38}, nullptr, true},
        {"m_btnClearMemoText", "QPushButton", {40, 38}, {40, 38}, "", true},
        {"m_widgetRanking", "QWidget", {345, 38}, {345, 38}, nullptr, false},
        {"m_btnRanking3", "QPushButton", h38, tall38, "", false},
        {"m_widgetColor", "QWidget", {345, 38}, {345, 38}, nullptr, false},
        {"m_btnMagenta", "QPushButton", h38, tall38, "", false},
        {"m_widgetCategory2", "QWidget", {0, 354}, h354, nullptr, false},
        {"m_btnCategory3_0_0", "QPushButton", {170, 70}, {170, 70}, "", true},
        {"m_btnClipNameInTc", "QPushButton", {163, 70}, {163, 70}, "In TC", true},
        {"m_btnClipNameOriginal", "QPushButton", {163, 70}, {163, 70}, "Original name", true},
        {"m_btnClipNameEnter", "QPushButton", {163, 141}, {163, 141}, "Enter", true},
    };
    for (const Row &r : rows) {
        SCOPED_TRACE(r.name);
        QWidget *w = panel.findChild<QWidget *>(QLatin1String(r.name));
        ASSERT_TRUE(w);
        EXPECT_STREQ(w->metaObject()->className(), r.cls);
        if (r.min != any) {
            EXPECT_EQ(w->minimumSize(), r.min);
            EXPECT_EQ(w->maximumSize(), r.max);
        }
        if (r.text) {
            const QString text = qobject_cast<QAbstractButton *>(w) ? qobject_cast<QAbstractButton *>(w)->text()
                                                                      : qobject_cast<QLabel *>(w)->text();
            EXPECT_EQ(text, QString::fromUtf8(r.text));
        }
        EXPECT_EQ(w->focusPolicy() == Qt::ClickFocus, r.clickFocus);
    }
    // The colour buttons in their order, and the checkable toggles.
    const char *colours[] = {"m_btnBlack", "m_btnRed", "m_btnGreen", "m_btnBlue",
                             "m_btnYellow", "m_btnMagenta", "m_btnCyan", "m_btnWhite"};
    for (int i = 0; i < 8; ++i) {
        EXPECT_EQ(ui.horizontalLayout_23->itemAt(i)->widget()->objectName(), QLatin1String(colours[i]));
        EXPECT_TRUE(ui.m_btnColour[i]->isCheckable());
    }
    EXPECT_TRUE(ui.m_btnEditClipName->isCheckable());
    EXPECT_TRUE(ui.m_btnRanking[0]->isCheckable());
    EXPECT_EQ(ui.m_btnClipNameEnter->styleSheet(), QStringLiteral("font-size:24px;"));
    EXPECT_EQ(ui.verticalLayout_5->contentsMargins(), QMargins(12, 9, 12, 10));
    EXPECT_EQ(ui.horizontalLayout_6->contentsMargins(), QMargins(0, 1, 0, 1));
    EXPECT_EQ(ui.horizontalLayout_13->contentsMargins(), QMargins(15, 0, 0, 0));
    EXPECT_TRUE(ui.m_optSelect->isChecked());
    EXPECT_FALSE(ui.m_optLoad->isChecked());
}

TEST(ClipNameForm, TextLengthLimits)
{
    QWidget panel;
    Ui::ClipName ui;
    ui.setupUi(&panel);
    const struct {
        QLineEdit *edit;
        int limit;
    } cases[] = {{ui.m_txtInputName, 32}, {ui.m_txtInputMemo, 256}, {ui.m_txtInputKWD[0], 32},
                 {ui.m_txtInputKWD[4], 32}, {ui.m_txtInputBtnText, 32}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.edit->objectName().toStdString());
        c.edit->setText(QString(c.limit + 1, 'a'));
        EXPECT_EQ(c.edit->text().size(), c.limit);
    }
}
