#pragma once
// The drop target of a widget: drag callbacks at the widget's window become
// Qt drag events carrying the process-wide drag data, handed to the widget's
// slotTestDragEnter, slotTestDragMove, slotTestDragLeave and slotTestDrop by
// name; the answer goes back as a drop effect. Here the callbacks come from
// Qt's own drag events at the registered widget.

#include <QObject>
#include <QPoint>

#include "platform/WinTypes.h"

class QMimeData;
class QWidget;

class WindowsOleDropTarget : public QObject {
public:
    enum DropEffect : DWORD { DROPEFFECT_NONE = 0, DROPEFFECT_COPY = 1, DROPEFFECT_MOVE = 2 };
    static constexpr HRESULT kOk = 0;
    static constexpr HRESULT kFalse = 1;

    // Registers a new target on the widget (after setAcceptDrops(false)).
    static WindowsOleDropTarget *registerTarget(QWidget *widget);
    // Revokes the registration and releases the target.
    void revoke();

    unsigned long AddRef() { return ++m_refs; }
    unsigned long Release();

    // Where the drag is, in screen coordinates; whether it started in this
    // process.
    HRESULT DragEnter(const QPoint &screen, bool fromThisProcess, DWORD *effect);
    HRESULT DragOver(const QPoint &screen, bool fromThisProcess, DWORD *effect);
    HRESULT DragLeave();
    HRESULT Drop(const QPoint &screen, bool fromThisProcess, DWORD *effect);

    QPoint lastPosition() const { return m_lastPos; }
    bool registered() const { return m_bRegistered; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    WindowsOleDropTarget() = default;
    ~WindowsOleDropTarget() override = default;
    const QMimeData *dataFor(bool fromThisProcess) const;

    int m_refs = 1;
    QPoint m_lastPos;
    QWidget *m_widget = nullptr;
    bool m_bRegistered = false;
};
