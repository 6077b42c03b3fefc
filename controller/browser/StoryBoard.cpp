#include "StoryBoard.h"

#include <QApplication>
#include <QCheckBox>
#include <QDrag>
#include <QFontMetrics>
#include <QIntValidator>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QScrollBar>
#include <QStyleOption>

#include "AppClipObj.h"
#include "DragDropLabel.h"
#include "GraphView.h"
#include "Playlist.h"
#include "PlaylistController.h"
#include "PlaylistItemTexts.h"
#include "SettingData.h"
#include "StoryBoardItemWidget.h"
#include "Timecode.h"
#include "XAVCServerController.h"

namespace {

constexpr int kTextWidth = 112;

// Shows a text whole, or elided with the whole text as tool tip.
void showFitted(QLabel *label, const QString &text, int wholeBelow)
{
    const QFontMetrics fm(label->font());
    if (fm.horizontalAdvance(text) < wholeBelow) {
        label->setToolTip(QString());
        label->setText(text);
    } else {
        label->setToolTip(text);
        label->setText(fm.elidedText(text, Qt::ElideRight, kTextWidth));
    }
}

bool anyDummy(const Playlist *pl)
{
    for (const PlaylistItem &item : pl->items)
        if (item.flag20)
            return true;
    return false;
}

}  // namespace

StoryBoard::StoryBoard(QWidget *parent) : QWidget(parent)
{
    ui.setupUi(this);
    ui.effectCheck->setChecked(false);
    ui.effectValueSS->setEnabled(false);
    ui.effectValueFF->setEnabled(false);
    ui.m_effectGroup->hide();
    ui.m_btnPlay->hide();
    ui.m_btnMixAll->hide();
    ui.m_pGraphView->setScene(&m_scene);
    ui.m_label_plRem->hide();
    ui.effectValueSS->setValidator(new QIntValidator(0, 59, this));
    ui.effectValueFF->setValidator(new QIntValidator(0, 60, this));
    ui.effectValueSS->setMaxLength(2);
    ui.effectValueFF->setMaxLength(2);

    connect(ui.m_btnMixAll, &QPushButton::clicked, this, &StoryBoard::slotBtnMixAll);
    connect(ui.m_btnClear, &QPushButton::clicked, this, &StoryBoard::slotBtnClear);
    connect(ui.m_btnDelete, &QPushButton::clicked, ui.m_pGraphView, &GraphView::clearSelected);
    connect(ui.m_btnSortByTc, &QPushButton::clicked, this, &StoryBoard::btnSortByTcPressed);
    // The copy buttons act on press.
    connect(ui.m_btnCopyToLocal, &QPushButton::pressed, this, &StoryBoard::btnCopyAllToLocalPressed);
    connect(ui.m_btnCopyToLocalDummy, &QPushButton::pressed, this, &StoryBoard::btnCopyDummyToLocalPressed);
    connect(ui.m_btnMelt, &QPushButton::clicked, this, &StoryBoard::slotBtnMeltClicked);
    connect(ui.m_btnChangeSize, &QPushButton::clicked, ui.m_pGraphView, &GraphView::slotChangeItemSize);
    connect(ui.m_chkOverwrite, &QCheckBox::clicked, this, &StoryBoard::slotChkOverWriteClicked);

    ui.m_btnNext->hide();
    ui.m_btnSkip->hide();
    ui.m_label_pAudio->setStoryBoard(this);
    ui.m_wiTextInfo->setMinimumHeight(53);
    ui.m_wiTextInfo->setMaximumHeight(53);
    for (QPushButton *b : {ui.m_btnSortByTc, ui.m_btnClear, ui.m_btnDelete, ui.m_btnNext, ui.m_btnSkip, ui.m_btnMelt,
                           ui.m_btnChangeSize})
        b->setFixedSize(106, 38);
    ui.m_btnCopyToLocal->setFixedSize(180, 38);
    ui.m_btnCopyToLocalDummy->setFixedSize(210, 38);
    ui.m_wiTitle->hide();
    ui.m_labelType->hide();
    setTitle(QStringLiteral("PGM1"));
}

StoryBoard::~StoryBoard()
{
    // The row's items go with the scene; the view must not reach them after.
    ui.m_pGraphView->clear(false);
}

bool StoryBoard::eventFilter(QObject *, QEvent *) { return false; }

