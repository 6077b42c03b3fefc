#pragma once
// The widget tree of the clip browser: eleven panels placed at fixed starting
// positions (the viewer area, the function-key line, the title bar, the
// cut-out list holder, the bank area, the storyboard, the network-copy
// panel, the settings panel, the small-viewer row, the menu panel and the
// clip-name panel) with every child, its object name, limits and text. The
// form connects nothing; the browser's logic places, fills and wires it.

#include <QCoreApplication>

class ClipName;
class ClipNameEdit;
class CutOutWidget;
class CutoutZoomWidget;
class DirectDrawWidget;
class ExButton;
class ListView;
class QCheckBox;
class QComboBox;
class QGridLayout;
class QHBoxLayout;
class QLabel;
class QPushButton;
class QSpacerItem;
class QVBoxLayout;
class QWidget;
class ServerItemWidget;
class SmallViewerWidget;
class StoryBoard;
class TransparentLayer;
class UINetWorkCopy;
class UISetting;

namespace Ui {

class UIBrowser {
    Q_DECLARE_TR_FUNCTIONS(UIBrowser)
public:
    // Viewer area.
    QWidget *m_bigViewWidget;
    DirectDrawWidget *m_bigViewA, *m_bigViewB, *m_bigViewC, *m_bigViewD, *m_bigViewE, *m_bigViewF, *m_bigViewG, *m_bigViewH, *m_bigViewI, *m_bigViewJ;
    QWidget *m_viewAInfoWidget, *m_viewBInfoWidget, *m_viewCInfoWidget, *m_viewDInfoWidget, *m_viewEInfoWidget, *m_viewFInfoWidget, *m_viewGInfoWidget, *m_viewHInfoWidget, *m_viewIInfoWidget, *m_viewJInfoWidget;
    QWidget *widget_2, *widget_3, *widget_4, *widget_7, *widget_8, *widget_9, *widget_10, *widget_11, *widget_12, *widget_13;
    QHBoxLayout *horizontalLayout_15, *horizontalLayout_16, *horizontalLayout_17, *horizontalLayout_19, *horizontalLayout_20, *horizontalLayout_21, *horizontalLayout_22, *horizontalLayout_23, *horizontalLayout_24, *horizontalLayout_25;
    QHBoxLayout *horizontalLayout_18, *horizontalLayout_26, *horizontalLayout_27, *horizontalLayout_28, *horizontalLayout_29, *horizontalLayout_30, *horizontalLayout_31, *horizontalLayout_32, *horizontalLayout_33, *horizontalLayout_34;
    QWidget *m_bigViewARecIndicator, *m_bigViewBRecIndicator, *m_bigViewCRecIndicator, *m_bigViewDRecIndicator, *m_bigViewERecIndicator, *m_bigViewFRecIndicator, *m_bigViewGRecIndicator, *m_bigViewHRecIndicator, *m_bigViewIRecIndicator, *m_bigViewJRecIndicator;
    QComboBox *m_combViewerACam, *m_combViewerBCam, *m_combViewerCCam, *m_combViewerDCam, *m_combViewerECam, *m_combViewerFCam, *m_combViewerGCam, *m_combViewerHCam, *m_combViewerICam, *m_combViewerJCam;
    QLabel *m_labBigViewAInfo, *m_labBigViewBInfo, *m_labBigViewCInfo, *m_labBigViewDInfo, *m_labBigViewEInfo, *m_labBigViewFInfo, *m_labBigViewGInfo, *m_labBigViewHInfo, *m_labBigViewIInfo, *m_labBigViewJInfo;
    QWidget *m_widgetViewerBtn;
    QVBoxLayout *verticalLayout_2;
    QPushButton *m_btn4Viewer, *m_btn6Viewer, *m_btn10Viewer, *m_btnSystemViewer;
    CutoutZoomWidget *m_cutoutZoomWidget;
    QWidget *m_liveZoomWidget;
    QHBoxLayout *horizontalLayout_13;
    QLabel *m_labCutoutInfo;
    QSpacerItem *horizontalSpacer_liveZoom;
    QWidget *m_liveZoomBtnWidget;
    QHBoxLayout *horizontalLayout_12;
    QWidget *widget_5;
    QHBoxLayout *horizontalLayout_14;
    QPushButton *m_btnLiveZoom, *m_btnTouchZoom, *m_btnAutoStill, *m_btnAutoPlay;
    ServerItemWidget *m_upPgmItemWidget, *m_downPgmItemWidget;
    QWidget *m_upPgmLocalClipIndication, *m_upPgmRemoteClipIndication, *m_downPgmLocalClipIndication,
        *m_downPgmRemoteClipIndication;

