#include "UIBrowserForm.h"

#include "FormBuilders.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QMetaObject>
#include <QPushButton>
#include <QSpacerItem>
#include <QVBoxLayout>

#include "ClipName.h"
#include "ClipNameEdit.h"
#include "CutOutWidget.h"
#include "CutoutZoomWidget.h"
#include "DirectDrawWidget.h"
#include "ExButton.h"
#include "ListView.h"
#include "ServerItemWidget.h"
#include "SmallViewerWidget.h"
#include "StoryBoard.h"
#include "TransparentLayer.h"
#include "UINetWorkCopy.h"
#include "UISetting.h"

namespace {

using ClipNamePanel = class ::ClipName;  // the panel, not the UI mode of that name

using formbuild::layoutOn;
using formbuild::make;

template <class T>
T *fixedSize(T *w, int width, int height)
{
    w->setMinimumSize(QSize(width, height));
    w->setMaximumSize(QSize(width, height));
    return w;
}

// A push button that takes no focus, checkable or not.
QPushButton *button(QWidget *parent, const char *name, bool checkable)
{
    QPushButton *b = make<QPushButton>(parent, name);
    b->setFocusPolicy(Qt::NoFocus);
    b->setCheckable(checkable);
    return b;
}

QSpacerItem *hSpacer(int w, int h, QSizePolicy::Policy hp = QSizePolicy::Expanding)
{
    return new QSpacerItem(w, h, hp, QSizePolicy::Minimum);
}

const char kShortcuts[] = "ALT+P:Play/Stop              ALT+Z:ARCHIVE         CTL+X:CUT              "
                          "CTL+C:COPY               CTL+V:PASTE             CTL+DEL:DELETE";

}  // namespace

