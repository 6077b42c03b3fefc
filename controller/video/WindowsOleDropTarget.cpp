#include "WindowsOleDropTarget.h"

#include <QApplication>
#include <QDebug>
#include <QDropEvent>
#include <QMimeData>
#include <QWidget>

#include "DragDropData.h"

namespace {

DWORD effectOf(Qt::DropAction action)
{
    return action == Qt::CopyAction   ? WindowsOleDropTarget::DROPEFFECT_COPY
           : action == Qt::MoveAction ? WindowsOleDropTarget::DROPEFFECT_MOVE
                                      : WindowsOleDropTarget::DROPEFFECT_NONE;
}

Qt::DropAction actionOf(DWORD effect)
{
    return effect == WindowsOleDropTarget::DROPEFFECT_COPY   ? Qt::CopyAction
           : effect == WindowsOleDropTarget::DROPEFFECT_MOVE ? Qt::MoveAction
                                                             : Qt::IgnoreAction;
}

}  // namespace

WindowsOleDropTarget *WindowsOleDropTarget::registerTarget(QWidget *widget)
{
    auto *t = new WindowsOleDropTarget;
    if (widget && !t->m_bRegistered) {
        t->m_widget = widget;
        // The window takes drags for the target, not for the widget's own
        // handlers: the events are caught before the widget sees them.
        widget->winId();
        widget->setAcceptDrops(true);
        widget->installEventFilter(t);
        t->AddRef();  // held by the registration
        t->m_bRegistered = true;
    }
    return t;
}

void WindowsOleDropTarget::revoke()
{
    if (m_bRegistered && m_widget) {
        m_widget->removeEventFilter(this);
        Release();  // the registration's reference
    }
    Release();
}

unsigned long WindowsOleDropTarget::Release()
{
    const int left = --m_refs;
    if (left == 0)
        delete this;
    return unsigned(left);
}

const QMimeData *WindowsOleDropTarget::dataFor(bool fromThisProcess) const
{
    // A drag from another process gets no payload of this one.
    static QMimeData empty;
    return fromThisProcess ? processDragData() : &empty;
}

HRESULT WindowsOleDropTarget::DragEnter(const QPoint &screen, bool fromThisProcess, DWORD *effect)
{
    qDebug("WindowsOleDropTarget::DragEnter");
    m_lastPos = m_widget->mapFromGlobal(screen);
    QDragEnterEvent e(m_lastPos, Qt::CopyAction | Qt::MoveAction, dataFor(fromThisProcess),
                      QApplication::mouseButtons(), QApplication::keyboardModifiers());
    QMetaObject::invokeMethod(m_widget, "slotTestDragEnter", Qt::DirectConnection, Q_ARG(QDragEnterEvent *, &e));
    *effect = effectOf(e.dropAction());
    return *effect == DROPEFFECT_NONE ? kFalse : kOk;
}

HRESULT WindowsOleDropTarget::DragOver(const QPoint &screen, bool fromThisProcess, DWORD *effect)
{
    m_lastPos = m_widget->mapFromGlobal(screen);
    QDragMoveEvent e(m_lastPos, Qt::CopyAction | Qt::MoveAction, dataFor(fromThisProcess),
                     QApplication::mouseButtons(), QApplication::keyboardModifiers(), QEvent::DragMove);
    QMetaObject::invokeMethod(m_widget, "slotTestDragMove", Qt::DirectConnection, Q_ARG(QDragMoveEvent *, &e));
    *effect = effectOf(e.dropAction());
    return *effect == DROPEFFECT_NONE ? kFalse : kOk;
}

HRESULT WindowsOleDropTarget::DragLeave()
{
    qDebug("WindowsOleDropTarget::DragLeave");
    QMetaObject::invokeMethod(m_widget, "slotTestDragLeave", Qt::DirectConnection);
    return kOk;
}

HRESULT WindowsOleDropTarget::Drop(const QPoint &screen, bool fromThisProcess, DWORD *effect)
{
    qDebug("WindowsOleDropTarget::Drop");
    m_lastPos = m_widget->mapFromGlobal(screen);
    QDropEvent e(QPointF(m_lastPos), Qt::CopyAction | Qt::MoveAction, dataFor(fromThisProcess),
                 QApplication::mouseButtons(), QApplication::keyboardModifiers(), QEvent::Drop);
    QMetaObject::invokeMethod(m_widget, "slotTestDrop", Qt::DirectConnection, Q_ARG(QDropEvent *, &e));
    *effect = effectOf(e.dropAction());
    return kOk;
}

bool WindowsOleDropTarget::eventFilter(QObject *watched, QEvent *event)
{
    if (watched != m_widget)
        return false;
    DWORD effect = DROPEFFECT_NONE;
    switch (event->type()) {
    case QEvent::DragEnter:
    case QEvent::DragMove:
    case QEvent::Drop: {
        auto *e = static_cast<QDropEvent *>(event);
        const QPoint screen = m_widget->mapToGlobal(e->pos());
        const bool local = e->source() != nullptr;
        if (event->type() == QEvent::DragEnter)
            DragEnter(screen, local, &effect);
        else if (event->type() == QEvent::DragMove)
            DragOver(screen, local, &effect);
        else
            Drop(screen, local, &effect);
        if (effect == DROPEFFECT_NONE) {
            e->ignore();
        } else {
            e->setDropAction(actionOf(effect));
            e->accept();
        }
        return true;
    }
    case QEvent::DragLeave:
        DragLeave();
        return true;
    default: return false;
    }
}
