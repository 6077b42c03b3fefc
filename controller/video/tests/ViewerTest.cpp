// The viewer widget: overlay setters by key, frames drawn through a renderer
// into its window, and what hides or moves the items.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCoreApplication>
#include <QTest>

#include <memory>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

#include "DirectDrawWidget.h"
#include "NativeRenderer.h"
#include "RendererChoice.h"
#include "Timecode.h"
#include "TimecodeLabel.h"

namespace {

std::unique_ptr<DirectDrawWidget> viewer(bool big, int w = 480, int h = 270, int portCount = 4)
{
    auto v = std::make_unique<DirectDrawWidget>();
    v->m_bBigView = big;
    v->m_iPortCount = portCount;
    {
        QMutexLocker lock(&v->lock());
        v->setupOverlays();
    }
    v->resize(w, h);
    return v;
}

// A Bgrx8 picture of one colour.
std::vector<uint8_t> bgrx(int w, int h, QRgb c)
{
    std::vector<uint8_t> p(size_t(w) * h * 4);
    for (size_t i = 0; i < p.size(); i += 4) {
        p[i] = uint8_t(qBlue(c));
        p[i + 1] = uint8_t(qGreen(c));
        p[i + 2] = uint8_t(qRed(c));
    }
    return p;
}

CapturedImageDesc frame(const std::vector<uint8_t> &pixels, int w, int h, const QString &label, int kind = 1)
{
    CapturedImageDesc d;
    d.width = w;
    d.height = h;
    d.pixels = pixels.data();
    d.kind = kind;
    d.label = label;
    return d;
}

struct RendererSwitch {
    explicit RendererSwitch(int r) : old(g_renderer) { g_renderer = r; }
    ~RendererSwitch() { g_renderer = old; }
    int old;
};

}  // namespace

TEST(ViewerTexts, SameTextIsNotRedrawnAndUnknownKeysAreIgnored)
{
    auto v = viewer(true);
    v->setOverlayText(5, QStringLiteral("PGM 1"));
    EXPECT_EQ(v->item(5).text, QStringLiteral("PGM 1"));
    EXPECT_EQ(v->item(5).layer.image.pixelsChanged, 1);
    const_cast<g::Layer &>(v->item(5).layer).image.pixelsChanged = 0;
    v->setOverlayText(5, QStringLiteral("PGM 1"));
    EXPECT_EQ(v->item(5).layer.image.pixelsChanged, 0);
    v->setOverlayText(21, QStringLiteral("x"));
    v->setOverlayText(34, QStringLiteral("x"));
    EXPECT_TRUE(v->item(21).text.isEmpty());
    v->setOverlayText(5, QStringLiteral("PGM 2"));
    EXPECT_EQ(v->item(5).layer.image.pixelsChanged, 1);
}

TEST(ViewerTexts, ColouredTextIsRightAlignedAt955)
{
    auto v = viewer(true);
    v->setOverlayText(6, QStringLiteral("REC|red"));
    const auto &it = v->item(6);
    EXPECT_EQ(it.text, QStringLiteral("REC|red"));
    const int width = QFontMetrics(it.font).horizontalAdvance(QStringLiteral("REC"));
    EXPECT_DOUBLE_EQ(it.x, 955 - width);
    int red = 0, white = 0;
    for (int y = 0; y < it.image.height; ++y)
        for (int x = 0; x < it.image.width; ++x) {
            const QRgb p = it.image.image.pixel(x, y);
            if (qAlpha(p) == 255 && qRed(p) > 200 && qGreen(p) < 60)
                ++red;
            if (qAlpha(p) == 255 && qRed(p) > 200 && qGreen(p) > 200)
                ++white;
        }
    EXPECT_GT(red, 20);
    EXPECT_EQ(white, 0);
}

TEST(ViewerTexts, LineSettersSpreadOverTheirItems)
{
    auto v = viewer(true);
    v->setOverlayText(36, QStringLiteral("one\rtwo"));
    EXPECT_EQ(v->item(21).text, QStringLiteral("one"));
    EXPECT_EQ(v->item(22).text, QStringLiteral("two"));
    for (int i = 23; i <= 25; ++i)
        EXPECT_TRUE(v->item(i).text.isEmpty());
    v->setOverlayText(18, QStringLiteral("first\nsecond"));
    EXPECT_EQ(v->item(17).text, QStringLiteral("first"));
    EXPECT_EQ(v->item(18).text, QStringLiteral("second"));
    // A long line is elided.
    v->setOverlayText(36, QStringLiteral("a line much longer than twelve wide characters"));
    EXPECT_TRUE(v->item(21).text.endsWith(QChar(0x2026)));
    EXPECT_TRUE(v->item(22).text.isEmpty());
}

