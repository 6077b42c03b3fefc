// Archiving through the media gateway: the client's reply reading, and, on
// the fake manager with the simulated gateway, prepared archives followed to
// their end, job groups, the retrieve scan of the share and the folders.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTreeWidget>
#include <QPushButton>

#include "AppClipManager.h"
#include "ControllerTestSupport.h"
#include "MediaGatewayController.h"
#include "MediaGatewayCtrlModule.h"
#include "SettingData.h"
#include "SimGateway.h"
#include "UIFolderDialog.h"
#include "XAVCServerController.h"

using namespace ctltest;

namespace {

TEST(MediaGatewayReplies, ItemsAndRecords)
{
    const QByteArray drives =
        "<drives><drive><driveId>D1</driveId><driveKind>3</driveKind><mountPoint>D:</mountPoint>"
        "<driveName>LTO1</driveName><useFlag>true</useFlag><isFlag>true</isFlag></drive>"
        "<drive><driveId>D2</driveId><driveKind>2</driveKind><mountPoint>D:</mountPoint><driveName>LTO1</driveName>"
        "<useFlag>true</useFlag></drive>"
        "<drive><driveId>D3</driveId><useFlag>True</useFlag></drive>"
        "<drive><driveId>D4</driveId><useFlag>false</useFlag></drive></drives>";
    ASSERT_EQ(mgwRootName(drives), "drives");
    const QList<DriveObject> d = mgwDrives(readMgwItems(drives, mgwItemName("drives")));
    ASSERT_EQ(d.size(), 2);
    EXPECT_EQ(d[0].driveName, "D:LTO1");
    EXPECT_TRUE(d[0].isFlag);
    EXPECT_EQ(d[1].driveName, "LTO1");

    const QByteArray job = "<job><id>1</id><status>A</status><status>B</status><cancelable>TRUE</cancelable></job>";
    const QList<JobObject> j = mgwJobs(readMgwItems(job, mgwItemName(mgwRootName(job))));
    ASSERT_EQ(j.size(), 1);
    EXPECT_EQ(j[0].status, "B");  // the later element wins
    EXPECT_TRUE(j[0].cancelable);

    const QByteArray groups = "<jobGroups><jobGroup><id>G1</id><type>ARCHIVE_MGW</type><progress>x</progress>"
                              "</jobGroup><jobGroup><id>G2</id><type>RESTORE</type></jobGroup></jobGroups>";
    const QList<JobGroupObject> g = mgwJobGroups(readMgwItems(groups, "jobGroup"));
    ASSERT_EQ(g.size(), 1);
    EXPECT_EQ(g[0].id, "G1");
    EXPECT_EQ(g[0].progress, 0);

    const QByteArray catalogs = "<catalogs><catalog><id>1</id><originalFileType>file</originalFileType></catalog>"
                                "<catalog><id>2</id><originalFileType>MXF</originalFileType></catalog>";
    const QList<CatalogObject> c = mgwCatalogs(readMgwItems(catalogs, "catalog"));
    ASSERT_EQ(c.size(), 2);  // what was read before the document broke off
    EXPECT_EQ(c[0].originalFileType, 0);
    EXPECT_EQ(c[1].originalFileType, 3);

    const QByteArray body = mgwCatalogAddBody("0x21000000", "D1", "CART1", {"a.mxf", "b.mxf"}, "F1", "dev");
    EXPECT_EQ(body.toStdString(), std::string("<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?><catalogAddRequest><cartridgeId>CART1</cartridgeId>"
                    "<filePaths><filePath>a.mxf</filePath><filePath>b.mxf</filePath></filePaths>"
                    "<catalogId>F1</catalogId><tagetServerId>0x21000000</tagetServerId><deviceID>dev</deviceID>"
                    "<driveId>D1</driveId><properties/></catalogAddRequest>\n"));
}

TEST(MediaGatewayReplies, JobProgressAndClipMaps)
{
    const struct {
        const char *status;
        int progress;
        int out;
    } cases[] = {{"FAILED", 50, -1}, {"CANCELED", 50, -2}, {"FINISHED", 3, 100}, {"JOB_FINISHED_OK", 3, 100},
                 {"finished", 3, 3},  {"PROCESSING", 40, 40}};
    for (const auto &c : cases)
        EXPECT_EQ(MediaGatewayController::jobProgress(c.status, c.progress), c.out) << c.status;
    const ClipNumMap map = MediaGatewayController::parseClipNumMap("dir/0112A dir/0345B\nx/0112A 999C\nlonely");
    EXPECT_EQ(map.value("0112"), "999C");
    EXPECT_EQ(map.size(), 2);
    EXPECT_EQ(map.value("lone"), "");
}

TEST(MediaGatewayFolderDialog, TitleAndClose)
{
    UIFolderDialog dialog;
    EXPECT_EQ(dialog.windowTitle(), "Select archive folder");
    EXPECT_EQ(dialog.folders()->columnCount(), 2);
    EXPECT_TRUE(dialog.folders()->isHeaderHidden());
    dialog.show();
    dialog.close();
    EXPECT_EQ(dialog.result(), int(QDialog::Rejected));
    dialog.show();
    dialog.okButton()->click();
    EXPECT_EQ(dialog.result(), int(QDialog::Accepted));
}

const QString kLocal = QStringLiteral("15000002");

// This program's own gateway address: its cases may run at once, and the
// controller reaches a gateway at port 8080.
QString gatewayAddress()
{
    const int n = int(QCoreApplication::applicationPid() % 60000);
    return QStringLiteral("127.%1.%2.9").arg(1 + n / 250).arg(n % 250);
}

class ArchiveOnGateway : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(share.isValid());
        qvr::registerMetaTypes();
        qRegisterMetaType<ClipNum>("ClipNum");
        qRegisterMetaType<ClipNumMap>("ClipNumMap");
        qRegisterMetaType<ArchiveParam>("ArchiveParam");
        useShortClientWaits();
        ASSERT_TRUE(mgr.start());
        script.setServers({makeServer(kLocal, QStringLiteral("127.0.0.2")),
                           makeServer(QStringLiteral("15000003"), QStringLiteral("127.0.0.3"))});
        // The manager prepares the clip's file on the share and says so.
        mgr.setHandler(48, [this](const qvr::Frame &f) {
            QDataStream ds(f.payload);
            qvr::setupStream(ds);
            QString server;
            QStringList files;
            ArchiveParam param;
            ds >> server >> files >> param;
            param.fileNames = QStringList{QStringLiteral("\\\\%1\\MG_PLCD\\archive\\qvrm\\%2_%3_001.mxf")
                                   .arg(gatewayAddress(), files.value(0), server)};
            mgr.sendPush(130, payload(param));
            sim::FakeReply r;
            return r;
        });
        settings.m_strPrimaryQvrMngIp = mgr.address().toString();
        settings.m_strPrimaryQvrMngPort = QString::number(mgr.port());
        XAVServerConfig c;
        c.address = QStringLiteral("127.0.0.2");
        link = std::make_unique<XAVCServerController>(c);
        ASSERT_TRUE(link->connectQvrm());
        ASSERT_TRUE(link->initAfterConnect());
        AppClipManager::instance()->setLocalServerId(kLocal);

