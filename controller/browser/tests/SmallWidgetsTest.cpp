// The sync button's animation, the page and bank buttons in a group, and
// the overlay of the network view.
#include <gtest/gtest.h>

#include <QButtonGroup>
#include <QImage>
#include <QSignalSpy>
#include <QTest>

#include "ExButton.h"
#include "QLabelEx.h"
#include "TransparentLayer.h"

TEST(SyncButton, AnimatesOnceAndStopsToItsRestingFace)
{
    ExButton b;
    EXPECT_EQ(b.objectName(), QStringLiteral("ExButton"));
    EXPECT_EQ(b.size(), QSize(94, 68));
    ASSERT_TRUE(b.movie().isValid());
    EXPECT_GT(b.movie().frameCount(), 1);
    // Stopping what never ran leaves the face alone.
    b.setStyleSheet(QStringLiteral("x{}"));
    b.slotStop();
    EXPECT_EQ(b.styleSheet(), QStringLiteral("x{}"));
    QSignalSpy started(&b.movie(), &QMovie::started);
    b.slotStart();
    b.slotStart();
    EXPECT_EQ(started.count(), 1);
    EXPECT_TRUE(b.isSyncing());
    EXPECT_EQ(b.movie().speed(), 300);
    EXPECT_EQ(b.styleSheet(), QStringLiteral("image:url();"));
    // The running animation draws its frame in the middle of the button.
    b.show();
    ASSERT_TRUE(QTest::qWaitFor([&] { return b.movie().currentFrameNumber() > 0; }, 5000));
    const QImage face = b.grab().toImage();
    // The animation's dark field, not the light face of the button.
    EXPECT_LT(qGray(face.pixel(b.width() / 2 - 19, b.height() / 2 - 19)), 60);
    EXPECT_GT(qGray(face.pixel(2, b.height() / 2)), 100);
    b.slotStop();
    EXPECT_FALSE(b.isSyncing());
    EXPECT_EQ(b.movie().state(), QMovie::NotRunning);
    EXPECT_EQ(b.styleSheet(), QLatin1String(ExButton::kRestStyle));
}

TEST(LabelButton, CheckedAgainInAnExclusiveGroupReportsAgain)
{
    QWidget w;
    QButtonGroup group;
    QLabelEx a(&w), b(&w);
    for (QLabelEx *l : {&a, &b}) {
        l->setCheckable(true);
        group.addButton(l);
    }
    a.setLabel(LabelPage, 2);
    b.setLabel(LabelPage, 3);
    QSignalSpy spy(&a, &QLabelEx::sigLabelClicked);
    a.click();
    a.click();  // stays checked in the group
    EXPECT_TRUE(a.isChecked());
    EXPECT_EQ(spy.count(), 2);
}

namespace {
// The view below the overlay counts the presses that reach it.
struct View : QWidget {
    int presses = 0;
    void mousePressEvent(QMouseEvent *) override { ++presses; }
};

// A click where the pointer would land: on the topmost child at p.
void clickAt(QWidget &top, QPoint p)
{
    QWidget *w = top.childAt(p);
    QTest::mouseClick(w ? w : &top, Qt::LeftButton, {}, w ? w->mapFrom(&top, p) : p);
}
}  // namespace

TEST(NetworkOverlay, HidesWithoutTextAndSwallowsPointer)
{
    View view;
    view.resize(400, 300);
    TransparentLayer layer(&view);
    EXPECT_TRUE(layer.isHidden());
    layer.setGeometry(0, 0, 400, 300);
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    // Shown with an empty text: it hides at its first paint.
    layer.show();
    layer.repaint();
    EXPECT_TRUE(layer.isHidden());
    layer.m_strText = QStringLiteral("S2");
    layer.show();
    QImage shot(layer.size(), QImage::Format_ARGB32);
    shot.fill(Qt::transparent);
    layer.render(&shot, QPoint(), QRegion(), QWidget::DrawChildren);
    // Grey at half alpha; the message in light grey about the middle.
    const QColor corner = shot.pixelColor(1, 1);
    EXPECT_EQ(corner.alpha(), 128);
    EXPECT_NEAR(corner.red(), 38, 1);
    bool text = false;
    for (int x = 0; x < shot.width() && !text; ++x)
        for (int y = 100; y < 200 && !text; ++y)
            text = shot.pixelColor(x, y).red() > 150;
    EXPECT_TRUE(text);
    clickAt(view, QPoint(200, 150));
    EXPECT_EQ(view.presses, 0);
    layer.hide();
    clickAt(view, QPoint(200, 150));
    EXPECT_EQ(view.presses, 1);
}
