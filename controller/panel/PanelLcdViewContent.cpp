// The content areas of the on-screen LCD: output channels, playlist line and
// table with the painted header, the message-line commands, the server
// list, search results and extended messages.
#include "PanelLcdView.h"

#include <QFontMetrics>
#include <QGridLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QSpacerItem>
#include <QStyle>
#include <QStyleOption>
#include <QTableWidget>

#include "MetadataWidget.h"
#include "PanelLcdState.h"
#include "Playlist.h"
#include "PlaylistItemTexts.h"
#include "SettingData.h"
#include "SoftKeyWidget.h"
#include "Timecode.h"

namespace {

constexpr int kNoLimit = 16777215;

QString elideTo(const QLabel *l, const QString &text, int width)
{
    return QFontMetrics(l->font()).elidedText(text, Qt::ElideRight, qMax(0, width));
}

int wideWidth(const QLabel *l)
{
    return QFontMetrics(l->font()).horizontalAdvance(QStringLiteral("WWWWWWWWWWW"));
}

QString sharedStyle(bool on)
{
    return on ? QStringLiteral("background-color: rgb(0, 255, 0);")
              : QStringLiteral("background-color: rgb(102, 102, 102);");
}

QString effectText(int kind, bool video, int duration)
{
    QString letter;
    if (kind == 0)
        letter = QStringLiteral("C");
    else if (kind == 1)
        letter = QStringLiteral("M");
    else if (kind == 2 && video)
        letter = QStringLiteral("F");
    return QStringLiteral("%1 %2").arg(letter, cmn::tc_text(duration).right(5));
}

bool allItemsLocal(const Playlist &pl)
{
    for (const PlaylistItem &it : pl.items)
        if (!it.isLocal)
            return false;
    return true;
}

bool anyItemFlagged(const Playlist &pl)
{
    for (const PlaylistItem &it : pl.items)
        if (it.flag20)
            return true;
    return false;
}

QString itemLineText(const PlaylistItem &it)
{
    return playlistItemClipNumText(it) + (it.isLocal ? QString() : QStringLiteral("/N"));
}

}  // namespace

void PanelLcdView::slotPgmInfoChanged(int /*iPgm*/)
{
    showPgmInfos();
}

