#include "ClipNameForm.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QSpacerItem>
#include <QToolButton>
#include <QVBoxLayout>

#include "ClipNameEdit.h"

namespace {

template <class T>
T *make(QWidget *parent, const QString &name)
{
    T *w = new T(parent);
    w->setObjectName(name);
    return w;
}

template <class L>
L *layoutOn(QWidget *w, const char *name, int spacing)
{
    L *l = new L(w);
    l->setObjectName(QLatin1String(name));
    l->setSpacing(spacing);
    l->setContentsMargins(0, 0, 0, 0);
    return l;
}

template <class T>
T *fixed(T *w, int width, int height)
{
    w->setFixedSize(width, height);
    return w;
}

template <class T>
T *tall(T *w, int height)
{
    w->setMinimumHeight(height);
    w->setMaximumHeight(height);
    return w;
}

template <class T>
T *clickFocus(T *w)
{
    w->setFocusPolicy(Qt::ClickFocus);
    return w;
}

QSpacerItem *hSpacer(int w = 40, int h = 20) { return new QSpacerItem(w, h, QSizePolicy::Expanding, QSizePolicy::Minimum); }
QSpacerItem *vSpacer(int w, int h) { return new QSpacerItem(w, h, QSizePolicy::Minimum, QSizePolicy::Expanding); }

const char *const kColourNames[] = {"m_btnBlack", "m_btnRed",     "m_btnGreen", "m_btnBlue",
                                    "m_btnYellow", "m_btnMagenta", "m_btnCyan",  "m_btnWhite"};

}  // namespace

