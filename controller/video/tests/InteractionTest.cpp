// Viewer input (wheel, mouse, touch, double click), the drag payloads and
// the drop-target bridge.
#include <gtest/gtest.h>

#include <QMimeData>
#include <QSignalSpy>
#include <QTest>
#include <QTouchDevice>

#include "DirectDrawWidget.h"
#include "DragDropData.h"
#include "WindowsOleDropTarget.h"

namespace {

std::unique_ptr<DirectDrawWidget> smallViewer()
{
    auto v = std::make_unique<DirectDrawWidget>();
    {
        QMutexLocker lock(&v->lock());
        v->setupOverlays();
    }
    v->resize(320, 180);
    v->show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(v.get()));
    return v;
}

}  // namespace

TEST(DragPayloads, ClipImageAndCameraRecordRoundTripAndShortOnesAreRefused)
{
    const ClipNum clip(1, 9, 3, 2, true);
    const QByteArray image = clipNumImage(clip);
    ASSERT_EQ(image.size(), 20);
    EXPECT_EQ(image.left(4), QByteArray("\x01\x00\x00\x00", 4));
    EXPECT_EQ(image[12], '\x01');
    ClipNum back;
    ASSERT_TRUE(clipNumFromImage(image, &back));
    EXPECT_EQ(back, clip);
    EXPECT_FALSE(clipNumFromImage(image.left(19), &back));

    CamSource cam;
    cam.bOwnServer = true;
    cam.iLocalCam = 3;
    cam.strServerId = QStringLiteral("15000002");
    cam.iNetworkCam = 2;
    cam.bNetworkCam = true;
    const QByteArray record = camSourceRecord(cam);
    EXPECT_EQ(record.size(), 24 + 8);
    EXPECT_EQ(record.mid(8, 8), QByteArray(8, '\0'));  // no in-process reference
    CamSource read;
    ASSERT_TRUE(camSourceFromRecord(record, &read));
    EXPECT_EQ(read.strServerId, cam.strServerId);
    EXPECT_EQ(read.iLocalCam, 3);
    EXPECT_EQ(read.iNetworkCam, 2);
    EXPECT_TRUE(read.bOwnServer && read.bNetworkCam);
    EXPECT_FALSE(camSourceFromRecord(record.left(23), &read));
    EXPECT_FALSE(camSourceFromRecord(record + QByteArray(100, 'x'), &read));
}

TEST(DragPayloads, ProcessDataTakesTheFirstFormatOnlyAndIsClearedAfterTheDrag)
{
    QMimeData both;
    both.setData(QLatin1String(kDragCam), QByteArray(24, '\0'));
    both.setData(QLatin1String(kDragData), clipNumImage(ClipNum(0, 1, 2, 3)));
    saveDragMimeData(&both);
    EXPECT_EQ(processDragData()->formats(), QStringList{QLatin1String(kDragData)});
    clearDragMimeData();
    EXPECT_TRUE(processDragData()->formats().isEmpty());
}

TEST(DropBridge, EffectsFollowTheViewersAnswer)
{
    auto v = smallViewer();
    // The viewer's own target, reached through a second registration.
    WindowsOleDropTarget *t = WindowsOleDropTarget::registerTarget(v.get());
    EXPECT_TRUE(t->registered());
    QMimeData clip;
    clip.setData(QLatin1String(kDragData), clipNumImage(ClipNum(0, 1, 2, 3)));
    saveDragMimeData(&clip);
    const QPoint at = v->mapToGlobal(QPoint(10, 20));
    DWORD effect = 99;
    // Enter leaves the proposed action: copy.
    EXPECT_EQ(t->DragEnter(at, true, &effect), WindowsOleDropTarget::kOk);
    EXPECT_EQ(effect, DWORD(WindowsOleDropTarget::DROPEFFECT_COPY));
    EXPECT_EQ(t->lastPosition(), QPoint(10, 20));
    // Not from a clip list nor a small viewer: refused.
    EXPECT_EQ(t->DragOver(at, true, &effect), WindowsOleDropTarget::kFalse);
    EXPECT_EQ(effect, DWORD(WindowsOleDropTarget::DROPEFFECT_NONE));
    EXPECT_EQ(t->DragOver(at, false, &effect), WindowsOleDropTarget::kFalse);
    EXPECT_EQ(t->Drop(at, false, &effect), WindowsOleDropTarget::kOk);
    EXPECT_EQ(effect, DWORD(WindowsOleDropTarget::DROPEFFECT_NONE));
    EXPECT_EQ(t->DragLeave(), WindowsOleDropTarget::kOk);
    t->revoke();
    clearDragMimeData();
}

