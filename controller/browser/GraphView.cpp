#include "GraphView.h"

#include <QApplication>
#include <QDrag>
#include <QDragEnterEvent>
#include <QGraphicsProxyWidget>
#include <QGraphicsScene>
#include <QMimeData>
#include <QMouseEvent>
#include <QPushButton>
#include <QScrollBar>

#include "CustomStoryBoardItem.h"
#include "DragDropData.h"
#include "Playlist.h"
#include "PlaylistItemTexts.h"
#include "SettingData.h"
#include "StoryBoardItemWidget.h"
#include "WindowsOleDropTarget.h"

namespace {

enum Key { kPos = 0, kSplitType = 1, kSplitText = 2, kAudioEmpty = 3 };

bool smallItems()
{
    const SettingData *s = SettingData::current();
    return s ? s->m_bPLSamllSize : true;
}

int posOf(const QGraphicsItem *item) { return item->data(kPos).toInt(); }

// The clip a payload names; false for a payload shorter than its format.
bool payloadClip(const QMimeData *mime, const char *format, ClipNum *clip)
{
    return clipNumFromImage(mime->data(QLatin1String(format)), clip);
}

}  // namespace

GraphView::GraphView(QWidget *parent) : QGraphicsView(parent)
{
    setAcceptDrops(false);
    m_pOleTarget = WindowsOleDropTarget::registerTarget(this);
    setAlignment(Qt::AlignLeft | Qt::AlignTop);
    setAttribute(Qt::WA_AcceptTouchEvents);
    connect(horizontalScrollBar(), &QScrollBar::valueChanged, this, &GraphView::slotScrollValueChanged);
    installEventFilter(this);
}

GraphView::~GraphView()
{
    if (m_pOleTarget)
        m_pOleTarget->revoke();
    delete m_pMarker;
}

int GraphView::slotWidth() { return smallItems() ? 119 : 245; }
int GraphView::rowOffset() { return smallItems() ? 40 : 0; }

bool GraphView::eventFilter(QObject *watched, QEvent *event) { return QGraphicsView::eventFilter(watched, event); }

void GraphView::relayout()
{
    const int w = slotWidth(), y = rowOffset();
    for (QGraphicsItem *item : items())
        item->setPos(posOf(item) * w, y);
    if (QGraphicsScene *s = scene()) {
        QRectF r = s->itemsBoundingRect();
        if (r.width() == 0)
            r.setWidth(100);
        r.moveTopLeft(QPointF(0, 0));
        s->setSceneRect(r);
    }
    viewport()->update();
}

void GraphView::insertItemAt(int iPos, QGraphicsItem *pItem)
{
    if (!pItem || !scene())
        return;
    removeItem(pItem);
    for (QGraphicsItem *item : items())
        if (posOf(item) >= iPos)
            item->setData(kPos, posOf(item) + 1);
    pItem->setData(kPos, iPos);
    scene()->addItem(pItem);
    relayout();
}

void GraphView::removeItem(QGraphicsItem *pItem)
{
    if (!pItem || !scene() || pItem->scene() != scene())
        return;
    const int p = posOf(pItem);
    scene()->removeItem(pItem);
    for (QGraphicsItem *item : items())
        if (posOf(item) >= p)
            item->setData(kPos, posOf(item) - 1);
    relayout();
    m_iCurPos = pItem == m_pMarker ? -2 : -1;
}

void GraphView::discard(QGraphicsItem *pItem)
{
    if (pItem && pItem != m_pMarker && !pItem->parentItem())
        delete pItem;
}

QGraphicsItem *GraphView::itemAtPos(int iPos) const
{
    for (QGraphicsItem *item : items())
        if (item != m_pMarker && posOf(item) == iPos)
            return item;
    return nullptr;
}

StoryBoardItemWidget *GraphView::itemWidget(QGraphicsItem *pItem)
{
    if (!pItem || !pItem->isWidget())
        return nullptr;
    auto *proxy = qgraphicsitem_cast<QGraphicsProxyWidget *>(pItem);
    return proxy ? qobject_cast<StoryBoardItemWidget *>(proxy->widget()) : nullptr;
}