void Ui::ClipName::setupUi(QWidget *c)
{
    if (c->objectName().isEmpty())
        c->setObjectName(QStringLiteral("ClipName"));
    c->resize(2037, 521);
    verticalLayout_5 = layoutOn<QVBoxLayout>(c, "verticalLayout_5", 8);
    verticalLayout_5->setContentsMargins(12, 9, 12, 10);

    // Upper area, first line.
    widget_20 = make<QWidget>(c, QStringLiteral("widget_20"));
    verticalLayout_2 = layoutOn<QVBoxLayout>(widget_20, "verticalLayout_2", 6);
    widget = make<QWidget>(widget_20, QStringLiteral("widget"));
    horizontalLayout_4 = layoutOn<QHBoxLayout>(widget, "horizontalLayout_4", 35);
    widget_3 = make<QWidget>(widget, QStringLiteral("widget_3"));
    horizontalLayout_10 = layoutOn<QHBoxLayout>(widget_3, "horizontalLayout_10", 15);
    widget_19 = make<QWidget>(widget_3, QStringLiteral("widget_19"));
    horizontalLayout_2 = layoutOn<QHBoxLayout>(widget_19, "horizontalLayout_2", 0);
    m_chkChooseName = fixed(make<QCheckBox>(widget_19, QStringLiteral("m_chkChooseName")), 111, 38);
    widget_4 = make<QWidget>(widget_19, QStringLiteral("widget_4"));
    horizontalLayout_5 = layoutOn<QHBoxLayout>(widget_4, "horizontalLayout_5", 0);
    m_txtInputName = clickFocus(fixed(make<ClipNameEdit>(widget_4, QStringLiteral("m_txtInputName")), 665, 38));
    m_txtInputName->setMaxLength(32);
    m_btnClearNameText = clickFocus(fixed(make<QPushButton>(widget_4, QStringLiteral("m_btnClearNameText")), 40, 38));
    horizontalLayout_5->addWidget(m_txtInputName);
    horizontalLayout_5->addWidget(m_btnClearNameText);
    horizontalLayout_2->addWidget(m_chkChooseName);
    horizontalLayout_2->addWidget(widget_4);
    m_labelMode = tall(make<QLabel>(widget_3, QStringLiteral("m_labelMode")), 38);
    m_btnCopyMode = fixed(make<QPushButton>(widget_3, QStringLiteral("m_btnCopyMode")), 96, 38);
    m_labelCopyMode = fixed(make<QLabel>(widget_3, QStringLiteral("m_labelCopyMode")), 60, 38);
    m_labelCopyMode->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    widget_6 = make<QWidget>(widget_3, QStringLiteral("widget_6"));
    horizontalLayout_24 = layoutOn<QHBoxLayout>(widget_6, "horizontalLayout_24", 2);
    m_optSelect = fixed(make<QRadioButton>(widget_6, QStringLiteral("m_optSelect")), 80, 38);
    m_optSelect->setChecked(true);
    m_optLoad = fixed(make<QRadioButton>(widget_6, QStringLiteral("m_optLoad")), 80, 38);
    horizontalLayout_24->addWidget(m_optSelect);
    horizontalLayout_24->addWidget(m_optLoad);
    for (QWidget *w : {static_cast<QWidget *>(widget_19), static_cast<QWidget *>(m_labelMode),
                       static_cast<QWidget *>(m_btnCopyMode), static_cast<QWidget *>(m_labelCopyMode), widget_6})
        horizontalLayout_10->addWidget(w);
    horizontalLayout_10->addItem(hSpacer());
    m_AddSpaceWidget = make<QWidget>(widget, QStringLiteral("m_AddSpaceWidget"));
    horizontalLayout_3 = layoutOn<QHBoxLayout>(m_AddSpaceWidget, "horizontalLayout_3", 16);
    label_2 = tall(make<QLabel>(m_AddSpaceWidget, QStringLiteral("label_2")), 38);
    horizontalLayout_3->addWidget(label_2);
    QCheckBox **spaces[] = {&m_chkAddSpace0, &m_chkAddSpace1, &m_chkAddSpace2};
    for (int i = 0; i < 3; ++i) {
        *spaces[i] = clickFocus(tall(make<QCheckBox>(m_AddSpaceWidget, QStringLiteral("m_chkAddSpace%1").arg(i)), 38));
        horizontalLayout_3->addWidget(*spaces[i]);
    }
    m_txtInputBtnText = clickFocus(make<QLineEdit>(widget, QStringLiteral("m_txtInputBtnText")));
    m_txtInputBtnText->setMaxLength(32);
    m_txtInputBtnText->setAlignment(Qt::AlignCenter);
    widget_5 = make<QWidget>(widget, QStringLiteral("widget_5"));
    horizontalLayout_6 = layoutOn<QHBoxLayout>(widget_5, "horizontalLayout_6", 2);
    horizontalLayout_6->setContentsMargins(0, 1, 0, 1);
    m_btnEditClipName = clickFocus(fixed(make<QPushButton>(widget_5, QStringLiteral("m_btnEditClipName")), 96, 38));
    m_btnEditClipName->setCheckable(true);
    m_btnClipNameImport = clickFocus(fixed(make<QPushButton>(widget_5, QStringLiteral("m_btnClipNameImport")), 96, 38));
    m_btnClipNameExport = clickFocus(fixed(make<QPushButton>(widget_5, QStringLiteral("m_btnClipNameExport")), 96, 38));
    for (QPushButton *b : {m_btnEditClipName, m_btnClipNameImport, m_btnClipNameExport}) {
        b->setStyleSheet(QString());
        horizontalLayout_6->addWidget(b);
    }
    horizontalLayout_4->addWidget(widget_3);
    horizontalLayout_4->addItem(hSpacer());
    horizontalLayout_4->addWidget(m_AddSpaceWidget);
    horizontalLayout_4->addWidget(m_txtInputBtnText);
    horizontalLayout_4->addWidget(widget_5);

    // Keyword line.
    m_widgetKWD = make<QWidget>(widget_20, QStringLiteral("m_widgetKWD"));
    horizontalLayout_19 = layoutOn<QHBoxLayout>(m_widgetKWD, "horizontalLayout_19", 0);
    widget_11 = make<QWidget>(m_widgetKWD, QStringLiteral("widget_11"));
    horizontalLayout_11 = layoutOn<QHBoxLayout>(widget_11, "horizontalLayout_11", 0);
    m_chkChooseKWD = fixed(make<QCheckBox>(widget_11, QStringLiteral("m_chkChooseKWD")), 111, 38);
    m_chkChooseKWD->setStyleSheet(QString());
    horizontalLayout_11->addWidget(m_chkChooseKWD);
    widget_22 = make<QWidget>(m_widgetKWD, QStringLiteral("widget_22"));
    horizontalLayout_17 = layoutOn<QHBoxLayout>(widget_22, "horizontalLayout_17", 15);
    static const char *const slotWidgets[] = {"widget_12", "widget_14", "widget_16", "widget_18", "widget_23"};
    static const char *const slotLayouts[] = {"horizontalLayout_12", "horizontalLayout_14", "horizontalLayout_16",
                                              "horizontalLayout_18", "horizontalLayout_27"};
    for (int i = 0; i < kKeywords; ++i) {
        QWidget *slot = make<QWidget>(widget_22, QLatin1String(slotWidgets[i]));
        m_kwdSlotWidgets[i] = slot;
        m_kwdSlotLayouts[i] = layoutOn<QHBoxLayout>(slot, slotLayouts[i], 0);
        m_txtInputKWD[i] = clickFocus(make<QLineEdit>(slot, QStringLiteral("m_txtInputKWD%1").arg(i + 1)));
        m_txtInputKWD[i]->setMinimumSize(283, 38);
        m_txtInputKWD[i]->setMaximumSize(i == kKeywords - 1 ? 284 : 283, 38);
        m_txtInputKWD[i]->setMaxLength(32);
        m_btnClearKWDText[i] =
            clickFocus(fixed(make<QPushButton>(slot, QStringLiteral("m_btnClearKWDText%1").arg(i + 1)), 40, 38));
        m_kwdSlotLayouts[i]->addWidget(m_txtInputKWD[i]);
        m_kwdSlotLayouts[i]->addWidget(m_btnClearKWDText[i]);
        horizontalLayout_17->addWidget(slot);
    }
    widget_13 = make<QWidget>(m_widgetKWD, QStringLiteral("widget_13"));
    horizontalLayout_13 = layoutOn<QHBoxLayout>(widget_13, "horizontalLayout_13", 0);
    horizontalLayout_13->setContentsMargins(15, 0, 0, 0);
    horizontalLayout_13->addItem(hSpacer());
    m_btnClearAllKWDText = fixed(make<QToolButton>(widget_13, QStringLiteral("m_btnClearAllKWDText")), 96, 38);
    horizontalLayout_13->addWidget(m_btnClearAllKWDText);
    horizontalLayout_19->addWidget(widget_11);
    horizontalLayout_19->addWidget(widget_22);
    horizontalLayout_19->addWidget(widget_13);

    // Memo, rating and colour line.
    widget_9 = make<QWidget>(widget_20, QStringLiteral("widget_9"));
    horizontalLayout_20 = layoutOn<QHBoxLayout>(widget_9, "horizontalLayout_20", 15);
    m_memoWidget = make<QWidget>(widget_9, QStringLiteral("m_memoWidget"));
    horizontalLayout_9 = layoutOn<QHBoxLayout>(m_memoWidget, "horizontalLayout_9", 0);
    m_chkChooseMemo = fixed(make<QCheckBox>(m_memoWidget, QStringLiteral("m_chkChooseMemo")), 111, 38);
    m_txtInputMemo = clickFocus(fixed(make<ClipNameEdit>(m_memoWidget, QStringLiteral("m_txtInputMemo")), 1025, 38));
    m_txtInputMemo->setStyleSheet(QString());
    m_txtInputMemo->setMaxLength(256);
    m_btnClearMemoText = clickFocus(fixed(make<QPushButton>(m_memoWidget, QStringLiteral("m_btnClearMemoText")), 40, 38));
    horizontalLayout_9->addWidget(m_chkChooseMemo);
    horizontalLayout_9->addWidget(m_txtInputMemo);
    horizontalLayout_9->addWidget(m_btnClearMemoText);
    m_widgetRating = make<QWidget>(widget_9, QStringLiteral("m_widgetRating"));
    horizontalLayout_21 = layoutOn<QHBoxLayout>(m_widgetRating, "horizontalLayout_21", 6);
    m_widgetRanking = fixed(make<QWidget>(m_widgetRating, QStringLiteral("m_widgetRanking")), 345, 38);
    horizontalLayout_21->addWidget(m_widgetRanking);
    horizontalLayout_22 = layoutOn<QHBoxLayout>(m_widgetRanking, "horizontalLayout_22", 1);
    for (int i = 0; i < kRatings; ++i) {
        m_btnRanking[i] = tall(make<QPushButton>(m_widgetRanking, QStringLiteral("m_btnRanking%1").arg(i)), 38);
        m_btnRanking[i]->setCheckable(true);
        horizontalLayout_22->addWidget(m_btnRanking[i]);
    }
    m_widgetColor = fixed(make<QWidget>(widget_9, QStringLiteral("m_widgetColor")), 345, 38);
    horizontalLayout_23 = layoutOn<QHBoxLayout>(m_widgetColor, "horizontalLayout_23", 1);
    for (int i = 0; i < kColours; ++i) {
        m_btnColour[i] = tall(make<QPushButton>(m_widgetColor, QLatin1String(kColourNames[i])), 38);
        m_btnColour[i]->setCheckable(true);
        horizontalLayout_23->addWidget(m_btnColour[i]);
    }
    horizontalLayout_20->addWidget(m_memoWidget);
    horizontalLayout_20->addWidget(m_widgetRating);
    horizontalLayout_20->addWidget(m_widgetColor);
    horizontalLayout_20->addItem(hSpacer());
    verticalLayout_2->addWidget(widget);
    verticalLayout_2->addWidget(m_widgetKWD);
    verticalLayout_2->addWidget(widget_9);

    // Word area.
    widget_2 = make<QWidget>(c, QStringLiteral("widget_2"));
    horizontalLayout = layoutOn<QHBoxLayout>(widget_2, "horizontalLayout", 8);
    m_widgetCategory0 = tall(make<QWidget>(widget_2, QStringLiteral("m_widgetCategory0")), 354);
    verticalLayout_4 = layoutOn<QVBoxLayout>(m_widgetCategory0, "verticalLayout_4", 1);
    for (int p = 0; p < kPages; ++p) {
        m_btnCategory[p] =
            clickFocus(fixed(make<QPushButton>(m_widgetCategory0, QStringLiteral("m_btnCategory%1_0_0").arg(p)), 170, 70));
        verticalLayout_4->addWidget(m_btnCategory[p]);
    }
    verticalLayout_4->addItem(vSpacer(20, 40));
    m_widgetCategory1 = tall(make<QWidget>(widget_2, QStringLiteral("m_widgetCategory1")), 354);
    m_category1GridLayout = layoutOn<QGridLayout>(m_widgetCategory1, "m_category1GridLayout", 1);
    m_widgetCategory2 = tall(make<QWidget>(widget_2, QStringLiteral("m_widgetCategory2")), 354);
    m_category2GridLayout = layoutOn<QGridLayout>(m_widgetCategory2, "m_category2GridLayout", 1);
    m_widgetCategory3 = tall(make<QWidget>(widget_2, QStringLiteral("m_widgetCategory3")), 354);
    verticalLayout = layoutOn<QVBoxLayout>(m_widgetCategory3, "verticalLayout", 1);
    m_btnClipNameInTc = clickFocus(fixed(make<QPushButton>(m_widgetCategory3, QStringLiteral("m_btnClipNameInTc")), 163, 70));
    m_btnClipNameOriginal =
        clickFocus(fixed(make<QPushButton>(m_widgetCategory3, QStringLiteral("m_btnClipNameOriginal")), 163, 70));
    m_btnClipNameEnter = clickFocus(fixed(make<QPushButton>(m_widgetCategory3, QStringLiteral("m_btnClipNameEnter")), 163, 141));
    for (QPushButton *b : {m_btnClipNameInTc, m_btnClipNameOriginal, m_btnClipNameEnter})
        b->setStyleSheet(QStringLiteral("font-size:24px;"));
    verticalLayout->addWidget(m_btnClipNameInTc);
    verticalLayout->addWidget(m_btnClipNameOriginal);
    verticalLayout->addItem(vSpacer(20, 18));
    verticalLayout->addWidget(m_btnClipNameEnter);
    horizontalLayout->addWidget(m_widgetCategory0);
    horizontalLayout->addItem(new QSpacerItem(2, 0, QSizePolicy::Expanding, QSizePolicy::Minimum));
    horizontalLayout->addWidget(m_widgetCategory1);
    horizontalLayout->addWidget(m_widgetCategory2);
    horizontalLayout->addWidget(m_widgetCategory3);

    verticalLayout_5->addWidget(widget_20);
    verticalLayout_5->addWidget(widget_2);
    retranslateUi(c);
}

