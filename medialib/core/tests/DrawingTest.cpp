// Rectangles, fonts, the canvas and image holder, and resources.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>

#include <QGuiApplication>
#include <QImage>
#include <QScreen>

#include "core/KuCanvas.h"
#include "core/KuFontManager.h"
#include "core/KuRect.h"
#include "core/KuResources.h"
#include "core/Utf8Text.h"

namespace {

// Pictures compare within a tolerance per channel and a share of pixels:
// antialiased edges may differ by a level between rasterisers.
testing::AssertionResult SameWithin(const QImage& a, const QImage& b, int tolerance, double share)
{
    if (a.size() != b.size())
        return testing::AssertionFailure() << "sizes differ";
    const QImage x = a.convertToFormat(QImage::Format_ARGB32), y = b.convertToFormat(QImage::Format_ARGB32);
    int off = 0;
    for (int row = 0; row < x.height(); ++row) {
        for (int col = 0; col < x.width(); ++col) {
            const QRgb p = x.pixel(col, row), q = y.pixel(col, row);
            if (std::abs(qRed(p) - qRed(q)) > tolerance || std::abs(qGreen(p) - qGreen(q)) > tolerance ||
                std::abs(qBlue(p) - qBlue(q)) > tolerance || std::abs(qAlpha(p) - qAlpha(q)) > tolerance)
                ++off;
        }
    }
    if (off > share * x.width() * x.height())
        return testing::AssertionFailure() << off << " pixels differ";
    return testing::AssertionSuccess();
}

// The golden picture of a test; KUVO_WRITE_GOLDEN=1 writes it anew.
testing::AssertionResult MatchesGolden(const QImage& picture, const char* name)
{
    const QString path = QStringLiteral(GOLDEN_FOLDER "/") + QString::fromLatin1(name) + QStringLiteral(".png");
    if (std::getenv("KUVO_WRITE_GOLDEN"))
        picture.save(path);
    QImage golden(path);
    if (golden.isNull())
        return testing::AssertionFailure() << "no golden picture " << path.toStdString();
    return SameWithin(picture, golden, 8, 0.01);
}

} // namespace

TEST(Rect, ConstructionAndGeometry)
{
    const KuRect edges(10, 20, 50, 60, KuRect::kEdges);
    EXPECT_EQ(edges.X(), 10);
    EXPECT_EQ(edges.Width(), 40);
    EXPECT_EQ(edges.Height(), 40);
    EXPECT_TRUE(KuRect(1, 2, 3, 4, 7).IsEmpty());
    EXPECT_EQ(KuRound(2.5), 3);
    EXPECT_EQ(KuRound(-2.5), -3);
    const KuRect r(1.5, 2.5, 10.4, 3.5);
    const KuIntRect ir = r.ToIntRect();
    EXPECT_EQ(ir.x, 2);
    EXPECT_EQ(ir.y, 3);
    EXPECT_EQ(ir.width, 10);
    EXPECT_EQ(ir.height, 4);
    const KuEdges e = r.ToEdges();
    EXPECT_EQ(e.right, 12);
    EXPECT_EQ(e.bottom, 6);

    const KuRect a(0, 0, 10, 10), touching(10, 0, 5, 5), overlapping(9, 9, 5, 5);
    EXPECT_FALSE(KuRect::Intersects(a, touching, false));
    EXPECT_FALSE(KuRect::Intersects(a, touching, true));
    EXPECT_TRUE(KuRect::Intersects(a, overlapping, false));
    EXPECT_TRUE(KuRect::Intersects(a, overlapping, true));
    KuRect u;
    EXPECT_TRUE(KuRect::Union(a, overlapping, u));
    EXPECT_EQ(u.Right(), 14);
    EXPECT_TRUE(KuRect::Union(KuRect(), a, u));
    EXPECT_EQ(u.Width(), 10);
    EXPECT_FALSE(KuRect::Union(KuRect(), KuRect(), u));

    KuRect g = a;
    g.Inflate(1, 2);
    EXPECT_EQ(g.X(), -1);
    EXPECT_EQ(g.Height(), 14);
    g.Deflate(1, 2);
    EXPECT_EQ(g.Width(), 10);
    KuRect c = a;
    c.GrowToCorner(2, 0);
    EXPECT_EQ(c.X(), -2);
    EXPECT_EQ(c.Width(), 12);
    c = a;
    c.GrowToCorner(2, 3);
    EXPECT_EQ(c.X(), 0);
    EXPECT_EQ(c.Bottom(), 12);
    c = a;
    c.MoveEdge(3, 0);
    EXPECT_EQ(c.X(), 3);
    EXPECT_EQ(c.Right(), 10);
    c = KuRect(13, 7, 10, 10);
    c.AlignDown(7);
    EXPECT_EQ(c.X(), 8);
    EXPECT_EQ(c.Y(), 0);
    EXPECT_EQ(c.Width(), 15);
    EXPECT_EQ(c.Height(), 17);
    c.SetRight(30);
    EXPECT_EQ(c.Width(), 22);
    c.OffsetAlong(1, 2);
    EXPECT_EQ(c.X(), 9);
    EXPECT_EQ(c.Y(), 1);
    KuFloatPoint points[3] = {{9, 9}, {9, 9}, {9, 9}};
    a.CornerTriangle(points, 2, 0);
    EXPECT_EQ(points[0].x, 9);
    a.CornerTriangle(points, 3, 3);
    EXPECT_EQ(points[0].x, 10);
    EXPECT_EQ(points[0].y, 0);
    EXPECT_EQ(points[2].x, 0);
    EXPECT_EQ(points[2].y, 10);

    void* block = nullptr;
    void* buffer = KuHeapAllocAligned(100, &block);
    ASSERT_NE(buffer, nullptr);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(buffer) % 16, 0u);
    EXPECT_EQ(static_cast<uint8_t*>(buffer)[99], 0);
    KuHeapFree(block);
    KuHeapFree(nullptr);
}

