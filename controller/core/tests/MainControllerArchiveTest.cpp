// The main controller's side of the media gateway after a whole start-up on
// the fake manager, with the simulated gateway: drives and folders reaching
// the settings window, the settings window's choices reaching the gateway
// controller, archives of the browser's selection taking their route, and
// their progress redrawing the browser's cells. Each test runs in a process
// of its own (one controller per process).
#include <gtest/gtest.h>

#include <QComboBox>
#include <QCoreApplication>
#include <QDir>
#include <QTemporaryDir>
#include <QTreeWidget>

#include "AppClipManager.h"
#include "AppClipObj.h"
#include "ControllerTestSupport.h"
#include "MainController.h"
#include "MediaGatewayController.h"
#include "MediaGatewayCtrlModule.h"
#include "Playlist.h"
#include "PlaylistMng.h"
#include "SettingData.h"
#include "SimGateway.h"
#include "SplashWindow.h"
#include "UIBrowser.h"
#include "UIFolderDialog.h"
#include "UISetting.h"

using namespace ctltest;

namespace {

const QString kLocal = QStringLiteral("15000002");
// The application id this site's gateway knows (Setting.xml).
const char kAppId[] = "site-app-id-5e1f";

// This program's own gateway address: the controller reaches a gateway at
// port 8080, and other test programs may run at once.
QString gatewayAddress()
{
    const int n = int(QCoreApplication::applicationPid() % 60000);
    return QStringLiteral("127.%1.%2.7").arg(1 + n / 250).arg(n % 250);
}

SimGateway::Drive drive(const QString &id, const QString &cart, const QString &name, int kind = 1)
{
    SimGateway::Drive d;
    d.driveId = id;
    d.cartridgeId = cart;
    d.driveName = name;
    d.driveKind = kind;
    return d;
}

class ArchiveWiring : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(shareDir.isValid());
        useShortClientWaits();
        ASSERT_TRUE(mgr.start());
        script = std::make_unique<ScriptedManager>(mgr);
        // Clips 111A, 112A, 113A and a second camera at the first location.
        ScriptedServer server = makeServer(kLocal, QStringLiteral("127.0.0.2"), 3);
        qvr::ClipInfo b = server.clips.first();
        b.clipId = QStringLiteral("111B");
        b.fileName = QStringLiteral("C1B.MXF");
        b.umid = QByteArray(32, 'b');
        server.clips.append(b);
        script->setServers({server});
        mgr.setReply(48, qvr::StatusSuccess, QByteArray());

        ASSERT_TRUE(gw.start(QHostAddress(gatewayAddress()), 8080));
        gw.setServers({{QStringLiteral("0000a001"), QStringLiteral("127.0.0.2")}});
        gw.setDrives({drive("D1", "CART1", "LTO1"), drive("D2", "CART2", "LTO2"), drive("E1", "CART9", "EVS1", 2)});
        gw.setFolders({{"F1", "", "Games", "/Games", "CART2"}, {"F2", "", "News", "/News", "CART2"},
                       {"F3", "F1", "Cup", "/Games/Cup", "CART2"}});
        gw.setProgressStep(50);

