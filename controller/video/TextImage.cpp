#include "TextImage.h"

#include <QMutexLocker>

#include <cmath>

static void initVideoResources() { Q_INIT_RESOURCE(video); }

TextImage::TextImage(int w, int h) : width(w), height(h), image(w, h, QImage::Format_ARGB32)
{
    image.fill(QColor(0, 0, 0, 0));
    painter.begin(&image);
    painter.setRenderHint(QPainter::Antialiasing, true);
    m_bChanged = true;
}

TextImage &TextImage::operator=(TextImage &&other)
{
    if (this == &other)
        return *this;
    width = other.width;
    height = other.height;
    if (painter.isActive())
        painter.end();
    if (other.painter.isActive())
        other.painter.end();
    std::swap(image, other.image);
    if (!image.isNull()) {
        painter.begin(&image);
        painter.setRenderHint(QPainter::Antialiasing, true);
    }
    m_bChanged = true;
    return *this;
}

TextImage::~TextImage()
{
    if (painter.isActive())
        painter.end();
}

void TextImage::drawRecIndicator(bool red)
{
    static const bool once = (initVideoResources(), true);
    (void)once;
    image.fill(QColor(0, 0, 0, 0));
    painter.save();
    const QImage icon(red ? QStringLiteral(":/KuvoCorvalManagerBrowser/Resources/IMG/icon_effect/RecIndicator_red.png")
                          : QStringLiteral(":/KuvoCorvalManagerBrowser/Resources/IMG/icon_effect/RecIndicator_gray.png"));
    painter.drawImage(QRect(0, 0, 26, 24), icon);
    painter.restore();
    m_bChanged = true;
}

void KeyPointImage::clear() { image.fill(QColor(0, 0, 0, 0)); }

void KeyPointImage::drawKeyPoints(const CutoutKeyPointsDescriptor &desc)
{
    if (!desc.bChanged || !desc.pMutex || !painter.isActive())
        return;
    QMutexLocker lock(desc.pMutex);
    clear();
    m_bChanged = true;
    if (!desc.pPaintList || desc.iWidth <= 0 || desc.iHeight <= 0)
        return;
    const double sx = double(image.width()) / desc.iWidth, sy = double(image.height()) / desc.iHeight;
    auto pixel = [&](float x, float y) { return QPoint(int(std::trunc(x * sx)), int(std::trunc(y * sy))); };
    const QVector<CutoutKeyPoint> &points = *desc.pPaintList;

    QPoint pen(0, 0);
    for (int i = 0; i < points.size(); ++i) {
        const CutoutKeyPoint &k = points[i];
        const QPoint p = pixel(k.x, k.y);
        const QPoint still = pixel(k.stillX, k.stillY);
        if (i == 0) {
            if (k.bHasStill) {
                painter.drawLine(still, p);
                pen = k.bStillFlag ? p : still;
            } else {
                pen = p;
            }
            continue;
        }
        painter.drawLine(pen, p);
        pen = p;
        if (k.bHasStill) {
            painter.drawLine(p, still);
            pen = k.bStillFlag ? p : still;
        }
    }

    auto label = [&](const QPoint &at, const QString &text) {
        int x = at.x() + 16, y = at.y() + 18;
        if (at.x() + 169 > image.width())
            x = at.x() - 167;
        if (at.y() + 36 > image.height())
            y = at.y() - 4;
        painter.drawText(QPoint(x, y), text);
    };
    for (const CutoutKeyPoint &k : points) {
        const QPoint p = pixel(k.x, k.y);
        if (k.bValid) {
            painter.drawEllipse(p, 8, 8);
            if (!desc.bLive)
                label(p, k.strTc);
        }
        if (k.bHasStill) {
            const QPoint s = pixel(k.stillX, k.stillY);
            painter.drawEllipse(s, 8, 8);
            label(s, k.strTc);
        }
    }
}