        ASSERT_TRUE(gw.start(QHostAddress(gatewayAddress()), 8080));
        SimGateway::Drive d;
        d.driveId = QStringLiteral("D1");
        d.cartridgeId = QStringLiteral("CART1");
        d.driveName = QStringLiteral("LTO1");
        d.mountPoint = QStringLiteral("E:");
        gw.setDrives({d});
        gw.setServers({{QStringLiteral("0000a001"), QStringLiteral("127.0.0.2")}});
        gw.setClipIds({{QStringLiteral("012A_15000002_001"), QStringLiteral("012A")}});

        mg = std::make_unique<MediaGatewayController>();
        mg->setShareRoot(share.path());
        mg->setPollIntervalMs(30);
        QObject::connect(link.get(), &XAVCServerController::sigPrepareArchiveReady, mg.get(),
                         &MediaGatewayController::prepareArchiveReady, Qt::QueuedConnection);
        ASSERT_TRUE(MediaGatewayCtrlModule::create(mg.get()));
    }
    void TearDown() override
    {
        mg.reset();  // ends the client too
        EXPECT_EQ(MediaGatewayCtrlModule::instance(), nullptr);
        link.reset();
        gw.stop();
        mgr.stop();
    }
    // The settings window's choice of gateway, as the main controller takes it.
    void chooseGateway()
    {
        mg->setGateway(QStringLiteral("MGW@") + gatewayAddress(), gatewayAddress());
        MediaGatewayCtrlModule *client = MediaGatewayCtrlModule::instance();
        client->setGatewayAddress(gatewayAddress());
        client->getServers(nullptr);
        client->getDrives();
        ASSERT_TRUE(waitUntil([&] { return !mg->driveNames().isEmpty() && !mg->targetServerId().isEmpty(); }));
        mg->selectDrive(0);
        mg->setFolderId(QStringLiteral("F1"));
    }
    AppClipObj *localClip(const QString &id)
    {
        qvr::ClipInfo c;
        c.clipId = id;
        c.fileName = QStringLiteral("F") + id;
        c.umid = QByteArray(32, 'u');
        c.serverSerial = kLocal.toUInt(nullptr, 16);
        AppClipObj o(c);
        // Copied here from another server: its archive state is the manager's.
        o.isNetworkCopy = true;
        o.sourceServerId = QStringLiteral("15000003");
        AppClipManager::instance()->updateClip(kLocal, o);
        return AppClipManager::instance()->getLocalClip(ClipNum::fromString(id));
    }
    // The archive states the manager was told for a clip, in order.
    QList<int> archiveStates(const QString &clipId) const
    {
        QList<int> out;
        for (const sim::ReceivedRequest &r : mgr.requests()) {
            if (r.frame.id != 10)
                continue;
            QDataStream ds(r.frame.payload);
            qvr::setupStream(ds);
            QString server, clip;
            qvr::ClipInfo info;
            qint32 field = 0;
            ds >> server >> clip >> info >> field;
            if (clip == clipId && field == qvr::ClipFieldArchiveStatus)
                out.append(info.archiveStatus);
        }
        return out;
    }

    QTemporaryDir share;
    sim::FakeManager mgr;
    ScriptedManager script{mgr};
    SettingData settings;
    std::unique_ptr<XAVCServerController> link;
    SimGateway gw;
    std::unique_ptr<MediaGatewayController> mg;
};

