#pragma once
// The storyboard's row of playlist entries: one proxy item per entry, each
// with a StoryBoardItemWidget, position 0 at the left. The view holds no
// playlist: every operator change (select, double click, delete, move,
// insert by drop, drag out) is announced by a signal to the playlist
// controller, which edits the playlist and answers through the public
// operations. Drags reach it only through its drop-target adapter.
//
// Item data keys: 0 the playlist position (kept equal to the slot), 1 the
// audio-split type, 2 the split text, 3 the audio-empty flag.

#include <QGraphicsView>
#include <QPoint>

#include "ClipNum.h"

class CustomStoryBoardItem;
class Playlist;
class QDragEnterEvent;
class QDragMoveEvent;
class QDropEvent;
class QGraphicsItem;
class StoryBoardItemWidget;
class WindowsOleDropTarget;
struct PlaylistItem;

class GraphView : public QGraphicsView {
    Q_OBJECT
public:
    explicit GraphView(QWidget *parent = nullptr);
    ~GraphView() override;

    void showPlaylist(Playlist *pPlaylist, bool bRefreshOnly);
    void setCurrentItem(int iPos, bool bScroll);
    void updateItemData(int iPos, const PlaylistItem &item);
    void refreshAudioFlags(Playlist *pPlaylist);
    QGraphicsItem *itemAtPos(int iPos) const;
    static StoryBoardItemWidget *itemWidget(QGraphicsItem *pItem);
    void updateItemSize();
    void highlightSplit(int iPos);

    // Slot width and row offset of the current size setting.
    static int slotWidth();
    static int rowOffset();
    CustomStoryBoardItem *marker() const { return m_pMarker; }
    int curPos() const { return m_iCurPos; }

    bool m_bHfrWarning = false;
    int m_iEditMode = 0;  // 0 insert, 1 locked, 2 overwrite

signals:
    void sigClipSelected(int iPos);
    void sigClipDbClicked(int iPos);
    bool sigCanInsertClip(int iPos, const ClipNum &iClip);
    void sigMoveClip(int iOldPos, int iNewPos);
    void sigInsertClip(int iPos, const ClipNum &iClip, PlaylistItem *pNewItem = nullptr);
    bool sigCanRemoveClip(int iPos);
    void sigRemoveClip(int iPos);
    void sigShowPlaylist();

public slots:
    void slotScrollValueChanged(int iValue);
    void slotTestDragEnter(QDragEnterEvent *event);
    void slotTestDragMove(QDragMoveEvent *event);
    void slotTestDragLeave();
    void slotTestDrop(QDropEvent *event);
    void clear(bool bUpdate = true);
    void clearSelected();
    void thumUpdated(QString strServerId, ClipNum iClip, int iClipIn);
    void slotChangeItemSize();
    void updateAudioSplit();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dragMoveEvent(QDragMoveEvent *event) override;
    void dragLeaveEvent(QDragLeaveEvent *event) override;
    void dropEvent(QDropEvent *event) override;

private:
    void relayout();
    void insertItemAt(int iPos, QGraphicsItem *pItem);
    void removeItem(QGraphicsItem *pItem);
    QGraphicsItem *createItem(const PlaylistItem &item);
    QGraphicsItem *selectedItem() const;
    void selectItem(QGraphicsItem *pItem);
    int dropPosition(const QPoint &pos) const;
    void startDrag(const QPoint &pos);
    int splitHighlightPos() const;
    bool ownDrag(const QDropEvent *event) const;
    void discard(QGraphicsItem *pItem);

    QPoint m_ptPress;
    bool m_bDragging = false;
    bool m_bOwnDrag = false;
    WindowsOleDropTarget *m_pOleTarget = nullptr;
    CustomStoryBoardItem *m_pMarker = nullptr;
    QGraphicsItem *m_pDragItem = nullptr;
    int m_iCurPos = -1;
    bool m_bRemoveAfterDrag = false;
};
