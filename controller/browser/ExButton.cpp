#include "ExButton.h"

#include <QPainter>

const char ExButton::kRestStyle[] = "image:url(:/KuvoCorvalManagerBrowser/Resources/IMG/parts/icon_sync_rest.png);";

static void initBrowserResources() { Q_INIT_RESOURCE(browser); }

ExButton::ExButton(QWidget *parent) : QPushButton(parent)
{
    initBrowserResources();
    if (objectName().isEmpty())
        setObjectName(QStringLiteral("ExButton"));
    resize(94, 68);
    setStyleSheet(QString());
    setWindowTitle(QStringLiteral("ExButton"));
    m_movie.setFileName(QStringLiteral(":/KuvoCorvalManagerBrowser/Resources/IMG/parts/icon_sync_rotate.gif"));
    connect(&m_movie, &QMovie::frameChanged, this, &ExButton::slotMovieUpdated);
}

void ExButton::slotMovieUpdated(int)
{
    m_frame = m_movie.currentPixmap();
    repaint();
}

void ExButton::slotStart()
{
    if (m_bSyncing)
        return;
    m_movie.setSpeed(300);
    m_movie.start();
    m_bSyncing = true;
    // Only the animation shows while it runs.
    setStyleSheet(QStringLiteral("image:url();"));
}

void ExButton::slotStop()
{
    if (!m_bSyncing)
        return;
    m_movie.stop();
    m_bSyncing = false;
    setStyleSheet(QLatin1String(kRestStyle));
    repaint();
}

void ExButton::paintEvent(QPaintEvent *event)
{
    QPushButton::paintEvent(event);
    if (!m_bSyncing || m_frame.isNull())
        return;
    const int x = m_frame.width() < width() ? (width() - m_frame.width()) / 2 : 0;
    const int y = m_frame.height() < height() ? (height() - m_frame.height()) / 2 : 0;
    QPainter p(this);
    p.drawPixmap(x, y, m_frame);
}
