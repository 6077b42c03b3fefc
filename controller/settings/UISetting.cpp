#include "UISetting.h"

#include <QComboBox>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QTreeWidget>

#include "ServerListWidget.h"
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
    m_serverListWidget = new ServerListWidget(this);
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
    m_combMediaGateway = new QComboBox(this);
    m_combMediaGateway->setObjectName(QStringLiteral("m_combMediaGateway"));
    m_btnSetMediaGateway = new QPushButton(tr("Set"), this);
    m_btnSetMediaGateway->setObjectName(QStringLiteral("m_btnSetMediaGateway"));
    m_btnSetMgFolder = new QPushButton(tr("Folder"), this);
    m_btnSetMgFolder->setObjectName(QStringLiteral("m_btnSetMgFolder"));
    m_btnSetMgFolder->setFixedSize(64, 26);
    m_btnSetMgFolder->setFocusPolicy(Qt::ClickFocus);
    row->addWidget(m_combMediaGateway);
    row->addWidget(m_btnSetMediaGateway);
    row->addWidget(m_btnSetMgFolder);
    connect(m_combMediaGateway, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
            QOverload<int>::of(&UISetting::slotMediaGatewayChanged));
    connect(m_btnSetMediaGateway, &QPushButton::clicked, this,
            QOverload<>::of(&UISetting::slotMediaGatewayChanged));
    connect(m_btnSetMgFolder, &QPushButton::clicked, this, &UISetting::btnSetMgFolder);
    connect(m_comboDrives, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
            &UISetting::slotComboDriveChanged);
    connect(m_comboEvsDrives, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
            &UISetting::slotComboEvsDriveChanged);
    m_folderDialog = new UIFolderDialog;
    m_folderDialog->installEventFilter(this);
    connect(m_folderDialog->folders(), &QTreeWidget::itemExpanded, this, &UISetting::mgFolderItemExpanded);
    // Picking in the tree chooses nothing until the dialog is accepted.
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

void UISetting::slotInitMgws(QVector<qvr::MgwInfo> mgws)
{
    m_mapMgwIp.clear();
    {
        const QSignalBlocker block(m_combMediaGateway);
        m_combMediaGateway->clear();
    }
    int stored = -1;
    for (int i = 0; i < mgws.size(); ++i) {
        const qvr::MgwInfo &m = mgws.at(i);
        m_mapMgwIp[m.text1] = m.text3;
        const QSignalBlocker block(m_combMediaGateway);
        m_combMediaGateway->addItem(m.text3, m.text1);
        if (m.text3 == m_settingData.m_strMeidaGateWayIp)
            stored = i;
    }
    const int index = mgws.isEmpty() ? -1 : (stored >= 0 ? stored : 0);
    // Through -1 so that the gateway is applied even when it was current.
    m_combMediaGateway->setCurrentIndex(-1);
    m_combMediaGateway->setCurrentIndex(index);
}

void UISetting::slotMediaGatewayChanged(int) { slotMediaGatewayChanged(); }

void UISetting::slotMediaGatewayChanged()
{
    m_comboDrives->clear();
    m_comboEvsDrives->clear();
    resetMgFolderTree();
    const QString id = m_combMediaGateway->currentData(Qt::UserRole).toString();
    const auto it = m_mapMgwIp.constFind(id);
    if (m_combMediaGateway->currentIndex() < 0 || it == m_mapMgwIp.constEnd())
        return;
    m_settingData.m_strMeidaGateWayIp = it.value();
    emit sigSetMGIpAddress(id, it.value());
}

void UISetting::btnSetMgFolder()
{
    if (sender() == m_btnSetMgFolder) {
        m_folderDialog->move((width() - m_folderDialog->width()) / 2, (height() - m_folderDialog->height()) / 2);
        if (m_folderDialog->exec() != QDialog::Accepted) {
            m_folderDialog->close();
            return;
        }
        mgFolderItemChanged(m_folderDialog->folders()->currentItem(), nullptr);
    }
    emit sigSetMGFolder(m_strMgFolderId);
}

void UISetting::updateFolder() { mgFolderItemChanged(m_folderDialog->folders()->currentItem(), nullptr); }

bool UISetting::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_folderDialog && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent *>(event)->key();
        if (key == Qt::Key_Escape)
            m_folderDialog->hide();
        else if (key == Qt::Key_Return || key == Qt::Key_Enter)
            updateFolder();
    }
    return QWidget::eventFilter(watched, event);
}
