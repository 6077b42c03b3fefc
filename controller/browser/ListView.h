#pragma once
// A bank list: the ten clip cells of one camera in one bank row. It reports
// clicks on its cells, starts clip and playlist drags from them and takes
// drops from bank lists through the drop-target bridge: a clip is copied, or
// moved with Shift held; a playlist place is copied. Its ten cells live as
// long as the list and are bound to clip-table places by the owner.

#include <QListView>
#include <QPixmap>

#include <array>
#include <memory>

#include "ClipNum.h"
#include "ClipTableEntry.h"

class QDragEnterEvent;
class QDragMoveEvent;
class QDropEvent;
class QStandardItemModel;
class ListItemWiget;
class WindowsOleDropTarget;

class ListView : public QListView {
    Q_OBJECT
public:
    static constexpr int kPlaylistBank = 9;
    static constexpr int kCells = 10;

    explicit ListView(QWidget *parent = nullptr);
    ~ListView() override;

    void setCam(CamNum cam) { m_iCam = cam; }
    CamNum cam() const { return m_iCam; }
    void setPageAndBank(int page, int bank)
    {
        m_iPage = page;
        m_iBank = bank;
    }
    int page() const { return m_iPage; }
    int bank() const { return m_iBank; }
    void setRemote(bool remote) { m_bRemote = remote; }
    bool remote() const { return m_bRemote; }
    // Sizes the cells for 4 or 7 ports (any other count changes nothing).
    void setDisplayMode(int mode);
    void setPortCount(int count) { setDisplayMode(count); }
    int portCount() const { return m_iPortCount; }

    ListItemWiget *cell(int row) const { return row >= 0 && row < kCells ? m_cells[row] : nullptr; }
    // Binds the cells to the ten places from first on. other is the block
    // another list shows (may be null): a place of it that one of these
    // cells showed keeps its link to the other list's cell.
    void bindClips(ClipTableEntry *first, ClipTableEntry *other = nullptr);
    // Shows the list's own empty place in every cell.
    void clearClips();

signals:
    void sigDelete();
    void sigBankClicked(int iIndex, CamNum iCam);
    void sigBankDbClicked(int iIndex, CamNum iCam);
    void sigShowContextMenu();
    void sigCopyPL(ClipNum iFromClip, ClipNum iToClip);
    bool sigCanCopyOrMove(ClipNum iClip);
    bool sigCanCopy(ClipNum iFromClip, ClipNum iToClip);
    bool sigCanMove(ClipNum iFromClip, ClipNum iToClip);
    bool sigCopyOrMove(ClipNum iFromClip, ClipNum iToClip, bool bMove);
    QPixmap sigGetDragImage(ClipNum iClip);

public slots:
    void slotItemDoubleClicked(QModelIndex index);
    void slotItemClicked(QModelIndex index);
    // Entry points of the drop-target bridge, called synchronously.
    void slotTestDragEnter(QDragEnterEvent *event) { dragEnterEvent(event); }
    void slotTestDragMove(QDragMoveEvent *event) { dragMoveEvent(event); }
    void slotTestDragLeave() {}
    void slotTestDrop(QDropEvent *event) { dropEvent(event); }

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dragMoveEvent(QDragMoveEvent *event) override;
    void dragLeaveEvent(QDragLeaveEvent *event) override;
    void dropEvent(QDropEvent *event) override;

private:
    static bool fromBankList(const QDropEvent *event);
    ClipNum clipAt(int row) const;
    // The place under a drag or drop position (row -1 below the rows).
    ClipNum targetAt(const QPoint &pos) const;
    // Copy, move or none for a drag from a bank list; on entering, before
    // asking whether the place takes it.
    Qt::DropAction decideDropAction(const QDropEvent *event, bool entering);

    CamNum m_iCam = 1;
    int m_iPage = 0;
    int m_iBank = 0;
    bool m_bRemote = false;
    int m_iPortCount = 0;  // 0 until the first 4 or 7
    QPoint m_pressPos;
    int m_iPressRow = -1;
    bool m_bDragArmed = false;
    WindowsOleDropTarget *m_pDropTarget = nullptr;
    std::unique_ptr<QStandardItemModel> m_model;
    std::array<ListItemWiget *, kCells> m_cells{};  // owned by the viewport
    ClipTableEntry m_emptyEntry;
};

// Shows the clip id and state of cell index (0-9) again; any other index
// does nothing.
void refreshClipCell(ListView *list, int index);
