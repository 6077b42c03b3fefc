#include "UIFolderDialog.h"

#include <QCoreApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QPushButton>
#include <QSpacerItem>
#include <QTreeWidget>
#include <QVBoxLayout>

void UIFolderDialog::Form::setupUi(QDialog *dialog)
{
    if (dialog->objectName().isEmpty())
        dialog->setObjectName(QStringLiteral("UIFolderDialog"));
    dialog->resize(960, 540);
    verticalLayout = new QVBoxLayout(dialog);
    verticalLayout->setSpacing(6);
    verticalLayout->setContentsMargins(11, 11, 11, 11);
    verticalLayout->setObjectName(QStringLiteral("verticalLayout"));

    m_mgFolders = new QTreeWidget(dialog);
    m_mgFolders->setObjectName(QStringLiteral("m_mgFolders"));
    m_mgFolders->setColumnCount(2);
    m_mgFolders->headerItem()->setText(1, QString());
    m_mgFolders->setMinimumSize(0, 0);
    m_mgFolders->setMaximumSize(16777215, 16777215);
    m_mgFolders->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_mgFolders->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    m_mgFolders->setRootIsDecorated(true);
    m_mgFolders->setAllColumnsShowFocus(false);
    m_mgFolders->setWordWrap(false);
    m_mgFolders->header()->setVisible(false);
    m_mgFolders->setHeaderHidden(true);
    m_mgFolders->header()->setCascadingSectionResizes(true);
    m_mgFolders->header()->setDefaultSectionSize(300);
    m_mgFolders->header()->setMinimumSectionSize(100);
    m_mgFolders->header()->setStretchLastSection(true);
    verticalLayout->addWidget(m_mgFolders);

    horizontalLayout = new QHBoxLayout();
    horizontalLayout->setSpacing(6);
    horizontalLayout->setObjectName(QStringLiteral("horizontalLayout"));
    spacer = new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum);
    horizontalLayout->addItem(spacer);
    m_pOKBtn = new QPushButton(dialog);
    m_pOKBtn->setObjectName(QStringLiteral("m_pOKBtn"));
    m_pOKBtn->setMinimumSize(60, 26);
    horizontalLayout->addWidget(m_pOKBtn);
    m_pCancelBtn = new QPushButton(dialog);
    m_pCancelBtn->setObjectName(QStringLiteral("m_pCancelBtn"));
    m_pCancelBtn->setMinimumSize(60, 26);
    horizontalLayout->addWidget(m_pCancelBtn);
    verticalLayout->addLayout(horizontalLayout);

    retranslateUi(dialog);
}

void UIFolderDialog::Form::retranslateUi(QDialog *dialog)
{
    dialog->setWindowTitle(QCoreApplication::translate("UIFolderDialog", "UIFolderDialog"));
    m_mgFolders->headerItem()->setText(0, QCoreApplication::translate("UIFolderDialog", "Name"));
    m_pOKBtn->setText(QCoreApplication::translate("UIFolderDialog", "OK"));
    m_pCancelBtn->setText(QCoreApplication::translate("UIFolderDialog", "Cancel"));
}

UIFolderDialog::UIFolderDialog() : QDialog(nullptr), ui(new Form)
{
    ui->setupUi(this);
    setWindowTitle(QCoreApplication::translate("UIFolderDialog", "Select archive folder"));
    setWindowFlags(Qt::Dialog | Qt::WindowCloseButtonHint);
    connect(ui->m_pOKBtn, &QPushButton::clicked, this, &QDialog::accept);
    connect(ui->m_pCancelBtn, &QPushButton::clicked, this, &QDialog::reject);
}

UIFolderDialog::~UIFolderDialog() { delete ui; }