namespace Ui {

void UIBrowser::setupUi(QWidget *UIBrowser)
{
    if (UIBrowser->objectName().isEmpty())
        UIBrowser->setObjectName(QStringLiteral("UIBrowser"));
    UIBrowser->resize(2532, 1092);
    setupViewerArea(UIBrowser);
    setupFunctionKeys(UIBrowser);
    setupTitleBar(UIBrowser);

    m_bigCutViewParent = make<QWidget>(UIBrowser, "m_bigCutViewParent");
    m_bigCutViewParent->setGeometry(QRect(910, 670, 541, 141));
    m_cutOutListWidget = make<CutOutWidget>(m_bigCutViewParent, "m_cutOutListWidget");
    m_cutOutListWidget->setGeometry(QRect(50, 50, 331, 61));
    m_cutOutListWidget->setSizePolicy(QSizePolicy(QSizePolicy::Preferred, QSizePolicy::Expanding));

    setupBankArea(UIBrowser);

    const QSizePolicy prefExpanding(QSizePolicy::Preferred, QSizePolicy::Expanding);
    m_clipBoardWidget = make<::StoryBoard>(UIBrowser, "m_clipBoardWidget");
    m_clipBoardWidget->setGeometry(QRect(30, 740, 791, 31));
    m_clipBoardWidget->setSizePolicy(prefExpanding);
    m_NetWorkCopyWidget = make<::UINetWorkCopy>(UIBrowser, "m_NetWorkCopyWidget");
    m_NetWorkCopyWidget->setGeometry(QRect(30, 690, 791, 41));
    m_NetWorkCopyWidget->setSizePolicy(prefExpanding);
    m_topLayer = make<TransparentLayer>(m_NetWorkCopyWidget, "m_topLayer");
    m_topLayer->setGeometry(QRect(40, 10, 28, 28));
    m_settingWidget = make<UISetting>(UIBrowser, "m_settingWidget");
    m_settingWidget->setGeometry(QRect(30, 640, 791, 41));

    setupSmallViewers(UIBrowser);
    setupMenu(UIBrowser);

    m_clipNameWidget = make<ClipNamePanel>(UIBrowser, "m_clipNameWidget");
    m_clipNameWidget->setGeometry(QRect(30, 560, 791, 31));

    // Stacking order, bottom to top.
    for (QWidget *w : {m_otherWidget, m_bigViewWidget, m_LCDWidget, m_titleWidget, m_bigCutViewParent,
                       static_cast<QWidget *>(m_clipBoardWidget), static_cast<QWidget *>(m_NetWorkCopyWidget),
                       static_cast<QWidget *>(m_settingWidget), m_smallViewers, m_lcdMenuWidget,
                       static_cast<QWidget *>(m_clipNameWidget)})
        w->raise();

    retranslateUi(UIBrowser);
    QMetaObject::connectSlotsByName(UIBrowser);
}

void UIBrowser::setupViewerArea(QWidget *UIBrowser)
{
    QSizePolicy expanding(QSizePolicy::Expanding, QSizePolicy::Expanding);
    m_bigViewWidget = make<QWidget>(UIBrowser, "m_bigViewWidget");
    m_bigViewWidget->setGeometry(QRect(870, 60, 1041, 461));
    m_bigViewWidget->setSizePolicy(expanding);

    m_bigViewA = make<DirectDrawWidget>(m_bigViewWidget, "m_bigViewA");
    m_bigViewA->setGeometry(QRect(40, 20, 91, 61));
    m_bigViewA->setSizePolicy(expanding);
    m_bigViewC = make<DirectDrawWidget>(m_bigViewWidget, "m_bigViewC");
    m_bigViewC->setGeometry(QRect(160, 20, 91, 61));
    m_bigViewC->setSizePolicy(expanding);
    m_bigViewB = make<DirectDrawWidget>(m_bigViewWidget, "m_bigViewB");
    m_bigViewB->setGeometry(QRect(40, 90, 91, 61));
    m_bigViewB->setSizePolicy(expanding);
    m_bigViewD = make<DirectDrawWidget>(m_bigViewWidget, "m_bigViewD");
    m_bigViewD->setGeometry(QRect(160, 90, 91, 61));
    m_bigViewD->setSizePolicy(expanding);
    m_bigViewE = make<DirectDrawWidget>(m_bigViewWidget, "m_bigViewE");
    m_bigViewE->setGeometry(QRect(270, 20, 101, 61));
    m_bigViewE->setSizePolicy(expanding);
    m_bigViewF = make<DirectDrawWidget>(m_bigViewWidget, "m_bigViewF");
    m_bigViewF->setGeometry(QRect(270, 90, 101, 61));
    m_bigViewF->setSizePolicy(expanding);
    m_bigViewG = make<DirectDrawWidget>(m_bigViewWidget, "m_bigViewG");
    m_bigViewG->setGeometry(QRect(390, 20, 111, 61));
    m_bigViewG->setSizePolicy(expanding);
    m_cutoutZoomWidget = make<CutoutZoomWidget>(m_bigViewWidget, "m_cutoutZoomWidget");
    m_cutoutZoomWidget->setGeometry(QRect(30, 310, 601, 31));
    m_bigViewH = make<DirectDrawWidget>(m_bigViewWidget, "m_bigViewH");
    m_bigViewH->setGeometry(QRect(390, 90, 111, 61));
    m_bigViewH->setSizePolicy(expanding);
    m_liveZoomWidget = make<QWidget>(m_bigViewWidget, "m_liveZoomWidget");
    m_liveZoomWidget->setGeometry(QRect(30, 350, 621, 53));
    horizontalLayout_13 = layoutOn<QHBoxLayout>(m_liveZoomWidget, "horizontalLayout_13", 0, 0, 0, 0, 0);
    m_labCutoutInfo = fixedSize(make<QLabel>(m_liveZoomWidget, "m_labCutoutInfo"), 700, 38);
    horizontalLayout_13->addWidget(m_labCutoutInfo);
    horizontalSpacer_liveZoom = hSpacer(40, 20);
    horizontalLayout_13->addItem(horizontalSpacer_liveZoom);
    m_liveZoomBtnWidget = make<QWidget>(m_liveZoomWidget, "m_liveZoomBtnWidget");
    horizontalLayout_12 = layoutOn<QHBoxLayout>(m_liveZoomBtnWidget, "horizontalLayout_12", 4, 4, 4, 4, 4);
    widget_5 = make<QWidget>(m_liveZoomBtnWidget, "widget_5");
    horizontalLayout_14 = layoutOn<QHBoxLayout>(widget_5, "horizontalLayout_14", 0, 0, 0, 4, 0);
    m_btnLiveZoom = button(widget_5, "m_btnLiveZoom", true);
    horizontalLayout_14->addWidget(m_btnLiveZoom);
    horizontalLayout_12->addWidget(widget_5);
    m_btnTouchZoom = button(m_liveZoomBtnWidget, "m_btnTouchZoom", true);
    horizontalLayout_12->addWidget(m_btnTouchZoom);
    m_btnAutoStill = button(m_liveZoomBtnWidget, "m_btnAutoStill", true);
    horizontalLayout_12->addWidget(m_btnAutoStill);
    m_btnAutoPlay = button(m_liveZoomBtnWidget, "m_btnAutoPlay", true);
    horizontalLayout_12->addWidget(m_btnAutoPlay);
    horizontalLayout_13->addWidget(m_liveZoomBtnWidget);

    m_upPgmItemWidget = make<ServerItemWidget>(m_bigViewWidget, "m_upPgmItemWidget");
    m_upPgmItemWidget->setGeometry(QRect(20, 420, 121, 31));
    m_downPgmItemWidget = make<ServerItemWidget>(m_bigViewWidget, "m_downPgmItemWidget");
    m_downPgmItemWidget->setGeometry(QRect(230, 420, 121, 31));
    const struct {
        QWidget **w;
        const char *name;
        int x;
    } marks[] = {{&m_upPgmLocalClipIndication, "m_upPgmLocalClipIndication", 370},
                 {&m_upPgmRemoteClipIndication, "m_upPgmRemoteClipIndication", 400},
                 {&m_downPgmLocalClipIndication, "m_downPgmLocalClipIndication", 430},
                 {&m_downPgmRemoteClipIndication, "m_downPgmRemoteClipIndication", 460}};
    for (const auto &m : marks) {
        *m.w = fixedSize(make<QWidget>(m_bigViewWidget, m.name), 4, 36);
        (*m.w)->setGeometry(QRect(m.x, 410, 4, 36));
    }
    m_bigViewI = make<DirectDrawWidget>(m_bigViewWidget, "m_bigViewI");
    m_bigViewI->setGeometry(QRect(540, 20, 91, 61));
    m_bigViewI->setSizePolicy(expanding);
    m_bigViewJ = make<DirectDrawWidget>(m_bigViewWidget, "m_bigViewJ");
    m_bigViewJ->setGeometry(QRect(530, 90, 91, 61));
    m_bigViewJ->setSizePolicy(expanding);
    m_viewAInfoWidget = make<QWidget>(m_bigViewWidget, "m_viewAInfoWidget");
    m_viewAInfoWidget->setGeometry(QRect(20, 170, 231, 31));
    horizontalLayout_15 = layoutOn<QHBoxLayout>(m_viewAInfoWidget, "horizontalLayout_15", 8, 0, 0, 0, 0);
    widget_2 = make<QWidget>(m_viewAInfoWidget, "widget_2");
    widget_2->setMinimumSize(QSize(165, 0));
    widget_2->setMaximumSize(QSize(189, 16777215));
    horizontalLayout_18 = layoutOn<QHBoxLayout>(widget_2, "horizontalLayout_18", 8, 0, 0, 0, 0);
    m_bigViewARecIndicator = fixedSize(make<QWidget>(widget_2, "m_bigViewARecIndicator"), 14, 14);
    horizontalLayout_18->addWidget(m_bigViewARecIndicator);
    m_combViewerACam = fixedSize(make<QComboBox>(widget_2, "m_combViewerACam"), 165, 26);
    horizontalLayout_18->addWidget(m_combViewerACam);
    horizontalLayout_15->addWidget(widget_2);
    m_labBigViewAInfo = make<QLabel>(m_viewAInfoWidget, "m_labBigViewAInfo");
    m_labBigViewAInfo->setSizePolicy(expanding);
    horizontalLayout_15->addWidget(m_labBigViewAInfo);
    m_widgetViewerBtn = make<QWidget>(m_bigViewWidget, "m_widgetViewerBtn");
    m_widgetViewerBtn->setGeometry(QRect(640, 0, 111, 161));
    verticalLayout_2 = layoutOn<QVBoxLayout>(m_widgetViewerBtn, "verticalLayout_2", 0, 0, 0, 0, 0);
    for (QPushButton **b : {&m_btn4Viewer, &m_btn6Viewer, &m_btn10Viewer, &m_btnSystemViewer}) {
        const char *name = b == &m_btn4Viewer    ? "m_btn4Viewer"
                           : b == &m_btn6Viewer  ? "m_btn6Viewer"
                           : b == &m_btn10Viewer ? "m_btn10Viewer"
                                                 : "m_btnSystemViewer";
        // The layout buttons keep the default focus policy.
        *b = fixedSize(make<QPushButton>(m_widgetViewerBtn, name), 96, 38);
        (*b)->setCheckable(true);
        verticalLayout_2->addWidget(*b);
    }
    m_viewBInfoWidget = make<QWidget>(m_bigViewWidget, "m_viewBInfoWidget");
    m_viewBInfoWidget->setGeometry(QRect(270, 170, 221, 31));
    horizontalLayout_16 = layoutOn<QHBoxLayout>(m_viewBInfoWidget, "horizontalLayout_16", 8, 0, 0, 0, 0);
    widget_3 = make<QWidget>(m_viewBInfoWidget, "widget_3");
    widget_3->setMinimumSize(QSize(165, 0));
    widget_3->setMaximumSize(QSize(189, 16777215));
    horizontalLayout_26 = layoutOn<QHBoxLayout>(widget_3, "horizontalLayout_26", 8, 0, 0, 0, 0);
    m_bigViewBRecIndicator = fixedSize(make<QWidget>(widget_3, "m_bigViewBRecIndicator"), 14, 14);
    horizontalLayout_26->addWidget(m_bigViewBRecIndicator);
    m_combViewerBCam = fixedSize(make<QComboBox>(widget_3, "m_combViewerBCam"), 165, 26);
    horizontalLayout_26->addWidget(m_combViewerBCam);
    horizontalLayout_16->addWidget(widget_3);
    m_labBigViewBInfo = make<QLabel>(m_viewBInfoWidget, "m_labBigViewBInfo");
    m_labBigViewBInfo->setSizePolicy(expanding);
    horizontalLayout_16->addWidget(m_labBigViewBInfo);
    m_viewCInfoWidget = make<QWidget>(m_bigViewWidget, "m_viewCInfoWidget");
    m_viewCInfoWidget->setGeometry(QRect(510, 170, 231, 31));
    horizontalLayout_17 = layoutOn<QHBoxLayout>(m_viewCInfoWidget, "horizontalLayout_17", 8, 0, 0, 0, 0);
    widget_4 = make<QWidget>(m_viewCInfoWidget, "widget_4");
    widget_4->setMinimumSize(QSize(165, 0));
    widget_4->setMaximumSize(QSize(189, 16777215));
    horizontalLayout_27 = layoutOn<QHBoxLayout>(widget_4, "horizontalLayout_27", 8, 0, 0, 0, 0);
    m_bigViewCRecIndicator = fixedSize(make<QWidget>(widget_4, "m_bigViewCRecIndicator"), 14, 14);
    horizontalLayout_27->addWidget(m_bigViewCRecIndicator);
    m_combViewerCCam = fixedSize(make<QComboBox>(widget_4, "m_combViewerCCam"), 165, 26);
    horizontalLayout_27->addWidget(m_combViewerCCam);
    horizontalLayout_17->addWidget(widget_4);
    m_labBigViewCInfo = make<QLabel>(m_viewCInfoWidget, "m_labBigViewCInfo");
    m_labBigViewCInfo->setSizePolicy(expanding);
    horizontalLayout_17->addWidget(m_labBigViewCInfo);
    m_viewDInfoWidget = make<QWidget>(m_bigViewWidget, "m_viewDInfoWidget");
    m_viewDInfoWidget->setGeometry(QRect(20, 210, 231, 31));
    horizontalLayout_19 = layoutOn<QHBoxLayout>(m_viewDInfoWidget, "horizontalLayout_19", 8, 0, 0, 0, 0);
    widget_7 = make<QWidget>(m_viewDInfoWidget, "widget_7");
    widget_7->setMinimumSize(QSize(165, 0));
    widget_7->setMaximumSize(QSize(189, 16777215));
    horizontalLayout_28 = layoutOn<QHBoxLayout>(widget_7, "horizontalLayout_28", 8, 0, 0, 0, 0);
    m_bigViewDRecIndicator = fixedSize(make<QWidget>(widget_7, "m_bigViewDRecIndicator"), 14, 14);
    horizontalLayout_28->addWidget(m_bigViewDRecIndicator);
    m_combViewerDCam = fixedSize(make<QComboBox>(widget_7, "m_combViewerDCam"), 165, 26);
    horizontalLayout_28->addWidget(m_combViewerDCam);
    horizontalLayout_19->addWidget(widget_7);
    m_labBigViewDInfo = make<QLabel>(m_viewDInfoWidget, "m_labBigViewDInfo");
    m_labBigViewDInfo->setSizePolicy(expanding);
    horizontalLayout_19->addWidget(m_labBigViewDInfo);
    m_viewEInfoWidget = make<QWidget>(m_bigViewWidget, "m_viewEInfoWidget");
    m_viewEInfoWidget->setGeometry(QRect(270, 210, 221, 31));
    horizontalLayout_20 = layoutOn<QHBoxLayout>(m_viewEInfoWidget, "horizontalLayout_20", 8, 0, 0, 0, 0);
    widget_8 = make<QWidget>(m_viewEInfoWidget, "widget_8");
    widget_8->setMinimumSize(QSize(165, 0));
    widget_8->setMaximumSize(QSize(189, 16777215));
    horizontalLayout_29 = layoutOn<QHBoxLayout>(widget_8, "horizontalLayout_29", 8, 0, 0, 0, 0);
    m_bigViewERecIndicator = fixedSize(make<QWidget>(widget_8, "m_bigViewERecIndicator"), 14, 14);
    horizontalLayout_29->addWidget(m_bigViewERecIndicator);
    m_combViewerECam = fixedSize(make<QComboBox>(widget_8, "m_combViewerECam"), 165, 26);
    horizontalLayout_29->addWidget(m_combViewerECam);
    horizontalLayout_20->addWidget(widget_8);
    m_labBigViewEInfo = make<QLabel>(m_viewEInfoWidget, "m_labBigViewEInfo");
    m_labBigViewEInfo->setSizePolicy(expanding);
    horizontalLayout_20->addWidget(m_labBigViewEInfo);
    m_viewFInfoWidget = make<QWidget>(m_bigViewWidget, "m_viewFInfoWidget");
    m_viewFInfoWidget->setGeometry(QRect(510, 210, 231, 31));
    horizontalLayout_21 = layoutOn<QHBoxLayout>(m_viewFInfoWidget, "horizontalLayout_21", 8, 0, 0, 0, 0);
    widget_9 = make<QWidget>(m_viewFInfoWidget, "widget_9");
    widget_9->setMinimumSize(QSize(165, 0));
    widget_9->setMaximumSize(QSize(189, 16777215));
    horizontalLayout_30 = layoutOn<QHBoxLayout>(widget_9, "horizontalLayout_30", 8, 0, 0, 0, 0);
    m_bigViewFRecIndicator = fixedSize(make<QWidget>(widget_9, "m_bigViewFRecIndicator"), 14, 14);
    horizontalLayout_30->addWidget(m_bigViewFRecIndicator);
    m_combViewerFCam = fixedSize(make<QComboBox>(widget_9, "m_combViewerFCam"), 165, 26);
    horizontalLayout_30->addWidget(m_combViewerFCam);
    horizontalLayout_21->addWidget(widget_9);
    m_labBigViewFInfo = make<QLabel>(m_viewFInfoWidget, "m_labBigViewFInfo");
    m_labBigViewFInfo->setSizePolicy(expanding);
    horizontalLayout_21->addWidget(m_labBigViewFInfo);
    m_viewGInfoWidget = make<QWidget>(m_bigViewWidget, "m_viewGInfoWidget");
    m_viewGInfoWidget->setGeometry(QRect(760, 210, 231, 31));
    horizontalLayout_22 = layoutOn<QHBoxLayout>(m_viewGInfoWidget, "horizontalLayout_22", 8, 0, 0, 0, 0);
    widget_10 = make<QWidget>(m_viewGInfoWidget, "widget_10");
    widget_10->setMinimumSize(QSize(165, 0));
    widget_10->setMaximumSize(QSize(189, 16777215));
    horizontalLayout_31 = layoutOn<QHBoxLayout>(widget_10, "horizontalLayout_31", 8, 0, 0, 0, 0);
    m_bigViewGRecIndicator = fixedSize(make<QWidget>(widget_10, "m_bigViewGRecIndicator"), 14, 14);
    horizontalLayout_31->addWidget(m_bigViewGRecIndicator);
    m_combViewerGCam = fixedSize(make<QComboBox>(widget_10, "m_combViewerGCam"), 165, 26);
    horizontalLayout_31->addWidget(m_combViewerGCam);
    horizontalLayout_22->addWidget(widget_10);
    m_labBigViewGInfo = make<QLabel>(m_viewGInfoWidget, "m_labBigViewGInfo");
    m_labBigViewGInfo->setSizePolicy(expanding);
    horizontalLayout_22->addWidget(m_labBigViewGInfo);
    m_viewHInfoWidget = make<QWidget>(m_bigViewWidget, "m_viewHInfoWidget");
    m_viewHInfoWidget->setGeometry(QRect(20, 250, 231, 31));
    horizontalLayout_23 = layoutOn<QHBoxLayout>(m_viewHInfoWidget, "horizontalLayout_23", 8, 0, 0, 0, 0);
    widget_11 = make<QWidget>(m_viewHInfoWidget, "widget_11");
    widget_11->setMinimumSize(QSize(165, 0));
    widget_11->setMaximumSize(QSize(189, 16777215));
    horizontalLayout_32 = layoutOn<QHBoxLayout>(widget_11, "horizontalLayout_32", 8, 0, 0, 0, 0);
    m_bigViewHRecIndicator = fixedSize(make<QWidget>(widget_11, "m_bigViewHRecIndicator"), 14, 14);
    horizontalLayout_32->addWidget(m_bigViewHRecIndicator);
    m_combViewerHCam = fixedSize(make<QComboBox>(widget_11, "m_combViewerHCam"), 165, 26);
    horizontalLayout_32->addWidget(m_combViewerHCam);
    horizontalLayout_23->addWidget(widget_11);
    m_labBigViewHInfo = make<QLabel>(m_viewHInfoWidget, "m_labBigViewHInfo");
    m_labBigViewHInfo->setSizePolicy(expanding);
    horizontalLayout_23->addWidget(m_labBigViewHInfo);
    m_viewIInfoWidget = make<QWidget>(m_bigViewWidget, "m_viewIInfoWidget");
    m_viewIInfoWidget->setGeometry(QRect(270, 250, 221, 31));
    horizontalLayout_24 = layoutOn<QHBoxLayout>(m_viewIInfoWidget, "horizontalLayout_24", 8, 0, 0, 0, 0);
    widget_12 = make<QWidget>(m_viewIInfoWidget, "widget_12");
    widget_12->setMinimumSize(QSize(165, 0));
    widget_12->setMaximumSize(QSize(189, 16777215));
    horizontalLayout_33 = layoutOn<QHBoxLayout>(widget_12, "horizontalLayout_33", 8, 0, 0, 0, 0);
    m_bigViewIRecIndicator = fixedSize(make<QWidget>(widget_12, "m_bigViewIRecIndicator"), 14, 14);
    horizontalLayout_33->addWidget(m_bigViewIRecIndicator);
    m_combViewerICam = fixedSize(make<QComboBox>(widget_12, "m_combViewerICam"), 165, 26);
    horizontalLayout_33->addWidget(m_combViewerICam);
    horizontalLayout_24->addWidget(widget_12);
    m_labBigViewIInfo = make<QLabel>(m_viewIInfoWidget, "m_labBigViewIInfo");
    m_labBigViewIInfo->setSizePolicy(expanding);
    horizontalLayout_24->addWidget(m_labBigViewIInfo);
    m_viewJInfoWidget = make<QWidget>(m_bigViewWidget, "m_viewJInfoWidget");
    m_viewJInfoWidget->setGeometry(QRect(510, 250, 231, 31));
    horizontalLayout_25 = layoutOn<QHBoxLayout>(m_viewJInfoWidget, "horizontalLayout_25", 8, 0, 0, 0, 0);
    widget_13 = make<QWidget>(m_viewJInfoWidget, "widget_13");
    widget_13->setMinimumSize(QSize(165, 0));
    widget_13->setMaximumSize(QSize(189, 16777215));
    horizontalLayout_34 = layoutOn<QHBoxLayout>(widget_13, "horizontalLayout_34", 8, 0, 0, 0, 0);
    m_bigViewJRecIndicator = fixedSize(make<QWidget>(widget_13, "m_bigViewJRecIndicator"), 14, 14);
    horizontalLayout_34->addWidget(m_bigViewJRecIndicator);
    m_combViewerJCam = fixedSize(make<QComboBox>(widget_13, "m_combViewerJCam"), 165, 26);
    horizontalLayout_34->addWidget(m_combViewerJCam);
    horizontalLayout_25->addWidget(widget_13);
    m_labBigViewJInfo = make<QLabel>(m_viewJInfoWidget, "m_labBigViewJInfo");
    m_labBigViewJInfo->setSizePolicy(expanding);
    horizontalLayout_25->addWidget(m_labBigViewJInfo);
}

void UIBrowser::setupFunctionKeys(QWidget *UIBrowser)
{
    m_LCDWidget = make<QWidget>(UIBrowser, "m_LCDWidget");
    m_LCDWidget->setGeometry(QRect(30, 790, 791, 60));
    m_LCDWidget->setSizePolicy(QSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred));
    m_LCDWidget->setMinimumSize(QSize(0, 60));
    verticalLayout = layoutOn<QVBoxLayout>(m_LCDWidget, "verticalLayout", 0, 10, 0, 0, 0);
    widget_6 = make<QWidget>(m_LCDWidget, "widget_6");
    widget_6->setMinimumSize(QSize(0, 20));
    widget_6->setMaximumSize(QSize(16777215, 20));
    horizontalLayout_7 = layoutOn<QHBoxLayout>(widget_6, "horizontalLayout_7", 2, 0, 0, 0, 0);
    const struct {
        QLabel **l;
        const char *name;
    } keys[] = {{&m_labelF1, "m_labelF1"}, {&m_labelF2, "m_labelF2"}, {&m_labelF3, "m_labelF3"}, {&label_3, "label_3"},
                {&label_2, "label_2"},     {&label, "label"},         {&label_4, "label_4"}};
    for (const auto &k : keys) {
        *k.l = make<QLabel>(widget_6, k.name);
        horizontalLayout_7->addWidget(*k.l);
    }
    verticalLayout->addWidget(widget_6);
    m_labelKeyDisp = make<QLabel>(m_LCDWidget, "m_labelKeyDisp");
    m_labelKeyDisp->setMinimumSize(QSize(0, 20));
    m_labelKeyDisp->setMaximumSize(QSize(16777215, 20));
    verticalLayout->addWidget(m_labelKeyDisp);
}

