#include "UINetWorkCopy.h"

#include "FormBuilders.h"

#include <QComboBox>
#include <QDebug>
#include <QHBoxLayout>
#include <QSpacerItem>
#include <QVBoxLayout>

#include "ListView.h"
#include "ServerItemWidget.h"
#include "SettingData.h"

namespace {

using formbuild::layoutOn;
using formbuild::make;

QLabelEx *labelButton(QWidget *parent, const char *name)
{
    QLabelEx *b = make<QLabelEx>(parent, name);
    b->setMinimumSize(QSize(0, 0));
    b->setFocusPolicy(Qt::NoFocus);
    b->setCheckable(true);
    return b;
}

const char kDim[] = "font-size:22px;font-weight:bold;color:rgb(140,140,140);";
const char kLit[] = "font-size:22px;font-weight:bold;color:rgb(220,220,220);";

// Dims every button and lights and checks the chosen one.
void light(const QList<QLabelEx *> &buttons, int chosen)
{
    for (QLabelEx *b : buttons)
        b->setStyleSheet(QLatin1String(kDim));
    buttons.at(chosen)->setStyleSheet(QLatin1String(kLit));
    buttons.at(chosen)->setChecked(true);
}

}  // namespace

namespace Ui {

void UINetWorkCopy::setupUi(QWidget *UINetWorkCopy)
{
    if (UINetWorkCopy->objectName().isEmpty())
        UINetWorkCopy->setObjectName(QStringLiteral("UINetWorkCopy"));
    UINetWorkCopy->resize(1246, 273);
    horizontalLayout_2 = layoutOn<QHBoxLayout>(UINetWorkCopy, "horizontalLayout_2", 5, 9, 10, 10, 11);
    widget_3 = make<QWidget>(UINetWorkCopy, "widget_3");
    verticalLayout_2 = layoutOn<QVBoxLayout>(widget_3, "verticalLayout_2", 8, 0, 0, 0, 0);
    widget_2 = make<QWidget>(widget_3, "widget_2");
    horizontalLayout = layoutOn<QHBoxLayout>(widget_2, "horizontalLayout", 0, 0, 0, 3, 0);
    m_serverItemWidget = make<ServerItemWidget>(widget_2, "m_serverItemWidget");
    m_serverItemWidget->setFixedSize(682, 38);
    horizontalLayout->addWidget(m_serverItemWidget);
    m_pNetPageWidget = make<QWidget>(widget_2, "m_pNetPageWidget");
    m_pNetPageWidget->setFixedSize(459, 38);
    horizontalLayout_3 = layoutOn<QHBoxLayout>(m_pNetPageWidget, "horizontalLayout_3", 2, 0, 0, 0, 0);
    horizontalSpacer = new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum);
    horizontalLayout_3->addItem(horizontalSpacer);
    QLabelEx **pages[] = {&m_lbP1, &m_lbP2, &m_lbP3, &m_lbP4, &m_lbP5, &m_lbP6, &m_lbP7, &m_lbP8, &m_lbP9, &m_lbP0};
    const char *pageNames[] = {"m_lbP1", "m_lbP2", "m_lbP3", "m_lbP4", "m_lbP5",
                               "m_lbP6", "m_lbP7", "m_lbP8", "m_lbP9", "m_lbP0"};
    for (int i = 0; i < 10; ++i) {
        *pages[i] = labelButton(m_pNetPageWidget, pageNames[i]);
        horizontalLayout_3->addWidget(*pages[i]);
    }
    horizontalLayout->addWidget(m_pNetPageWidget);
    verticalLayout_2->addWidget(widget_2);

    m_downEvsWidget = make<QWidget>(widget_3, "m_downEvsWidget");
    horizontalLayout_9 = layoutOn<QHBoxLayout>(m_downEvsWidget, "horizontalLayout_9", 5, 2, 2, 3, 2);
    ListView **lists[] = {&m_downBankA, &m_downBankB, &m_downBankC, &m_downBankD, &m_downBankE, &m_downBankF};
    const char *listNames[] = {"m_downBankA", "m_downBankB", "m_downBankC", "m_downBankD", "m_downBankE", "m_downBankF"};
    for (int i = 0; i < 6; ++i) {
        *lists[i] = make<ListView>(m_downEvsWidget, listNames[i]);
        (*lists[i])->setMinimumSize(QSize(0, 0));
        (*lists[i])->setMaximumSize(QSize(16777215, 16777215));
        horizontalLayout_9->addWidget(*lists[i]);
    }
    horizontalSpacer_2 = new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum);
    horizontalLayout_9->addItem(horizontalSpacer_2);
    verticalLayout_2->addWidget(m_downEvsWidget);
    horizontalLayout_2->addWidget(widget_3);

    m_pNetBankWidget = make<QWidget>(UINetWorkCopy, "m_pNetBankWidget");
    verticalLayout = layoutOn<QVBoxLayout>(m_pNetBankWidget, "verticalLayout", 3, 0, 0, 0, 3);
    QLabelEx **banks[] = {&m_lbB1, &m_lbB2, &m_lbB3, &m_lbB4, &m_lbB5, &m_lbB6, &m_lbB7, &m_lbB8, &m_lbB9, &m_lbB0};
    const char *bankNames[] = {"m_lbB1", "m_lbB2", "m_lbB3", "m_lbB4", "m_lbB5",
                               "m_lbB6", "m_lbB7", "m_lbB8", "m_lbB9", "m_lbB0"};
    for (int i = 0; i < 10; ++i) {
        *banks[i] = labelButton(m_pNetBankWidget, bankNames[i]);
        verticalLayout->addWidget(*banks[i]);
    }
    horizontalLayout_2->addWidget(m_pNetBankWidget);

    retranslateUi(UINetWorkCopy);
    QMetaObject::connectSlotsByName(UINetWorkCopy);
}