void PanelLcdView::showPgmInfos()
{
    if (!m_pState)
        return;
    const int action = m_pState->m_iAction;
    if (action != 1) {
        ui.m_tcAreaPgm1->hide();
        ui.m_tcAreaPgm2->hide();
        if (action != 10 && action != 11)
            return;
    }
    const QMap<int, PgmInfo> infos = m_pState->m_pgmInfos;
    const bool two = infos.size() > 1;
    ui.m_labelTitlePgm2->setVisible(two);
    ui.m_labelStatusPgm2->setVisible(two);
    if (action == 1)
        for (QWidget *w : {static_cast<QWidget *>(ui.m_labelRecordsPgm2), static_cast<QWidget *>(ui.m_labelClipsPgm2),
                           static_cast<QWidget *>(ui.m_labelRecordsIndicatorPgm2),
                           static_cast<QWidget *>(ui.m_labelClipsIndicatorPgm2)})
            w->setVisible(two);
    const bool showServer = m_pState->m_bProtect && m_pState->m_iBank != 9;
    const QString pageText = QStringLiteral("P.%1 B.%2")
                                 .arg(lcdPageNumberText(m_pState->m_iPage), lcdBankNumberText(m_pState->m_iBank));
    struct Column {
        QLabel *name, *loop, *status, *records, *clips, *protect, *server, *recInd, *clipInd, *tcIn, *tcOut, *tcDur;
        QWidget *tcArea;
    };
    const Column cols[2] = {
        {ui.m_labelNamePgm1, ui.m_labelLoopPgm1, ui.m_labelStatusPgm1, ui.m_labelRecordsPgm1, ui.m_labelClipsPgm1,
         ui.m_lblProtectIndicatorPgm1, ui.m_lblClipsServerPgm1, ui.m_labelRecordsIndicatorPgm1,
         ui.m_labelClipsIndicatorPgm1, ui.m_lblTcInPgm1, ui.m_lblTcOutPgm1, ui.m_lblTcDurPgm1, ui.m_tcAreaPgm1},
        {ui.m_labelNamePgm2, ui.m_labelLoopPgm2, ui.m_labelStatusPgm2, ui.m_labelRecordsPgm2, ui.m_labelClipsPgm2,
         ui.m_lblProtectIndicatorPgm2, ui.m_lblClipsServerPgm2, ui.m_labelRecordsIndicatorPgm2,
         ui.m_labelClipsIndicatorPgm2, ui.m_lblTcInPgm2, ui.m_lblTcOutPgm2, ui.m_lblTcDurPgm2, ui.m_tcAreaPgm2}};
    const int shown = infos.isEmpty() ? 0 : (two ? 2 : 1);
    for (int c = 0; c < shown; ++c) {
        const PgmInfo &info = c == 0 ? infos.first() : infos.last();
        const Column &col = cols[c];
        col.name->setText(elideTo(col.name, info.strName, col.name->width() - 10));
        col.loop->setVisible(info.bLoop);
        col.status->setText(elideTo(col.status, info.strCurrent, wideWidth(col.status)));
        col.records->setText(elideTo(col.records, info.strRecords, col.records->width() - 10));
        col.protect->setVisible(showServer && action == 1);
        col.server->setVisible(showServer && action == 1);
        if (showServer) {
            col.clips->setFixedWidth(150);
            col.clips->setText(pageText);
            col.server->setText(QStringLiteral("/ ") + info.strClips);
        } else {
            col.clips->setMaximumWidth(kNoLimit);
            col.clips->setText(elideTo(col.clips, pageText + QStringLiteral(" / ") + info.strClips,
                                       wideWidth(col.clips)));
        }
        col.recInd->setStyleSheet(sharedStyle(info.bRecordsShared));
        col.clipInd->setStyleSheet(sharedStyle(info.bClipsShared));
        col.tcArea->setVisible(action == 1 && (!info.strTcIn.isEmpty() || !info.strTcOut.isEmpty()));
        col.tcIn->setText(info.strTcIn);
        col.tcOut->setText(info.strTcOut);
        col.tcDur->setText(info.strTcDur);
    }
    if (m_bScreenMode && m_bScreenReady)
        update();
}

void PanelLcdView::arrangeChannelArea()
{
    const int action = m_pState ? m_pState->m_iAction : 0;
    const bool metadata = action == 10 || action == 11;
    const bool two = m_pState && m_pState->m_pgmInfos.size() > 1;
    const bool protect = m_pState && m_pState->m_bProtect;
    ui.m_metadataGroup->setVisible(metadata);
    for (QWidget *w : {static_cast<QWidget *>(ui.m_labRecords), static_cast<QWidget *>(ui.m_labClips),
                       ui.m_playlistGroup, static_cast<QWidget *>(ui.m_labelRecordsPgm1),
                       static_cast<QWidget *>(ui.m_labelRecordsPgm2), static_cast<QWidget *>(ui.m_labelClipsPgm1),
                       static_cast<QWidget *>(ui.m_labelClipsPgm2),
                       static_cast<QWidget *>(ui.m_labelRecordsIndicatorPgm1),
                       static_cast<QWidget *>(ui.m_labelClipsIndicatorPgm1)})
        w->setVisible(!metadata);
    ui.m_labelRecordsIndicatorPgm2->setVisible(!metadata && two);
    ui.m_labelClipsIndicatorPgm2->setVisible(!metadata && two);
    ui.m_lblClipsServerPgm1->setVisible(!metadata && protect);
    ui.m_lblProtectIndicatorPgm1->setVisible(!metadata && protect);
    ui.m_lblClipsServerPgm2->setVisible(!metadata && protect && two);
    ui.m_lblProtectIndicatorPgm2->setVisible(!metadata && protect && two);
    ui.m_skeyGroup->setVisible(m_iLayoutMode == 1 || settingsMode() || !metadata);
    ui.verticalSpacer_2->changeSize(20, 2, QSizePolicy::Minimum,
                                    metadata ? QSizePolicy::Ignored : QSizePolicy::Expanding);
}