void UIBrowser::setupTitleBar(QWidget *UIBrowser)
{
    m_titleWidget = make<QWidget>(UIBrowser, "m_titleWidget");
    m_titleWidget->setGeometry(QRect(30, -10, 2321, 61));
    horizontalLayout_6 = layoutOn<QHBoxLayout>(m_titleWidget, "horizontalLayout_6", 32, 0, 0, 0, 0);
    widget = make<QWidget>(m_titleWidget, "widget");
    widget->setMinimumSize(QSize(984, 0));
    horizontalLayout = layoutOn<QHBoxLayout>(widget, "horizontalLayout", 0, 7, 7, 0, 7);
    m_commandBtnsWidget = make<QWidget>(widget, "m_commandBtnsWidget");
    m_commandBtnsWidget->setMinimumSize(QSize(576, 38));
    horizontalLayout_11 = layoutOn<QHBoxLayout>(m_commandBtnsWidget, "horizontalLayout_11", 0, 0, 0, 0, 0);
    const struct {
        QPushButton **b;
        const char *name;
    } modes[] = {{&m_btnViewer, "m_btnViewer"},         {&m_btnSplit, "m_btnSplit"},
                 {&m_btnNetWorkCopy, "m_btnNetWorkCopy"}, {&m_btnClipName, "m_btnClipName"},
                 {&m_btnClipBoard, "m_btnClipBoard"},     {&m_btnCutout, "m_btnCutout"},
                 {&m_btnBigCutout, "m_btnBigCutout"},     {&m_btnSettings, "m_btnSettings"}};
    for (const auto &m : modes) {
        *m.b = button(m_commandBtnsWidget, m.name, true);
        horizontalLayout_11->addWidget(*m.b);
    }
    horizontalLayout->addWidget(m_commandBtnsWidget);
    horizontalSpacer_title1 = hSpacer(16, 20, QSizePolicy::Fixed);
    horizontalLayout->addItem(horizontalSpacer_title1);
    m_labLocalServerName = fixedSize(make<QLabel>(widget, "m_labLocalServerName"), 300, 38);
    horizontalLayout->addWidget(m_labLocalServerName);
    m_titleItemWidget = make<ServerItemWidget>(widget, "m_titleItemWidget");
    m_titleItemWidget->setStyleSheet(QString());
    horizontalLayout->addWidget(m_titleItemWidget);
    m_lbStatGw = fixedSize(make<QLabel>(widget, "m_lbStatGw"), 146, 30);
    horizontalLayout->addWidget(m_lbStatGw);
    m_ServerNameWidget = fixedSize(make<QWidget>(widget, "m_ServerNameWidget"), 337, 38);
    horizontalLayout_10 = layoutOn<QHBoxLayout>(m_ServerNameWidget, "horizontalLayout_10", 0, 0, 0, 0, 0);
    m_labelServer = fixedSize(make<QLabel>(m_ServerNameWidget, "m_labelServer"), 96, 26);
    horizontalLayout_10->addWidget(m_labelServer);
    comboBox = fixedSize(make<QComboBox>(m_ServerNameWidget, "comboBox"), 241, 38);
    horizontalLayout_10->addWidget(comboBox);
    horizontalLayout->addWidget(m_ServerNameWidget);
    horizontalSpacer_title2 = hSpacer(40, 20);
    horizontalLayout->addItem(horizontalSpacer_title2);
    m_btnLive = button(widget, "m_btnLive", true);
    horizontalLayout->addWidget(m_btnLive);
    m_btnFile = button(widget, "m_btnFile", true);
    horizontalLayout->addWidget(m_btnFile);
    horizontalSpacer_title3 = hSpacer(32, 20, QSizePolicy::Fixed);
    horizontalLayout->addItem(horizontalSpacer_title3);
    m_chkAutoSync = make<QCheckBox>(widget, "m_chkAutoSync");
    m_chkAutoSync->setChecked(false);
    horizontalLayout->addWidget(m_chkAutoSync);
    m_btnSync = make<ExButton>(widget, "m_btnSync");
    m_btnSync->setFocusPolicy(Qt::NoFocus);
    horizontalLayout->addWidget(m_btnSync);
    horizontalLayout_6->addWidget(widget);
    m_closebtnWidget = make<QWidget>(m_titleWidget, "m_closebtnWidget");
    horizontalLayout_4 = layoutOn<QHBoxLayout>(m_closebtnWidget, "horizontalLayout_4", 0, 0, 0, 7, 23);
    m_btnClose = button(m_closebtnWidget, "m_btnClose", false);
    horizontalLayout_4->addWidget(m_btnClose);
    horizontalLayout_6->addWidget(m_closebtnWidget);
}

