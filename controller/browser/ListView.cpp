#include "ListView.h"

#include <QApplication>
#include <QDrag>
#include <QDragEnterEvent>
#include <QMimeData>
#include <QMouseEvent>
#include <QStandardItemModel>

#include "DragDropData.h"
#include "ExLable.h"
#include "ListItemWiget.h"
#include "WindowsOleDropTarget.h"

ListView::ListView(QWidget *parent) : QListView(parent), m_model(std::make_unique<QStandardItemModel>(kCells, 1))
{
    if (objectName().isEmpty())
        setObjectName(QStringLiteral("ListView"));
    resize(400, 300);
    setAlternatingRowColors(true);
    setWindowTitle(QStringLiteral("ListView"));
    setAcceptDrops(false);
    setModel(m_model.get());
    setAttribute(Qt::WA_AcceptTouchEvents);
    m_pDropTarget = WindowsOleDropTarget::registerTarget(this);
    setSelectionMode(QAbstractItemView::NoSelection);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    connect(this, &QListView::doubleClicked, this, &ListView::slotItemDoubleClicked);
    connect(this, &QListView::pressed, this, &ListView::slotItemClicked);
    for (int i = 0; i < kCells; ++i) {
        auto *cell = new ListItemWiget;
        cell->setRow(i);
        const QModelIndex index = m_model->index(i, 0);
        m_model->setData(index, cell->size(), Qt::SizeHintRole);
        setIndexWidget(index, cell);
        m_cells[i] = cell;
    }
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

void ListView::setDisplayMode(int mode)
{
    struct Sizes {
        QSize name;
        int nameWidth;
        QSize index, level, cell;
    };
    const bool known = mode == 4 || mode == 7;
    const Sizes s = mode == 4 ? Sizes{{168, 34}, 166, {80, 34}, {20, 34}, {280, 35}}
                              : Sizes{{104, 34}, 102, {62, 34}, {6, 34}, {184, 35}};
    if (known)
        m_iPortCount = mode;
    for (int i = 0; i < kCells; ++i) {
        ListItemWiget *c = m_cells[i];
        c->setDisplayMode(mode);
        if (known) {
            c->form().m_labelClipName->setFixedSize(s.name);
            c->setNameWidth(s.nameWidth);
            c->form().m_labelIndex->setFixedSize(s.index);
            c->form().m_labelLevel->setFixedSize(s.level);
        }
        c->refresh();
        if (known) {
            c->setFixedSize(s.cell);
            m_model->setData(m_model->index(i, 0), s.cell, Qt::SizeHintRole);
        }
    }
}

void ListView::bindClips(ClipTableEntry *first, ClipTableEntry *other)
{
    for (int k = 0; k < kCells; ++k) {
        ListItemWiget *c = m_cells[k];
        ClipTableEntry *old = c->entry();
        if (old && (!other || old != other + k))
            old->pCell = nullptr;
        first[k].pCell = c;
        c->setEntry(first + k);
        c->form().m_labelIndex->setText(first[k].clip.clipIdText);
        c->refresh();
    }
}

void ListView::clearClips()
{
    for (ListItemWiget *c : m_cells) {
        c->setEntry(&m_emptyEntry);
        c->form().m_labelIndex->setText(m_emptyEntry.clip.clipIdText);
        c->refresh();
    }
}

void refreshClipCell(ListView *list, int index)
{
    ListItemWiget *c = list->cell(index);
    if (!c || !c->entry())
        return;
    c->form().m_labelIndex->setText(c->entry()->clip.clipIdText);
    c->refresh();
}

ClipNum ListView::clipAt(int row) const { return ClipNum(m_iPage, m_iBank, row, m_iCam, m_bRemote); }

void ListView::mousePressEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton) {
        m_pressPos = event->pos();
        const QModelIndex index = indexAt(event->pos());
        m_iPressRow = index.isValid() ? index.row() : -1;
        m_bDragArmed = true;
    }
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
    if (ListItemWiget *source = cell(m_iPressRow))
        drag->setPixmap(source->grab());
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
