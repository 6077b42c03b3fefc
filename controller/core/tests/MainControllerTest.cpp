// The main controller's small queries.
#include <gtest/gtest.h>

#include <QDir>

#include "AppClipManager.h"
#include "MainController.h"
#include "SettingData.h"

TEST(MainControllerQueries, ServersPanelsAndClips)
{
    SettingData settings;
    MainController *mc = MainController::instance();
    EXPECT_EQ(MainController::instance(), mc);
    XAVServerConfig a;
    a.id = QStringLiteral("0000002a");
    XAVServerConfig unnamed;
    settings.m_vecServers = {a, unnamed};
    EXPECT_FALSE(mc->hasServerAt(-1));
    EXPECT_TRUE(mc->hasServerAt(0));
    EXPECT_FALSE(mc->hasServerAt(1));  // no id
    EXPECT_FALSE(mc->hasServerAt(2));
    EXPECT_EQ(mc->serverIndexOf(QStringLiteral("0000002a")), 0);
    EXPECT_EQ(mc->serverIndexOf(QStringLiteral("x")), -1);
    EXPECT_TRUE(mc->serverConfigAt(5).id.isEmpty());

    EXPECT_TRUE(mc->anyPanelEnabled());  // panel 1: 3 has bit 0
    settings.PanelConfig = {{1, 2}, {2, 4}, {3, 1}};
    EXPECT_FALSE(mc->anyPanelEnabled());  // only panels 1 and 2 count

    AppClipManager *cache = AppClipManager::instance();
    cache->setLocalServerId(QStringLiteral("0000002a"));
    const ClipLoc loc(0, 2, 3);
    cache->getLocalClip(ClipNum(loc, 2))->clipState = 2;
    cache->getLocalClip(ClipNum(loc, 5))->clipState = 1;
    const QVector<AppClipObj *> at = mc->clipsAtLoc(loc);
    ASSERT_EQ(at.size(), 2);
    EXPECT_EQ(at[0]->cameraIndex, 1);
    EXPECT_TRUE(mc->isLocCreating(QStringLiteral("0000002a"), loc));
    EXPECT_FALSE(mc->isLocCreating(QStringLiteral("0000002a"), ClipLoc(0, 9, 3)));
    EXPECT_EQ(MainController::filterClips(at).size(), 1);
    EXPECT_EQ(MainController::filterClips(at, [](const AppClipObj *c) { return c->cameraIndex == 4; }).size(), 0);
    // Without a manager client the requests are not sent.
    EXPECT_FALSE(MainController::sendServerInfoField4(QStringLiteral("0000002a"), {1, 2}));
}

TEST(MainControllerQuit, BeforeTheSettingsWereReadTheFileIsLeftAlone)
{
    SettingData settings;
    const QString folder = SettingData::getAppDataPath();
    QDir().mkpath(folder);
    SettingData operatorFile;
    operatorFile.m_strPrimaryQvrMngIp = QStringLiteral("10.0.0.7");
    ASSERT_TRUE(operatorFile.saveSetting(folder + QStringLiteral("Setting.xml")));
    QMetaObject::invokeMethod(MainController::instance(), "quit", Qt::DirectConnection);
    SettingData check;
    ASSERT_TRUE(check.loadSetting(folder + QStringLiteral("Setting.xml")));
    EXPECT_EQ(check.m_strPrimaryQvrMngIp, QStringLiteral("10.0.0.7"));
}
