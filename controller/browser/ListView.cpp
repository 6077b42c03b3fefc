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

ClipNum ListView::clipAt(int row) const { return ClipNum(m_iPage, m_iBank, row, m_iCam, m_bRemote); }

void ListView::mousePressEvent(QMouseEvent *event)
{
    m_pressPos = event->pos();
    const QModelIndex index = indexAt(event->pos());
    m_iPressRow = index.isValid() ? index.row() : -1;
    QListView::mousePressEvent(event);
}

void ListView::mouseMoveEvent(QMouseEvent *event)
{
    if (!(event->buttons() & Qt::LeftButton) || m_iPressRow < 0 ||
        (event->pos() - m_pressPos).manhattanLength() < QApplication::startDragDistance())
        return;
    const ClipNum clip = clipAt(m_iPressRow);
    m_iPressRow = -1;
    if (!emit sigCanCopyOrMove(clip))
        return;
    const bool playlist = m_iBank == kPlaylistBank;
    auto *drag = new QDrag(this);
    const QPixmap image = emit sigGetDragImage(clip);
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
    const QMimeData *mime = event->mimeData();
    return source && source->inherits("ListView") &&
           (mime->hasFormat(QLatin1String(kDragData)) || mime->hasFormat(QLatin1String(kDragDataPl)));
}

void ListView::dragEnterEvent(QDragEnterEvent *event)
{
    if (fromBankList(event))
        event->accept();
    else
        event->ignore();
}

void ListView::dragMoveEvent(QDragMoveEvent *event)
{
    if (fromBankList(event))
        event->accept();
    else
        event->ignore();
}

void ListView::dragLeaveEvent(QDragLeaveEvent *) {}

void ListView::dropEvent(QDropEvent *event)
{
    // Copying and moving between cells is not offered yet: the drop is
    // refused, so that no drag source takes it as done.
    event->setDropAction(Qt::IgnoreAction);
    event->ignore();
}