void UINetWorkCopy::retranslateUi(QWidget *UINetWorkCopy)
{
    UINetWorkCopy->setWindowTitle(tr("UINetWorkCopy"));
    const char *pageTexts[] = {"1", "2", "3", "4", "5", "6", "7", "8", "9", "0"};
    const char *bankTexts[] = {"1", "2", "3", "4", "5", "6", "7", "8", "9", "PL"};
    const QList<QLabelEx *> p = pageButtons(), b = bankButtons();
    for (int i = 0; i < 10; ++i) {
        p[i]->setText(tr(pageTexts[i]));
        b[i]->setText(tr(bankTexts[i]));
    }
}

QList<QLabelEx *> UINetWorkCopy::pageButtons() const
{
    return {m_lbP1, m_lbP2, m_lbP3, m_lbP4, m_lbP5, m_lbP6, m_lbP7, m_lbP8, m_lbP9, m_lbP0};
}

QList<QLabelEx *> UINetWorkCopy::bankButtons() const
{
    return {m_lbB1, m_lbB2, m_lbB3, m_lbB4, m_lbB5, m_lbB6, m_lbB7, m_lbB8, m_lbB9, m_lbB0};
}

}  // namespace Ui

UINetWorkCopy::UINetWorkCopy(QWidget *parent) : QWidget(parent)
{
    m_bankGroup.setExclusive(true);
    m_pageGroup.setExclusive(true);
    ui.setupUi(this);
    const QList<QLabelEx *> banks = ui.bankButtons(), pages = ui.pageButtons();
    for (int i = 0; i < 10; ++i) {
        QLabelEx *b = banks[i];
        m_bankGroup.addButton(b);
        b->setLabel(LabelBank, uint(i));
        b->setCheckable(true);
        connect(b, &QLabelEx::sigLabelClicked, this, &UINetWorkCopy::slotLabelClicked);
        b->setFixedSize(45, 38);
    }
    for (int i = 0; i < 10; ++i) {
        QLabelEx *p = pages[i];
        m_pageGroup.addButton(p);
        p->setLabel(LabelPage, uint(i));
        p->setCheckable(true);
        connect(p, &QLabelEx::sigLabelClicked, this, &UINetWorkCopy::slotLabelClicked);
        p->setFixedSize(45, 38);
    }
    const QList<ListView *> lists = bankLists();
    for (int k = 0; k < lists.size(); ++k) {
        lists[k]->setCam(CamNum(k + 1));
        lists[k]->setRemote(true);
    }
    ui.m_lbB0->setEnabled(false);
    for (QLabelEx *b : banks + pages)
        b->setFixedSize(44, 38);
    ui.m_serverItemWidget->setCompactLayout();
    connect(ui.m_serverItemWidget->serverComboBox(), QOverload<int>::of(&QComboBox::currentIndexChanged), this,
            &UINetWorkCopy::slotRemoteServerChanged);
}

UINetWorkCopy::~UINetWorkCopy() = default;

QList<ListView *> UINetWorkCopy::bankLists() const
{
    return {ui.m_downBankA, ui.m_downBankB, ui.m_downBankC, ui.m_downBankD, ui.m_downBankE, ui.m_downBankF};
}

void UINetWorkCopy::setEvsLayout(bool bHighlighted)
{
    ui.m_downEvsWidget->setFixedSize(1145, 356);
    ui.m_downEvsWidget->setStyleSheet(bHighlighted
                                          ? QStringLiteral("QWidget#m_downEvsWidget{border: 2px outset solid rgb(178, 178, 178);}")
                                          : QStringLiteral("QWidget#m_downEvsWidget{margin-left: 0; border: none;}"));
}

void UINetWorkCopy::slotLabelClicked(LABEL_TYPE type, uint id)
{
    if (type == LabelBank)
        emit sigGotoBank(int(id));
    else
        emit sigGotoPage(int(id));
}

void UINetWorkCopy::slotRemoteServerChanged(int)
{
    if (SettingData::current())
        ui.m_lbB0->setEnabled(true);
}

void UINetWorkCopy::showClips(ClipTableEntry *camA, ClipTableEntry *camB, ClipTableEntry *camC, ClipTableEntry *camD,
                              ClipTableEntry *camE, ClipTableEntry *camF, int iPage, int iBank)
{
    if (iPage < 0 || iPage > 9 || iBank < 0 || iBank > 9) {
        qWarning() << "File:" << __FILE__ << "Line:" << __LINE__;
        qWarning() << "Warning: iCurPage or iCurBank out of area";
        return;
    }
    ClipTableEntry *blocks[] = {camA, camB, camC, camD, camE, camF};
    const QList<ListView *> lists = bankLists();
    const int first = iPage * 100 + iBank * 10;
    for (int c = 0; c < 6; ++c)
        if (blocks[c])
            lists[c]->bindClips(blocks[c] + first);
    light(ui.bankButtons(), iBank);
    light(ui.pageButtons(), iPage);
}
