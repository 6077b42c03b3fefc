#include "CombServers.h"

#include <QHBoxLayout>
#include <QMutexLocker>

#include "SettingData.h"
#include "UIComboBox.h"

void Ui::CombServers::setupUi(QWidget *w)
{
    if (w->objectName().isEmpty())
        w->setObjectName(QStringLiteral("CombServers"));
    w->resize(263, 52);
    w->setWindowTitle(QStringLiteral("CombServers"));
    horizontalLayout = new QHBoxLayout(w);
    horizontalLayout->setObjectName(QStringLiteral("horizontalLayout"));
    horizontalLayout->setSpacing(0);
    horizontalLayout->setContentsMargins(0, 0, 0, 0);
    m_combServers = new UIComboBox(w);
    m_combServers->setObjectName(QStringLiteral("m_combServers"));
    m_combServers->setFixedSize(250, 38);
    horizontalLayout->addWidget(m_combServers);
}

namespace {

// The store's servers and local id, read under its lock.
struct ServerList {
    QVector<XAVServerConfig> servers;
    QString localId;
    bool haveStore = false;
};

ServerList readServers()
{
    ServerList l;
    SettingData *s = SettingData::current();
    if (!s)
        return l;
    QMutexLocker lock(&s->m_mutex);
    l.servers = s->m_vecServers;
    l.localId = s->m_strLocalServerId;
    l.haveStore = true;
    return l;
}

}  // namespace

CombServers::CombServers(QWidget *parent) : QWidget(parent)
{
    ui.setupUi(this);
    connect(ui.m_combServers, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
            &CombServers::sigIndexChanged);
}

QString CombServers::currentId() const
{
    const QVariant v = ui.m_combServers->currentData(Qt::UserRole);
    return v.canConvert<QString>() ? v.toString() : QString();
}

int CombServers::indexOfId(const QString &id) const
{
    const int i = ui.m_combServers->findData(id, Qt::UserRole, Qt::MatchExactly | Qt::MatchCaseSensitive);
    return i < 0 ? 0 : i;
}

void CombServers::initCombServers(QString strId, bool bAddServer)
{
    UIComboBox *box = ui.m_combServers;
    box->blockSignals(true);
    const QString previous = currentId();
    box->clear();
    const ServerList l = readServers();
    if (l.haveStore && !l.servers.isEmpty()) {
        if (m_bMappingMode) {
            addColoredListItem(box, true, QLatin1String(kNoMapping), false);
            box->setItemData(0, QLatin1String(kNoMapping), Qt::UserRole);
        }
        for (const XAVServerConfig &s : l.servers) {
            const bool local = s.id == l.localId;
            if (m_bMappingMode && local)
                continue;
            addColoredListItem(box, s.isConnected, s.name, local);
            box->setItemData(box->count() - 1, s.id, Qt::UserRole);
        }
    }
    const int index = indexOfId(strId.isEmpty() ? previous : strId);
    if (bAddServer) {
        box->setCurrentIndex(index);
        box->blockSignals(false);
        return;
    }
    box->setCurrentIndex(-1);
    box->blockSignals(false);
    if (box->count() > 0)
        box->setCurrentIndex(index);
}

void CombServers::combServersChanged(QString strServerId)
{
    UIComboBox *box = ui.m_combServers;
    box->blockSignals(true);
    const QString previous = currentId();
    const ServerList l = readServers();
    XAVServerConfig record;
    for (const XAVServerConfig &s : l.servers)
        if (s.id == strServerId) {
            record = s;
            break;
        }
    const bool local = record.id == l.localId;
    if (!(local && m_bMappingMode)) {
        const int found = box->findData(strServerId, Qt::UserRole, Qt::MatchExactly | Qt::MatchCaseSensitive);
        if (found < 0) {
            addColoredListItem(box, record.isConnected, record.name, local);
            box->setItemData(box->count() - 1, record.id, Qt::UserRole);
        } else {
            setColoredListItem(box, found, record.isConnected, record.name, local);
            box->setItemData(found, record.id, Qt::UserRole);
        }
    }
    const int index = indexOfId(previous);
    box->setCurrentIndex(index);
    box->blockSignals(false);
    box->slotSetCurrentTextColor(index);
}
