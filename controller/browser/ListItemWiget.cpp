#include "ListItemWiget.h"

#include <QApplication>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QVBoxLayout>

#include <memory>

#include "ClipCellHost.h"
#include "ClipTableEntry.h"
#include "ExLable.h"
#include "QVRMClient.h"
#include "SettingData.h"
#include "XAVCServerController.h"

namespace {

const char kGrey[] = "background-color: rgb(102, 102, 102);";
const char kGreen[] = "background-color: rgb(0, 255, 0);";
constexpr int kPlaylistBank = 9;
constexpr int kHfrCodec = 8;
constexpr quint8 kBasebandUnit = 21;

bool made(const AppClipObj &c) { return c.clipState == 1 || c.clipState == 2; }

int pgmCount()
{
    const SettingData *settings = SettingData::current();
    return settings ? settings->getPgmCount() : 1;
}

void setStyleIfChanged(QWidget *w, const QString &style)
{
    if (w->styleSheet() != style)
        w->setStyleSheet(style);
}

}  // namespace

ListItemWiget::ListItemWiget(QWidget *parent) : QWidget(parent)
{
    if (objectName().isEmpty())
        setObjectName(QStringLiteral("ListItemWiget"));
    resize(327, 53);
    setMinimumSize(0, 0);
    setMaximumSize(16777215, 16777215);
    setWindowTitle(QStringLiteral("ListItemWiget"));

    Form &f = m_form;
    f.horizontalLayout = new QHBoxLayout(this);
    f.horizontalLayout->setObjectName(QStringLiteral("horizontalLayout"));
    f.horizontalLayout->setSpacing(2);
    f.horizontalLayout->setContentsMargins(0, 0, 0, 0);
    f.m_labelIndex = new ExLable(this);
    f.m_labelIndex->setObjectName(QStringLiteral("m_labelIndex"));
    f.m_labelIndex->setFixedSize(80, 34);
    f.m_labelIndex->setAlignment(Qt::AlignCenter);
    f.horizontalLayout->addWidget(f.m_labelIndex);
    f.m_labelLevel = new QLabel(this);
    f.m_labelLevel->setObjectName(QStringLiteral("m_labelLevel"));
    f.m_labelLevel->setFixedSize(20, 34);
    f.m_labelLevel->setAlignment(Qt::AlignCenter);
    f.horizontalLayout->addWidget(f.m_labelLevel);
    f.m_labelClipName = new ExLable(this);
    f.m_labelClipName->setObjectName(QStringLiteral("m_labelClipName"));
    f.m_labelClipName->setFixedSize(168, 35);
    f.m_labelClipName->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    f.m_labelClipName->setBarMode(1);
    f.horizontalLayout->addWidget(f.m_labelClipName);
    f.widget = new QWidget(this);
    f.widget->setObjectName(QStringLiteral("widget"));
    f.widget->setMinimumSize(12, 0);
    f.widget->setMaximumSize(12, 16777215);
    f.horizontalLayout->addWidget(f.widget);
    f.verticalLayout = new QVBoxLayout(f.widget);
    f.verticalLayout->setObjectName(QStringLiteral("verticalLayout"));
    f.verticalLayout->setSpacing(1);
    f.verticalLayout->setContentsMargins(4, 1, 4, 0);
    f.m_pgm1IndicatorWidget = new QWidget(f.widget);
    f.m_pgm1IndicatorWidget->setObjectName(QStringLiteral("m_pgm1IndicatorWidget"));
    f.m_pgm1IndicatorWidget->setFixedSize(4, 16);
    f.verticalLayout->addWidget(f.m_pgm1IndicatorWidget);
    f.m_pgm2IndicatorWidget = new QWidget(f.widget);
    f.m_pgm2IndicatorWidget->setObjectName(QStringLiteral("m_pgm2IndicatorWidget"));
    f.m_pgm2IndicatorWidget->setFixedSize(4, 16);
    f.verticalLayout->addWidget(f.m_pgm2IndicatorWidget);
    f.m_pgm1IndicatorWidget->setStyleSheet(QLatin1String(kGrey));
    f.m_pgm2IndicatorWidget->setStyleSheet(QLatin1String(kGrey));
    m_clipMenu.setObjectName(QStringLiteral("m_clipMenu"));
}

AppClipObj *ListItemWiget::clip() const { return m_pEntry ? &m_pEntry->clip : nullptr; }

void ListItemWiget::slotArchive() { emit sigArchive(clip()); }

