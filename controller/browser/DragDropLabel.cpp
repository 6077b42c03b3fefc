#include "DragDropLabel.h"

#include <QApplication>
#include <QDrag>
#include <QDragEnterEvent>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QStyleOption>

#include "DragDropData.h"

namespace {
const char kAudioIcon[] = ":/KuvoCorvalManagerBrowser/Resources/IMG/icon_effect/audio2.png";
}

DragDropLabel::DragDropLabel(QWidget *parent) : QLabel(parent) { setAcceptDrops(true); }

// The storyboard's answers; without a storyboard, or with nothing connected
// to a result signal, the answer is false.
bool DragDropLabel::editLocked() const
{
    int mode = 0;
    return m_pStoryBoard &&
           QMetaObject::invokeMethod(m_pStoryBoard, "editMode", Qt::DirectConnection, Q_RETURN_ARG(int, mode)) &&
           mode == 1;
}

bool DragDropLabel::hasAuxClip() const
{
    bool yes = false;
    return m_pStoryBoard &&
           QMetaObject::invokeMethod(m_pStoryBoard, "sigHasAuxClip", Qt::DirectConnection, Q_RETURN_ARG(bool, yes)) &&
           yes;
}

bool DragDropLabel::canSetAuxClip(const ClipNum &clip) const
{
    bool yes = false;
    return m_pStoryBoard &&
           QMetaObject::invokeMethod(m_pStoryBoard, "sigCanSetAuxClip", Qt::DirectConnection,
                                     Q_RETURN_ARG(bool, yes), Q_ARG(ClipNum, clip)) &&
           yes;
}

void DragDropLabel::setAuxClip(const ClipNum &clip) const
{
    if (m_pStoryBoard)
        QMetaObject::invokeMethod(m_pStoryBoard, "sigSetAuxClip", Qt::DirectConnection, Q_ARG(ClipNum, clip));
}

void DragDropLabel::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    QStyleOption option;
    option.initFrom(this);
    style()->drawPrimitive(QStyle::PE_Widget, &option, &p, this);
    const QPixmap icon{QString::fromLatin1(kAudioIcon)};
    p.drawPixmap(4, 8, icon);
    const QStringList parts = m_strText.split(QLatin1Char('\n'));
    if (parts.size() < 3)
        return;
    const QFontMetrics fm(font());
    const QRect r = rect();
    const int x = icon.width() + 5;
    const int w1 = fm.horizontalAdvance(parts.at(0));
    p.drawText(QRect(x, 0, w1, r.height()), Qt::AlignLeft | Qt::AlignVCenter, parts.at(0));
    const QString name = fm.elidedText(parts.at(1), Qt::ElideRight, 112);
    p.drawText(QRect(x + w1 + 7, 0, 111, r.height()), Qt::AlignLeft | Qt::AlignVCenter, name);
    p.drawText(r, Qt::AlignRight | Qt::AlignVCenter, parts.at(2));
}

void DragDropLabel::mousePressEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton)
        m_dragStart = event->pos();
    QLabel::mousePressEvent(event);
}

void DragDropLabel::mouseMoveEvent(QMouseEvent *event)
{
    if ((event->buttons() & Qt::LeftButton) &&
        (event->pos() - m_dragStart).manhattanLength() >= QApplication::startDragDistance() &&
        !(m_pStoryBoard && (editLocked() || !hasAuxClip()))) {
        m_bLeft = true;
        auto *drag = new QDrag(this);
        auto *mime = new QMimeData;
        mime->setData(QLatin1String(kDragAudioLabel), clipNumImage(m_clip));
        drag->setMimeData(mime);
        drag->setPixmap(grab());
        saveDragMimeData(mime);
        const Qt::DropAction done = drag->exec(Qt::MoveAction);
        clearDragMimeData();
        drag->deleteLater();
        // Released where nothing took it, after leaving the label: the
        // clip is given up.
        if (done == Qt::IgnoreAction && m_bLeft) {
            m_strText.clear();
            update();
            setAuxClip(noClip());
        }
    }
    QLabel::mouseMoveEvent(event);
}

void DragDropLabel::offerClip(QDropEvent *event)
{
    ClipNum place;
    if (!clipNumFromImage(event->mimeData()->data(QLatin1String(kDragData)), &place) ||
        place.loc.bank == ClipLoc::kPlaylistBank) {
        event->setDropAction(Qt::IgnoreAction);
        return;
    }
    m_clip = place;
    event->setDropAction(canSetAuxClip(place) ? Qt::CopyAction : Qt::IgnoreAction);
    event->accept();
}

void DragDropLabel::dragEnterEvent(QDragEnterEvent *event)
{
    m_bLeft = false;
    QObject *source = event->source();
    if (source != this && (!source || !source->inherits("ListView") || !isEnabled() || editLocked())) {
        event->setDropAction(Qt::IgnoreAction);
        event->ignore();
        return;
    }
    const QMimeData *mime = event->mimeData();
    if (mime->hasFormat(QLatin1String(kDragData))) {
        offerClip(event);
    } else if (mime->hasFormat(QLatin1String(kDragAudioLabel))) {
        event->setDropAction(Qt::MoveAction);
        event->accept();
    } else {
        event->setDropAction(Qt::IgnoreAction);
    }
}

void DragDropLabel::dragMoveEvent(QDragMoveEvent *event)
{
    if (event->mimeData()->hasFormat(QLatin1String(kDragData)))
        offerClip(event);
}

void DragDropLabel::dragLeaveEvent(QDragLeaveEvent *) { m_bLeft = true; }

void DragDropLabel::dropEvent(QDropEvent *event)
{
    ClipNum place;
    if (!event->mimeData()->hasFormat(QLatin1String(kDragData)))
        return;
    if (!clipNumFromImage(event->mimeData()->data(QLatin1String(kDragData)), &place)) {
        event->ignore();
        return;
    }
    event->accept();
    setAuxClip(place);
}
