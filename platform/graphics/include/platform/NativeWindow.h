// The native window a renderer draws into: a client size and the picture
// last presented. The renderers present from their own thread; the widget
// that owns the window shows the picture from the GUI thread. Presenting
// swaps two pictures under a short lock, so neither side waits for the
// other's drawing.
#pragma once

#include <QImage>
#include <QMutex>
#include <QPainter>
#include <QSize>

#include <atomic>
#include <functional>

namespace platform {

struct RECT {
    int left, top, right, bottom;
};

class NativeWindow {
public:
    explicit NativeWindow(int width = 0, int height = 0);
    ~NativeWindow();

    // The client size; set by the owner when the widget is resized.
    void setClientSize(int width, int height);
    QSize clientSize() const;

    // Copies the top-left width x height of source into the window and
    // shows it; the handler is called afterwards, in the presenting thread.
    void present(const QImage &source, int width, int height);
    // Called after every present (for a queued repaint of the widget).
    void setPresentedHandler(std::function<void()> handler);

    // GUI thread: draws the last presented picture at origin.
    void paintTo(QPainter &painter, const QPoint &origin = QPoint()) const;
    // A copy of the last presented picture.
    QImage presented() const;
    uint64_t presentCount() const { return m_presents; }

private:
    mutable QMutex m_sizeLock;
    QSize m_size;
    mutable QMutex m_frontLock;  // held only for the swap and the GUI's draw
    QImage m_front, m_back;
    std::function<void()> m_onPresented;
    std::atomic<uint64_t> m_presents{0};
};

using HWND = NativeWindow *;

// A hidden window of the "STATIC" class with no size, as probes use.
HWND CreateStaticWindow();
void DestroyWindow(HWND window);
bool GetClientRect(HWND window, RECT *rect);

}  // namespace platform