QGraphicsItem *GraphView::createItem(const PlaylistItem &item)
{
    auto *proxy = new QGraphicsProxyWidget;
    auto *w = new StoryBoardItemWidget(smallItems());
    w->setItem(item, m_bHfrWarning);
    proxy->setWidget(w);
    proxy->setData(kSplitType, item.audioSplitType);
    proxy->setData(kSplitText, playlistItemSplitText(item, false));
    proxy->setData(kAudioEmpty, item.audioEmpty);
    return proxy;
}

void GraphView::showPlaylist(Playlist *pPlaylist, bool bRefreshOnly)
{
    if (!pPlaylist)
        return;
    if (bRefreshOnly) {
        for (QGraphicsItem *item : items()) {
            StoryBoardItemWidget *w = itemWidget(item);
            const int p = posOf(item);
            if (w && p >= 0 && p < pPlaylist->items.size())
                w->setItem(pPlaylist->items.at(p), m_bHfrWarning);
        }
        return;
    }
    // A drag over the row holds the marker in it: the row stays as it is.
    if (m_pMarker && m_pMarker->scene() && m_pMarker->scene() == scene())
        return;
    if (!scene())
        return;
    const int saved = m_iCurPos;
    clear(false);
    for (int i = 0; i < pPlaylist->items.size(); ++i) {
        const PlaylistItem copy = pPlaylist->items.at(i);
        QGraphicsItem *item = createItem(copy);
        item->setData(kPos, i);
        scene()->addItem(item);
    }
    updateAudioSplit();
    relayout();
    m_iCurPos = -1;
    setCurrentItem(saved, false);
}

void GraphView::clear(bool bUpdate)
{
    removeItem(m_pMarker);
    if (QGraphicsScene *s = scene()) {
        for (QGraphicsItem *item : s->items()) {
            if (item->parentItem())
                continue;
            s->removeItem(item);
            discard(item);
        }
    }
    if (bUpdate)
        relayout();
    m_iCurPos = -1;
}

QGraphicsItem *GraphView::selectedItem() const
{
    for (QGraphicsItem *item : items())
        if (StoryBoardItemWidget *w = itemWidget(item))
            if (w->m_bSelected)
                return item;
    return nullptr;
}

void GraphView::clearSelected()
{
    QGraphicsItem *item = selectedItem();
    if (!item)
        return;
    const int p = posOf(item);
    removeItem(item);
    discard(item);
    emit sigRemoveClip(p);
}

void GraphView::setCurrentItem(int iPos, bool bScroll)
{
    if (iPos == m_iCurPos || m_iCurPos == -2 || m_bOwnDrag)
        return;
    bool any = false;
    for (QGraphicsItem *item : items()) {
        StoryBoardItemWidget *w = itemWidget(item);
        if (!w)
            continue;
        any = true;
        m_iCurPos = iPos;
        w->m_bSelected = posOf(item) == iPos;
        w->update();
        if (w->m_bSelected) {
            if (!item->hasFocus())
                item->setFocus();
            if (bScroll)
                ensureVisible(item, 50, 50);
        }
    }
    if (any)
        highlightSplit(iPos);
}

void GraphView::selectItem(QGraphicsItem *pItem)
{
    for (QGraphicsItem *item : items()) {
        if (StoryBoardItemWidget *w = itemWidget(item)) {
            w->m_bSelected = item == pItem;
            w->update();
        }
    }
}

void GraphView::updateItemData(int iPos, const PlaylistItem &item)
{
    if (QGraphicsItem *g = itemAtPos(iPos)) {
        g->setData(kSplitType, item.audioSplitType);
        g->setData(kSplitText, playlistItemSplitText(item, false));
        g->setData(kAudioEmpty, item.audioEmpty);
    }
}

