// Splash window, main window and log window.
#include <gtest/gtest.h>

#include <QCloseEvent>
#include <QDir>
#include <QHBoxLayout>
#include <QTest>
#include <QTextEdit>

#include "SettingData.h"
#include "SplashWindow.h"
#include "UIBrowser.h"
#include "UILog.h"
#include "UISetting.h"

TEST(Splash, StatusIsPaintedAtOnceAndEveryPaintAnnouncesItself)
{
    SplashWindow s;
    int shows = 0;
    QObject::connect(&s, &SplashWindow::sigSplashShow, [&] { ++shows; });
    s.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&s));
    s.SetStatText(QStringLiteral("Initializing Panel"));  // repaints before returning
    EXPECT_EQ(s.statusText(), QStringLiteral("Initializing Panel"));
    EXPECT_GE(shows, 1);
    const int before = shows;
    s.repaint();
    EXPECT_EQ(shows, before + 1);
    s.slotClose();
    EXPECT_FALSE(s.isVisible());
}

TEST(MainWindow, HostsTheBrowserAndAsksBeforeClosing)
{
    KuvoCorvalManagerBrowser w;
    EXPECT_EQ(w.windowTitle(), QStringLiteral("KDS-QVR9"));
    EXPECT_EQ(UIBrowser::instance(), w.browser());
    EXPECT_EQ(SettingData::current(), &w.browser()->settingWidget()->settingData());
    EXPECT_EQ(w.mainLayout()->itemAt(1)->widget(), w.browser());
    w.slotBtnMonitorClicked();
    EXPECT_EQ(w.mainLayout()->count(), 2);
    EXPECT_TRUE(QDir(SettingData::getAppDataPath() + QStringLiteral("Thumbnails")).exists());

    w.show();
    bool answer = false;
    QObject::connect(&w, &KuvoCorvalManagerBrowser::sigExit, [&] { return answer; });
    w.close();
    EXPECT_TRUE(w.isVisible());  // "no": the window stays
    answer = true;
    w.close();
    EXPECT_FALSE(w.isVisible());
}

TEST(LogWindow, ReadOnlyAndOnTop)
{
    UILog log;
    EXPECT_TRUE(log.textEdit()->isReadOnly());
    EXPECT_TRUE(log.windowFlags() & Qt::WindowStaysOnTopHint);
    EXPECT_FALSE(log.isVisible());
}