TEST_F(ArchiveOnGateway, PreparedClipShowsItsProgressAndEndsArchived)
{
    chooseGateway();
    gw.setProgressStep(40);
    AppClipObj *clip = localClip(QStringLiteral("012A"));
    ASSERT_TRUE(clip);
    QSignalSpy progress(mg.get(), &MediaGatewayController::sigArchiveStatusUpdated);
    link->prepareArchive({clip}, mg->currentArchiveParam());
    ASSERT_TRUE(waitUntil([&] { return archiveStates(QStringLiteral("012A")).contains(3); }));
    EXPECT_EQ(archiveStates(QStringLiteral("012A")), (QList<int>{2, 3}));
    EXPECT_EQ(clip->archiveProgress, 100);
    EXPECT_TRUE(clip->archived);
    EXPECT_FALSE(clip->archiveFailed);
    QList<int> shown;
    for (const QList<QVariant> &args : progress)
        shown.append(args.at(1).toInt());
    EXPECT_EQ(shown, (QList<int>{0, 40, 80, 100}));
    // The finished job is followed no more.
    EXPECT_TRUE(waitUntil([&] { return mg->jobs().isEmpty(); }));

    // What reached the gateway: the prepared file on the chosen cartridge.
    QList<SimGateway::Request> adds;
    for (const SimGateway::Request &r : gw.requests())
        if (r.method == "POST" && r.path == "/library/catalogs")
            adds.append(r);
    ASSERT_EQ(adds.size(), 1);
    EXPECT_TRUE(adds[0].body.contains("<cartridgeId>CART1</cartridgeId>")) << adds[0].body.constData();
    EXPECT_TRUE(adds[0].body.contains("<catalogId>F1</catalogId>"));
    EXPECT_TRUE(adds[0].body.contains("<tagetServerId>0x21000000</tagetServerId>"));
    EXPECT_EQ(adds[0].query.value("applicationId"), MediaGatewayCtrlModule::kDefaultApplicationId);
}

TEST_F(ArchiveOnGateway, FailedJobGivesArchiveStateFourAndGroupsAreFollowed)
{
    chooseGateway();
    gw.setProgressStep(50);
    gw.setJobEnd(SimGateway::JobEnd::Fail);
    AppClipObj *failing = localClip(QStringLiteral("012A"));
    link->prepareArchive({failing}, mg->currentArchiveParam());
    ASSERT_TRUE(waitUntil([&] { return archiveStates(QStringLiteral("012A")).contains(4); }));
    EXPECT_TRUE(failing->archiveFailed);
    EXPECT_EQ(failing->archiveProgress, -1);

    // A job followed through its group: its job is read once, then the group.
    gw.setJobEnd(SimGateway::JobEnd::Finish);
    gw.setJobGroups(true);
    gw.setClipIds({{QStringLiteral("013A_15000002_001"), QStringLiteral("013A")}});
    AppClipObj *grouped = localClip(QStringLiteral("013A"));
    link->prepareArchive({grouped}, mg->currentArchiveParam());
    ASSERT_TRUE(waitUntil([&] { return archiveStates(QStringLiteral("013A")).contains(3); }));
    int groupReads = 0;
    for (const SimGateway::Request &r : gw.requests())
        groupReads += r.path.startsWith("/library/jobGroups/G") ? 1 : 0;
    EXPECT_GE(groupReads, 2);
    EXPECT_EQ(grouped->archiveProgress, 100);
}