TEST(Fonts, KindsAndMeasures)
{
    KuFontManager& fonts = KuFontManager::Instance();
    const int dpi = KuFontManager::ScreenDpi();
    ASSERT_GT(dpi, 0);
    const QFont* serif = fonts.GetFont(kKuFontSerif);
    ASSERT_NE(serif, nullptr);
    EXPECT_EQ(serif->pixelSize(), static_cast<int>(std::lround(12.0 * dpi / 72)));
    EXPECT_EQ(serif->family(), QStringLiteral("DejaVu Serif"));
    EXPECT_EQ(fonts.GetFont(kKuFontDialogBold), fonts.GetFont(kKuFontDialogBold));
    EXPECT_TRUE(fonts.GetFont(kKuFontDialogBold)->bold());
    EXPECT_EQ(fonts.GetFont(kKuFontFixed)->family(), QStringLiteral("DejaVu Sans Mono"));
    EXPECT_LT(fonts.GetFont(kKuFontFixedSmall)->pixelSize(), fonts.GetFont(kKuFontFixed)->pixelSize());
    EXPECT_EQ(fonts.GetFont(6), nullptr);
    EXPECT_EQ(fonts.GetFont(-1), nullptr);
    EXPECT_EQ(fonts.GetDigitSize(6), QSize(0, 0));
    const QSize digit = fonts.GetDigitSize(kKuFontFixed);
    EXPECT_GT(digit.width(), 0);
    EXPECT_GT(digit.height(), 0);
    // A fixed-pitch font: ten digits are ten digit widths.
    EXPECT_EQ(fonts.MeasureScreenText(u"0123456789", kKuFontFixed).width(), 10 * digit.width());
    EXPECT_GT(fonts.MeasureScreenText(u"Wide text", kKuFontDialog).width(),
              fonts.MeasureScreenText(u"Wide", kKuFontDialog).width());
}

TEST(Canvas, ShapesAgainstTheGoldenPicture)
{
    KuImage image(std::make_unique<QImage>(48, 32, QImage::Format_ARGB32), true);
    image.Bitmap()->fill(Qt::transparent);
    {
        KuCanvas canvas(image, false);
        canvas.FillRect(0xFFFFFFFF, KuRect(0, 0, 48, 32));
        canvas.DrawRectOutline(0xFF0000FF, KuRect(1, 1, 14, 14), 1.0f);
        canvas.FillGradient(0xFF000000, 0xFFFF0000, KuRect(16, 0, 16, 16));
        canvas.DrawEdge(0xFF00AA00, 2, 30, 20, 0);
        canvas.DrawEdge(0xFF00AA00, 20, 10, 40, 4);
        const float dash[] = {2, 2};
        canvas.SetDash(0, dash, 2);
        canvas.DrawLine(0xFF000000, 2, 24, 30, 24);
        canvas.SetDash(0, nullptr, 0);
        const KuFloatPoint curve[] = {{34, 2}, {44, 8}, {36, 14}, {46, 20}};
        canvas.DrawCurve(0xFF880088, curve, 4, 1);
        const KuFloatPoint closed[] = {{36, 24}, {44, 24}, {44, 30}, {36, 30}};
        canvas.FillClosedCurve(0xFF0088FF, closed, 4, 0.5f);
        canvas.DrawXorLine(0, 31, 47, 31);
    }
    const QImage& picture = *image.Bitmap();
    // The outline of (1, 1, 14, 14) with a 1-wide pen lies on the pixels
    // from 1 to 14: drawn at (1.5, 1.5, 13, 13).
    EXPECT_EQ(picture.pixel(1, 5), 0xFF0000FFu);
    EXPECT_EQ(picture.pixel(14, 5), 0xFF0000FFu);
    EXPECT_EQ(picture.pixel(2, 5), 0xFFFFFFFFu);
    EXPECT_EQ(picture.pixel(0, 5), 0xFFFFFFFFu);
    // The gradient runs from black at the top left to red at the bottom right.
    EXPECT_LT(qRed(picture.pixel(16, 0)), 24);
    EXPECT_GT(qRed(picture.pixel(31, 15)), 230);
    // XOR with white turns the white background black.
    EXPECT_EQ(picture.pixel(10, 31) & 0xFFFFFF, 0u);
    EXPECT_TRUE(MatchesGolden(picture, "shapes"));
}