void PanelLcdView::slotPlaylistChanged()
{
    refreshPlaylist();
}

void PanelLcdView::slotPlaylistClipChanged(int /*iIndex*/)
{
    refreshPlaylist();
}

void PanelLcdView::refreshPlaylist()
{
    if (!m_pState || settingsMode())
        return;
    const int action = m_pState->m_iAction;
    if (action == 8 || action == 9)
        fillPlaylistTable();
    else
        showPlaylistLine();
}

void PanelLcdView::showPlaylistLine()
{
    if (!m_pState)
        return;
    const int action = m_pState->m_iAction;
    const Playlist *pl = m_pState->m_pSelPlaylist.data();
    if ((action != 1 && action != 10 && action != 11) || !pl)
        return;
    QString text = pl->location.toString() + QStringLiteral(": ");
    const int n = pl->items.size();
    const int w = m_bScreenMode ? 5 : (m_iLayoutMode == 1 ? 7 : 11);
    int p = m_iActivePos;
    if (p < 0)
        p = qMax(0, int(pl->cursor.cursorItem));
    if (n > 0 && p >= n)
        p = n - 1;
    m_iActivePos = p;
    auto entry = [&](int i) {
        const QString t = itemLineText(pl->items.at(i));
        return i == p ? QStringLiteral("<font color = \"#4CC7FF\">") + t + QStringLiteral("</font>") : t;
    };
    if (n <= w) {
        for (int i = 0; i < n; ++i)
            text += QLatin1Char(' ') + entry(i);
    } else {
        const int h = w / 2;
        if (p <= h) {
            for (int i = 0; i < w; ++i)
                text += entry(i) + QLatin1Char(' ');
            text += QStringLiteral("...");
        } else if (p < n - h - 1) {
            text += QStringLiteral("...");
            for (int i = p - h; i <= p + h; ++i)
                text += QLatin1Char(' ') + entry(i);
            text += QStringLiteral(" ...");
        } else {
            text += QStringLiteral("...");
            for (int i = n - w; i < n; ++i)
                text += QLatin1Char(' ') + entry(i);
        }
    }
    if (action == 1 && m_bScreenMode)
        ui.m_labelPlaylist->setText(text);
    else
        ui.m_labelText2->setText(text);
}

void PanelLcdView::fillPlaylistTable()
{
    if (!m_bScreenReady) {
        m_tblPlaylist->hide();
        return;
    }
    const Playlist *pl = m_pState ? m_pState->m_pPlaylist.data() : nullptr;
    if (!pl)
        return;
    update(0, 0, width(), 150);
    m_tblPlaylist->setUpdatesEnabled(false);
    const int row = m_tblPlaylist->currentRow();
    m_tblPlaylist->clearContents();
    m_tblPlaylist->setRowCount(0);
    m_tblPlaylist->setRowCount(pl->items.size());
    for (int r = 0; r < pl->items.size(); ++r) {
        const PlaylistItem &it = pl->items.at(r);
        auto *id = new ClipIdWidget();
        id->m_labelId->setText(playlistItemClipNumText(it));
        if (!it.isLocal) {
            id->m_indicator->setStyleSheet(it.flag20 ? QStringLiteral("background-color:rgb(102, 102, 102);")
                                                     : QStringLiteral("background-color:rgb(0, 255, 0);"));
            id->m_indicator->show();
        } else {
            id->m_indicator->hide();
        }
        m_tblPlaylist->setCellWidget(r, 0, id);
        const int multiple = it.frameRatio();  // the clip's speed multiple, 1 without a clip
        QString mark = it.swapPoints.isEmpty() ? QStringLiteral("  ") : QStringLiteral("S");
        const QStringList cells = {playlistItemClipName(it),
                                   playlistItemDurationText(it),
                                   QStringLiteral("%1").arg(it.speed / multiple),
                                   effectText(it.videoFxType, true, it.videoFxDuration),
                                   playlistItemSplitText(it, true),
                                   effectText(it.audioFxType, false, it.audioFxDuration),
                                   mark};
        for (int c = 0; c < cells.size(); ++c)
            m_tblPlaylist->setItem(r, c + 1, new QTableWidgetItem(cells.at(c)));
    }
    if (row >= 0 && row < m_tblPlaylist->rowCount())
        m_tblPlaylist->selectRow(row);
    m_tblPlaylist->setUpdatesEnabled(true);
    m_tblPlaylist->show();
}

