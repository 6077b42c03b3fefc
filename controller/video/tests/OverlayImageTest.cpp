// Overlay images of the viewers and the drag label.
#include <gtest/gtest.h>

#include <QApplication>
#include <QPixmap>

#include "SmallViewerDragWidget.h"
#include "TextImage.h"

namespace {

// Non-transparent pixels inside a rectangle.
int inked(const QImage &img, const QRect &r)
{
    int n = 0;
    for (int y = r.top(); y <= r.bottom(); ++y)
        for (int x = r.left(); x <= r.right(); ++x)
            if (img.rect().contains(x, y) && qAlpha(img.pixel(x, y)) > 0)
                ++n;
    return n;
}

struct KeyPoints {
    QMutex mutex;
    QVector<CutoutKeyPoint> list;
    CutoutKeyPointsDescriptor desc;
    KeyPoints()
    {
        desc.pPaintList = &list;
        desc.bChanged = true;
        desc.iWidth = 3840;  // drawn at a third of the size
        desc.iHeight = 2160;
        desc.pMutex = &mutex;
    }
    static CutoutKeyPoint point(float x, float y, bool valid = true)
    {
        CutoutKeyPoint k;
        k.strTc = QStringLiteral("00:00:01:00");
        k.x = x;
        k.y = y;
        k.bValid = valid;
        return k;
    }
};

// The pen and font the viewer sets.
void style(KeyPointImage &img)
{
    img.painter.setPen(QPen(Qt::yellow, 2));
    img.painter.setFont(QFont(QStringLiteral("Monospace"), 12));
}

}  // namespace

TEST(TextImage, MovesSwapPicturesAndSelfMoveChangesNothing)
{
    TextImage a(40, 20), b(10, 10);
    a.painter.fillRect(0, 0, 40, 20, Qt::red);
    a.m_bChanged = false;
    const uchar *before = a.image.constBits();
    a = std::move(a);
    EXPECT_EQ(a.image.constBits(), before);
    EXPECT_FALSE(a.m_bChanged);
    EXPECT_TRUE(a.painter.isActive());

    b.m_bChanged = false;
    b = std::move(a);
    EXPECT_EQ(b.width, 40);
    EXPECT_EQ(b.image.size(), QSize(40, 20));
    EXPECT_EQ(b.image.pixel(5, 5), QColor(Qt::red).rgba());
    EXPECT_TRUE(b.m_bChanged);
    EXPECT_TRUE(b.painter.isActive());
    EXPECT_FALSE(a.painter.isActive());
    EXPECT_EQ(b.image.format(), QImage::Format_ARGB32);
}

TEST(TextImage, RecordIndicatorFromTheResources)
{
    TextImage img(40, 30);
    img.m_bChanged = false;
    img.drawRecIndicator(true);
    EXPECT_TRUE(img.m_bChanged);
    const QRgb red = img.image.pixel(13, 12);
    EXPECT_GT(qRed(red), 150);
    EXPECT_LT(qGreen(red), 80);
    EXPECT_EQ(inked(img.image, QRect(27, 0, 13, 30)), 0);  // only the 26 x 24 corner
    img.drawRecIndicator(false);
    const QRgb grey = img.image.pixel(13, 12);
    EXPECT_EQ(qRed(grey), qGreen(grey));
}

TEST(KeyPointImage, UnchangedListKeepsTheDrawing)
{
    KeyPoints k;
    k.list = {KeyPoints::point(1920, 1080)};
    KeyPointImage img(1280, 720);
    style(img);
    img.drawKeyPoints(k.desc);
    const QImage first = img.image.copy();
    EXPECT_GT(inked(first, QRect(630, 350, 20, 20)), 0);
    k.list = {KeyPoints::point(300, 300)};
    k.desc.bChanged = false;
    img.drawKeyPoints(k.desc);
    EXPECT_EQ(img.image, first);
}

