#pragma once
// A bank list: the ten clip cells of one camera in one bank row. It reports
// clicks on its cells, starts clip and playlist drags from them and takes
// drops from bank lists through the drop-target bridge: a clip is copied, or
// moved with Shift held; a playlist place is copied. The cells' model and
// painting come with the browser form.

#include <QListView>
#include <QPixmap>

#include "ClipNum.h"

class QDragEnterEvent;
class QDragMoveEvent;
class QDropEvent;
class WindowsOleDropTarget;

class ListView : public QListView {
    Q_OBJECT
public:
    static constexpr int kPlaylistBank = 9;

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
    void setPortCount(int count);
    int portCount() const { return m_iPortCount; }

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
};
