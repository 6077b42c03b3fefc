#pragma once
// The storyboard's aux-clip label: shows the playlist's auxiliary clip as
// clip number, name and duration, takes a clip dropped from a bank list and
// gives the clip up when dragged off. It changes no playlist itself: it asks
// and tells the storyboard through the storyboard's signals
// sigHasAuxClip() -> bool, sigCanSetAuxClip(ClipNum) -> bool and
// sigSetAuxClip(ClipNum), and reads its invokable editMode() (1 locked).
// It takes Qt's drag events directly.

#include <QLabel>
#include <QPointer>

#include "ClipNum.h"

class QDragEnterEvent;
class QDragMoveEvent;
class QDragLeaveEvent;
class QDropEvent;

class DragDropLabel : public QLabel {
    Q_OBJECT
public:
    explicit DragDropLabel(QWidget *parent = nullptr);

    // Three lines: clip number, clip name, duration; the storyboard writes
    // it and repaints the label.
    void setAuxText(const QString &text) { m_strText = text; }
    QString auxText() const { return m_strText; }
    void setStoryBoard(QObject *storyBoard) { m_pStoryBoard = storyBoard; }
    // The place the label's own drag carries.
    ClipNum clip() const { return m_clip; }
    void setClip(const ClipNum &clip) { m_clip = clip; }
    static ClipNum noClip() { return ClipNum(-1, -1, -1, 7); }

public slots:
    void slotTestDragEnter(QDragEnterEvent *event) { dragEnterEvent(event); }
    void slotTestDragMove(QDragMoveEvent *event) { dragMoveEvent(event); }
    void slotTestDragLeave() { m_bLeft = true; }
    void slotTestDrop(QDropEvent *event) { dropEvent(event); }

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dragMoveEvent(QDragMoveEvent *event) override;
    void dragLeaveEvent(QDragLeaveEvent *event) override;
    void dropEvent(QDropEvent *event) override;

private:
    bool editLocked() const;
    bool hasAuxClip() const;
    bool canSetAuxClip(const ClipNum &clip) const;
    void setAuxClip(const ClipNum &clip) const;
    // Drag enter and move with a clip from a list: copy when the storyboard
    // takes it, none for a playlist place or a refusal.
    void offerClip(QDropEvent *event);

    QPoint m_dragStart;
    QString m_strText;
    ClipNum m_clip = noClip();
    QPointer<QObject> m_pStoryBoard;
    bool m_bLeft = false;  // the pointer last left a label
};