void StoryBoard::paintEvent(QPaintEvent *)
{
    // Lets the application style sheet colour the panel.
    QStyleOption opt;
    opt.initFrom(this);
    QPainter p(this);
    style()->drawPrimitive(QStyle::PE_Widget, &opt, &p, this);
}

void StoryBoard::attachController(PlaylistController *c)
{
    GraphView *v = ui.m_pGraphView;
    connect(this, &StoryBoard::sigPlay, c, &PlaylistController::playCurPlaylist);
    connect(this, &StoryBoard::sigRemoveAll, c, qOverload<>(&PlaylistController::clearCurPlaylist));
    connect(this, &StoryBoard::sigCanSetAuxClip, c, &PlaylistController::canSetAuxClip);
    connect(this, &StoryBoard::sigSetAuxClip, c, qOverload<const ClipNum &>(&PlaylistController::setAuxClip));
    connect(this, &StoryBoard::sigHasAuxClip, c, &PlaylistController::hasAuxClip);
    connect(this, &StoryBoard::sigSortByTc, c, &PlaylistController::sortByTc);
    connect(this, &StoryBoard::sigNext, c, &PlaylistController::tryNext);
    connect(this, &StoryBoard::sigSkip, c, &PlaylistController::trySkip);
    // Direct: the row reads answers and the inserted entry when the emission
    // returns. A removal runs after the row has finished with its item.
    connect(v, &GraphView::sigClipSelected, c, &PlaylistController::selectCurPlaylistItem);
    connect(v, &GraphView::sigClipDbClicked, c, &PlaylistController::curPlaylistItemDbClicked);
    connect(v, &GraphView::sigCanInsertClip, c, &PlaylistController::canInsertClipToCurPlaylist);
    connect(v, &GraphView::sigMoveClip, c, qOverload<int, int>(&PlaylistController::moveCurPlaylistItem));
    connect(v, &GraphView::sigInsertClip, c, &PlaylistController::insertClip);
    connect(v, &GraphView::sigShowPlaylist, c, &PlaylistController::slotShowPlaylist);
    connect(v, &GraphView::sigRemoveClip, c, qOverload<int>(&PlaylistController::clearCurPlaylistItem),
            Qt::QueuedConnection);
}

void StoryBoard::detachController(PlaylistController *c)
{
    disconnect(this, nullptr, c, nullptr);
    disconnect(ui.m_pGraphView, nullptr, c, nullptr);
}

void StoryBoard::setTitle(const QString &title) { showFitted(ui.m_label_plPgm, title, kTextWidth + 1); }

void StoryBoard::setInfoTexts(const QString &location, const QString &name, const QString &count,
                              const QString &duration, const QString &aux)
{
    ui.m_label_plID->setText(location);
    ui.m_label_plName->setVisible(!name.isEmpty());
    showFitted(ui.m_label_plName, name, kTextWidth + 1);
    ui.m_label_plClips->setText(count);
    ui.m_label_plClipsIcon->setVisible(!count.isEmpty());
    ui.m_label_plDur->setText(duration);
    ui.m_label_pAudio->setAuxText(aux);
    ui.m_label_pAudio->update();
}

QString StoryBoard::clipCountText(int n)
{
    if (n >= 1000)
        return QStringLiteral("999+");
    return QStringLiteral("%1").arg(n, 3, 10, QLatin1Char('0'));
}

void StoryBoard::updatePlaylistInfo(Playlist *pl)
{
    if (!pl)
        return;
    const QString location = pl->location.toString();
    const int n = pl->items.size();
    qint64 frames = 0;
    for (const PlaylistItem &item : pl->items)
        frames += item.duration;
    const AppClipObj *first = n ? pl->items.first().clip.get() : nullptr;
    const QString duration =
        cmn::frames_text(first ? first->frameRate : 0, first ? first->dropFrame : false, int32_t(frames), true);
    const PlaylistItem &auxItem = pl->auxItem;
    const QString aux = auxItem.clipNum.isValid() ? QStringLiteral("%1\n%2\n%3")
                                                        .arg(auxItem.clipNum.toString(), playlistItemClipName(auxItem),
                                                             playlistItemDurationText(auxItem))
                                                  : QString();
    setInfoTexts(location, pl->name, clipCountText(n), duration, aux);
    const QString offset = pl->avOffsetText();
    ui.m_label_plAuxDiff->setText(offset.isEmpty() ? QString() : QStringLiteral("[%1]").arg(offset));

    const XAVCServerController *link = XAVCServerController::current();
    const bool local = pl->allItemsOnServer(link ? link->localServerId() : QString());
    ui.m_labelType->setText(local ? tr("Local") : tr("NETWORK"));
    const bool dummy = anyDummy(pl);
    ui.m_btnCopyToLocal->setEnabled(!local);
    ui.m_btnCopyToLocalDummy->setEnabled(!local && dummy);
    const bool marked = !pl->allItemsOnServer(QString());
    ui.m_PLIndicationWidget->setVisible(marked);
    if (marked)
        ui.m_PLIndicationWidget->setStyleSheet(dummy ? QStringLiteral("background-color: rgb(102, 102, 102);")
                                                     : QStringLiteral("background-color: rgb(0, 255, 0);"));
    ui.m_btnMelt->setEnabled(n > 0);
}