void UIBrowser::setupBankArea(QWidget *UIBrowser)
{
    m_otherWidget = make<QWidget>(UIBrowser, "m_otherWidget");
    m_otherWidget->setGeometry(QRect(30, 190, 781, 361));
    m_downEvsWidget = make<QWidget>(m_otherWidget, "m_downEvsWidget");
    m_downEvsWidget->setGeometry(QRect(10, 170, 681, 91));
    horizontalLayout_9 = layoutOn<QHBoxLayout>(m_downEvsWidget, "horizontalLayout_9", 5, 2, 2, 3, 2);
    ListView **down[] = {&m_downBankA, &m_downBankB, &m_downBankC, &m_downBankD, &m_downBankE, &m_downBankF};
    const char *downNames[] = {"m_downBankA", "m_downBankB", "m_downBankC", "m_downBankD", "m_downBankE", "m_downBankF"};
    for (int i = 0; i < 6; ++i) {
        *down[i] = make<ListView>(m_downEvsWidget, downNames[i]);
        horizontalLayout_9->addWidget(*down[i]);
    }
    horizontalSpacer_down = hSpacer(40, 20);
    horizontalLayout_9->addItem(horizontalSpacer_down);
    m_upEvsWidget = make<QWidget>(m_otherWidget, "m_upEvsWidget");
    m_upEvsWidget->setGeometry(QRect(10, 60, 681, 101));
    horizontalLayout_8 = layoutOn<QHBoxLayout>(m_upEvsWidget, "horizontalLayout_8", 5, 2, 2, 3, 2);
    ListView **up[] = {&m_upBankA, &m_upBankB, &m_upBankC, &m_upBankD, &m_upBankE, &m_upBankF};
    const char *upNames[] = {"m_upBankA", "m_upBankB", "m_upBankC", "m_upBankD", "m_upBankE", "m_upBankF"};
    for (int i = 0; i < 6; ++i) {
        *up[i] = make<ListView>(m_upEvsWidget, upNames[i]);
        horizontalLayout_8->addWidget(*up[i]);
    }
    horizontalSpacer_up = hSpacer(40, 20);
    horizontalLayout_8->addItem(horizontalSpacer_up);
    m_serverItemWidget = make<ServerItemWidget>(m_otherWidget, "m_serverItemWidget");
    m_serverItemWidget->setGeometry(QRect(20, 20, 381, 40));
    m_pBankWidget = make<QWidget>(m_otherWidget, "m_pBankWidget");
    m_pBankWidget->setGeometry(QRect(700, 10, 51, 251));
    verticalLayout_6 = layoutOn<QVBoxLayout>(m_pBankWidget, "verticalLayout_6", 3, 0, 0, 0, 3);
    QPushButton **banks[] = {&m_btnB1, &m_btnB2, &m_btnB3, &m_btnB4, &m_btnB5,
                             &m_btnB6, &m_btnB7, &m_btnB8, &m_btnB9, &m_btnB0};
    const char *bankNames[] = {"m_btnB1", "m_btnB2", "m_btnB3", "m_btnB4", "m_btnB5",
                               "m_btnB6", "m_btnB7", "m_btnB8", "m_btnB9", "m_btnB0"};
    for (int i = 0; i < 10; ++i) {
        *banks[i] = button(m_pBankWidget, bankNames[i], false);
        verticalLayout_6->addWidget(*banks[i]);
    }
    verticalSpacer_bank = new QSpacerItem(20, 40, QSizePolicy::Minimum, QSizePolicy::Expanding);
    verticalLayout_6->addItem(verticalSpacer_bank);
    m_pPageWidget = make<QWidget>(m_otherWidget, "m_pPageWidget");
    m_pPageWidget->setGeometry(QRect(390, 10, 291, 38));
    m_pPageWidget->setMinimumSize(QSize(0, 38));
    horizontalLayout_3 = layoutOn<QHBoxLayout>(m_pPageWidget, "horizontalLayout_3", 2, 0, 0, 0, 0);
    horizontalSpacer_page = hSpacer(40, 20);
    horizontalLayout_3->addItem(horizontalSpacer_page);
    QPushButton **pages[] = {&m_btnP1, &m_btnP2, &m_btnP3, &m_btnP4, &m_btnP5,
                             &m_btnP6, &m_btnP7, &m_btnP8, &m_btnP9, &m_btnP0};
    const char *pageNames[] = {"m_btnP1", "m_btnP2", "m_btnP3", "m_btnP4", "m_btnP5",
                               "m_btnP6", "m_btnP7", "m_btnP8", "m_btnP9", "m_btnP0"};
    for (int i = 0; i < 10; ++i) {
        *pages[i] = button(m_pPageWidget, pageNames[i], false);
        horizontalLayout_3->addWidget(*pages[i]);
    }
}