void PanelLcdView::paintEvent(QPaintEvent *event)
{
    QStyleOption opt;
    opt.initFrom(this);
    QPainter painter(this);
    style()->drawPrimitive(QStyle::PE_Widget, &opt, &painter, this);
    Q_UNUSED(event);
    const Playlist *pl = m_pState ? m_pState->m_pPlaylist.data() : nullptr;
    if (!pl || !m_bScreenMode || !m_bScreenReady || (m_pState->m_iAction != 8 && m_pState->m_iAction != 9))
        return;
    const QFont font = ui.m_labelText2->font();
    painter.setFont(font);
    const QFontMetrics fm(font);
    const int H = fm.height();
    const int W = m_tblPlaylist->width();
    const QRect lineA(20, 20, W, H);
    const QRect lineB(20, 30 + H, W, H);
    const QString L = pl->location.toString();
    const int n = pl->items.size();
    QString clips;
    if (n < 10)
        clips = QStringLiteral("00%1Clips").arg(n);
    else if (n < 100)
        clips = QStringLiteral("0%1Clips").arg(n);
    else if (n < 1000)
        clips = QStringLiteral("%1Clips").arg(n);
    else
        clips = QStringLiteral("999+Clips");
    const QString name = fm.elidedText(pl->name, Qt::ElideRight, 280 - m_imgLoop.width());
    const QString aLeft = QStringLiteral("%1     %2  %3").arg(L).arg(name, 12).arg(clips);
    const QString aRight = QStringLiteral("Page %1  Bank %2")
                               .arg(lcdPageNumberText(m_pState->m_iPage), lcdBankNumberText(m_pState->m_iBank));
    const QString remain = m_pState->m_strMsg.startsWith(QLatin1String("Rem")) ? m_pState->m_strMsg : m_strRemain;
    const QString bLeft = QStringLiteral("Dur.%1    %2").arg(pl->totalDurationText(), remain);
    QString bRight;
    const bool aux = pl->hasAuxClip();
    if (aux) {
        const QString auxName = fm.elidedText(playlistItemClipName(pl->auxItem), Qt::ElideRight,
                                              fm.horizontalAdvance(QStringLiteral("WWWWWWW")));
        bRight = QStringLiteral("%1 %2  %3")
                     .arg(playlistItemClipNumText(pl->auxItem))
                     .arg(auxName, 7)
                     .arg(playlistItemDurationText(pl->auxItem));
    }
    painter.drawText(lineA, Qt::AlignLeft, m_strPgmLabel);
    painter.drawText(lineA.translated(fm.horizontalAdvance(m_strPgmLabel) + 100, 0), Qt::AlignLeft, aLeft);
    if (!allItemsLocal(*pl))
        painter.fillRect(QRect(lineA.left() - 8, lineA.top() + 8, 4, H - 16),
                         anyItemFlagged(*pl) ? QColor(102, 102, 102) : QColor(0, 255, 0));
    painter.drawText(lineA, Qt::AlignRight, aRight);
    painter.drawText(lineB, Qt::AlignLeft, bLeft);
    painter.drawText(lineB, Qt::AlignRight, bRight);
    const int iconX = aux ? lineB.right() - fm.horizontalAdvance(bRight) - m_imgAudio.width() : 813;
    painter.drawImage(QPoint(iconX, lineB.top() + 4), m_imgAudio);
    if (aux) {
        QFont small = font;
        if (font.pixelSize() > 0)
            small.setPixelSize(font.pixelSize() * 2 / 3);
        else
            small.setPointSizeF(font.pointSizeF() * 2 / 3);
        painter.setFont(small);
        painter.drawText(lineB.translated(0, H + 8), Qt::AlignRight | Qt::AlignTop,
                         QStringLiteral("Aux. ") + pl->avOffsetText());
        painter.setFont(font);
    }
    const PgmInfo *loopInfo = nullptr;
    for (auto it = m_pState->m_pgmInfos.cbegin(); it != m_pState->m_pgmInfos.cend(); ++it)
        if (it.value().strCurrent.startsWith(L))
            loopInfo = &it.value();
    if (loopInfo && loopInfo->bLoop)
        painter.drawImage(QPoint(lineA.left() + fm.horizontalAdvance(m_strPgmLabel) + fm.horizontalAdvance(L) + 110,
                                 lineA.top() + 8),
                          m_imgLoop);
}

