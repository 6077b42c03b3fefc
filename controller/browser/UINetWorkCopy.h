#pragma once
// The network server's clips in the 2-Device mode: a server chooser, ten page
// buttons, ten bank buttons (the tenth the playlist bank) and six clip lists,
// one per camera, showing the ten slots of the chosen network page and bank.
// The browser binds the lists and decides the page and bank; the view only
// reflects them and reports the operator's page and bank choices.

#include <QButtonGroup>
#include <QCoreApplication>
#include <QWidget>

#include "QLabelEx.h"

class ListView;
class QHBoxLayout;
class QSpacerItem;
class QVBoxLayout;
class ServerItemWidget;
struct ClipTableEntry;

namespace Ui {

class UINetWorkCopy {
    Q_DECLARE_TR_FUNCTIONS(UINetWorkCopy)
public:
    QHBoxLayout *horizontalLayout_2;
    QWidget *widget_3;
    QVBoxLayout *verticalLayout_2;
    QWidget *widget_2;
    QHBoxLayout *horizontalLayout;
    ServerItemWidget *m_serverItemWidget;
    QWidget *m_pNetPageWidget;
    QHBoxLayout *horizontalLayout_3;
    QSpacerItem *horizontalSpacer;
    QLabelEx *m_lbP1, *m_lbP2, *m_lbP3, *m_lbP4, *m_lbP5, *m_lbP6, *m_lbP7, *m_lbP8, *m_lbP9, *m_lbP0;
    QWidget *m_downEvsWidget;
    QHBoxLayout *horizontalLayout_9;
    ListView *m_downBankA, *m_downBankB, *m_downBankC, *m_downBankD, *m_downBankE, *m_downBankF;
    QSpacerItem *horizontalSpacer_2;
    QWidget *m_pNetBankWidget;
    QVBoxLayout *verticalLayout;
    QLabelEx *m_lbB1, *m_lbB2, *m_lbB3, *m_lbB4, *m_lbB5, *m_lbB6, *m_lbB7, *m_lbB8, *m_lbB9, *m_lbB0;

    void setupUi(QWidget *UINetWorkCopy);
    void retranslateUi(QWidget *UINetWorkCopy);
    // Buttons in page (bank) order 0-9: "1" ... "9", then "0" ("PL").
    QList<QLabelEx *> pageButtons() const;
    QList<QLabelEx *> bankButtons() const;
};

}  // namespace Ui

class UINetWorkCopy : public QWidget {
    Q_OBJECT
public:
    explicit UINetWorkCopy(QWidget *parent = nullptr);
    ~UINetWorkCopy() override;

    // Binds list c to the ten places of page and bank in camera c's block
    // (1000 places each, page × 100 + bank × 10 + slot); a null block leaves
    // its list as it was.
    void showClips(ClipTableEntry *camA, ClipTableEntry *camB, ClipTableEntry *camC, ClipTableEntry *camD,
                   ClipTableEntry *camE, ClipTableEntry *camF, int iPage, int iBank);
    QList<ListView *> bankLists() const;
    void setEvsLayout(bool bHighlighted);

    Ui::UINetWorkCopy ui;
    qint32 m_iCopyMode = 0;
    QButtonGroup m_bankGroup;
    QButtonGroup m_pageGroup;

signals:
    void sigGotoPage(int iPage);
    void sigGotoBank(int iBank);

public slots:
    void slotLabelClicked(LABEL_TYPE type, uint id);
    void slotRemoteServerChanged(int iIndex);
};