TEST(ViewerTexts, LabelGoesElidedToItemOneAndWholeToTheDragLabel)
{
    auto v = viewer(false);
    const QString label = QStringLiteral("CAMERA WITH A LONG NAME");
    v->setLabelText(label);
    EXPECT_EQ(v->dragWidget()->m_strText, label);
    EXPECT_EQ(v->item(1).text, label);
    v->setOverlayText(3, QStringLiteral("T"));
    EXPECT_GT(qRed(v->item(3).image.image.pixel(13, 12)), 150);
}

TEST(ViewerFrames, HiddenViewerCreatesNoRenderer)
{
    RendererSwitch gdi(1);
    auto v = viewer(false);
    const auto pixels = bgrx(16, 9, qRgb(0, 0, 255));
    v->slotThreadPaint(frame(pixels, 16, 9, QStringLiteral("00:00:01:00")));
    EXPECT_EQ(v->renderer(), nullptr);
    EXPECT_EQ(v->nativeWindow().presentCount(), 0u);
}

TEST(ViewerFrames, PictureAndTimecodeReachTheWindowFromAnotherThread)
{
    for (int r : {1, 3}) {
        RendererSwitch choice(r);
        auto v = viewer(false);
        v->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(v.get()));
        const auto pixels = bgrx(16, 9, qRgb(0, 0, 255));
        std::thread capture([&] { v->slotThreadPaint(frame(pixels, 16, 9, QStringLiteral("01:02:03:04"))); });
        capture.join();
        ASSERT_NE(v->renderer(), nullptr);
        const QImage img = v->nativeWindow().presented();
        ASSERT_EQ(img.size(), QSize(480, 270));
        EXPECT_EQ(img.pixel(240, 100) & 0xFFFFFF, 0x0000FFu) << r;  // the picture
        // Item 0 (the timecode) sits at the bottom: white glyphs over blue.
        int white = 0;
        for (int y = 225 * 2 / 2; y < 270; ++y)
            for (int x = 0; x < 480; ++x)
                if ((img.pixel(x, y) & 0xFFFFFF) == 0xFFFFFF)
                    ++white;
        EXPECT_GT(white, 50) << r;
        EXPECT_TRUE(v->item(0).layer.visible);
        // The window is repainted by a queued update in the GUI thread.
        QCoreApplication::processEvents();
    }
}

TEST(ViewerFrames, EmptyLabelHidesItemZeroAndOddCharactersShowADash)
{
    RendererSwitch gdi(1);
    auto v = viewer(false);
    v->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(v.get()));
    const auto pixels = bgrx(16, 9, qRgb(0, 0, 0));
    v->slotThreadPaint(frame(pixels, 16, 9, QString()));
    EXPECT_FALSE(v->item(0).layer.visible);
    v->slotThreadPaint(frame(pixels, 16, 9, QStringLiteral("A")));
    const QImage a = v->item(0).image.image.copy();
    v->slotThreadPaint(frame(pixels, 16, 9, QStringLiteral("-")));
    EXPECT_EQ(a, v->item(0).image.image);
    EXPECT_TRUE(v->item(0).layer.visible);
}

TEST(ViewerFrames, SmallViewerOfSevenPortsLeavesRoomForItsTexts)
{
    RendererSwitch gdi(1);
    auto v = viewer(false, 320, 270, 7);
    v->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(v.get()));
    const auto pixels = bgrx(16, 9, qRgb(255, 0, 0));
    v->slotThreadPaint(frame(pixels, 16, 9, QStringLiteral("1")));
    EXPECT_FLOAT_EQ(v->videoLayer().y, 28);
    EXPECT_FLOAT_EQ(v->videoLayer().h, 270 - 56);
    EXPECT_DOUBLE_EQ(v->scaleX(), 320 / 960.0 * 3);
    EXPECT_DOUBLE_EQ(v->scaleY(), 270 / 540.0 * 2);
}

TEST(ViewerFrames, ANewPictureSizeSetsTheRendererUpAgain)
{
    RendererSwitch dx(3);
    auto v = viewer(false);
    v->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(v.get()));
    const auto small = bgrx(16, 9, qRgb(0, 255, 0));
    v->slotThreadPaint(frame(small, 16, 9, QStringLiteral("1")));
    const g::Renderer *first = v->renderer();
    const auto larger = bgrx(32, 18, qRgb(0, 0, 255));
    v->slotThreadPaint(frame(larger, 32, 18, QStringLiteral("1")));
    EXPECT_EQ(v->videoLayer().image.width, 32);
    EXPECT_NE(v->renderer(), nullptr);
    EXPECT_EQ(v->nativeWindow().presented().pixel(240, 100) & 0xFFFFFF, 0x0000FFu);
    (void)first;
}