void GraphView::refreshAudioFlags(Playlist *pPlaylist)
{
    if (!pPlaylist)
        return;
    for (QGraphicsItem *item : items()) {
        StoryBoardItemWidget *w = itemWidget(item);
        const int p = posOf(item);
        if (!w || p < 0 || p >= pPlaylist->items.size())
            continue;
        const PlaylistItem &e = pPlaylist->items.at(p);
        w->m_bAudioMark = e.avSyncCandidate;
        w->m_iAudioMarkIcon = e.avInSync ? 1 : 0;
        w->update();
    }
}

void GraphView::mousePressEvent(QMouseEvent *event)
{
    if (m_iEditMode == 1) {
        event->ignore();
        return;
    }
    if (m_bDragging) {
        QGraphicsView::mousePressEvent(event);
        return;
    }
    QGraphicsItem *item = itemAt(event->pos());
    if (item && item != m_pMarker) {
        selectItem(item);
        const int old = m_iCurPos;
        m_iCurPos = posOf(item);
        emit sigClipSelected(m_iCurPos);
        if (old != m_iCurPos)
            highlightSplit(m_iCurPos);
    } else {
        m_iCurPos = -1;
    }
    m_ptPress = event->pos();
    QGraphicsView::mousePressEvent(event);
}

void GraphView::mouseMoveEvent(QMouseEvent *event)
{
    if (!(event->buttons() & Qt::LeftButton)) {
        QGraphicsView::mouseMoveEvent(event);
        return;
    }
    if ((event->pos() - m_ptPress).manhattanLength() >= QApplication::startDragDistance()) {
        startDrag(m_ptPress);
        m_bDragging = false;
    }
}

void GraphView::mouseReleaseEvent(QMouseEvent *event) { QGraphicsView::mouseReleaseEvent(event); }

void GraphView::mouseDoubleClickEvent(QMouseEvent *event)
{
    QGraphicsItem *item = itemAt(event->pos());
    if (item && item != m_pMarker)
        emit sigClipDbClicked(posOf(item));
}

void GraphView::slotScrollValueChanged(int iValue)
{
    if (!scene())
        return;
    const QPoint at = mapFromScene(QPointF(iValue, height() / 2));
    if (StoryBoardItemWidget *w = itemWidget(itemAt(at)))
        if (w->m_thumbnail.isNull())
            w->reloadThumbnail();
}

void GraphView::thumUpdated(QString strServerId, ClipNum iClip, int iClipIn)
{
    for (QGraphicsItem *item : items()) {
        StoryBoardItemWidget *w = itemWidget(item);
        if (w && ClipNum::fromString(w->m_strClipId) == iClip && w->m_iThumbTc == iClipIn &&
            w->m_strServerId == strServerId)
            w->reloadThumbnail();
    }
}

void GraphView::slotChangeItemSize()
{
    SettingData *s = SettingData::current();
    const bool wasSmall = smallItems();
    if (s)
        s->m_bPLSamllSize = !wasSmall;
    if (auto *button = qobject_cast<QPushButton *>(sender()))
        button->setText(wasSmall ? QStringLiteral("Large") : QStringLiteral("Small"));
    updateItemSize();
    emit sigShowPlaylist();
}

// ---- drag and drop -------------------------------------------------------

void GraphView::updateItemSize()
{
    const bool small = smallItems();
    const int w = small ? 119 : 245, h = small ? 161 : 250;
    delete m_pMarker;  // also takes it out of the scene
    auto *marker = new CustomStoryBoardItem;
    marker->m_rect = QRectF(0, 0, w - 3, h);
    QBrush brush(Qt::blue, Qt::SolidPattern);
    if (m_iEditMode == 2)
        brush.setColor(QColor(0, 255, 0, 255));
    QPen solid(brush, 3.0, Qt::SolidLine, Qt::SquareCap, Qt::BevelJoin);
    QPen right(brush, 3.0, Qt::SolidLine, Qt::SquareCap, Qt::BevelJoin);
    if (m_iEditMode == 2)
        right.setStyle(Qt::DashLine);
    marker->m_penTop = marker->m_penBottom = marker->m_penLeft = solid;
    marker->m_penRight = right;
    m_pMarker = marker;
}