TEST(Canvas, TextCutsAndCopies)
{
    KuImage image(std::make_unique<QImage>(120, 24, QImage::Format_ARGB32), true);
    image.Bitmap()->fill(0xFFFFFFFF);
    {
        KuCanvas canvas(image, false);
        EXPECT_EQ(canvas.DrawText(u"Clip 0123", KuRect(2, 2, 116, 20), 0xFF000000, kKuFontDialog, 0, 1, 0), 0);
        EXPECT_EQ(canvas.DrawText(u"x", KuRect(0, 0, 10, 10), 0xFF000000, 9, 0, 0, 0), 1);
        const QSize measured = canvas.MeasureText(u"Clip 0123", kKuFontDialog);
        EXPECT_GT(measured.width(), 20);
        EXPECT_LT(measured.width(), 116);
    }
    int dark = 0, outside = 0;
    for (int y = 0; y < 24; ++y) {
        for (int x = 0; x < 120; ++x) {
            const bool isDark = qGray(image.Bitmap()->pixel(x, y)) < 128;
            dark += isDark;
            outside += isDark && (x < 2 || y < 2 || y >= 22);
        }
    }
    EXPECT_GT(dark, 20);
    EXPECT_EQ(outside, 0);
    EXPECT_TRUE(MatchesGolden(*image.Bitmap(), "text"));

    KuImage strip(std::make_unique<QImage>(64, 16, QImage::Format_ARGB32), true);
    strip.Bitmap()->fill(0x80FF0000);
    std::unique_ptr<KuImage> cut(KuImage::Cut(strip, 60, 0, 16, 16));
    ASSERT_TRUE(cut);
    EXPECT_EQ(cut->Width(), 4);
    EXPECT_EQ(cut->Height(), 16);
    std::unique_ptr<KuImage> clamped(KuImage::Cut(strip, 100, 0, 8, 8));
    ASSERT_TRUE(clamped);
    EXPECT_EQ(clamped->Width(), 8);
    const QImage* handle = nullptr;
    ASSERT_EQ(cut->MakeBitmapHandle(0xFF0000FF, &handle), 0);
    // Half-transparent red mixed onto blue.
    const QRgb mixed = handle->pixel(0, 0);
    EXPECT_NEAR(qRed(mixed), 128, 2);
    EXPECT_NEAR(qBlue(mixed), 127, 2);
    EXPECT_EQ(qAlpha(mixed), 255);
    std::unique_ptr<KuImage> copy(KuImage::FromDeviceContext(*image.Bitmap(), KuRect(2, 2, 30, 20), true));
    ASSERT_TRUE(copy);
    EXPECT_EQ(copy->Width(), 30);
    EXPECT_EQ(copy->Bitmap()->pixel(0, 0), image.Bitmap()->pixel(2, 2));
    const uint32_t bits[4] = {0xFF112233, 0xFF445566, 0xFF778899, 0xFFAABBCC};
    std::unique_ptr<KuImage> fromBits(KuImage::FromBits(KuRect(0, 0, 2, 2), 1, 32, bits));
    ASSERT_TRUE(fromBits);
    EXPECT_EQ(fromBits->Bitmap()->pixel(1, 1), 0xFFAABBCCu);
    EXPECT_EQ(KuImage::FromBits(KuRect(0, 0, 2, 2), 2, 32, bits), nullptr);
}

