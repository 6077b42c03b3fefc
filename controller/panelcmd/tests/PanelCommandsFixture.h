#pragma once
// The started controller against a fake manager, with a simulated panel
// loaded in-process: the fixture of the panel command tests.
#include <gtest/gtest.h>

#include <QDir>
#include <QPushButton>
#include <QSignalSpy>
#include <QTimer>

#include <chrono>
#include <thread>

#include "ControllerTestSupport.h"
#include "MainController.h"
#include "PanelCommands.h"
#include "PanelLcdView.h"
#include "PgmController.h"
#include "RealPanelCtrlModule.h"
#include "SettingData.h"
#include "SimPanel.h"
#include "SplashWindow.h"
#include "UIBrowser.h"
#include "UISetting.h"
#include "UIServerIpInput.h"
#include "platform/WaitScale.h"

namespace paneltest {

using namespace ctltest;


const QString kLocal = QStringLiteral("15000002");

struct PlayRequest {
    QString server;
    qint32 port = -1, speed = -1;
};

class Commands : public ::testing::Test {
protected:
    void SetUp() override
    {
        platform::SetWaitScale(1.0);
        PanelController::setTimeouts(5000, 20);
        PanelLcdView::setIdentifyTimeoutMs(20);
        PanelCommands::setMarkPauseMs(0);
        useShortClientWaits();
        ASSERT_EQ(0u, panel1.plug());
        ASSERT_TRUE(mgr.start());
        ScriptedServer local = makeServer(kLocal, QStringLiteral("127.0.0.2"), 2);
        local.settings.map21 = {{1, 1}, {2, 2}};  // two output channels
        local.settings.map22 = {{1, 0}, {2, 3}};
        local.settings.pgmPrvAllowed = true;  // program/preview and share play offered
        configureLocal(local);
        script.setServers({local});
        window = std::make_unique<KuvoCorvalManagerBrowser>();
        mc = MainController::instance();
        mc->setMainWindow(window.get());
        mc->setRemoteControlPort(0);
        settings = SettingData::current();
        settings->m_strPrimaryQvrMngIp = mgr.address().toString();
        settings->m_strPrimaryQvrMngPort = QString::number(mgr.port());
        settings->m_strXAVServerIp = QStringLiteral("127.0.0.2");
        settings->m_bIsTcFromXavc = false;
        settings->m_iRecordKeyMode = 0;
        QDir().mkpath(SettingData::getAppDataPath());
        settings->saveSetting(SettingData::getAppDataPath() + QStringLiteral("Setting.xml"));
        bool initDone = false;
        QObject::connect(mc, &MainController::sigInitDone, [&] { initDone = true; });
        QTimer::singleShot(15000, [this] {
            if (mc->addressWindow().isVisible())
                mc->addressWindow().m_btnCancel->click();
        });
        QMetaObject::invokeMethod(mc, "init", Qt::DirectConnection);
        waitUntil([&] { return !mc->isStartingUp(); }, 30000);
        ASSERT_TRUE(initDone);
        commands = mc->findChild<PanelCommands *>();
        ASSERT_NE(commands, nullptr);
        // The panel's arrival is reported by the panel stack's detection
        // thread; once it is in, the panels are updated as the settings
        // window would ask.
        ASSERT_TRUE(waitUntil([this] { return mc->isPanelConnected(1); }, 5000));
        commands->updatePanels();
        panel = mc->panelController(1);
        ASSERT_TRUE(panel);
        ASSERT_FALSE(panel->isBlocked());
        ASSERT_EQ(mc->pgmCount(), 2);
    }
    // A test's own local server before the start.
    virtual void configureLocal(ScriptedServer &) {}
    void TearDown() override
    {
        if (mc)
            QMetaObject::invokeMethod(mc, "quit", Qt::DirectConnection);
        mgr.stop();
    }
    QList<PlayRequest> plays(int from = 0) const
    {
        QList<PlayRequest> out;
        const QList<sim::ReceivedRequest> all = mgr.requests();
        for (int i = from; i < all.size(); ++i) {
            if (all.at(i).frame.id != 20)
                continue;
            PlayRequest r;
            QDataStream ds(all.at(i).frame.payload);
            qvr::setupStream(ds);
            ds >> r.server >> r.port >> r.speed;
            out << r;
        }
        return out;
    }
    QList<QByteArray> payloadsOf(int cmd) const
    {
        QList<QByteArray> out;
        for (const sim::ReceivedRequest &r : mgr.requests())
            if (r.frame.id == cmd)
                out << r.frame.payload;
        return out;
    }
    int requestCount() const { return mgr.requests().size(); }
    // As the panel's key thread does: a key goes in once the one before it was handled
    // (answers from the manager come back through the event loop).
    void key(int code)
    {
        ASSERT_TRUE(waitUntil([this] { return panel->claimPendingKey(); }, 5000))
            << "the key before " << code << " is still being handled";
        panel->keyPressed(code);
    }

    simpanel::SimPanel panel1{"\\\\?\\usb#vid_054e&pid_0231#commands-panel-1", 0};
    sim::FakeManager mgr;
    ScriptedManager script{mgr};
    std::unique_ptr<KuvoCorvalManagerBrowser> window;
    MainController *mc = nullptr;
    SettingData *settings = nullptr;
    PanelCommands *commands = nullptr;
    std::shared_ptr<PanelController> panel;
};

inline bool portSyncValue(const QByteArray &payload)
{
    QDataStream ds(payload);
    qvr::setupStream(ds);
    QString server;
    bool on = true;
    ds >> server >> on;
    return on;
}


}  // namespace paneltest
