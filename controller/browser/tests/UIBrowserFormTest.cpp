// The browser's form: panels, their places and stacking, the texts of the
// title bar, bank area, viewer area and menu, and the starting states.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include "ClipName.h"
#include "ExButton.h"
#include "ClipNameEdit.h"
#include "DirectDrawWidget.h"
#include "ListView.h"
#include "SettingData.h"
#include "StoryBoard.h"
#include "TransparentLayer.h"
#include "UIBrowserForm.h"
#include "UINetWorkCopy.h"
#include "UISetting.h"

namespace {

struct BrowserForm : ::testing::Test {
    BrowserForm() { form.setupUi(&host); }
    SettingData settings;
    QWidget host;
    Ui::UIBrowser form;

    template <class T = QWidget>
    T *child(const char *name) const
    {
        return host.findChild<T *>(QLatin1String(name));
    }
};

TEST_F(BrowserForm, PanelsStandAtTheirPlacesInTheirStackingOrder)
{
    EXPECT_EQ(host.objectName(), QStringLiteral("UIBrowser"));
    EXPECT_EQ(host.size(), QSize(2532, 1092));
    EXPECT_EQ(host.windowTitle(), QStringLiteral("UIBrowser"));
    const struct {
        const char *name;
        QRect at;
    } panels[] = {{"m_otherWidget", {30, 190, 781, 361}},     {"m_bigViewWidget", {870, 60, 1041, 461}},
                  {"m_LCDWidget", {30, 790, 791, 60}},        {"m_titleWidget", {30, -10, 2321, 61}},
                  {"m_bigCutViewParent", {910, 670, 541, 141}}, {"m_clipBoardWidget", {30, 740, 791, 31}},
                  {"m_NetWorkCopyWidget", {30, 690, 791, 41}}, {"m_settingWidget", {30, 640, 791, 41}},
                  {"m_smallViewers", {30, 60, 781, 111}},     {"m_lcdMenuWidget", {860, 570, 601, 101}},
                  {"m_clipNameWidget", {30, 560, 791, 31}}};
    QList<QWidget *> stack;
    for (QObject *o : host.children())
        if (auto *w = qobject_cast<QWidget *>(o))
            stack.append(w);
    ASSERT_EQ(stack.size(), 11);
    for (int i = 0; i < 11; ++i) {
        EXPECT_EQ(stack[i]->objectName(), QLatin1String(panels[i].name)) << i;  // bottom to top
        EXPECT_EQ(stack[i]->geometry(), panels[i].at) << panels[i].name;
    }
    EXPECT_EQ(form.m_clipBoardWidget->objectName(), QStringLiteral("m_clipBoardWidget"));
    EXPECT_EQ(form.m_clipNameWidget->parentWidget(), &host);
    EXPECT_EQ(form.m_topLayer->parentWidget(), form.m_NetWorkCopyWidget);
    EXPECT_TRUE(form.m_topLayer->isHidden());
    EXPECT_EQ(form.gridLayout_2->count(), 0);
}

TEST_F(BrowserForm, TextsAndButtonStates)
{
    const std::pair<const char *, const char *> texts[] = {
        {"m_btnViewer", "Viewer"},     {"m_btnSplit", "1-Device"},     {"m_btnNetWorkCopy", "2-Device"},
        {"m_btnClipName", "Metadata"}, {"m_btnClipBoard", "Playlist"}, {"m_btnCutout", "Cutout"},
        {"m_btnBigCutout", "BigCutout"}, {"m_btnSettings", "Settings"}, {"m_btnLive", "Live"},
        {"m_btnFile", "File"},         {"m_btn4Viewer", "4-Viewer"},   {"m_btn6Viewer", "6-Viewer"},
        {"m_btn10Viewer", "10-Viewer"}, {"m_btnSystemViewer", "System"}, {"m_btnLiveZoom", "Live zoom"},
        {"m_btnTouchZoom", "Touch zoom"}, {"m_btnAutoStill", "Auto still"}, {"m_btnAutoPlay", "Auto play"},
        {"m_btnB1", "1"},              {"m_btnB0", "PL"},              {"m_btnP1", "1"},
        {"m_btnP0", "0"},              {"m_btnCopyMode", "CAM"},       {"m_btnClose", ""}};
    for (const auto &t : texts) {
        QPushButton *b = child<QPushButton>(t.first);
        ASSERT_NE(b, nullptr) << t.first;
        EXPECT_EQ(b->text(), QLatin1String(t.second)) << t.first;
        EXPECT_FALSE(b->isChecked()) << t.first;
    }
    const std::pair<const char *, const char *> labels[] = {
        {"m_labelServer", "Server Name "}, {"m_lbStatGw", "GW:"},        {"m_labelF2", "F2: CLIP"},
        {"m_labelName", "Name:"},          {"m_labelMode", "Mode:"},     {"m_labelCopyMode", "CAM"},
        {"m_labLocalServerName", "Local Server Name"},                   {"m_labBigViewCInfo", ""},
        {"m_labCutoutInfo", "Clip ID / Server Name Or CAM x / Server Name"}};
    for (const auto &l : labels) {
        // Looked up in the form's own panels: components may reuse a name.
        QLabel *label = nullptr;
        for (QWidget *panel : {form.m_titleWidget, form.m_LCDWidget, form.m_lcdMenuWidget, form.m_bigViewWidget})
            if (!label)
                label = panel->findChild<QLabel *>(QLatin1String(l.first));
        ASSERT_NE(label, nullptr) << l.first;
        EXPECT_EQ(label->text(), QLatin1String(l.second)) << l.first;
    }
    EXPECT_EQ(form.m_labelKeyDisp->text().size(), 137);
    EXPECT_EQ(form.m_chkAutoSync->text(), QStringLiteral("Auto Sync"));
    EXPECT_FALSE(form.m_chkAutoSync->isChecked());
    EXPECT_EQ(form.comboBox->count(), 0);
    EXPECT_EQ(form.m_txtClipIdx->maxLength(), 32);

    // Mode, title and bank-area buttons take no focus; the layout buttons do.
    for (QWidget *w : std::initializer_list<QWidget *>{form.m_btnViewer, form.m_btnSettings, form.m_btnLive,
                                                      form.m_btnClose, form.m_btnB5, form.m_btnP0,
                                                      form.m_btnLiveZoom, form.m_btnSync})
        EXPECT_EQ(w->focusPolicy(), Qt::NoFocus) << w->objectName().toStdString();
    EXPECT_NE(form.m_btn4Viewer->focusPolicy(), Qt::NoFocus);
    for (QPushButton *b : {form.m_btnB1, form.m_btnB0, form.m_btnP1, form.m_btnP0})
        EXPECT_FALSE(b->isCheckable());
    for (QPushButton *b : {form.m_btnViewer, form.m_btnLive, form.m_btn10Viewer, form.m_btnAutoPlay})
        EXPECT_TRUE(b->isCheckable());

    // A second pass restores texts the logic changed.
    form.m_labelF2->setText(QStringLiteral("changed"));
    form.m_btnCopyMode->setText(QStringLiteral("LOC"));
    form.retranslateUi(&host);
    EXPECT_EQ(form.m_labelF2->text(), QStringLiteral("F2: CLIP"));
    EXPECT_EQ(form.m_btnCopyMode->text(), QStringLiteral("CAM"));
}

TEST_F(BrowserForm, ViewerAreaRowsAndIndicators)
{
    const char letters[] = "ABCDEFGHIJ";
    for (int i = 0; i < 10; ++i) {
        const QString c = QChar(letters[i]);
        auto *view = child<DirectDrawWidget>(qPrintable("m_bigView" + c));
        ASSERT_NE(view, nullptr) << i;
        EXPECT_EQ(view->parentWidget(), form.m_bigViewWidget);
        auto *combo = child<QComboBox>(qPrintable("m_combViewer" + c + "Cam"));
        EXPECT_EQ(combo->count(), 0);
        EXPECT_EQ(combo->maximumSize(), QSize(165, 26));
        EXPECT_EQ(child(qPrintable("m_bigView" + c + "RecIndicator"))->maximumSize(), QSize(14, 14));
        QWidget *inner = combo->parentWidget();
        EXPECT_EQ(inner->minimumWidth(), 165);
        EXPECT_EQ(inner->maximumWidth(), 189);
        EXPECT_EQ(inner->parentWidget()->objectName(), "m_view" + c + "InfoWidget");
    }
    EXPECT_EQ(form.m_bigViewA->geometry(), QRect(40, 20, 91, 61));
    EXPECT_EQ(form.m_bigViewJ->geometry(), QRect(530, 90, 91, 61));
    EXPECT_EQ(form.m_viewGInfoWidget->geometry(), QRect(760, 210, 231, 31));
    // Later children lie above earlier ones: C before B, H after the zoom bar.
    const QObjectList kids = form.m_bigViewWidget->children();
    EXPECT_LT(kids.indexOf(form.m_bigViewC), kids.indexOf(form.m_bigViewB));
    EXPECT_LT(kids.indexOf(form.m_bigViewH), kids.indexOf(form.m_liveZoomWidget));
    EXPECT_LT(kids.indexOf(form.m_viewAInfoWidget), kids.indexOf(form.m_widgetViewerBtn));
    EXPECT_LT(kids.indexOf(form.m_widgetViewerBtn), kids.indexOf(form.m_viewBInfoWidget));
    EXPECT_EQ(form.m_upPgmRemoteClipIndication->geometry(), QRect(400, 410, 4, 36));
}

TEST_F(BrowserForm, BankAreaHoldsTwelveRows)
{
    const QList<ListView *> up = {form.m_upBankA, form.m_upBankB, form.m_upBankC,
                                  form.m_upBankD, form.m_upBankE, form.m_upBankF};
    const QList<ListView *> down = {form.m_downBankA, form.m_downBankB, form.m_downBankC,
                                    form.m_downBankD, form.m_downBankE, form.m_downBankF};
    for (int i = 0; i < 6; ++i) {
        EXPECT_EQ(up[i]->parentWidget(), form.m_upEvsWidget);
        EXPECT_EQ(down[i]->parentWidget(), form.m_downEvsWidget);
        EXPECT_EQ(form.horizontalLayout_8->indexOf(up[i]), i);
        EXPECT_EQ(form.horizontalLayout_9->indexOf(down[i]), i);
    }
    // Lower rows first; the page buttons after their spacer, the bank
    // buttons before theirs.
    const QObjectList kids = form.m_otherWidget->children();
    EXPECT_LT(kids.indexOf(form.m_downEvsWidget), kids.indexOf(form.m_upEvsWidget));
    EXPECT_EQ(form.horizontalLayout_3->indexOf(form.m_btnP1), 1);
    EXPECT_EQ(form.verticalLayout_6->indexOf(form.m_btnB0), 9);
    EXPECT_EQ(form.verticalLayout_6->count(), 11);
    EXPECT_EQ(form.m_pBankWidget->geometry(), QRect(700, 10, 51, 251));
}

}  // namespace