TEST(KeyPointImage, StillLineMarkersAndLabelPlacement)
{
    struct Case {
        const char *what;
        float x, y;
        bool live;
        QRect textAt;   // where the point's label must be
        QRect noText;   // where it must not be
    } cases[] = {
        // point at (640, 360) in the image
        {"label right and below", 1920, 1080, false, QRect(656, 364, 60, 14), QRect(480, 364, 100, 14)},
        // px + 169 > 1280: to the left
        {"near the right edge", 3600, 1080, false, QRect(1200 - 167, 364, 60, 14), QRect(1216, 364, 60, 14)},
        // py + 36 > 720: above; live: not at all
        {"near the bottom", 1920, 2100, false, QRect(656, 682, 60, 14), QRect(656, 704, 80, 16)},
        {"live", 1920, 2100, true, QRect(), QRect(656, 660, 80, 60)},
    };
    for (const Case &c : cases) {
        KeyPoints k;
        CutoutKeyPoint p = KeyPoints::point(c.x, c.y);
        k.list = {p};
        k.desc.bLive = c.live;
        KeyPointImage img(1280, 720);
    style(img);
        img.drawKeyPoints(k.desc);
        const int px = int(c.x / 3), py = int(c.y / 3);
        EXPECT_GT(inked(img.image, QRect(px + 7, py - 1, 3, 3)), 0) << c.what;  // the circle
        EXPECT_EQ(inked(img.image, QRect(px - 3, py - 3, 6, 6)), 0) << c.what;  // hollow
        if (!c.textAt.isNull()) {
            EXPECT_GT(inked(img.image, c.textAt), 0) << c.what;
        }
        EXPECT_EQ(inked(img.image, c.noText), 0) << c.what;
    }
}

TEST(KeyPointImage, OnePointWithAStillDrawsOneLineAndBothLabelsWhenLive)
{
    KeyPoints k;
    CutoutKeyPoint p = KeyPoints::point(600, 600);  // (200, 200)
    p.bHasStill = true;
    p.stillX = 1800;  // (600, 200)
    p.stillY = 600;
    k.list = {p};
    k.desc.bLive = true;
    KeyPointImage img(1280, 720);
    style(img);
    img.drawKeyPoints(k.desc);
    EXPECT_GT(inked(img.image, QRect(400, 198, 2, 4)), 0);  // the line between them
    EXPECT_EQ(inked(img.image, QRect(216, 204, 60, 12)), 0);  // live: no text at the point
    EXPECT_GT(inked(img.image, QRect(616, 204, 60, 12)), 0);  // the still's text stays
    // No line runs from the origin to the first point.
    EXPECT_EQ(inked(img.image, QRect(100, 100, 3, 3)), 0);
}

TEST(SmallViewerDragWidget, ElidesLongLabelsAtTheRight)
{
    auto rightmost = [](const QString &text) {
        SmallViewerDragWidget w;
        QPalette palette = w.palette();  // as the application style sheet does
        palette.setColor(QPalette::WindowText, Qt::white);
        w.setPalette(palette);
        w.m_strText = text;
        const QImage img = w.grab().toImage();
        int last = -1;
        for (int y = 0; y < img.height(); ++y)
            for (int x = 0; x < img.width(); ++x)
                if ((img.pixel(x, y) & 0xFFFFFF) != 0)
                    last = std::max(last, x);
        return last;
    };
    SmallViewerDragWidget w;
    EXPECT_EQ(w.size(), QSize(180, 32));
    EXPECT_EQ(w.objectName(), QStringLiteral("SmallViewerDragWidget"));
    const int shortText = rightmost(QStringLiteral("CAM A"));
    const int longText = rightmost(QStringLiteral("A very long camera name"));
    const int eight = rightmost(QStringLiteral("@@@@@@@@"));
    EXPECT_GT(shortText, 22);
    EXPECT_LT(shortText, longText);
    EXPECT_LE(longText, eight + 1);
}