bool PanelLcdView::handleMsgCommand(const QString &msg)
{
    const int action = m_pState ? m_pState->m_iAction : 0;
    if (msg.startsWith(QLatin1String("Rem."))) {
        m_strRemain = msg;
        if (action == 8 || action == 9)
            update(0, 0, width(), 150);
        return true;
    }
    if (msg.startsWith(QLatin1String("Pos:"))) {
        const QStringList parts = msg.split(QLatin1Char(':'));
        if (parts.size() == 2) {
            const int row = parts.at(1).trimmed().toInt();
            m_tblPlaylist->selectRow(row);
            if (action == 9 && m_tblPlaylist->rowCount() > 0 && row > 1)
                if (QTableWidgetItem *top = m_tblPlaylist->item(row - 1, 1))
                    m_tblPlaylist->scrollToItem(top, QAbstractItemView::PositionAtTop);
        }
        return true;
    }
    if (msg.startsWith(QLatin1String("ActivePLPos:"))) {
        const QStringList parts = msg.split(QLatin1Char(':'));
        if (parts.size() == 2) {
            m_iActivePos = parts.at(1).toInt();
            showPlaylistLine();
        }
        return true;
    }
    if (msg.startsWith(QLatin1String("V.")) || msg.startsWith(QLatin1String("A."))) {
        const QStringList parts = msg.split(QLatin1Char(' '));
        const QList<QTableWidgetItem *> selected = m_tblPlaylist->selectedItems();
        if (parts.size() >= 2 && selected.size() >= 7 && msg.size() >= 3) {
            const bool video = msg.startsWith(QLatin1String("V."));
            const QChar letter = msg.startsWith(QLatin1String("V.WF")) ? QLatin1Char('F') : msg.at(2);
            selected.at(video ? 3 : 5)->setText(QStringLiteral("%1 %2").arg(letter).arg(parts.at(1)));
        }
        return true;
    }
    if (msg.startsWith(QLatin1String("Spd"))) {
        const QStringList parts = msg.split(QLatin1Char(' '));
        const QList<QTableWidgetItem *> selected = m_tblPlaylist->selectedItems();
        if (parts.size() >= 2 && selected.size() >= 5)
            selected.at(2)->setText(parts.at(1));
        return true;
    }
    if (msg.startsWith(QLatin1String("PGM\r"))) {
        const QStringList parts = msg.split(QLatin1Char('\r'));
        if (parts.size() >= 2) {
            m_strPgmLabel = parts.at(1);
            update(0, 0, width(), 150);
        }
        return true;
    }
    return false;
}