        window = std::make_unique<KuvoCorvalManagerBrowser>();
        mc = MainController::instance();
        mc->setMainWindow(window.get());
        mc->setRemoteControlPort(0);
        settings = SettingData::current();
        settings->m_strPrimaryQvrMngIp = mgr.address().toString();
        settings->m_strPrimaryQvrMngPort = QString::number(mgr.port());
        settings->m_strXAVServerIp = QStringLiteral("127.0.0.2");
        settings->m_bIsTcFromXavc = false;
        settings->m_strMediaGateWayDiskName = QStringLiteral("LTO2");
        settings->m_strMgwApplicationId = QLatin1String(kAppId);
        settings->m_strMgwShareRoot = shareDir.path();
        QDir().mkpath(SettingData::getAppDataPath());
        settings->saveSetting(SettingData::getAppDataPath() + QStringLiteral("Setting.xml"));
        QMetaObject::invokeMethod(mc, "init", Qt::DirectConnection);
        waitUntil([&] { return !mc->isStartingUp(); }, 30000);
        ASSERT_TRUE(mc->isInitialised());
        // The start-up asks for the cut-out data once, without waiting.
        ASSERT_TRUE(mgr.waitForRequests(41, 1, 3000));
        browser = window->browser();
        ui = browser->settingWidget();
        mg = mc->mediaGateway();
        ASSERT_NE(mg, nullptr);
        ASSERT_NE(MediaGatewayCtrlModule::instance(), nullptr);
        mg->setPollIntervalMs(30);
    }
    void TearDown() override
    {
        if (mc)
            QMetaObject::invokeMethod(mc, "quit", Qt::DirectConnection);
        gw.stop();
        mgr.stop();
    }
    // The gateway chosen in the settings window; its drives and the local
    // server's id at the gateway arrive.
    void chooseGateway()
    {
        emit ui->sigSetMGIpAddress(QStringLiteral("MGW-1"), gatewayAddress());
        ASSERT_TRUE(waitUntil([&] { return ui->driveCombo()->count() == 2 && !mg->targetServerId().isEmpty(); }));
    }
    void moveCursorTo(const ClipNum &num)
    {
        mc->gotoPage(num.loc.page);
        mc->gotoBank(num.loc.bank);
        mc->cursorChanged(num.loc.slot, num.camera);
        ASSERT_EQ(mc->localCursor().loc, num.loc);
    }
    QList<SimGateway::Request> catalogAdds() const
    {
        QList<SimGateway::Request> out;
        for (const SimGateway::Request &r : gw.requests())
            if (r.method == "POST" && r.path == "/library/catalogs")
                out.append(r);
        return out;
    }
    // The "Prepare Archive" requests: (server id, files, parameters).
    struct Prepare {
        QString server;
        QStringList files;
        ArchiveParam param;
    };
    QList<Prepare> prepares() const
    {
        QList<Prepare> out;
        for (const sim::ReceivedRequest &r : mgr.requests()) {
            if (r.frame.id != 48)
                continue;
            QDataStream ds(r.frame.payload);
            qvr::setupStream(ds);
            Prepare p;
            ds >> p.server >> p.files >> p.param;
            out.append(p);
        }
        return out;
    }

    QTemporaryDir shareDir;
    sim::FakeManager mgr;
    std::unique_ptr<ScriptedManager> script;
    SimGateway gw;
    std::unique_ptr<KuvoCorvalManagerBrowser> window;
    MainController *mc = nullptr;
    SettingData *settings = nullptr;
    UIBrowser *browser = nullptr;
    UISetting *ui = nullptr;
    MediaGatewayController *mg = nullptr;
};

}  // namespace

