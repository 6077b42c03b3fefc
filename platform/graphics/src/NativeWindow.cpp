#include "platform/NativeWindow.h"
#include "platform/Wgl.h"

namespace platform {

NativeWindow::NativeWindow(int width, int height) : m_size(width, height) {}

// An OpenGL surface of the window goes with it.
NativeWindow::~NativeWindow() { wgl::forgetWindow(this); }

void NativeWindow::setClientSize(int width, int height)
{
    QMutexLocker lock(&m_sizeLock);
    m_size = QSize(width, height);
}

QSize NativeWindow::clientSize() const
{
    QMutexLocker lock(&m_sizeLock);
    return m_size;
}

void NativeWindow::present(const QImage &source, int width, int height)
{
    if (width <= 0 || height <= 0)
        return;
    // The back picture is reused while the size stays.
    if (m_back.width() != width || m_back.height() != height)
        m_back = QImage(width, height, QImage::Format_RGB32);
    {
        QPainter p(&m_back);
        p.setCompositionMode(QPainter::CompositionMode_Source);
        p.drawImage(QPoint(0, 0), source, QRect(0, 0, width, height));
    }
    {
        QMutexLocker lock(&m_frontLock);
        std::swap(m_front, m_back);
    }
    ++m_presents;
    if (m_onPresented)
        m_onPresented();
}

void NativeWindow::setPresentedHandler(std::function<void()> handler) { m_onPresented = std::move(handler); }

void NativeWindow::paintTo(QPainter &painter, const QPoint &origin) const
{
    QMutexLocker lock(&m_frontLock);
    if (!m_front.isNull())
        painter.drawImage(origin, m_front);
}

QImage NativeWindow::presented() const
{
    QMutexLocker lock(&m_frontLock);
    return m_front.copy();
}

HWND CreateStaticWindow() { return new NativeWindow(0, 0); }

void DestroyWindow(HWND window) { delete window; }

bool GetClientRect(HWND window, RECT *rect)
{
    if (!window || !rect)
        return false;
    const QSize s = window->clientSize();
    *rect = RECT{0, 0, s.width(), s.height()};
    return true;
}

}  // namespace platform