bool GraphView::ownDrag(const QDropEvent *event) const { return event->source() == this; }

int GraphView::dropPosition(const QPoint &pos) const
{
    const int idx = int(mapToScene(pos).x() / slotWidth());
    const int n = items().size();
    // Locked mode has no marker: every drop lands after the last entry.
    if (m_iEditMode == 1)
        return n;
    if (idx >= n)
        return n - 1;
    return idx;
}

void GraphView::startDrag(const QPoint &pos)
{
    if (m_bDragging || m_iEditMode == 1)
        return;
    m_bDragging = true;
    QGraphicsItem *item = itemAt(pos);
    StoryBoardItemWidget *w = itemWidget(item);
    if (!w || !item->hasFocus())
        return;
    auto *mime = new QMimeData;
    mime->setData(QLatin1String(kDragData), clipNumImage(ClipNum::fromString(w->m_strClipId)));
    const int p = posOf(item);
    m_bOwnDrag = true;
    m_bRemoveAfterDrag = true;
    selectItem(item);
    removeItem(item);
    m_pDragItem = item;
    saveDragMimeData(mime);
    auto *drag = new QDrag(this);
    drag->setPixmap(w->grab(QRect(QPoint(0, 0), QSize(-1, -1))));
    drag->setMimeData(mime);
    drag->exec(Qt::CopyAction | Qt::MoveAction, Qt::IgnoreAction);
    clearDragMimeData();
    if (m_bRemoveAfterDrag) {
        emit sigRemoveClip(p);
        m_iCurPos = -1;
        discard(m_pDragItem);
    }
    // A dropped entry is back in the row and the scene's.
    m_pDragItem = nullptr;
    m_bOwnDrag = false;
    m_bRemoveAfterDrag = false;
    delete drag;
}

void GraphView::slotTestDragEnter(QDragEnterEvent *event)
{
    if (isEnabled())
        dragEnterEvent(event);
    else
        event->setDropAction(Qt::IgnoreAction);
}

void GraphView::slotTestDragMove(QDragMoveEvent *event)
{
    if (isEnabled())
        dragMoveEvent(event);
    else
        event->setDropAction(Qt::IgnoreAction);
}

void GraphView::slotTestDragLeave()
{
    if (isEnabled())
        dragLeaveEvent(nullptr);
}

void GraphView::slotTestDrop(QDropEvent *event)
{
    if (isEnabled())
        dropEvent(event);
    else
        event->setDropAction(Qt::IgnoreAction);
}

void GraphView::dragEnterEvent(QDragEnterEvent *event)
{
    const QMimeData *mime = event->mimeData();
    ClipNum clip;
    if (mime->hasFormat(QLatin1String(kDragData))) {
        const int pos = dropPosition(event->pos());
        if (ownDrag(event)) {
            event->setDropAction(Qt::MoveAction);
            event->accept();
            m_bRemoveAfterDrag = false;
        } else {
            event->setDropAction(Qt::CopyAction);
            if (!payloadClip(mime, kDragData, &clip) || !emit sigCanInsertClip(pos, clip)) {
                event->setDropAction(Qt::IgnoreAction);
                return;
            }
        }
        if (m_iEditMode == 0 && m_pMarker)
            insertItemAt(pos, m_pMarker);
    } else if (mime->hasFormat(QLatin1String(kDragDataPl))) {
        const int pos = dropPosition(event->pos());
        event->setDropAction(Qt::CopyAction);
        if (!payloadClip(mime, kDragDataPl, &clip) || !emit sigCanInsertClip(pos, clip))
            event->setDropAction(Qt::IgnoreAction);
    }
}

void GraphView::dragMoveEvent(QDragMoveEvent *event)
{
    const QMimeData *mime = event->mimeData();
    if (!mime->hasFormat(QLatin1String(kDragData)) && !mime->hasFormat(QLatin1String(kDragDataPl))) {
        event->setDropAction(Qt::IgnoreAction);
        return;
    }
    event->setDropAction(ownDrag(event) ? Qt::MoveAction : Qt::CopyAction);
    event->accept();
    if (m_iEditMode != 1 && m_pMarker) {
        insertItemAt(dropPosition(event->pos()), m_pMarker);
        ensureVisible(m_pMarker, 50, 50);
    }
}