void ListItemWiget::refresh()
{
    if (!m_pEntry)
        return;
    const AppClipObj &c = m_pEntry->clip;
    updateStyle();
    m_form.m_labelIndex->setValue(c.archiveProgress);
    m_form.m_labelClipName->setValue(c.transferProgress);
    updateNameText();
    m_form.m_labelLevel->setText(c.markText);
    update();
}

void ListItemWiget::updateStyle()
{
    if (!m_pEntry)
        return;
    AppClipObj &c = m_pEntry->clip;
    const bool even = m_iRow % 2 == 0;
    QString style = QStringLiteral("ListItemWiget{");
    QWidget *pgm1 = m_form.m_pgm1IndicatorWidget, *pgm2 = m_form.m_pgm2IndicatorWidget;
    if (made(c)) {
        if (c.hasUsageFlags)
            style += QLatin1String("background-color: rgb(214,118,0);");
        else if (c.bank == kPlaylistBank || isClipUsable(&c))
            style += QLatin1String("background-color: rgb(14,114,119);");
        else
            style += QLatin1String("background-color: rgb(6,46,48);");
        const bool two = pgmCount() >= 2;
        pgm1->setFixedHeight(two ? 16 : 33);
        pgm1->setVisible(c.isNetworkCopy);
        pgm2->setVisible(c.isNetworkCopy && two);
        if (c.isNetworkCopy) {
            setStyleIfChanged(pgm1, QLatin1String(canSharePlayOnChannel(&c, 1) ? kGreen : kGrey));
            setStyleIfChanged(pgm2, QLatin1String(two && canSharePlayOnChannel(&c, 2) ? kGreen : kGrey));
        }
    } else {
        style += even ? QLatin1String("background-color: rgb(59,59,59);")
                      : QLatin1String("background-color: rgb(52,52,52);");
        pgm1->hide();
        pgm2->hide();
    }
    if (m_bCurrent)
        style += QLatin1String("border:2px solid rgb(0,255,0);");
    else if (even)
        style += QLatin1String("border-top:1px solid rgb(59,59,59);border-bottom:1px solid rgb(59,59,59);");
    else
        style += QLatin1String("border-top:1px solid rgb(52,52,52);border-bottom:1px solid rgb(52,52,52);");
    style += QLatin1Char('}');
    setStyleIfChanged(this, style);
    updateLabelStyles();
}

void ListItemWiget::updateLabelStyles()
{
    if (!m_pEntry)
        return;
    const AppClipObj &c = m_pEntry->clip;
    QString id, level, name;
    if (c.archived)
        id = c.archiveFailed
                 ? QStringLiteral("border:1px solid; margin-top: 1; margin-bottom: 1; background-color: rgb(216,0,0);")
                 : QStringLiteral("border:1px solid; margin-top: 1; margin-bottom: 1; background-color: rgb(0,170,0);");
    const bool transferring = c.transferProgress >= 0 && c.transferProgress <= 99;
    if (m_iDisplayMode == 4 || m_iDisplayMode == 7) {
        const bool four = m_iDisplayMode == 4;
        const QString big = four ? QStringLiteral("font-size:28px; color:rgb(220,220,220);")
                                 : QStringLiteral("font-size:24px; color:rgb(220,220,220);");
        level += big;
        id += big;
        if (four)
            name += transferring ? QStringLiteral("font-size:17px; color:rgb(220,220,220);")
                                 : QStringLiteral("font-size:24px; color:rgb(220,220,220);");
        else
            name += transferring ? QStringLiteral("font-size:16px; color:rgb(220,220,220);")
                                 : QStringLiteral("font-size:20px; color:rgb(220,220,220);");
    }
    if (made(c) && !c.hasUsageFlags)
        name += (c.bank == kPlaylistBank || isClipUsable(&c)) ? QStringLiteral("color : rgb(220, 220, 220);")
                                                             : QStringLiteral("color : rgb(88, 88, 88);");
    setStyleIfChanged(m_form.m_labelClipName, name);
    setStyleIfChanged(m_form.m_labelLevel, level);
    setStyleIfChanged(m_form.m_labelIndex, id);
}

void ListItemWiget::updateNameText()
{
    const AppClipObj &c = m_pEntry->clip;
    QString text;
    if (c.clipState == 2)
        text = c.clipName;
    else if (c.clipState == 1)
        text = QStringLiteral("Creating...");
    ExLable *label = m_form.m_labelClipName;
    const QFontMetrics metrics(label->font());
    if (metrics.horizontalAdvance(text) > m_iNameWidth) {
        label->setToolTip(text);
        text = metrics.elidedText(text, Qt::ElideRight, m_iNameWidth);
    } else {
        label->setToolTip(QString());
    }
    label->setText(text);
}

