#pragma once
// The widget tree of the clip-name panel: name, keyword, memo, rating and
// colour lines above the word area (page tabs, two word grids that the
// panel fills, and the In TC, Original name and Enter buttons).

#include <QCoreApplication>

class ClipNameEdit;
class QCheckBox;
class QGridLayout;
class QHBoxLayout;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QSpacerItem;
class QToolButton;
class QVBoxLayout;
class QWidget;

namespace Ui {

class ClipName {
    Q_DECLARE_TR_FUNCTIONS(ClipName)
public:
    static constexpr int kKeywords = 5;
    static constexpr int kRatings = 4;
    static constexpr int kColours = 8;
    static constexpr int kPages = 4;

    QVBoxLayout *verticalLayout_5, *verticalLayout_2, *verticalLayout_4, *verticalLayout;
    QWidget *widget_20, *widget, *widget_3, *widget_19, *widget_4, *widget_6, *m_AddSpaceWidget, *widget_5;
    QHBoxLayout *horizontalLayout_4, *horizontalLayout_10, *horizontalLayout_2, *horizontalLayout_5,
        *horizontalLayout_24, *horizontalLayout_3, *horizontalLayout_6;
    QCheckBox *m_chkChooseName;
    ClipNameEdit *m_txtInputName;
    QPushButton *m_btnClearNameText;
    QLabel *m_labelMode;
    QPushButton *m_btnCopyMode;
    QLabel *m_labelCopyMode;
    QRadioButton *m_optSelect, *m_optLoad;
    QLabel *label_2;
    QCheckBox *m_chkAddSpace0, *m_chkAddSpace1, *m_chkAddSpace2;
    QLineEdit *m_txtInputBtnText;
    QPushButton *m_btnEditClipName, *m_btnClipNameImport, *m_btnClipNameExport;

    QWidget *m_widgetKWD, *widget_11, *widget_22, *widget_13;
    QHBoxLayout *horizontalLayout_19, *horizontalLayout_11, *horizontalLayout_17, *horizontalLayout_13;
    QCheckBox *m_chkChooseKWD;
    QWidget *m_kwdSlotWidgets[kKeywords];     // widget_12, _14, _16, _18, _23
    QHBoxLayout *m_kwdSlotLayouts[kKeywords];  // horizontalLayout_12, _14, _16, _18, _27
    QLineEdit *m_txtInputKWD[kKeywords];       // m_txtInputKWD1-5
    QPushButton *m_btnClearKWDText[kKeywords];  // m_btnClearKWDText1-5
    QToolButton *m_btnClearAllKWDText;

    QWidget *widget_9, *m_memoWidget, *m_widgetRating, *m_widgetRanking, *m_widgetColor;
    QHBoxLayout *horizontalLayout_20, *horizontalLayout_9, *horizontalLayout_21, *horizontalLayout_22,
        *horizontalLayout_23;
    QCheckBox *m_chkChooseMemo;
    ClipNameEdit *m_txtInputMemo;
    QPushButton *m_btnClearMemoText;
    QPushButton *m_btnRanking[kRatings];  // m_btnRanking0-3
    QPushButton *m_btnColour[kColours];   // m_btnBlack ... m_btnWhite

    QWidget *widget_2, *m_widgetCategory0, *m_widgetCategory1, *m_widgetCategory2, *m_widgetCategory3;
    QHBoxLayout *horizontalLayout;
    QPushButton *m_btnCategory[kPages];  // m_btnCategory0_0_0 ... m_btnCategory3_0_0
    QGridLayout *m_category1GridLayout, *m_category2GridLayout;
    QPushButton *m_btnClipNameInTc, *m_btnClipNameOriginal, *m_btnClipNameEnter;

    void setupUi(QWidget *clipName);
    void retranslateUi(QWidget *clipName);
};

}  // namespace Ui
