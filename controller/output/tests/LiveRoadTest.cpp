// The live road through the manager program (child processes): two
// simulated servers, the local one recording camera A; channel 1 chases the
// recording 5 s behind, and a clip made from the channel's marks reaches the
// clip cache and the browser's cell.
#include <gtest/gtest.h>

#include <QSignalSpy>
#include <QTcpSocket>
#include <QTemporaryDir>

#include "AppClipManager.h"
#include "ManagerRoad.h"
#include "PgmController.h"
#include "PlaylistMng.h"
#include "SettingData.h"
#include "UIBrowser.h"
#include "XAVCServerController.h"

using namespace ctltest;

namespace {

// Addresses of their own, so that other tests' servers do not meet them.
const char kServerA[] = "127.0.23.2";
const char kServerB[] = "127.0.23.3";
const QString kIdA = QStringLiteral("15002302");

}  // namespace

TEST(LiveRoad, ChannelChasesTheRecordingAndAClipIsMadeFromMarks)
{
    useShortClientWaits();
    QTemporaryDir managerData, logs;
    const QString siteLog = logs.path() + QStringLiteral("/server-a.log");
    ListeningManager running = startListeningManager(QStringLiteral(KDS_QVRM_PATH), managerData);
    ASSERT_TRUE(running.process) << "the manager did not listen on its ports";
    kuvotest::ChildProgram manager = std::move(running.process);
    const quint16 cmdPort = running.cmdPort, serverPort = running.serverPort, controlPort = running.controlPort;
    auto simA = startSimServer(QStringLiteral(SIM_SERVER_PATH), serverPort, QLatin1String(kServerA), kIdA,
                               controlPort, siteLog);
    auto simB = startSimServer(QStringLiteral(SIM_SERVER_PATH), serverPort, QLatin1String(kServerB),
                               QStringLiteral("15002303"), controlPort, QString());
    ASSERT_TRUE(waitUntil([&] { return connectedServers(cmdPort) == 2; }, 30000));
    ASSERT_TRUE(waitUntil([&] { return serverSettingsKnown(cmdPort, kIdA); }, 15000));

    SettingData settings;
    settings.m_strPrimaryQvrMngIp = QStringLiteral("127.0.0.1");
    settings.m_strPrimaryQvrMngPort = QString::number(cmdPort);
    settings.m_iPgm1ChaseDelayDur = 5;
    settings.HfrTcMode = 0;
    XAVServerConfig config;
    config.address = QLatin1String(kServerA);
    auto link = std::make_unique<XAVCServerController>(config);
    ASSERT_TRUE(link->connectQvrm());
    ASSERT_TRUE(link->initAfterConnect());
    ASSERT_EQ(link->localServerId(), kIdA);
    AppClipManager::instance()->setLocalServerId(kIdA);
    PlaylistMng::instance()->localServerId = kIdA;

    auto pgm = std::make_unique<PgmController>(link.get(), 1, 1);
    pgm->m_strLiveServerId = pgm->m_strClipServerId = pgm->m_strHomeServerId = kIdA;
    pgm->refreshCamPort();
    ASSERT_NE(pgm->m_iOutPort, PgmController::kNoPort);

    // Camera A records; the channel refuses to chase until 5 s are there.
    ASSERT_TRUE(qvr::QVRMClient::startRecord(kIdA, 1, false));
    ASSERT_TRUE(waitUntil([&] { return link->isServerRecording(kIdA); }, 10000));
    int ratio = 1;
    const int chase = 5 * 30;
    const bool early = link->pgmPortStateNumber7(1, &ratio) < chase;
    if (early) {
        EXPECT_FALSE(pgm->loadCam(false));
    }
    ASSERT_TRUE(waitUntil([&] { return link->pgmPortStateNumber7(1, &ratio) >= chase + 30; }, 20000));
    const QString cued = QStringLiteral(": ShareOpenAndCueup port %1 ").arg(pgm->m_iOutPort);
    const int before = linesWith(siteLog, cued).size();
    ASSERT_TRUE(pgm->loadCam(false));
    // The port plays the recording of camera A.
    ASSERT_TRUE(waitUntil([&] { return linesWith(siteLog, cued).size() > before; }, 10000))
        << linesWith(siteLog, QStringLiteral("<-")).join('\n').toStdString();
    ASSERT_TRUE(waitUntil([&] {
        const qvr::PortState out = link->getPortState(pgm->m_iOutPort);
        return !out.currentFile.isEmpty();
    }, 10000));
    const QMap<int, RecordTrain> trains = link->recordTrainsOf(kIdA);
    ASSERT_TRUE(trains.contains(1));
    EXPECT_EQ(link->getPortState(pgm->m_iOutPort).currentFile, trains.value(1).fileName);

    // Marks 1 s and 3 s into the recording.
    pgm->m_recordTrains.clear();
    pgm->refreshLocalRecordTrains();
    ASSERT_TRUE(pgm->m_recordTrains.contains(1));
    const RecordTrain rt = pgm->m_recordTrains.value(1);
    const cmn::timecode_format fmt = cmn::timecode_format_of_rate(int(rt.frameRateCode), rt.dropFrame);
    pgm->m_tcCur.format = fmt;
    pgm->m_tcCur.frames = packedTcToFrames(fmt, rt.startTc);
    pgm->m_tcIn = pgm->m_tcCur;
    pgm->m_tcIn.offset = 30;
    pgm->m_tcIn.scaled = true;
    pgm->m_tcOut = pgm->m_tcIn;
    pgm->m_tcOut.offset = 90;
    UIBrowser browser;
    QObject::connect(link.get(), &XAVCServerController::sigMakeClipDone, &browser,
                     [&](QString, ClipNum n) { browser.updateBankClip(n); }, Qt::QueuedConnection);
    browser.updateClipLabels();
    const ClipNum made(0, 1, 1, 1);  // "122A": the browser's lower bank row
    EXPECT_TRUE(browser.cellText(UIBrowser::LowerRow, 1, 1).isEmpty());
    int err = 0;
    ASSERT_TRUE(pgm->makeClip(made.loc, 0x1, 1, 0, &err)) << err;
    ASSERT_TRUE(waitUntil([&] {
        const AppClipObj *c = AppClipManager::instance()->getLocalClip(made);
        return c && c->clipState == 2;
    }, 20000));
    const AppClipObj *clip = AppClipManager::instance()->getLocalClip(made);
    EXPECT_EQ(clip->outOffset - clip->inOffset + 1, 61);
    ASSERT_TRUE(waitUntil([&] {
        return browser.cellText(UIBrowser::LowerRow, 1, 1) == QStringLiteral("122A ") + clip->clipName;
    }, 5000)) << browser.cellText(UIBrowser::LowerRow, 1, 1).toStdString();

    qvr::QVRMClient::stopRecord(kIdA, false);
    pgm.reset();
    link.reset();
}