void UIBrowser::setupSmallViewers(QWidget *UIBrowser)
{
    m_smallViewers = make<QWidget>(UIBrowser, "m_smallViewers");
    m_smallViewers->setGeometry(QRect(30, 60, 781, 111));
    horizontalLayout_5 = layoutOn<QHBoxLayout>(m_smallViewers, "horizontalLayout_5", 0, 11, 8, 10, 8);
    SmallViewerWidget **smalls[] = {&m_smallViewA, &m_smallViewB, &m_smallViewC,
                                    &m_smallViewD, &m_smallViewE, &m_smallViewF};
    const char *names[] = {"m_smallViewA", "m_smallViewB", "m_smallViewC", "m_smallViewD", "m_smallViewE", "m_smallViewF"};
    for (int i = 0; i < 6; ++i) {
        *smalls[i] = make<SmallViewerWidget>(m_smallViewers, names[i]);
        horizontalLayout_5->addWidget(*smalls[i]);
    }
    horizontalSpacer_small = hSpacer(40, 20);
    horizontalLayout_5->addItem(horizontalSpacer_small);
}

void UIBrowser::setupMenu(QWidget *UIBrowser)
{
    m_lcdMenuWidget = make<QWidget>(UIBrowser, "m_lcdMenuWidget");
    m_lcdMenuWidget->setGeometry(QRect(860, 570, 601, 101));
    m_menuWidget = make<QWidget>(m_lcdMenuWidget, "m_menuWidget");
    m_menuWidget->setGeometry(QRect(20, 60, 551, 31));
    m_menuWidget->setMaximumSize(QSize(16777215, 247));
    gridLayout_2 = new QGridLayout(m_menuWidget);
    gridLayout_2->setObjectName(QStringLiteral("gridLayout_2"));
    gridLayout_2->setSpacing(6);
    gridLayout_2->setContentsMargins(0, 0, 0, 0);
    m_nameAndModeWidget = make<QWidget>(m_lcdMenuWidget, "m_nameAndModeWidget");
    m_nameAndModeWidget->setGeometry(QRect(20, 10, 551, 41));
    m_nameAndModeWidget->setMinimumSize(QSize(0, 39));
    horizontalLayout_2 = layoutOn<QHBoxLayout>(m_nameAndModeWidget, "horizontalLayout_2", 20, 0, 3, 0, 0);
    m_labelName = make<QLabel>(m_nameAndModeWidget, "m_labelName");
    m_labelName->setMinimumSize(QSize(68, 0));
    m_labelName->setMaximumSize(QSize(68, 16777215));
    horizontalLayout_2->addWidget(m_labelName);
    m_txtClipIdx = make<ClipNameEdit>(m_nameAndModeWidget, "m_txtClipIdx");
    m_txtClipIdx->setProperty("maxLength", QVariant(32));
    m_txtClipIdx->setProperty("text", QVariant(QString()));
    horizontalLayout_2->addWidget(m_txtClipIdx);
    m_labelMode = make<QLabel>(m_nameAndModeWidget, "m_labelMode");
    horizontalLayout_2->addWidget(m_labelMode);
    m_btnCopyMode = fixedSize(make<QPushButton>(m_nameAndModeWidget, "m_btnCopyMode"), 96, 36);
    horizontalLayout_2->addWidget(m_btnCopyMode);
    m_labelCopyMode = make<QLabel>(m_nameAndModeWidget, "m_labelCopyMode");
    horizontalLayout_2->addWidget(m_labelCopyMode);
    horizontalSpacer_name = new QSpacerItem(412, 15, QSizePolicy::Expanding, QSizePolicy::Minimum);
    horizontalLayout_2->addItem(horizontalSpacer_name);
}