bool ListItemWiget::isClipUsable(const AppClipObj *clip)
{
    if (clip->clipState == 1 && clip->transferProgress != -1)
        return false;
    ClipCellHost *host = ClipCellHost::current();
    XAVCServerController *link = host ? host->cellServerLink() : nullptr;
    if (!link || !link->isClipFormatPlayable(clip))
        return false;
    return !clip->isNetworkCopy || link->getServerInfoCopy(clip->sourceServerId).flag7;
}

bool ListItemWiget::canSharePlayOnChannel(AppClipObj *clip, int pgm)
{
    ClipCellHost *host = ClipCellHost::current();
    return host && host->canSharePlayOnChannel(pgm, clip);
}

void ListItemWiget::slotShowContextMenu()
{
    ClipCellHost *host = ClipCellHost::current();
    if (!m_pEntry || !host || !host->cellServerLink())
        return;
    AppClipObj &c = m_pEntry->clip;
    if (!(made(c) && c.isNetworkCopy && c.codec == kHfrCodec && qvr::QVRMClient::instance())) {
        runMenu();
        return;
    }
    // The transcoded file of a network HFR clip is asked for first; the
    // menu opens when the answer came, the GUI thread never waits for it.
    QPointer<ListItemWiget> self(this);
    ClipTableEntry *entry = m_pEntry;
    const QString serverId = c.sourceServerId, clipId = c.sourceClipId;
    host->postManagerRequest([self, entry, serverId, clipId] {
        qvr::ClipInfo info;
        const bool ok = qvr::QVRMClient::instance() && qvr::QVRMClient::getClipInfo(serverId, clipId, &info);
        const qint16 transcoded = AppClipObj(info).fileAux2;
        QMetaObject::invokeMethod(
            qApp,
            [self, entry, ok, transcoded] {
                if (!self || self->m_pEntry != entry)
                    return;  // rebound meanwhile: the answer is of another clip
                if (ok)
                    entry->clip.fileAux2 = transcoded;
                self->runMenu();
            },
            Qt::QueuedConnection);
    });
}

void ListItemWiget::runMenu()
{
    ClipCellHost *host = ClipCellHost::current();
    XAVCServerController *link = host ? host->cellServerLink() : nullptr;
    if (!m_pEntry || !link)
        return;
    const QMetaObject::Connection load =
        connect(this, &ListItemWiget::sigLoadXAVC, this, [](QString serverId, QString clipId) {
            if (ClipCellHost *h = ClipCellHost::current())
                h->loadXAVC(serverId, clipId);
        });
    AppClipObj *c = &m_pEntry->clip;
    if (made(*c)) {
        QAction *copy = m_clipMenu.addAction(tr("Copy to &local"));
        QAction *transcode = m_clipMenu.addAction(tr("Tra&nscode"));
        QAction *loadXavc = m_clipMenu.addAction(tr("Load &XAVC"));
        const bool hfr = link->isHfrClipUsable(c);
        copy->setEnabled(c->isNetworkCopy && c->clipState == 2 && c->transferProgress == -1 &&
                         link->getServerInfoCopy(c->sourceServerId).flag7 &&
                         link->localSettings().model != kBasebandUnit &&
                         (c->codec != kHfrCodec || c->fileAux2 != -1 || hfr) && !c->fileName.isEmpty() &&
                         c->fileName != QLatin1String("CLIP_LINK"));
        transcode->setEnabled(hfr);
        const QString local = link->localServerId();
        const SettingData *settings = SettingData::current();
        bool ok = false;
        const bool basebandLocal = local.left(2).toInt(&ok, 16) == kBasebandUnit && ok;
        const ServerClipId id{c->serverIdText(), c->clipIdText};
        loadXavc->setEnabled(!c->isNetworkCopy && c->serverIdText() == local && c->codec == kHfrCodec &&
                             c->fileAux2 != -1 && basebandLocal && link->transcodeProgressOf(id) == -1 &&
                             !(settings && settings->m_bCutoutMode) && host->uiMode() != 3);
        QPoint at = mapToGlobal(pos());
        at.ry() -= pos().y();
        QAction *chosen = m_clipMenu.exec(at);
        if (chosen && chosen->isEnabled()) {
            if (chosen == copy) {
                host->copyClipToLocal(c);
            } else if (chosen == transcode) {
                // The request waits for the manager: the worker sends it.
                auto snapshot = std::make_shared<AppClipObj>(*c);
                host->postManagerRequest([link, snapshot] { link->transcodeClip(snapshot.get()); });
            } else if (chosen == loadXavc) {
                emit sigLoadXAVC(c->serverIdText(), c->clipIdText);
            }
        }
        m_clipMenu.clear();
    }
    disconnect(load);
}