void Ui::ClipName::retranslateUi(QWidget *c)
{
    c->setWindowTitle(tr("ClipName"));
    m_chkChooseName->setText(tr("Name:"));
    m_btnClearNameText->setText(QString());
    m_labelMode->setText(tr("Mode:"));
    m_btnCopyMode->setText(tr("CAM"));
    m_labelCopyMode->setText(tr("CAM"));
    m_optSelect->setText(tr("Select"));
    m_optLoad->setText(tr("Load"));
    label_2->setText(tr("Add space:"));
    m_chkAddSpace0->setText(tr("After 1"));
    m_chkAddSpace1->setText(tr("After 2"));
    m_chkAddSpace2->setText(tr("After 3"));
    m_btnEditClipName->setText(tr("Edit"));
    m_btnClipNameImport->setText(tr("Import"));
    m_btnClipNameExport->setText(tr("Export"));
    m_chkChooseKWD->setText(tr("KW:"));
    for (QPushButton *b : m_btnClearKWDText)
        b->setText(QString());
    m_btnClearAllKWDText->setText(QString());
    m_chkChooseMemo->setText(tr("Memo:"));
    m_btnClearMemoText->setText(QString());
    for (QPushButton *b : m_btnRanking)
        b->setText(QString());
    for (QPushButton *b : m_btnColour)
        b->setText(QString());
    for (QPushButton *b : m_btnCategory)
        b->setText(QString());
    m_btnClipNameInTc->setText(tr("In TC"));
    m_btnClipNameOriginal->setText(tr("Original name"));
    m_btnClipNameEnter->setText(tr("Enter"));
}