TEST(ViewerInput, WheelAndButtons)
{
    auto v = smallViewer();
    QSignalSpy wheel(v.get(), &DirectDrawWidget::sigWheelChanged);
    QSignalSpy press(v.get(), &DirectDrawWidget::sigMousePress);
    QWheelEvent up(QPointF(5, 5), QPointF(v->mapToGlobal(QPoint(5, 5))), QPoint(), QPoint(0, 120), Qt::NoButton, Qt::NoModifier,
                   Qt::NoScrollPhase, false);
    QWheelEvent down(QPointF(5, 5), QPointF(v->mapToGlobal(QPoint(5, 5))), QPoint(), QPoint(0, -120), Qt::NoButton,
                     Qt::NoModifier, Qt::NoScrollPhase, false);
    QCoreApplication::sendEvent(v.get(), &up);
    QCoreApplication::sendEvent(v.get(), &down);
    ASSERT_EQ(wheel.count(), 2);
    EXPECT_TRUE(wheel.at(0).at(0).toBool());
    EXPECT_FALSE(wheel.at(1).at(0).toBool());
    QTest::mousePress(v.get(), Qt::RightButton, Qt::NoModifier, QPoint(30, 30));
    EXPECT_EQ(press.count(), 0);
    QTest::mousePress(v.get(), Qt::LeftButton, Qt::NoModifier, QPoint(30, 30));
    EXPECT_EQ(press.count(), 1);
    QTest::mouseRelease(v.get(), Qt::LeftButton, Qt::NoModifier, QPoint(30, 30));
}

TEST(ViewerInput, PinchScalesAndOneFingerPresses)
{
    auto v = smallViewer();
    QTouchDevice *device = QTest::createTouchDevice();
    QSignalSpy scale(v.get(), &DirectDrawWidget::sigScale);
    QSignalSpy zoom(v.get(), &DirectDrawWidget::sigSetZoom);
    QSignalSpy curZoom(v.get(), &DirectDrawWidget::sigSetCurZoom);
    QSignalSpy press(v.get(), &DirectDrawWidget::sigMousePress);
    QTest::touchEvent(static_cast<QWidget *>(v.get()), device).press(0, QPoint(100, 90), static_cast<QWidget *>(v.get())).press(1, QPoint(120, 90), static_cast<QWidget *>(v.get()));
    QTest::touchEvent(static_cast<QWidget *>(v.get()), device).move(0, QPoint(90, 90), static_cast<QWidget *>(v.get())).move(1, QPoint(130, 90), static_cast<QWidget *>(v.get()));
    QTest::touchEvent(static_cast<QWidget *>(v.get()), device).release(0, QPoint(90, 90), static_cast<QWidget *>(v.get())).release(1, QPoint(130, 90), static_cast<QWidget *>(v.get()));
    EXPECT_EQ(curZoom.count(), 1);
    ASSERT_GE(scale.count(), 1);
    EXPECT_DOUBLE_EQ(scale.last().at(0).toDouble(), 0.5);
    EXPECT_EQ(zoom.count(), 1);
    EXPECT_EQ(press.count(), 0);
    QTest::touchEvent(static_cast<QWidget *>(v.get()), device).press(0, QPoint(50, 60), static_cast<QWidget *>(v.get()));
    QTest::touchEvent(static_cast<QWidget *>(v.get()), device).release(0, QPoint(55, 66), static_cast<QWidget *>(v.get()));
    ASSERT_EQ(press.count(), 1);
    EXPECT_EQ(press.at(0).at(0).toPoint(), QPoint(55, 66));
}

TEST(ViewerInput, DoubleClickTakesTheCameraWhenAllowed)
{
    qRegisterMetaType<CamNum>("CamNum");
    auto v = smallViewer();
    v->m_iLocalCam = 3;
    QString askedServer;
    int asked = 0;
    QObject::connect(v.get(), &DirectDrawWidget::sigCanTakeCam, v.get(),
                     [&](CamNum cam, QString server) {
                         asked = cam;
                         askedServer = server;
                         return true;
                     },
                     Qt::DirectConnection);
    QSignalSpy take(v.get(), &DirectDrawWidget::sigTakeCam);
    auto doubleClick = [&] {
        QMouseEvent e(QEvent::MouseButtonDblClick, QPointF(20, 20), Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(v.get(), &e);
    };
    v->m_iNetworkCam = 2;  // a network camera that does not record: nothing
    doubleClick();
    EXPECT_EQ(take.count(), 0);
    v->m_bRecording = true;
    v->m_strServerId = QStringLiteral("15000002");
    doubleClick();
    EXPECT_EQ(asked, 2);
    EXPECT_EQ(askedServer, QStringLiteral("15000002"));
    ASSERT_EQ(take.count(), 1);
    EXPECT_EQ(take.at(0).at(0).toInt(), 3);
}