    // Function-key line.
    QWidget *m_LCDWidget;
    QVBoxLayout *verticalLayout;
    QWidget *widget_6;
    QHBoxLayout *horizontalLayout_7;
    QLabel *m_labelF1, *m_labelF2, *m_labelF3, *label_3, *label_2, *label, *label_4;
    QLabel *m_labelKeyDisp;

    // Title bar.
    QWidget *m_titleWidget;
    QHBoxLayout *horizontalLayout_6;
    QWidget *widget;
    QHBoxLayout *horizontalLayout;
    QWidget *m_commandBtnsWidget;
    QHBoxLayout *horizontalLayout_11;
    QPushButton *m_btnViewer, *m_btnSplit, *m_btnNetWorkCopy, *m_btnClipName, *m_btnClipBoard, *m_btnCutout,
        *m_btnBigCutout, *m_btnSettings;
    QSpacerItem *horizontalSpacer_title1;
    QLabel *m_labLocalServerName;
    ServerItemWidget *m_titleItemWidget;
    QLabel *m_lbStatGw;
    QWidget *m_ServerNameWidget;
    QHBoxLayout *horizontalLayout_10;
    QLabel *m_labelServer;
    QComboBox *comboBox;
    QSpacerItem *horizontalSpacer_title2;
    QPushButton *m_btnLive, *m_btnFile;
    QSpacerItem *horizontalSpacer_title3;
    QCheckBox *m_chkAutoSync;
    ExButton *m_btnSync;
    QWidget *m_closebtnWidget;
    QHBoxLayout *horizontalLayout_4;
    QPushButton *m_btnClose;

    // Cut-out list holder.
    QWidget *m_bigCutViewParent;
    CutOutWidget *m_cutOutListWidget;

    // Bank area.
    QWidget *m_otherWidget;
    QWidget *m_downEvsWidget;
    QHBoxLayout *horizontalLayout_9;
    ListView *m_downBankA, *m_downBankB, *m_downBankC, *m_downBankD, *m_downBankE, *m_downBankF;
    QSpacerItem *horizontalSpacer_down;
    QWidget *m_upEvsWidget;
    QHBoxLayout *horizontalLayout_8;
    ListView *m_upBankA, *m_upBankB, *m_upBankC, *m_upBankD, *m_upBankE, *m_upBankF;
    QSpacerItem *horizontalSpacer_up;
    ServerItemWidget *m_serverItemWidget;
    QWidget *m_pBankWidget;
    QVBoxLayout *verticalLayout_6;
    QPushButton *m_btnB1, *m_btnB2, *m_btnB3, *m_btnB4, *m_btnB5, *m_btnB6, *m_btnB7, *m_btnB8, *m_btnB9, *m_btnB0;
    QSpacerItem *verticalSpacer_bank;
    QWidget *m_pPageWidget;
    QHBoxLayout *horizontalLayout_3;
    QSpacerItem *horizontalSpacer_page;
    QPushButton *m_btnP1, *m_btnP2, *m_btnP3, *m_btnP4, *m_btnP5, *m_btnP6, *m_btnP7, *m_btnP8, *m_btnP9, *m_btnP0;

    // Component panels.
    ::StoryBoard *m_clipBoardWidget;
    ::UINetWorkCopy *m_NetWorkCopyWidget;
    TransparentLayer *m_topLayer;
    UISetting *m_settingWidget;

    // Small-viewer row.
    QWidget *m_smallViewers;
    QHBoxLayout *horizontalLayout_5;
    SmallViewerWidget *m_smallViewA, *m_smallViewB, *m_smallViewC, *m_smallViewD, *m_smallViewE, *m_smallViewF;
    QSpacerItem *horizontalSpacer_small;

    // Menu panel.
    QWidget *m_lcdMenuWidget;
    QWidget *m_menuWidget;
    QGridLayout *gridLayout_2;
    QWidget *m_nameAndModeWidget;
    QHBoxLayout *horizontalLayout_2;
    QLabel *m_labelName;
    ClipNameEdit *m_txtClipIdx;
    QLabel *m_labelMode;
    QPushButton *m_btnCopyMode;
    QLabel *m_labelCopyMode;
    QSpacerItem *horizontalSpacer_name;

    class ::ClipName *m_clipNameWidget;

    void setupUi(QWidget *UIBrowser);
    void retranslateUi(QWidget *UIBrowser);

private:
    void setupViewerArea(QWidget *UIBrowser);
    void setupFunctionKeys(QWidget *UIBrowser);
    void setupTitleBar(QWidget *UIBrowser);
    void setupBankArea(QWidget *UIBrowser);
    void setupSmallViewers(QWidget *UIBrowser);
    void setupMenu(QWidget *UIBrowser);
};

}  // namespace Ui