void GraphView::dragLeaveEvent(QDragLeaveEvent *)
{
    m_bRemoveAfterDrag = true;
    removeItem(m_pMarker);
    m_iCurPos = -1;
}

void GraphView::dropEvent(QDropEvent *event)
{
    const QMimeData *mime = event->mimeData();
    ClipNum clip;
    if (mime->hasFormat(QLatin1String(kDragData))) {
        int pos = dropPosition(event->pos());
        removeItem(m_pMarker);
        const int before = m_iCurPos;
        if (ownDrag(event)) {
            if (m_pDragItem && m_pDragItem != m_pMarker) {
                const int old = posOf(m_pDragItem);
                insertItemAt(m_iEditMode == 2 ? old : pos, m_pDragItem);
                emit sigMoveClip(old, pos);
            }
        } else {
            if (!payloadClip(mime, kDragData, &clip)) {
                event->setDropAction(Qt::IgnoreAction);
                event->ignore();
                return;
            }
            event->accept();
            if (emit sigCanInsertClip(pos, clip)) {
                QGraphicsItem *placeholder = createItem(PlaylistItem());
                insertItemAt(pos, placeholder);
                placeholder->hide();
                PlaylistItem entry;
                emit sigInsertClip(pos, clip, &entry);
                if (!entry.clip) {
                    removeItem(placeholder);
                    discard(placeholder);
                    return;
                }
                itemWidget(placeholder)->setItem(entry, m_bHfrWarning);
                placeholder->show();
                if (m_iEditMode != 1)
                    ensureVisible(placeholder, 50, 50);
            }
        }
        if (m_iEditMode == 1)
            pos = before;
        m_iCurPos = -1;
        m_bOwnDrag = false;
        setCurrentItem(pos, true);
    } else if (mime->hasFormat(QLatin1String(kDragDataPl))) {
        const int pos = dropPosition(event->pos());
        removeItem(m_pMarker);
        if (!payloadClip(mime, kDragDataPl, &clip)) {
            event->setDropAction(Qt::IgnoreAction);
            event->ignore();
            return;
        }
        event->accept();
        if (emit sigCanInsertClip(pos, clip)) {
            emit sigInsertClip(pos, clip, nullptr);
            m_iCurPos = -1;
        }
    } else {
        event->ignore();
    }
}

// ---- audio-split marks ---------------------------------------------------

int GraphView::splitHighlightPos() const
{
    if (m_iCurPos != -2)
        return m_iCurPos;
    QGraphicsItem *sel = selectedItem();
    return sel ? posOf(sel) : -1;
}

void GraphView::updateAudioSplit()
{
    const int n = items().size();
    for (int i = 0; i < n; ++i) {
        QGraphicsItem *cur = itemAtPos(i);
        QGraphicsItem *nextItem = itemAtPos(i + 1);
        const int a = cur ? cur->data(kSplitType).toInt() : 0;
        const QString text = cur ? cur->data(kSplitText).toString() : QString();
        const bool zero = cur && cur->data(kAudioEmpty).toBool();
        const int c = nextItem ? nextItem->data(kSplitType).toInt() : 0;
        const QString next = nextItem ? nextItem->data(kSplitText).toString() : QString();
        QString left, right;
        if (a == 5)
            left = QStringLiteral(">>");
        else if (a == 6)
            left = c == 6 ? QStringLiteral(">>") : text;
        else if (a == 2)
            left = text;
        if (c == 1 || c == 3 || c == 4)
            right = a == 4 ? QStringLiteral("<<") : next;
        if (left.isEmpty() != right.isEmpty() && left != QLatin1String(">>") && right != QLatin1String("<<")) {
            if (left.isEmpty() && zero)
                left = QStringLiteral("|<");
            else if (right.isEmpty() && zero)
                right = QStringLiteral(">|");
        }
        if (StoryBoardItemWidget *w = itemWidget(cur)) {
            w->m_strSplitLeft = left;
            w->m_strSplitRight = right;
            w->update();
        }
    }
    highlightSplit(splitHighlightPos());
}