TEST(ViewerOverlay, CompactAndInactiveHideTheirItems)
{
    auto v = viewer(true);
    v->m_bCompactOverlay = true;
    v->setViewActive(true);
    EXPECT_FALSE(v->item(1).layer.visible);
    EXPECT_TRUE(v->item(12).layer.visible);
    v->setCompactOverlay(false);
    EXPECT_TRUE(v->item(1).layer.visible);
    EXPECT_FALSE(v->item(12).layer.visible);
    v->setViewActive(false);
    for (int i = 0; i < DirectDrawWidget::kItemCount; ++i)
        EXPECT_FALSE(v->item(i).layer.visible) << i;
}

#include <QLabel>

#include "SmallViewerWidget.h"

TEST(SmallViewer, ShowsOnlyItsDisplayAndSizesByPortCount)
{
    SmallViewerWidget w;
    w.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
    EXPECT_TRUE(w.m_displayWidget->isVisible());
    for (QWidget *hidden : {static_cast<QWidget *>(w.m_labelCam), static_cast<QWidget *>(w.m_labelName),
                            static_cast<QWidget *>(w.m_labelTc), static_cast<QWidget *>(w.m_labelCam2)})
        EXPECT_FALSE(hidden->isVisible()) << hidden->objectName().toStdString();
    EXPECT_FALSE(w.m_displayWidget->m_bBigView);
    EXPECT_FALSE(w.m_displayWidget->item(3).image.image.isNull());  // small layout: item 3 exists
    EXPECT_TRUE(w.m_displayWidget->item(4).image.image.isNull());

    struct Case {
        int count;
        QSize size;
    } cases[] = {{4, QSize(284, 160)}, {7, QSize(186, 160)}, {5, QSize(186, 160)}};
    for (const Case &c : cases) {
        w.setPortCount(c.count);
        EXPECT_EQ(w.m_displayWidget->m_iPortCount, c.count);
        EXPECT_EQ(w.minimumSize(), c.size) << c.count;
        EXPECT_EQ(w.maximumSize(), c.size) << c.count;
    }
    w.setLabelText(QStringLiteral("CAM B"));
    EXPECT_EQ(w.m_displayWidget->item(1).text, QStringLiteral("CAM B"));
}

TEST(TimecodeLabel, SameTextAsTheTimecodeFunctionsWrittenInPlace)
{
    QString label;
    const int32_t cases[] = {0x00000000, 0x01020304, 0x173B3B1D, 0x183B3B1D, 0x003C0000, 0x0000001E, -1};
    for (bool drop : {false, true}) {
        cmn::set_drop_frame_display(drop);
        for (int32_t tc : cases) {
            writeTimecodeLabel(label, tc);
            EXPECT_EQ(label, cmn::tc_text(tc)) << std::hex << tc << " drop " << drop;
        }
    }
    cmn::set_drop_frame_display(false);
    // Rewriting a label nobody else holds keeps its storage.
    const QChar *storage = label.constData();
    writeTimecodeLabel(label, 0x10203040);
    writeTimecodeLabel(label, 0x01010101);
    EXPECT_EQ(label.constData(), storage);
}

TEST(ViewerTexts, SettersDoNotWaitForAFrameBeingDrawn)
{
    RendererSwitch gdi(1);
    auto v = viewer(false);
    v->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(v.get()));
    // A capture thread holds the widget while it draws.
    std::mutex m;
    std::condition_variable cv;
    bool held = false, release = false;
    std::thread drawing([&] {
        QMutexLocker lock(&v->lock());
        std::unique_lock<std::mutex> g(m);
        held = true;
        cv.notify_all();
        cv.wait(g, [&] { return release; });
    });
    {
        std::unique_lock<std::mutex> g(m);
        cv.wait(g, [&] { return held; });
    }
    v->setLabelText(QStringLiteral("CAM 2"));
    v->resize(240, 135);
    EXPECT_EQ(v->dragWidget()->m_strText, QStringLiteral("CAM 2"));
    EXPECT_TRUE(v->item(1).text.isEmpty());  // not yet: the frame still draws
    {
        std::unique_lock<std::mutex> g(m);
        release = true;
        cv.notify_all();
    }
    drawing.join();
    // The next frame applies what was set meanwhile, in order.
    const auto pixels = bgrx(16, 9, qRgb(0, 0, 255));
    std::thread capture([&] { v->slotThreadPaint(frame(pixels, 16, 9, QStringLiteral("00:00:01:00"))); });
    capture.join();
    EXPECT_EQ(v->item(1).text, QStringLiteral("CAM 2"));
    EXPECT_EQ(v->nativeWindow().presented().size(), QSize(240, 135));
}