void StoryBoard::showPlaylist(Playlist *playlist, bool refreshOnly)
{
    QApplication::setOverrideCursor(Qt::WaitCursor);
    updatePlaylistInfo(playlist);
    ui.m_pGraphView->showPlaylist(playlist, refreshOnly);
    QApplication::restoreOverrideCursor();
}

void StoryBoard::setCurrentItem(int pos, bool scroll) { ui.m_pGraphView->setCurrentItem(pos, scroll); }
int StoryBoard::currentItem() const { return ui.m_pGraphView->curPos(); }

void StoryBoard::updateItem(int pos, const PlaylistItem &item)
{
    GraphView *v = ui.m_pGraphView;
    v->updateItemData(pos, item);
    if (StoryBoardItemWidget *w = GraphView::itemWidget(v->itemAtPos(pos)))
        w->setItem(item, v->m_bHfrWarning);
}

void StoryBoard::updateAudioSplit() { ui.m_pGraphView->updateAudioSplit(); }
void StoryBoard::refreshAudioFlags(Playlist *playlist) { ui.m_pGraphView->refreshAudioFlags(playlist); }
void StoryBoard::highlightSplit(int pos) { ui.m_pGraphView->highlightSplit(pos); }
void StoryBoard::setHfrWarning(bool on) { ui.m_pGraphView->m_bHfrWarning = on; }
void StoryBoard::setRowScroll(int value) { ui.m_pGraphView->horizontalScrollBar()->setValue(value); }

void StoryBoard::setEditMode(int mode)
{
    GraphView *v = ui.m_pGraphView;
    m_iEditMode = mode;
    v->m_iEditMode = mode;
    ui.m_wiControl->setEnabled(mode != 1);
    v->horizontalScrollBar()->setEnabled(mode != 1);
    v->updateItemSize();
    ui.m_chkOverwrite->setChecked(mode == 2);
    ui.m_btnSortByTc->setEnabled(mode != 2);
    if (mode == 1)
        QDrag::cancel();
}

void StoryBoard::setOverwriteEnabled(bool on) { ui.m_chkOverwrite->setEnabled(on); }
void StoryBoard::setAudioNotEqualShown(bool on) { ui.m_label_audioNotEqual->setVisible(on); }

void StoryBoard::slotPlay() { emit sigPlay(); }

void StoryBoard::slotBtnClear()
{
    const SettingData *s = SettingData::current();
    const bool shows = !m_scene.items().isEmpty() || !ui.m_label_pAudio->auxText().isEmpty();
    if (s && s->m_bDlgForPlaylist && shows && !emit sigShowConfirmDlg(ClipBoard))
        return;
    ui.m_pGraphView->clear(true);
    emit sigRemoveAll();
}

void StoryBoard::slotBtnMixAll() {}
void StoryBoard::syncPlaylist(int) {}
void StoryBoard::btnSortByTcPressed() { emit sigSortByTc(); }
void StoryBoard::next() { emit sigNext(); }
void StoryBoard::skip() { emit sigSkip(); }
void StoryBoard::btnCopyAllToLocalPressed() { emit sigCopyToLocal(false); }
void StoryBoard::btnCopyDummyToLocalPressed() { emit sigCopyToLocal(true); }
void StoryBoard::slotBtnMeltClicked() { emit sigMeltPlaylist(); }
void StoryBoard::slotChkOverWriteClicked(bool bClicked) { emit sigOverwrite(bClicked); }