void GraphView::highlightSplit(int iPos)
{
    const QList<QGraphicsItem *> all = items();
    const int n = all.size();
    if (iPos < 0 || iPos >= n)
        return;
    QVector<QGraphicsItem *> bySlot(n, nullptr);
    for (QGraphicsItem *item : all) {
        if (StoryBoardItemWidget *w = itemWidget(item)) {
            w->m_bHlLeft = w->m_bHlRight = w->m_bHlBar = false;
            w->update();
        }
        const int p = posOf(item);
        if (p < 0 || p >= n)
            return;
        bySlot[p] = item;
    }
    const auto type = [](QGraphicsItem *item) { return item->data(kSplitType).toInt(); };
    QGraphicsItem *cur = bySlot[iPos];
    StoryBoardItemWidget *w = itemWidget(cur);
    if (!cur || !w)
        return;
    const int t = type(cur);
    if (iPos + 1 < n) {
        QGraphicsItem *nextItem = bySlot[iPos + 1];
        if (!nextItem)
            return;
        const int nt = type(nextItem);
        if (nt == 2) {
            if (StoryBoardItemWidget *nw = itemWidget(nextItem)) {
                nw->m_bHlLeft = true;
                if (nw->m_strSplitRight == QLatin1String(">|"))
                    nw->m_bHlRight = nw->m_bHlBar = true;
            }
        } else if (nt == 5) {
            for (int j = iPos + 1; j < n; ++j) {
                StoryBoardItemWidget *jw = bySlot[j] ? itemWidget(bySlot[j]) : nullptr;
                if (!jw)
                    break;
                const int jt = type(bySlot[j]);
                if (jt != 5 && jt != 6)
                    continue;
                jw->m_bHlBar = true;
                if (jw->m_strSplitLeft == QLatin1String(">>")) {
                    jw->m_bHlLeft = jw->m_bHlRight = true;
                    continue;
                }
                jw->m_bHlLeft = true;
                if (jw->m_strSplitRight == QLatin1String(">|"))
                    jw->m_bHlRight = true;
                break;
            }
        }
    }
    // The entry before takes the right end of an advance, fully when its own
    // audio is used up.
    const auto markPrevious = [](StoryBoardItemWidget *pw) {
        pw->m_bHlRight = true;
        if (pw->m_strSplitLeft == QLatin1String("|<"))
            pw->m_bHlBar = pw->m_bHlLeft = true;
    };
    if (t != 4 && t != 5 && t != 6) {
        if (w->m_strSplitLeft != QLatin1String("|<") && w->m_strSplitRight != QLatin1String(">|"))
            w->m_bHlBar = true;
        if (w->m_strSplitLeft.isEmpty())
            w->m_bHlLeft = true;
        if (w->m_strSplitRight.isEmpty())
            w->m_bHlRight = true;
    }
    if (t == 1 && iPos > 0) {
        if (StoryBoardItemWidget *pw = bySlot[iPos - 1] ? itemWidget(bySlot[iPos - 1]) : nullptr)
            markPrevious(pw);
    } else if (t == 3) {
        for (int k = iPos - 1; k >= 0; --k) {
            StoryBoardItemWidget *kw = bySlot[k] ? itemWidget(bySlot[k]) : nullptr;
            if (!kw)
                break;
            if (type(bySlot[k]) == 4) {
                kw->m_bHlLeft = kw->m_bHlRight = kw->m_bHlBar = true;
                continue;
            }
            markPrevious(kw);
            break;
        }
    } else if (t == 6 && w->m_strSplitLeft != QLatin1String(">>")) {
        if (w->m_strSplitRight != QLatin1String(">|"))
            w->m_bHlBar = true;
        if (w->m_strSplitRight.isEmpty())
            w->m_bHlRight = true;
    }
}