TEST_F(ArchiveWiring, DrivesAndFoldersReachTheSettingsWindowAndItsChoicesTheGateway)
{
    chooseGateway();
    // The stored drive is chosen again after the refill, and the gateway
    // controller follows the choice.
    QComboBox *drives = ui->driveCombo();
    EXPECT_EQ(drives->itemText(0), QStringLiteral("LTO1"));
    EXPECT_EQ(drives->currentText(), QStringLiteral("LTO2"));
    EXPECT_EQ(settings->m_strMediaGateWayDiskName, QStringLiteral("LTO2"));
    EXPECT_EQ(mg->selectedDrive().driveId, QStringLiteral("D2"));
    // The EVS drive list: the stored name (none) is not there, the first
    // drive stays chosen and stored.
    ASSERT_TRUE(waitUntil([&] { return ui->evsDriveCombo()->count() == 1; }));
    EXPECT_EQ(ui->evsDriveCombo()->currentText(), QStringLiteral("EVS1"));
    EXPECT_EQ(settings->EvsDriveName, QStringLiteral("EVS1"));

    // A stored name the gateway no longer lists gives its first drive.
    settings->m_strMediaGateWayDiskName = QStringLiteral("gone");
    emit mg->sigDrivesUpdated({QStringLiteral("LTO1"), QStringLiteral("LTO2")});
    ASSERT_TRUE(waitUntil([&] { return drives->currentIndex() == 0 && mg->selectedDrive().driveId == "D1"; }));
    drives->setCurrentIndex(1);
    EXPECT_EQ(mg->selectedDrive().driveId, QStringLiteral("D2"));

    // Expanding a folder asks the gateway for the folders under it; they
    // become its children.
    QTreeWidget *tree = ui->folderDialog()->folders();
    ASSERT_EQ(tree->topLevelItemCount(), 1);
    QTreeWidgetItem *root = tree->topLevelItem(0);
    tree->expandItem(root);
    ASSERT_TRUE(waitUntil([&] { return root->childCount() == 2; }));
    EXPECT_EQ(root->child(0)->text(0), QStringLiteral("Games"));
    EXPECT_EQ(root->child(0)->data(0, Qt::UserRole).toString(), QStringLiteral("F1"));
    EXPECT_EQ(root->child(1)->data(0, Qt::StatusTipRole).toString(), QStringLiteral("/News"));
    tree->expandItem(root->child(0));
    ASSERT_TRUE(waitUntil([&] { return root->child(0)->childCount() == 1; }));
    EXPECT_EQ(root->child(0)->child(0)->text(0), QStringLiteral("Cup"));
    const SimGateway::Request last = gw.requests().last();
    EXPECT_EQ(last.query.value("cartridgeId"), QStringLiteral("CART2"));
    // Restored files are looked for under the site's share root.
    EXPECT_EQ(mg->shareRoot(), shareDir.path());
    // Every request carries the site's application id.
    for (const SimGateway::Request &r : gw.requests())
        EXPECT_EQ(r.query.value("applicationId"), QLatin1String(kAppId)) << r.path.toStdString();
    EXPECT_EQ(last.query.value("parentId"), QStringLiteral("F1"));

    // The settings window's folder choice reaches the gateway controller; a
    // drive change resets the tree to its root, and the folder with it.
    emit ui->sigSetMGFolder(QStringLiteral("F3"));
    EXPECT_EQ(mg->folderId(), QStringLiteral("F3"));
    EXPECT_EQ(mg->currentArchiveParam().folderId, QStringLiteral("F3"));
    drives->setCurrentIndex(0);
    EXPECT_EQ(mg->folderId(), QString());
    EXPECT_EQ(tree->topLevelItemCount(), 1);
    EXPECT_EQ(tree->topLevelItem(0)->childCount(), 1);  // the placeholder only
}

TEST_F(ArchiveWiring, BrowserSelectionIsArchivedDirectlyAndItsProgressRedrawsTheCell)
{
    chooseGateway();
    emit ui->sigSetMGFolder(QStringLiteral("F1"));
    const ClipNum num = ClipNum::fromString(QStringLiteral("111A"));
    moveCursorTo(num);
    AppClipObj *clip = AppClipManager::instance()->getLocalClip(num);
    ASSERT_NE(clip, nullptr);
    // A name the cell does not show yet: only a redraw brings it.
    clip->clipName = QStringLiteral("renamed");
    ASSERT_FALSE(browser->cellText(UIBrowser::UpperRow, num.camera, num.loc.slot).isEmpty());
    EXPECT_FALSE(browser->cellText(UIBrowser::UpperRow, num.camera, num.loc.slot).contains("renamed"));

    mc->shortcutArchive();  // Alt+Z, cut-out mode off: the direct way
    ASSERT_TRUE(waitUntil([&] { return clip->archiveProgress == 100; }));
    ASSERT_TRUE(waitUntil(
        [&] { return browser->cellText(UIBrowser::UpperRow, num.camera, num.loc.slot).contains("renamed"); }));
    const QList<SimGateway::Request> adds = catalogAdds();
    ASSERT_EQ(adds.size(), 1);
    EXPECT_TRUE(adds[0].body.contains("<tagetServerId>0x20000000</tagetServerId>")) << adds[0].body.constData();
    EXPECT_TRUE(adds[0].body.contains("<cartridgeId>CART2</cartridgeId>"));
    EXPECT_TRUE(adds[0].body.contains("<catalogId>F1</catalogId>"));
    EXPECT_TRUE(adds[0].body.contains("<filePath>/RXC7100/InternalStorage1/C1.MXF"));
    EXPECT_TRUE(prepares().isEmpty());
    EXPECT_EQ(mgr.requestCount(41), 1);  // cut-out data is not asked for again
}

