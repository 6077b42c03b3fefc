#include "ListView.h"

#include <QApplication>
#include <QDrag>
#include <QDragEnterEvent>
#include <QMimeData>
#include <QMouseEvent>

#include "DragDropData.h"
#include "WindowsOleDropTarget.h"

ListView::ListView(QWidget *parent) : QListView(parent)
{
    setAcceptDrops(false);
    m_pDropTarget = WindowsOleDropTarget::registerTarget(this);
    connect(this, &QListView::clicked, this, &ListView::slotItemClicked);
    connect(this, &QListView::doubleClicked, this, &ListView::slotItemDoubleClicked);
}

ListView::~ListView()
{
    if (m_pDropTarget)
        m_pDropTarget->revoke();
}

void ListView::slotItemDoubleClicked(QModelIndex index)
{
    if (model() && index.isValid() && model()->hasIndex(index.row(), index.column(), index.parent()))
        emit sigBankDbClicked(index.row(), m_iCam);
}

void ListView::slotItemClicked(QModelIndex index)
{
    if (model() && index.isValid() && model()->hasIndex(index.row(), index.column(), index.parent()))
        emit sigBankClicked(index.row(), m_iCam);
    // Checked for any index: a right click on a cell without a clip still
    // opens the menu, except on the playlist bank.
    if (QApplication::mouseButtons() == Qt::RightButton && m_iBank != kPlaylistBank)
        emit sigShowContextMenu();
}

void ListView::setPortCount(int count)
{
    if (count != 4 && count != 7)
        return;
    m_iPortCount = count;
    // Each cell and its row take the cell size of that port count.
    const QSize cellSize = count == 4 ? QSize(280, 35) : QSize(184, 35);
    QAbstractItemModel *m = model();
    if (!m)
        return;
    for (int r = 0; r < m->rowCount(); ++r) {
        const QModelIndex index = m->index(r, 0);
        m->setData(index, cellSize, Qt::SizeHintRole);
        if (QWidget *cell = indexWidget(index))
            cell->setFixedSize(cellSize);
    }
}

ClipNum ListView::clipAt(int row) const { return ClipNum(m_iPage, m_iBank, row, m_iCam, m_bRemote); }

void ListView::mousePressEvent(QMouseEvent *event)
{
    m_pressPos = event->pos();
    const QModelIndex index = indexAt(event->pos());
    m_iPressRow = index.isValid() ? index.row() : -1;
    m_bDragArmed = true;
    QListView::mousePressEvent(event);
}

void ListView::mouseMoveEvent(QMouseEvent *event)
{
    // A drag from empty space below the rows carries row -1.
    if (!(event->buttons() & Qt::LeftButton) || !m_bDragArmed ||
        (event->pos() - m_pressPos).manhattanLength() < QApplication::startDragDistance())
        return;
    m_bDragArmed = false;  // one question, one drag per press
    const ClipNum clip = clipAt(m_iPressRow);
    if (!emit sigCanCopyOrMove(clip))
        return;
    const bool playlist = m_iBank == kPlaylistBank;
    auto *drag = new QDrag(this);
    const QPixmap image = m_iPressRow >= 0 ? QPixmap(emit sigGetDragImage(clip)) : QPixmap();
    if (!image.isNull())
        drag->setPixmap(image);
    auto *mime = new QMimeData;
    mime->setData(QLatin1String(playlist ? kDragDataPl : kDragData), clipNumImage(clip));
    drag->setMimeData(mime);
    saveDragMimeData(mime);
    drag->exec(playlist ? Qt::CopyAction : Qt::CopyAction | Qt::MoveAction);
    clearDragMimeData();
    drag->deleteLater();
}

bool ListView::fromBankList(const QDropEvent *event)
{
    const QObject *source = event->source();
    return source && source->inherits("ListView");
}

ClipNum ListView::targetAt(const QPoint &pos) const
{
    const QModelIndex index = indexAt(pos);
    return clipAt(index.isValid() ? index.row() : -1);
}

Qt::DropAction ListView::decideDropAction(const QDropEvent *event, bool entering)
{
    const QMimeData *mime = event->mimeData();
    ClipNum source;
    if (mime->hasFormat(QLatin1String(kDragDataPl))) {
        if (entering)
            return Qt::CopyAction;
        if (!clipNumFromImage(mime->data(QLatin1String(kDragDataPl)), &source))
            return Qt::IgnoreAction;
        return emit sigCanCopy(source, targetAt(event->pos())) ? Qt::CopyAction : Qt::IgnoreAction;
    }
    const bool shift = event->keyboardModifiers() == Qt::ShiftModifier;
    if (entering)
        return shift ? Qt::MoveAction : Qt::CopyAction;
    if (!clipNumFromImage(mime->data(QLatin1String(kDragData)), &source))
        return Qt::IgnoreAction;
    const ClipNum target = targetAt(event->pos());
    if (shift)
        return emit sigCanMove(source, target) ? Qt::MoveAction : Qt::IgnoreAction;
    return emit sigCanCopy(source, target) ? Qt::CopyAction : Qt::IgnoreAction;
}

void ListView::dragEnterEvent(QDragEnterEvent *event)
{
    if (!fromBankList(event) || !event->mimeData()->hasFormat(QLatin1String(kDragData))) {
        event->ignore();
        return;
    }
    const Qt::DropAction action = decideDropAction(event, true);
    if (action != Qt::IgnoreAction)
        event->setDropAction(action);
}

void ListView::dragMoveEvent(QDragMoveEvent *event)
{
    if (!fromBankList(event)) {
        event->setDropAction(Qt::IgnoreAction);
        event->ignore();
        return;
    }
    const QMimeData *mime = event->mimeData();
    if (mime->hasFormat(QLatin1String(kDragData)) || mime->hasFormat(QLatin1String(kDragDataPl)))
        event->setDropAction(decideDropAction(event, false));
    else
        event->ignore();
}

void ListView::dragLeaveEvent(QDragLeaveEvent *) {}

void ListView::dropEvent(QDropEvent *event)
{
    const QMimeData *mime = event->mimeData();
    ClipNum source;
    if (fromBankList(event) && mime->hasFormat(QLatin1String(kDragData))) {
        if (!clipNumFromImage(mime->data(QLatin1String(kDragData)), &source)) {
            event->ignore();
            return;
        }
        const ClipNum target = targetAt(event->pos());
        // A move that the place refuses is still done as a copy.
        const bool move = event->keyboardModifiers() == Qt::ShiftModifier && emit sigCanMove(source, target);
        emit sigCopyOrMove(source, target, move);
    } else if (fromBankList(event) && mime->hasFormat(QLatin1String(kDragDataPl))) {
        if (!clipNumFromImage(mime->data(QLatin1String(kDragDataPl)), &source)) {
            event->ignore();
            return;
        }
        emit sigCopyPL(source, targetAt(event->pos()));
    } else {
        event->ignore();
    }
}
