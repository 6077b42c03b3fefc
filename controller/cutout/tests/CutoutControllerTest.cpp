#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QDomDocument>
#include <QFileInfo>
#include <QFile>
#include <QPushButton>
#include <QSlider>
#include <QTemporaryDir>

#include "CutOutWidget.h"
#include "CutoutController.h"
#include "CutoutSettingFile.h"
#include "CutoutZoomWidget.h"
#include "DirectDrawWidget.h"
#include "PaintZooms.h"

namespace {

struct ControllerWiring : ::testing::Test {
    CutoutZoomWidget zoom;
    CutOutWidget widget;
    DirectDrawWidget viewer;
    std::unique_ptr<CutoutController> ctl;

    void SetUp() override
    {
        widget.m_pZoomWidget = &zoom;
        zoom.m_sliderCurve->setRange(0, 100);
        QObject::connect(&zoom, &CutoutZoomWidget::sigZoomLimitChanged, &widget, &CutOutWidget::sigZoomLimitChanged);
        QObject::connect(zoom.m_chkShowCtrlPoints, &QCheckBox::clicked, &widget, &CutOutWidget::slotChkShowCtrlPoints);
        QObject::connect(zoom.m_sliderCurve, &QSlider::sliderReleased, &widget, &CutOutWidget::slotSliderReleased);
        QObject::connect(zoom.m_sliderCurve, &QSlider::valueChanged, &widget, &CutOutWidget::slotSliderChanged);
    }
    void writeFile(const QByteArray &children)
    {
        QFile f(CutoutSettingFile::defaultPath());
        ASSERT_TRUE(f.open(QIODevice::WriteOnly)) << f.fileName().toStdString();
        f.write("<CutOutSetting Version=\"1.2\">" + children + "</CutOutSetting>");
    }
};

TEST_F(ControllerWiring, SettingsReachControllerAndWidgetsOnFirstAttach)
{
    QDir().mkpath(QFileInfo(CutoutSettingFile::defaultPath()).absolutePath());
    writeFile("<ZoomLimit value=\"350\"/><ShowControlPoints value=\"1\"/><CurveValue value=\"40\"/>"
              "<LiveZoomIndex value=\"2\"/><ZoomValues value0=\"120\" value1=\"140\" value2=\"160\" "
              "value3=\"180\" value4=\"200\" value5=\"220\"/>");
    ctl = std::make_unique<CutoutController>(nullptr);
    EXPECT_EQ(ctl->zoomLimit(), 350);  // read at construction
    EXPECT_TRUE(ctl->keyPointsShown());
    EXPECT_EQ(widget.zoomValues(), (QVector<int>{100, 200, 300, 400, 500, 600}));  // not yet

    ctl->attach(&widget, &viewer);
    EXPECT_EQ(widget.zoomValues(), (QVector<int>{120, 140, 160, 180, 200, 220}));
    EXPECT_EQ(widget.m_iLiveZoomIndex, 2);
    EXPECT_EQ(zoom.m_sliderCurve->value(), 40);
    EXPECT_EQ(zoom.m_combZoomLimit->currentText(), QStringLiteral("350%"));
    EXPECT_TRUE(viewer.m_bShowCutoutPoints);
    // The preview follows the slider: 600 % at the bottom left, 100 % top right.
    ASSERT_EQ(zoom.m_paintZoomWidget->pointCount(), 60);
    EXPECT_NEAR(zoom.m_paintZoomWidget->point(0).y(), 80, 1e-6);
    EXPECT_NEAR(zoom.m_paintZoomWidget->point(59).y(), 30, 1e-6);
    const double bentBefore = zoom.m_paintZoomWidget->point(5).y();
    zoom.m_sliderCurve->setValue(0);
    EXPECT_LT(zoom.m_paintZoomWidget->point(5).y(), bentBefore);  // straighter: wider sooner
}

TEST_F(ControllerWiring, AttachedWidgetsReachTheControllerUntilDone)
{
    ctl = std::make_unique<CutoutController>(nullptr);
    for (int cycle = 0; cycle < 2; ++cycle) {
        ctl->attach(&widget, &viewer);
        zoom.m_combZoomLimit->setCurrentText(QStringLiteral("275%"));
        EXPECT_EQ(ctl->zoomLimit(), 275) << cycle;
        widget.slotChkShowCtrlPoints(true);
        EXPECT_TRUE(ctl->keyPointsShown());
        EXPECT_TRUE(viewer.m_bShowCutoutPoints);
        ctl->done();
        EXPECT_FALSE(viewer.m_bShowCutoutPoints);

        // Detached: the widget no longer drives the controller.
        zoom.m_combZoomLimit->setCurrentText(QStringLiteral("500%"));
        EXPECT_EQ(ctl->zoomLimit(), 275);
        widget.slotChkShowCtrlPoints(false);
        EXPECT_TRUE(ctl->keyPointsShown());
        CutoutKeyPointsDescriptor desc;
        emit viewer.sigGetKeyPoints(&desc);
        EXPECT_EQ(desc.pMutex, nullptr);
        zoom.m_combZoomLimit->setCurrentText(QStringLiteral("275%"));
    }
}

TEST_F(ControllerWiring, DoneWritesTheWholeSettingsFile)
{
    ctl = std::make_unique<CutoutController>(nullptr);
    ctl->attach(&widget, &viewer);
    zoom.m_combZoomLimit->setCurrentText(QStringLiteral("400%"));
    widget.selectZoomTransition(3);
    ctl->setAutoPlay(true);
    ctl->done();

    CutoutSettingValues v;
    CutoutPresetValues presets;
    CutoutSettingFile::read(CutoutSettingFile::defaultPath(), &v, &presets);
    EXPECT_EQ(v.iZoomLimit, 400);
    EXPECT_EQ(presets.iTransitionIndex, 3);
    QFile f(CutoutSettingFile::defaultPath());
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    QDomDocument doc;
    ASSERT_TRUE(doc.setContent(&f));
    EXPECT_EQ(doc.documentElement().firstChildElement("AutoPlay").attribute("value"), QStringLiteral("1"));
    EXPECT_FALSE(doc.documentElement().firstChildElement("ZoomTransitionValues").isNull());
}

TEST_F(ControllerWiring, ViewerGetsKeyPointsWithChangeReportedOnce)
{
    ctl = std::make_unique<CutoutController>(nullptr);
    ctl->attach(&widget, &viewer);
    ctl->showKeyPoints(true);
    CutoutKeyPointsDescriptor first, second;
    emit viewer.sigGetKeyPoints(&first);
    emit viewer.sigGetKeyPoints(&second);
    EXPECT_TRUE(first.bChanged);
    EXPECT_FALSE(second.bChanged);
    ASSERT_NE(first.pMutex, nullptr);
    ASSERT_NE(first.pPaintList, nullptr);
    EXPECT_EQ(first.pPaintList, second.pPaintList);
    EXPECT_EQ(first.iWidth, 3840);
    EXPECT_EQ(first.iHeight, 2160);
    EXPECT_FALSE(first.bLive);
}

}  // namespace

namespace {

TEST(CutoutWindowCentre, FollowsTheTouchWhereTheWindowFitsAndStaysInsideElsewhere)
{
    CutoutController ctl(nullptr);
    struct Case { float x, y, zoom; bool fits; };
    const Case cases[] = {
        {1920, 1080, 100, true}, {3000, 1500, 300, true}, {1300, 900, 200, true}, {2600, 700, 400, true},
        {3700, 2100, 100, false}, {100, 100, 150, false}, {800, 600, 200, false},
    };
    for (const Case &c : cases) {
        const Coordinate got = ctl.slotSetCutParam(Coordinate{c.x, c.y}, c.zoom);
        if (c.fits) {
            EXPECT_NEAR(got.x, c.x, 2.0) << c.x << "," << c.y << " @" << c.zoom;
            EXPECT_NEAR(got.y, c.y, 2.0) << c.x << "," << c.y << " @" << c.zoom;
        } else {
            // Held inside the picture: pulled towards the centre.
            EXPECT_LT(std::abs(got.x - 1920), std::abs(c.x - 1920) - 10) << c.x << "," << c.y;
        }
    }
}

}  // namespace
