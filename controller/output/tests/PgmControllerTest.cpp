// An output channel: its ports from the local server's maps, its label, its
// info line and camera title, and the camera restored on the local server.
#include <gtest/gtest.h>

#include "ControllerTestSupport.h"
#include "PgmController.h"
#include "SettingData.h"
#include "UIBrowser.h"
#include "XAVCServerController.h"

using namespace ctltest;

namespace {

const QString kLocal = QStringLiteral("15000002");

class PgmControllerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        useShortClientWaits();
        ASSERT_TRUE(mgr.start());
        ScriptedServer local = makeServer(kLocal, QStringLiteral("127.0.0.2"));
        local.settings.map21 = {{1, 1}, {2, 2}};  // channel -> output port
        local.settings.map22 = {{1, 0}, {2, 3}};  // camera -> recording port
        script.setServers({local});
        settings.m_strPrimaryQvrMngIp = mgr.address().toString();
        settings.m_strPrimaryQvrMngPort = QString::number(mgr.port());
        XAVServerConfig c;
        c.address = QStringLiteral("127.0.0.2");
        link = std::make_unique<XAVCServerController>(c);
        ASSERT_TRUE(link->connectQvrm());
        ASSERT_TRUE(link->initAfterConnect());
        ASSERT_EQ(link->localServerId(), kLocal);
    }
    void TearDown() override
    {
        link.reset();
        mgr.stop();
    }

    std::unique_ptr<PgmController> channel(int pgm, int cam)
    {
        auto c = std::make_unique<PgmController>(link.get(), pgm, cam);
        c->m_strLiveServerId = c->m_strClipServerId = c->m_strHomeServerId = kLocal;
        return c;
    }

    sim::FakeManager mgr;
    ScriptedManager script{mgr};
    SettingData settings;
    std::unique_ptr<XAVCServerController> link;
};

}  // namespace

TEST_F(PgmControllerTest, PortsAndLabels)
{
    struct Case {
        int pgm, cam, outPort, camPort;
        const char *label, *pgmPrvLabel;
    };
    for (const Case &c : {Case{1, 1, 1, 0, "PGM1", "PGM"}, Case{2, 2, 2, 3, "PGM2", "PRV"},
                          Case{4, 5, PgmController::kNoPort, PgmController::kNoPort, "PGM0", "PGM0"}}) {
        auto ch = channel(c.pgm, c.cam);
        EXPECT_EQ(ch->m_iOutPort, c.outPort) << c.pgm;
        EXPECT_EQ(ch->m_iCamPort, c.camPort) << c.pgm;
        settings.PgmPrvMode = false;
        EXPECT_EQ(ch->channelLabel(), QLatin1String(c.label));
        settings.PgmPrvMode = true;
        EXPECT_EQ(ch->channelLabel(), QLatin1String(c.pgmPrvLabel));
        settings.PgmPrvMode = false;
        EXPECT_EQ(ch->m_iSourceType, 1);
        EXPECT_EQ(ch->m_iStatus, 1);
        EXPECT_FALSE(ch->m_clipNum.isValid());
    }
}

TEST_F(PgmControllerTest, InfoLineAndTitle)
{
    UIBrowser browser;  // owns the settings store from here on
    SettingData::current()->m_strLocalServerId = kLocal;  // named "Local" on the info line
    auto ch = channel(1, 1);
    ch->setViewer(nullptr, &browser);  // no viewer: no info line yet
    EXPECT_TRUE(browser.pgmInfo(QStringLiteral("PGM1")).isEmpty());
    QObject viewer;
    ch->setViewer(&viewer, &browser);
    EXPECT_EQ(browser.pgmInfo(QStringLiteral("PGM1")), QStringLiteral("PGM1 CAM A Local"));

    // The same camera without force changes nothing.
    browser.takeCamChanged(7);
    ch->updateTitle(1, false);
    EXPECT_EQ(browser.takeCam(), 7);
    EXPECT_TRUE(browser.displayMng()->overlayText(1, 1).isEmpty());

    ch->updateTitle(2, false);
    EXPECT_EQ(ch->m_iCam, 2);
    EXPECT_EQ(ch->m_iCamPort, 3);  // live on the local server: the camera's port
    EXPECT_EQ(browser.takeCam(), 2);
    EXPECT_EQ(browser.displayMng()->overlayText(1, 1), QStringLiteral("CAM B"));
    EXPECT_EQ(browser.pgmInfo(QStringLiteral("PGM1")), QStringLiteral("PGM1 CAM B Local"));

    // Selected-file mode keeps the port.
    ch->m_iRecTrainMode = 1;
    ch->updateTitle(1, true);
    EXPECT_EQ(ch->m_iCam, 1);
    EXPECT_EQ(ch->m_iCamPort, 3);
}

TEST_F(PgmControllerTest, LocalCameraRestored)
{
    UIBrowser browser;
    auto ch = channel(2, 2);
    ch->setViewer(nullptr, &browser);
    struct Case {
        bool restore;
        int localCam, cam, camPort;
    };
    // Not asked: nothing; a camera without a port falls back to camera 1.
    for (const Case &c : {Case{false, 1, 2, 3}, Case{true, 2, 2, 3}, Case{true, 5, 1, 0}}) {
        ch->m_bRestoreLocalCam = c.restore;
        ch->m_iLocalCam = c.localCam;
        ch->refreshCamPort();
        EXPECT_EQ(ch->m_iCam, c.cam) << c.localCam;
        EXPECT_EQ(ch->m_iCamPort, c.camPort) << c.localCam;
        EXPECT_EQ(ch->m_bRestoreLocalCam, 0);
    }
    EXPECT_EQ(browser.takeCam(), 1);
    EXPECT_EQ(browser.displayMng()->overlayText(2, 1), QStringLiteral("CAM A"));
}

TEST_F(PgmControllerTest, ReturningToTheLocalServerRestoresItsCamera)
{
    const QString other = QStringLiteral("15000003");
    struct Case {
        QString from, to;
        bool restore;
    };
    const Case cases[] = {
        {kLocal, other, false},
        {other, kLocal, true},
        {QString(), kLocal, false},  // first naming of the server
        {other, QStringLiteral("15000004"), false},
    };
    for (const Case &c : cases) {
        auto ch = channel(1, 1);
        ch->m_strLiveServerId = c.from;
        ch->setCurrentServer(c.to);
        EXPECT_EQ(ch->m_strLiveServerId, c.to);
        EXPECT_EQ(bool(ch->m_bRestoreLocalCam), c.restore) << qPrintable(c.from) << " -> " << qPrintable(c.to);
    }
    // The same server again leaves a pending restore alone.
    auto ch = channel(1, 1);
    ch->m_strLiveServerId = other;
    ch->setCurrentServer(kLocal);
    ch->setCurrentServer(kLocal);
    EXPECT_TRUE(ch->m_bRestoreLocalCam);
}