void UIBrowser::retranslateUi(QWidget *UIBrowser)
{
    UIBrowser->setWindowTitle(tr("UIBrowser"));
    // Viewer area.
    for (QLabel *l : {m_labBigViewAInfo, m_labBigViewBInfo, m_labBigViewCInfo, m_labBigViewDInfo, m_labBigViewEInfo,
                      m_labBigViewFInfo, m_labBigViewGInfo, m_labBigViewHInfo, m_labBigViewIInfo, m_labBigViewJInfo})
        l->setText(QString());
    m_btn4Viewer->setText(tr("4-Viewer"));
    m_btn6Viewer->setText(tr("6-Viewer"));
    m_btn10Viewer->setText(tr("10-Viewer"));
    m_btnSystemViewer->setText(tr("System"));
    m_labCutoutInfo->setText(tr("Clip ID / Server Name Or CAM x / Server Name"));
    m_btnLiveZoom->setText(tr("Live zoom"));
    m_btnTouchZoom->setText(tr("Touch zoom"));
    m_btnAutoStill->setText(tr("Auto still"));
    m_btnAutoPlay->setText(tr("Auto play"));
    // Function-key line.
    m_labelF1->setText(tr("F1: NAME"));
    m_labelF2->setText(tr("F2: CLIP"));
    m_labelF3->setText(tr("F3: CALL"));
    for (QLabel *l : {label_3, label_2, label, label_4})
        l->setText(QString());
    m_labelKeyDisp->setText(tr(kShortcuts));
    // Title bar.
    m_btnViewer->setText(tr("Viewer"));
    m_btnSplit->setText(tr("1-Device"));
    m_btnNetWorkCopy->setText(tr("2-Device"));
    m_btnClipName->setText(tr("Metadata"));
    m_btnClipBoard->setText(tr("Playlist"));
    m_btnCutout->setText(tr("Cutout"));
    m_btnBigCutout->setText(tr("BigCutout"));
    m_btnSettings->setText(tr("Settings"));
    m_labLocalServerName->setText(tr("Local Server Name"));
    m_lbStatGw->setText(tr("GW:"));
    m_labelServer->setText(tr("Server Name "));
    m_btnLive->setText(tr("Live"));
    m_btnFile->setText(tr("File"));
    m_chkAutoSync->setText(tr("Auto Sync"));
    m_btnSync->setText(QString());
    m_btnClose->setText(QString());
    // Bank area.
    const char *digits[] = {"1", "2", "3", "4", "5", "6", "7", "8", "9"};
    QPushButton *banks[] = {m_btnB1, m_btnB2, m_btnB3, m_btnB4, m_btnB5, m_btnB6, m_btnB7, m_btnB8, m_btnB9};
    QPushButton *pages[] = {m_btnP1, m_btnP2, m_btnP3, m_btnP4, m_btnP5, m_btnP6, m_btnP7, m_btnP8, m_btnP9};
    for (int i = 0; i < 9; ++i) {
        banks[i]->setText(tr(digits[i]));
        pages[i]->setText(tr(digits[i]));
    }
    m_btnB0->setText(tr("PL"));
    m_btnP0->setText(tr("0"));
    // Menu panel.
    m_labelName->setText(tr("Name:"));
    m_labelMode->setText(tr("Mode:"));
    m_btnCopyMode->setText(tr("CAM"));
    m_labelCopyMode->setText(tr("CAM"));
}

}  // namespace Ui