TEST_F(ArchiveWiring, ClipsWithCutoutKeyFramesArePreparedByTheManager)
{
    // The manager holds key frames for 111A; 111B has an empty list.
    CutoutDataMap data;
    data.insert(QStringLiteral("111A"), CutoutCtrlKeyFrames{CutoutCtrlKeyFrame()});
    data.insert(QStringLiteral("111B"), CutoutCtrlKeyFrames());
    mgr.setReply(41, qvr::StatusSuccess, payload(data));
    chooseGateway();
    emit ui->sigSetMGFolder(QStringLiteral("F2"));
    settings->m_bCutoutMode = true;
    const ClipNum num = ClipNum::fromString(QStringLiteral("111A"));
    moveCursorTo(num);
    mc->shortcutToggleClipSelMode();  // every camera of the location
    ASSERT_EQ(mc->clipSelMode(), 1);

    {
        // The window stays free while the manager holds the cut-out data.
        HeldUntilServed held(mgr, 41, 2);
        mc->shortcutArchive();
        EXPECT_TRUE(held.serve());
    }
    ASSERT_TRUE(waitUntil([&] { return prepares().size() == 1 && catalogAdds().size() == 1; }));
    EXPECT_EQ(mgr.requestCount(41), 2);  // after the start-up's, one look serves both clips
    const Prepare p = prepares().first();
    EXPECT_EQ(p.server, kLocal);
    EXPECT_EQ(p.files, (QStringList{QStringLiteral("111A"), kLocal}));
    EXPECT_EQ(p.param.mgwId, QStringLiteral("MGW-1"));
    EXPECT_EQ(p.param.text2, QStringLiteral("0x21000000"));
    EXPECT_EQ(p.param.driveId, QStringLiteral("D2"));
    EXPECT_EQ(p.param.text5, QStringLiteral("CART2"));
    EXPECT_EQ(p.param.folderId, QStringLiteral("F2"));
    // 111B, without key frames, goes the direct way.
    const QByteArray doc = catalogAdds().first().body;
    EXPECT_TRUE(doc.contains("<filePath>/RXC7100/InternalStorage1/C1B.MXF")) << doc.constData();
    EXPECT_TRUE(doc.contains("<tagetServerId>0x20000000</tagetServerId>"));
}

TEST_F(ArchiveWiring, PlaylistBankAsksTheManagerForTheShownLocalPlaylist)
{
    chooseGateway();
    PlaylistMng *repo = PlaylistMng::instance();
    ASSERT_EQ(repo->currentServerId, repo->localServerId);
    const ClipNum pl = ClipNum::fromString(QStringLiteral("PL23"));
    ASSERT_TRUE(pl.loc.isPlaylist());
    moveCursorTo(pl);
    ASSERT_NE(repo->getLocalPlaylist(pl.loc), nullptr);
    mc->shortcutArchive();
    ASSERT_TRUE(waitUntil([&] { return !prepares().isEmpty(); }));
    const Prepare p = prepares().first();
    EXPECT_EQ(p.server, kLocal);
    EXPECT_EQ(p.files, QStringList{pl.loc.toString()});
    EXPECT_EQ(p.param.driveId, QStringLiteral("D2"));
    EXPECT_TRUE(catalogAdds().isEmpty());  // the gateway hears of it after the manager's push

    // While another server's playlists are shown, nothing is asked.
    repo->currentServerId = QStringLiteral("15000003");
    mc->shortcutArchive();
    repo->currentServerId = repo->localServerId;
    // A request the manager receives after it shows that none went before.
    EXPECT_TRUE(mc->archivePlaylist(ClipNum::fromString(QStringLiteral("PL24")).loc));
    ASSERT_TRUE(waitUntil([&] { return prepares().size() >= 2; }));
    EXPECT_EQ(prepares().size(), 2);
    EXPECT_EQ(prepares().last().files, QStringList{QStringLiteral("PL24")});
}