void PanelLcdView::serverListChanged()
{
    if (!m_pState || !m_bScreenMode)
        return;
    QGridLayout *g = ui.gridLayout_2;
    for (QLabel *l : {ui.m_labelTitle, ui.m_labelText1, ui.m_labelText2, ui.m_labelText3, ui.m_labelText4,
                      ui.m_labelText5})
        g->removeWidget(l);
    g->removeItem(ui.verticalSpacer);
    g->addWidget(ui.m_labelTitle, 0, 0, 1, 4);
    g->addWidget(ui.m_labelText1, 1, 0, 1, 4);
    for (QLabel *l : m_serverLabels) {
        g->removeWidget(l);
        delete l;
    }
    m_serverLabels.clear();
    const int colWidth = width() / 4 - 20;
    QFont font(QStringLiteral("Arial"));
    font.setPixelSize(m_bScreenMode ? 36 : 15);
    const QFontMetrics fm(font);
    if (m_pSetting) {
        for (int i = 1; i <= m_pState->m_serverList.size(); ++i) {
            const QString text = QStringLiteral("[F%1] %2").arg(i).arg(m_pState->m_serverList.at(i - 1));
            auto *l = new QLabel(fm.elidedText(text, Qt::ElideRight, qMax(0, colWidth)), ui.m_textGroup);
            l->setStyleSheet(m_bScreenMode ? QStringLiteral("font-size:36px;") : QStringLiteral("font-size:15px;"));
            l->setMinimumHeight(20);
            g->addWidget(l, (i - 1) % 3 + 2, (i - 1) / 3, 1, 1);
            m_serverLabels << l;
        }
    }
    g->addItem(ui.verticalSpacer, 6, 0, 1, 4);
}

void PanelLcdView::slotSearchResultChanged()
{
    if (!m_pState)
        return;
    MetadataWidget *md = ui.m_metadataGroup;
    md->setSearchResults(m_pState->m_searchResult);
    md->m_fkeyPage->hide();
    md->m_tblResult->show();
    md->m_bottomSpacer->changeSize(20, 2, QSizePolicy::Minimum, QSizePolicy::Ignored);
}

void PanelLcdView::slotMsgExChanged()
{
    if (!m_pState)
        return;
    MetadataWidget *md = ui.m_metadataGroup;
    const LcdMsgEx m = readLcdMsgEx(m_pState->m_msgEx);
    switch (m.code) {
    case 1:
        for (int i = 0; i < m.list.size() && i < md->m_fkeyLabels.size(); ++i)
            md->setFunctionKeyText(i, QStringLiteral("F%1: %2").arg(i + 1).arg(m.list.at(i)));
        md->m_fkeyPage->show();
        md->m_labelTitle->show();
        md->m_tblResult->hide();
        md->m_searchArea->hide();
        md->m_bottomSpacer->changeSize(20, 2, QSizePolicy::Minimum, QSizePolicy::Expanding);
        md->m_labelFrom->setVisible(m_pState->m_iAction == 11);
        md->m_labelTo->setVisible(m_pState->m_iAction == 11);
        break;
    case 2:
        md->setSelectionList(m.list);
        break;
    case 3:
        md->setSelectionMask(m.value);
        break;
    case 4: {
        const int image = m.value >= 0 && m.value <= 2 ? m.value + 1 : 0;
        md->m_labelRating->setPixmap(QPixmap(
            QStringLiteral(":/KuvoCorvalManagerBrowser/Resources/IMG/png/button/clipname/"
                           "QVR_parts_icon_rating_%1_rest.png")
                .arg(image)));
        md->m_labelRating->setProperty("ratingImage", image);
        break;
    }
    case 5:
        md->m_tblResult->selectRow(m.value);
        break;
    case 6:
        md->setFromText(m.text);
        break;
    case 7:
        md->setToText(m.text);
        break;
    case 8:
        md->showSearchValue(m.value, m.map);
        break;
    case 9:
        md->m_editEntry->setText(m.text);
        break;
    default:
        break;
    }
}