TEST(Resources, StringsOfTheLibraryAndOfAModule)
{
    KuResources own;
    ASSERT_EQ(own.Open(nullptr), 0);
    _KuString text;
    EXPECT_EQ(own.LoadString(50100, text, false), 0);
    EXPECT_EQ(text, u"Blues");
    EXPECT_EQ(own.LoadString(50114, text, false), 0);
    EXPECT_EQ(text, u"R&B");
    EXPECT_EQ(own.LoadString(50225, text, false), 0);
    EXPECT_EQ(text, u"Dance Hall");
    EXPECT_EQ(own.LoadString(50226, text, false), 0);
    EXPECT_TRUE(text.empty());
    EXPECT_EQ(own.LoadString(70000, text, false), 0);
    EXPECT_TRUE(text.empty());
    EXPECT_EQ(own.LoadString(0, text, false), kKuResBadArgument);

    KuResCache* shared = nullptr;
    KuResources test;
    ASSERT_EQ(test.Open(u"KuFileIOTest", &shared), 0);
    EXPECT_EQ(test.LoadString(1, text, true), 0);
    EXPECT_EQ(text, u"File");
    EXPECT_EQ(test.LoadString(2, text, true), 0);
    EXPECT_EQ(text, u"Save & Quit");
    EXPECT_EQ(test.LoadString(2, text, false), 0);
    EXPECT_EQ(text, u"Save && &Quit&");
    EXPECT_EQ(test.LoadString(3, text, false), 0);
    EXPECT_TRUE(text.empty());
    EXPECT_EQ(test.LoadString(17, text, false), 0);
    EXPECT_EQ(text, u"Second block");
    EXPECT_EQ(test.LoadString(200, text, false), kKuResNotFound);

    KuResources missing;
    EXPECT_EQ(missing.Open(u"NoSuchModule", nullptr), kKuResNoModule);
    KuResources closed;
    EXPECT_EQ(closed.LoadString(1, text, false), kKuResBadArgument);
    _KuString marks = u"&&&a&";
    KuRemoveMnemonics(marks);
    EXPECT_EQ(marks, u"&a");
}

TEST(Resources, ImagesAndCells)
{
    KuResources test;
    ASSERT_EQ(test.Open(u"KuFileIOTest", nullptr), 0);
    KuImage* strip = nullptr;
    ASSERT_EQ(test.GetImage(7, &strip), 0);
    ASSERT_NE(strip, nullptr);
    KuImage* again = nullptr;
    ASSERT_EQ(test.GetImage(7, &again), 0);
    EXPECT_EQ(again, strip);
    int size[2] = {};
    ASSERT_EQ(test.GetImageSize(strip, size), 0);
    EXPECT_EQ(size[0], 64);
    EXPECT_EQ(size[1], 16);
    KuImage* none = nullptr;
    EXPECT_EQ(test.GetImage(8, &none), kKuResNotFound);
    EXPECT_EQ(test.GetImage(9, &none), kKuResCannotLoad);
    EXPECT_EQ(test.GetImage(0, &none), kKuResBadArgument);

    const QImage* normal = nullptr;
    const QImage* framed = nullptr;
    ASSERT_EQ(test.GetCellBitmaps(strip, 1, 0, &normal, &framed), 0);
    ASSERT_TRUE(normal && framed);
    EXPECT_EQ(normal->size(), QSize(16, 16));
    EXPECT_EQ(normal->pixel(8, 8) & 0xFFFFFF, 0x00FF00u);
    // The framed copy: a blue outline inset by half a pixel around the cell.
    EXPECT_EQ(framed->pixel(1, 8) & 0xFFFFFF, 0x0000FFu);
    EXPECT_EQ(framed->pixel(0, 8) & 0xFFFFFF, 0xFFFFFFu);
    EXPECT_EQ(framed->pixel(8, 8) & 0xFFFFFF, 0x00FF00u);
    const QImage* normal2 = nullptr;
    const QImage* framed2 = nullptr;
    ASSERT_EQ(test.GetCellBitmaps(strip, 1, 0, &normal2, &framed2), 0);
    EXPECT_EQ(normal2, normal);
    EXPECT_EQ(framed2, framed);
    // Half-transparent yellow on blue.
    ASSERT_EQ(test.GetCellBitmaps(strip, 3, 4, &normal, nullptr), 0);
    EXPECT_NEAR(qBlue(normal->pixel(4, 4)), 127, 2);
    EXPECT_EQ(test.GetCellBitmaps(strip, 4, 0, &normal, nullptr), kKuResNoCell);
    EXPECT_EQ(test.GetCellBitmaps(strip, 5, 0, &normal, nullptr), kKuResBadArgument);
    KuImage narrow(std::make_unique<QImage>(10, 4, QImage::Format_ARGB32), true);
    EXPECT_EQ(test.GetCellBitmaps(&narrow, 0, 20, &normal, nullptr), kKuResBadArgument);
    EXPECT_EQ(test.GetCellBitmaps(nullptr, 0, 1, &normal, nullptr), kKuResBadArgument);
}
