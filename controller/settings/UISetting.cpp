#include "UISetting.h"

#include <QComboBox>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QTreeWidget>

#include "UIFolderDialog.h"
#include "UILog.h"

namespace {

constexpr int kFolderPathRole = Qt::StatusTipRole;

// A folder item with one placeholder child, so that it can be expanded
// before its own folders are known.
QTreeWidgetItem *folderItem(const QString &id, const QString &name, const QString &path)
{
    auto *item = new QTreeWidgetItem;
    item->setText(0, name);
    item->setData(0, Qt::UserRole, id);
    item->setData(0, kFolderPathRole, path);
    item->addChild(new QTreeWidgetItem);
    return item;
}

// A matching item takes the folders and its own subtree is not searched.
void addFolders(QTreeWidgetItem *item, const QString &parentId, const QStringList &folders)
{
    if (item->data(0, Qt::UserRole).toString() == parentId) {
        for (const QString &f : folders) {
            const QStringList parts = f.split(QLatin1Char(':'));
            item->addChild(folderItem(parts.value(0), parts.value(1), parts.value(2)));
        }
        return;
    }
    for (int i = 0; i < item->childCount(); ++i)
        addFolders(item->child(i), parentId, folders);
}

}  // namespace

UISetting::UISetting(QWidget *parent) : QWidget(parent)
{
    auto *row = new QHBoxLayout(this);
    m_optAdvanceAudioEditingYes = new QPushButton(tr("Yes"), this);
    m_optAdvanceAudioEditingYes->setObjectName(QStringLiteral("m_optAdvanceAudioEditingYes"));
    m_optAdvanceAudioEditingNo = new QPushButton(tr("No"), this);
    m_optAdvanceAudioEditingNo->setObjectName(QStringLiteral("m_optAdvanceAudioEditingNo"));
    row->addWidget(m_optAdvanceAudioEditingYes);
    row->addWidget(m_optAdvanceAudioEditingNo);
    m_btnRecord = new QPushButton(tr("Start"), this);
    m_btnRecord->setObjectName(QStringLiteral("m_btnRecord"));
    row->addWidget(m_btnRecord);
    connect(m_btnRecord, &QPushButton::clicked, this, &UISetting::sigToggleRecordButton);
    m_comboDrives = new QComboBox(this);
    m_comboDrives->setObjectName(QStringLiteral("m_comboDrives"));
    m_comboEvsDrives = new QComboBox(this);
    m_comboEvsDrives->setObjectName(QStringLiteral("m_comboEvsDrives"));
    m_txtMgFolder = new QLineEdit(this);
    m_txtMgFolder->setObjectName(QStringLiteral("m_txtMgFolder"));
    m_txtMgFolder->setReadOnly(true);
    row->addWidget(m_comboDrives);
    row->addWidget(m_comboEvsDrives);
    row->addWidget(m_txtMgFolder);
    connect(m_comboDrives, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
            &UISetting::slotComboDriveChanged);
    connect(m_comboEvsDrives, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
            &UISetting::slotComboEvsDriveChanged);
    m_folderDialog = new UIFolderDialog;
    connect(m_folderDialog->folders(), &QTreeWidget::itemExpanded, this, &UISetting::mgFolderItemExpanded);
    connect(m_folderDialog->folders(), &QTreeWidget::currentItemChanged, this, &UISetting::mgFolderItemChanged);
    resetMgFolderTree();
    m_log = new UILog;
    connect(&m_settingData, &SettingData::sigUpdateSetting, this, &UISetting::slotUpdateSetting);
}

UISetting::~UISetting()
{
    delete m_folderDialog;
    delete m_log;
}

void UISetting::slotComboDriveChanged(int iIndex)
{
    if (iIndex != -1)
        m_settingData.m_strMediaGateWayDiskName = m_comboDrives->currentText();
    resetMgFolderTree();
    emit sigSelectedDriveChanged(iIndex);
}

void UISetting::slotComboEvsDriveChanged(int iIndex)
{
    if (iIndex != -1)
        m_settingData.EvsDriveName = m_comboEvsDrives->currentText();
}

void UISetting::resetMgFolderTree()
{
    QTreeWidget *tree = m_folderDialog->folders();
    tree->clear();
    QTreeWidgetItem *root = folderItem(QString(), QStringLiteral("/"), QStringLiteral("/"));
    tree->addTopLevelItem(root);
    mgFolderItemChanged(root, nullptr);
    emit sigSetMGFolder(m_strMgFolderId);
}

void UISetting::mgFolderItemExpanded(QTreeWidgetItem *item)
{
    if (!item)
        return;
    qDeleteAll(item->takeChildren());
    emit sigRetrieveMGFolder(item->data(0, Qt::UserRole).toString());
}

void UISetting::mgFolderItemChanged(QTreeWidgetItem *current, QTreeWidgetItem *)
{
    if (!current)
        return;
    const QFontMetrics metrics(m_txtMgFolder->font());
    m_txtMgFolder->setText(metrics.elidedText(current->data(0, kFolderPathRole).toString(), Qt::ElideRight,
                                              m_txtMgFolder->width() - 10));
    m_strMgFolderId = current->data(0, Qt::UserRole).toString();
}

void UISetting::setMGFolders(const QString &parentId, const QStringList &folders)
{
    QTreeWidget *tree = m_folderDialog->folders();
    for (int i = 0; i < tree->topLevelItemCount(); ++i)
        addFolders(tree->topLevelItem(i), parentId, folders);
}

void UISetting::updatePanelSubs()
{
    for (int panel : {1, 2})
        m_panelSubs[panel] = emit sigPanelConnected(panel);
}