TEST_F(ArchiveOnGateway, RestoredFilesAreTakenFromTheShareOnceAndDeleted)
{
    const QString folder = share.path() + "/" + gatewayAddress() + "/MG_PLCD/retrieve/0000a001/";
    ASSERT_TRUE(QDir().mkpath(folder));
    auto write = [&](const QString &name, const QByteArray &bytes) {
        QFile f(folder + name);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    };
    write("PL12.xml", "<playlist/>");
    write("PL12.txt", "a/0112A b/0345B\n");
    write("CUT.XML", "<cutout/>");
    write("CUT.TXT", "0200A 0201B\n");
    write("other.dat", "x");
    // Emitted from the scan's own thread: taken in this one.
    QList<QPair<QString, ClipNumMap>> got;
    QObject context;
    QObject::connect(
        mg.get(), &MediaGatewayController::sigDataRetrieved, &context,
        [&](QString data, ClipNumMap map) { got.append({data, map}); }, Qt::QueuedConnection);
    chooseGateway();
    ASSERT_TRUE(waitUntil([&] { return got.size() == 2; }));
    QMap<QString, ClipNumMap> byData;
    for (const auto &g : got)
        byData.insert(g.first, g.second);
    EXPECT_EQ(byData.value("<playlist/>").value("0112"), "0345");
    // The list of "CUT.XML" is "CUT.TXT".
    EXPECT_EQ(byData.value("<cutout/>").value("0200"), "0201");
    mg->stopRetrieveScan();
    EXPECT_EQ(QDir(folder).entryList(QDir::Files), QStringList{"other.dat"});
}

TEST_F(ArchiveOnGateway, DirectArchiveSendsTheServersOwnFile)
{
    // Without a target server, a drive or clips nothing is sent.
    AppClipObj *clip = localClip(QStringLiteral("021A"));
    mg->startDirectArchive({clip});
    chooseGateway();
    mg->startDirectArchive({});
    gw.setProgressStep(100);
    mg->startDirectArchive({clip});
    ASSERT_TRUE(waitUntil([&] { return clip->archiveProgress == 100; }));
    QList<SimGateway::Request> adds;
    for (const SimGateway::Request &r : gw.requests())
        if (r.method == "POST")
            adds.append(r);
    ASSERT_EQ(adds.size(), 1);
    const QByteArray doc = adds[0].body;
    // The clip came from a model-21 server: its file lies in that server's
    // first internal storage, and that server is the device.
    EXPECT_TRUE(doc.contains("<filePath>/RXC7100/InternalStorage1/F021A.mxf</filePath>")) << doc.constData();
    EXPECT_TRUE(doc.contains("<tagetServerId>0x20000000</tagetServerId>"));
    EXPECT_TRUE(doc.contains("<deviceID>15000003</deviceID>"));
}

TEST_F(ArchiveOnGateway, RequestUrlsAndUnansweredCallbacks)
{
    chooseGateway();
    MediaGatewayCtrlModule *client = MediaGatewayCtrlModule::instance();
    client->setApplicationId(QStringLiteral("app/1 2"));
    int calls = 0;
    QList<JobObject> last{JobObject()};
    auto count = [&](const QList<JobObject> &jobs) {
        ++calls;
        last = jobs;
    };
    client->getJob(count, QString());
    client->getJob(count, QStringLiteral("4 2/x"));
    ASSERT_TRUE(waitUntil([&] { return calls == 2; }));
    // Both unknown to the gateway: an error page gives an empty list.
    EXPECT_TRUE(last.isEmpty());
    const QList<SimGateway::Request> requests = gw.requests();
    ASSERT_GE(requests.size(), 2);
    EXPECT_EQ(requests[requests.size() - 2].path, "/library/jobs");
    // The id stays one path part: its "/" travels encoded.
    EXPECT_EQ(requests.last().target.toStdString(), "/library/jobs/4%202%2Fx/?applicationId=app%2F1%202");
    EXPECT_EQ(requests.last().query.value("applicationId"), "app/1 2");
}

TEST_F(ArchiveOnGateway, FoldersOfTheChosenCartridge)
{
    gw.setFolders({{"F0", "", "Root", "/Root", "CART1"}, {"F1", "F0", "Games", "/Root/Games", "CART1"},
                   {"F2", "F0", "News & more", "/Root/News & more", "CART1"}});
    chooseGateway();
    QSignalSpy folders(mg.get(), &MediaGatewayController::sigFoldersRetrieved);
    mg->retrieveFolders(QStringLiteral("F0"));
    ASSERT_TRUE(waitUntil([&] { return folders.size() == 1; }));
    EXPECT_EQ(folders.at(0).at(0).toString(), "F0");
    EXPECT_EQ(folders.at(0).at(1).toStringList(),
              (QStringList{"F1:Games:/Root/Games", "F2:News & more:/Root/News & more"}));
    const SimGateway::Request last = gw.requests().last();
    EXPECT_EQ(last.query.value("cartridgeId"), "CART1");
    EXPECT_EQ(last.query.value("parentId"), "F0");
}

} // namespace
