#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QDomDocument>
#include <QFile>
#include <QFileInfo>
#include <QPushButton>
#include <QTemporaryDir>

#include "CutOutWidget.h"
#include "CutoutSettingFile.h"
#include "CutoutZoomWidget.h"

namespace {

struct SettingFile : ::testing::Test {
    QTemporaryDir dir;
    QString path() const { return dir.filePath(QStringLiteral("CutOutSetting.xml")); }

    void writeText(const QByteArray &text)
    {
        QFile f(path());
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(text);
    }
    QByteArray body(const QByteArray &children)
    {
        return "<CutOutSetting Version=\"1.2\">" + children + "</CutOutSetting>";
    }
    QStringList tags()
    {
        QFile f(path());
        EXPECT_TRUE(f.open(QIODevice::ReadOnly));
        QDomDocument doc;
        EXPECT_TRUE(doc.setContent(&f));
        QStringList out;
        for (QDomElement e = doc.documentElement().firstChildElement(); !e.isNull(); e = e.nextSiblingElement())
            out << e.tagName();
        EXPECT_EQ(doc.documentElement().attribute("Version"), QStringLiteral("1.2"));
        return out;
    }
};

TEST_F(SettingFile, RoundTripWithAttachedWidget)
{
    CutoutZoomWidget zoom;
    CutOutWidget widget;
    widget.m_pZoomWidget = &zoom;
    zoom.setZoomValues({110, 220, 330, 440, 550, 590});
    zoom.setZoomTransitionValues({"00:10", "00:20", "01:15", "03:00"});
    widget.m_iLiveZoomIndex = 4;
    widget.m_iZoomTransitionIndex = 2;
    CutoutSettingValues written;
    written.iZoomLimit = 425;
    written.bShowKeyPoints = true;
    written.bAutoPlay = true;
    written.iCurveValue = 37;
    ASSERT_TRUE(CutoutSettingFile::write(path(), written, &widget));
    EXPECT_EQ(tags(), (QStringList{"ZoomLimit", "ShowControlPoints", "CutoutLive", "AutoStill", "AutoPlay",
                                   "TouchZoom", "CurveValue", "LiveZoomIndex", "ZoomTransitionIndex",
                                   "ZoomValues", "ZoomTransitionValues"}));

    CutoutSettingValues read;
    CutoutPresetValues presets;
    CutoutSettingFile::read(path(), &read, &presets);
    EXPECT_EQ(read.iZoomLimit, 425);
    EXPECT_TRUE(read.bShowKeyPoints);
    EXPECT_EQ(read.iCurveValue, 37);
    EXPECT_FALSE(read.bAutoPlay);  // the switches are the main controller's to read
    EXPECT_EQ(presets.zoomValues, (QVector<int>{110, 220, 330, 440, 550, 590, 500, 600}));
    EXPECT_EQ(presets.transitionValues, (QVector<QString>{"00:10", "00:20", "01:15", "03:00"}));
    EXPECT_EQ(presets.iLiveZoomIndex, 4);
    EXPECT_EQ(presets.iTransitionIndex, 2);

    // Applied to a fresh widget pair.
    CutoutZoomWidget zoom2;
    CutOutWidget widget2;
    widget2.m_pZoomWidget = &zoom2;
    CutoutSettingFile::applyToWidget(read, presets, &widget2);
    EXPECT_EQ(widget2.zoomValues(), (QVector<int>{110, 220, 330, 440, 550, 590}));
    EXPECT_EQ(widget2.m_iLiveZoomIndex, 4);
    EXPECT_TRUE(zoom2.m_btnZoomTransition[2]->isChecked());
    EXPECT_TRUE(zoom2.m_chkShowCtrlPoints->isChecked());
    EXPECT_EQ(zoom2.m_combZoomLimit->currentText(), QStringLiteral("425%"));
}

TEST_F(SettingFile, DetachedWriteHasSevenElements)
{
    ASSERT_TRUE(CutoutSettingFile::write(path(), CutoutSettingValues(), nullptr));
    EXPECT_EQ(tags(), (QStringList{"ZoomLimit", "ShowControlPoints", "CutoutLive", "AutoStill", "AutoPlay",
                                   "TouchZoom", "CurveValue"}));
    CutoutSettingValues v;
    CutoutPresetValues presets;
    presets.iLiveZoomIndex = 3;
    CutoutSettingFile::read(path(), &v, &presets);
    EXPECT_EQ(presets.zoomValues, CutoutPresetValues().zoomValues);
    EXPECT_EQ(presets.iLiveZoomIndex, 0);
}

TEST_F(SettingFile, ReadCases)
{
    struct Case {
        const char *name;
        QByteArray children;
        int zoomLimit;
        QVector<int> zooms;
        int liveIndexApplied, transitionIndexApplied;
    };
    const QVector<int> defaults{100, 150, 200, 250, 300, 400, 500, 600};
    const Case cases[] = {
        {"indexes out of range", "<LiveZoomIndex value=\"6\"/><ZoomTransitionIndex value=\"4\"/>", 600, defaults, 0, 0},
        {"negative index", "<LiveZoomIndex value=\"-1\"/><ZoomTransitionIndex value=\"3\"/>", 600, defaults, 0, 3},
        {"one zoom value", "<ZoomValues value0=\"175\"/><LiveZoomIndex value=\"5\"/>", 600,
         {175, 0, 0, 0, 0, 0, 500, 600}, 5, 0},
        {"later element wins", "<ZoomLimit value=\"300\"/><Other/><ZoomLimit value=\"350\"/>", 350, defaults, 0, 0},
        {"limit below 100 ignored", "<ZoomLimit value=\"50\"/>", 600, defaults, 0, 0},
        {"limit not a number", "<ZoomLimit value=\"abc\"/>", 600, defaults, 0, 0},
    };
    for (const Case &c : cases) {
        writeText(body(c.children));
        CutoutSettingValues v;
        CutoutPresetValues presets;
        CutoutSettingFile::read(path(), &v, &presets);
        EXPECT_EQ(v.iZoomLimit, c.zoomLimit) << c.name;
        EXPECT_EQ(presets.zoomValues, c.zooms) << c.name;
        CutoutZoomWidget zoom;
        CutOutWidget widget;
        widget.m_pZoomWidget = &zoom;
        CutoutSettingFile::applyToWidget(v, presets, &widget);
        EXPECT_EQ(widget.m_iLiveZoomIndex, c.liveIndexApplied) << c.name;
        EXPECT_EQ(widget.m_iZoomTransitionIndex, c.transitionIndexApplied) << c.name;
    }
}

TEST_F(SettingFile, MissingOrDamagedFileKeepsValues)
{
    CutoutSettingValues v;
    v.iZoomLimit = 450;
    v.bShowKeyPoints = true;
    v.iCurveValue = 12;
    CutoutPresetValues presets;
    presets.zoomValues = {1, 2, 3, 4, 5, 6, 7, 8};
    CutoutSettingFile::read(path(), &v, &presets);  // missing
    EXPECT_EQ(v.iZoomLimit, 450);
    EXPECT_TRUE(v.bShowKeyPoints);
    EXPECT_EQ(presets.zoomValues, CutoutPresetValues().zoomValues);

    writeText("<CutOutSetting><ZoomLimit value=\"200\"></CutOutSetting");
    CutoutSettingFile::read(path(), &v, &presets);
    EXPECT_EQ(v.iZoomLimit, 450);
    EXPECT_EQ(v.iCurveValue, 12);
    // Kept aside for the operator, not left to be overwritten.
    EXPECT_FALSE(QFile::exists(path()));
    EXPECT_EQ(QDir(dir.path()).entryList({"CutOutSetting-*.bad.xml"}).size(), 1);
}

TEST_F(SettingFile, WriteMakesTheFolderAndReportsFailure)
{
    EXPECT_TRUE(CutoutSettingFile::write(dir.filePath("new/CutOutSetting.xml"), CutoutSettingValues(), nullptr));
    // A folder where the file should be: nothing is written, and it says so.
    ASSERT_TRUE(QDir(dir.path()).mkpath("taken/CutOutSetting.xml"));
    EXPECT_FALSE(CutoutSettingFile::write(dir.filePath("taken/CutOutSetting.xml"), CutoutSettingValues(), nullptr));
    EXPECT_TRUE(QFileInfo(dir.filePath("taken/CutOutSetting.xml")).isDir());
}

}  // namespace
