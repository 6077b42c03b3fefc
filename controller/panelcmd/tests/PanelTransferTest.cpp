// Pushes, network copies and the server menu of a panel, on the started
// controller with a simulated panel and a second (scripted) server.
#include "PanelCommandsFixture.h"

#include <QElapsedTimer>
#include <QTest>

#include "AppClipManager.h"
#include "ConfirmDialog.h"
#include "XAVCServerController.h"

using namespace paneltest;

namespace {

const QString kSecond = QStringLiteral("15000003");

// Both channels show the local server's first clip.
AppClipObj *showFirstClip(MainController *mc)
{
    const QVector<AppClipObj *> atCursor = AppClipManager::instance()->getServerClipsAtLoc(kLocal, ClipLoc(0, 0, 0));
    if (atCursor.isEmpty())
        return nullptr;
    AppClipObj *clip = atCursor.first();
    for (PgmNum n : {1, 2}) {
        const std::shared_ptr<PgmController> pgm = mc->pgmController(n);
        pgm->m_iSourceType = 2;
        pgm->m_strClipServerId = kLocal;
        pgm->m_clipNum = ClipNum(clip->page, clip->bank, clip->slot, clip->cameraIndex + 1);
    }
    return clip;
}

XAVServerConfig serverConfig(const QString &id, const QString &name, QVector<int> pushPages = {})
{
    XAVServerConfig c;
    c.id = id;
    c.name = name;
    c.pushReceivePages = std::move(pushPages);
    return c;
}

// Every camera-A clip id of the pages (banks 1-9, slots 0-9), as the push
// places them.
QVector<qvr::ClipInfo> fullPages(const QVector<int> &pages)
{
    QVector<qvr::ClipInfo> out;
    for (int page : pages)
        for (int bank = 1; bank <= 9; ++bank)
            for (int digit = 0; digit <= 9; ++digit) {
                qvr::ClipInfo c;
                c.clipId = ClipNum::fromString(QStringLiteral("%1%2%3A").arg(page).arg(bank).arg(digit)).toString();
                c.serverSerial = kSecond.toUInt(nullptr, 16);
                out << c;
            }
    return out;
}

// Source and destination server of each transfer request (command 13).
QList<QPair<QString, QString>> transfers(const sim::FakeManager &mgr)
{
    QList<QPair<QString, QString>> out;
    for (const sim::ReceivedRequest &r : mgr.requests()) {
        if (r.frame.id != 13)
            continue;
        QDataStream ds(r.frame.payload);
        qvr::setupStream(ds);
        QString from, to;
        ds >> from >> to;
        out << qMakePair(from, to);
    }
    return out;
}

class Transfers : public Commands {
protected:
    void SetUp() override
    {
        Commands::SetUp();
        if (HasFatalFailure())
            return;
        ScriptedServer local = makeServer(kLocal, QStringLiteral("127.0.0.2"), 2);
        local.settings.map21 = {{1, 1}, {2, 2}};
        local.settings.map22 = {{1, 0}, {2, 3}};
        local.settings.pgmPrvAllowed = true;
        ScriptedServer second = makeServer(kSecond, QStringLiteral("127.0.0.3"));
        second.info.name = QStringLiteral("Replay B");
        script.setServers({local, second});
        settings->m_vecServers = {serverConfig(kLocal, QStringLiteral("Local A")),
                                  serverConfig(kSecond, QStringLiteral("Replay B"), {0, 2})};
        settings->m_strPushServerId = kSecond;
        settings->PushMachineType = 0;
        settings->m_bShowPushDlg = false;
        settings->m_iPushPage = -1;
        settings->m_iPushBank = -1;
        commands->refreshPanel(panel.get());
    }
    void waitNoPendingKey() { ASSERT_TRUE(waitUntil([this] { return !panel->pendingKey(); }, 3000)); }
};

}  // namespace

TEST_F(Transfers, PushRefusalsAndThePageAndBankChoice)
{
    ASSERT_NE(showFirstClip(mc), nullptr);
    // No push machine.
    settings->m_strPushServerId = QStringLiteral("99999999");
    commands->panelPush(panel.get());
    EXPECT_EQ(panel->lcdMessage(), QStringLiteral("Push Machine is not defined in setting."));
    EXPECT_EQ(panel->action(), 1);
    settings->m_strPushServerId = kSecond;

    // The push dialog without a push page.
    settings->m_bShowPushDlg = true;
    commands->panelPush(panel.get());
    EXPECT_EQ(panel->lcdMessage(), QStringLiteral("Push Page Not Set!"));
    EXPECT_EQ(panel->action(), 1);

    // With page 3, bank 1: the choice, its "Page" key and F10 for page 0.
    settings->m_iPushPage = 3;
    settings->m_iPushBank = 1;
    commands->panelPush(panel.get());
    EXPECT_EQ(panel->action(), 6);
    EXPECT_EQ(panel->lcdState().m_strTitle, QStringLiteral("Push OK? (Replay B) (3) (1)"));
    EXPECT_EQ(panel->lcdState().m_softKeys[0][0].text, QStringLiteral("Page"));
    EXPECT_EQ(panel->lcdState().m_softKeys[0][1].text, QStringLiteral("Bank"));
    key(16);  // A: "Page"
    ASSERT_TRUE(waitUntil([&] { return panel->lcdState().m_strTitle == QStringLiteral("Select page?"); }, 2000));
    EXPECT_EQ(panel->shownKeyLed(8).first, 0);   // F3: page 3
    EXPECT_EQ(panel->shownKeyLed(15).first, 1);  // F10: page 0, not chosen
    key(15);                                      // F10
    EXPECT_EQ(settings->m_iPushPage, 0);
    EXPECT_EQ(panel->lcdState().m_strTitle, QStringLiteral("Push OK? (Replay B) (0) (1)"));

    // "Bank" offers F1 to F9 only.
    key(17);
    ASSERT_TRUE(waitUntil([&] { return panel->lcdState().m_strTitle == QStringLiteral("Select bank?"); }, 2000));
    EXPECT_FALSE(panel->keyFlag(15));
    key(9);  // F4
    EXPECT_EQ(settings->m_iPushBank, 4);

    // MENU (answering the mirror dialog) leaves the choice with the page
    // and bank it found.
    key(1);
    ASSERT_TRUE(waitUntil([&] { return panel->action() == 1; }, 2000));
    EXPECT_EQ(settings->m_iPushPage, 3);
    EXPECT_EQ(settings->m_iPushBank, 1);
}

TEST_F(Transfers, PushAsksWhereTheClipsLandWithoutHoldingTheWindowAndSendsThem)
{
    AppClipObj *clip = showFirstClip(mc);
    ASSERT_NE(clip, nullptr);
    // The push server's clip list comes late.
    mgr.setHandler(6, [](const qvr::Frame &f) {
        QDataStream ds(f.payload);
        qvr::setupStream(ds);
        QString id;
        ds >> id;
        sim::FakeReply r;
        if (id != kSecond) {
            r.status = qvr::StatusFailure;
            return r;
        }
        r.payload = payload(QVector<qvr::ClipInfo>());
        r.delayMs = 1200;
        return r;
    });
    QElapsedTimer clock;
    qint64 last = 0, gap = 0;
    QTimer tick;
    // Gaps count while the panel's key waits for the manager's answer (the
    // question's own dialog after it is not the wait).
    QObject::connect(&tick, &QTimer::timeout, [&] {
        if (panel->pendingKey())
            gap = qMax(gap, clock.elapsed() - last);
        last = clock.elapsed();
    });
    commands->panelPush(panel.get());
    EXPECT_TRUE(panel->pendingKey());
    // From here the GUI thread only waits for the worker's answer.
    clock.start();
    tick.start(10);
    ASSERT_TRUE(waitUntil([&] { return panel->lcdState().m_strTitle.startsWith(QStringLiteral("Network Push")); },
                          5000));
    tick.stop();
    // The manager takes 1.2 s; the 10 ms tick may slip by a few hundred ms on a
    // loaded machine, but never by anything near the manager's time.
    EXPECT_LT(gap, 600);
    EXPECT_GE(clock.elapsed(), 1000);
    waitNoPendingKey();
    // Reserved pages 0 and 2 are free: the first place is 211 (page 2 is
    // tried before page 0).
    EXPECT_EQ(panel->lcdState().m_strTitle,
              QStringLiteral("Network Push\nFrom: %1 CAM A \nTo: 211/Replay B ?").arg(clip->clipIdText.left(3)));
    EXPECT_EQ(panel->lcdState().m_softKeys[0][3].text, QStringLiteral("CAM"));
    ASSERT_NE(ConfirmDialog::current(), nullptr);
    const int before = transfers(mgr).size();
    key(3);  // ENTER
    ASSERT_TRUE(waitUntil([&] { return transfers(mgr).size() == before + 1; }, 3000));
    EXPECT_EQ(transfers(mgr).last(), qMakePair(kLocal, kSecond));
    ASSERT_TRUE(waitUntil([&] { return panel->action() == 1 && !panel->pendingKey(); }, 3000));
    EXPECT_TRUE(panel->menuShown());  // back in menu 1 where "Push" is
}

TEST_F(Transfers, PushRefusedWhenTheServerIsFullOrSilent)
{
    ASSERT_NE(showFirstClip(mc), nullptr);
    // Reserved pages 0 and 2 full: listed 2, 0.
    script.changeServer(1, [](ScriptedServer &s) { s.clips = fullPages({0, 2}); });
    commands->panelPush(panel.get());
    ASSERT_TRUE(waitUntil([&] { return !panel->lcdMessage().isEmpty(); }, 3000));
    waitNoPendingKey();
    EXPECT_EQ(panel->lcdMessage(), QStringLiteral("Push Page(2, 0) Not Empty."));
    EXPECT_EQ(panel->action(), 1);
    EXPECT_EQ(panel->cmd.pushServerIndex, -1);

    // The manager does not list the server's clips.
    mgr.setReply(6, qvr::StatusFailure, QByteArray());
    panel->showLcdMessage(QString(), 0);
    commands->panelPush(panel.get());
    ASSERT_TRUE(waitUntil([&] { return !panel->lcdMessage().isEmpty(); }, 3000));
    EXPECT_EQ(panel->lcdMessage(), QStringLiteral("Failed to connect to the Network Server."));
}

TEST_F(Transfers, NetworkCopyStepsFromServerToDestination)
{
    AppClipObj *clip = showFirstClip(mc);
    ASSERT_NE(clip, nullptr);
    commands->networkCopySelectServer(panel.get());
    EXPECT_EQ(panel->action(), 3);
    EXPECT_EQ(panel->lcdState().m_softKeys[0][0].text, QStringLiteral("Local->Network"));
    EXPECT_TRUE(panel->lcdState().m_softKeys[0][0].highlighted);
    EXPECT_EQ(panel->shownKeyLed(7).first, 1);  // F2: a configured server
    EXPECT_EQ(panel->shownKeyLed(8).first, 2);  // F3: none
    // F3: no server there.
    const int beeps = panel->beepCount();
    key(8);
    EXPECT_EQ(panel->beepCount(), beeps + 1);
    EXPECT_EQ(panel->cmd.networkCopyStep, 1);

    // F2: the second server, connected; the shown clip is the source.
    const int asked = mgr.requestCount(6);
    key(7);
    ASSERT_TRUE(waitUntil([&] { return panel->cmd.networkCopyStep == 3 && !panel->pendingKey(); }, 3000));
    EXPECT_GT(mgr.requestCount(6), asked);
    EXPECT_EQ(panel->action(), 4);
    const QString loc = clip->clipIdText.left(3);
    EXPECT_EQ(panel->lcdState().m_strTitle,
              QStringLiteral("Copy\nSelect destination Clip:\nFrom: %1 CAM A \nTo:  / Replay B ? (PAGE 1/BANK 1)")
                  .arg(loc));

    // F5 picks the destination slot on the second server: the question.
    key(10);
    EXPECT_EQ(panel->cmd.networkCopyStep, 4);
    EXPECT_EQ(panel->action(), 6);
    EXPECT_EQ(panel->lcdState().m_strTitle,
              QStringLiteral("Copy\nFrom: %1 CAM A \nTo: %2 / Replay B ?").arg(loc, ClipLoc(0, 0, 4).toString()));
    // MENU (through the mirror dialog) goes back to the destination, F5
    // again, ENTER copies.
    key(1);
    ASSERT_TRUE(waitUntil([&] { return panel->cmd.networkCopyStep == 3 && !panel->pendingKey(); }, 2000));
    key(10);
    EXPECT_EQ(panel->cmd.networkCopyStep, 4);
    const int before = transfers(mgr).size();
    key(3);
    ASSERT_TRUE(waitUntil([&] { return transfers(mgr).size() == before + 1; }, 3000));
    EXPECT_EQ(transfers(mgr).last(), qMakePair(kLocal, kSecond));
    ASSERT_TRUE(waitUntil([&] { return panel->action() == 1; }, 2000));
    EXPECT_FALSE(panel->cmd.networkCopy);

    // A server already current is not asked again.
    commands->networkCopySelectServer(panel.get());
    const int again = mgr.requestCount(6);
    key(7);
    ASSERT_TRUE(waitUntil([&] { return panel->cmd.networkCopyStep == 3; }, 3000));
    EXPECT_EQ(mgr.requestCount(6), again);
}

TEST_F(Transfers, NetworkCopyToAServerThatDoesNotAnswer)
{
    ASSERT_NE(showFirstClip(mc), nullptr);
    mgr.setReply(6, qvr::StatusFailure, QByteArray());
    commands->networkCopySelectServer(panel.get());
    key(7);
    ASSERT_TRUE(waitUntil([&] { return !panel->lcdMessage().isEmpty(); }, 3000));
    EXPECT_EQ(panel->lcdMessage(), QStringLiteral("Failed to connect to the Network Server."));
    EXPECT_EQ(panel->cmd.networkCopyStep, 1);
    EXPECT_EQ(panel->action(), 3);
}

TEST_F(Transfers, ServerMenuPagesAndChoosesByPlaceInTheList)
{
    QVector<XAVServerConfig> servers;
    for (int i = 0; i < 25; ++i)
        servers << serverConfig(i == 12 ? kSecond : QStringLiteral("150001%1").arg(i, 2, 10, QLatin1Char('0')),
                                QStringLiteral("S%1").arg(i));
    settings->m_vecServers = servers;
    mc->panelSelectServer(panel.get());
    const auto &keys = panel->lcdState().m_softKeys[0];
    EXPECT_EQ(panel->action(), 3);
    EXPECT_EQ(panel->lcdState().m_strTitle, QStringLiteral("Select Server"));
    EXPECT_TRUE(keys[0].highlighted);  // "Local", mode 0
    EXPECT_EQ(keys[6].text, QString());
    EXPECT_EQ(keys[7].text, QStringLiteral("Next"));
    key(0);
    key(19);  // SHIFT+D: page 1
    EXPECT_EQ(panel->cmd.serverPage, 1);
    EXPECT_EQ(keys[6].text, QStringLiteral("Previous"));
    key(0);
    key(19);  // page 2, the last
    EXPECT_EQ(keys[7].text, QString());
    key(0);
    key(18);  // SHIFT+C: back to page 1

    // Mode 0: F3 records server 12 and highlights it, nothing applied.
    key(8);
    EXPECT_EQ(panel->cmd.selectedServerIndex, 12);
    EXPECT_EQ(panel->action(), 3);
    EXPECT_EQ(panel->lcdState().m_iCursor, 2);
    // A function key beyond the last server beeps.
    key(0);
    key(19);  // page 2: servers 20 to 24
    const int beeps = panel->beepCount();
    key(12);  // F7: server 26
    EXPECT_EQ(panel->beepCount(), beeps + 1);
    // ENTER applies the highlighted server, whatever page is shown.
    key(3);
    EXPECT_EQ(panel->action(), 1);
    EXPECT_EQ(panel->m_strServerId, kSecond);
    EXPECT_EQ(panel->lcdState().m_strServer, QStringLiteral("S12"));

    // "Clips" only changes the mode; an F-key then applies at once.
    mc->panelSelectServer(panel.get());
    EXPECT_EQ(panel->cmd.serverPage, 1);
    key(17);  // B: "Clips"
    EXPECT_EQ(panel->action(), 3);
    EXPECT_TRUE(keys[1].highlighted);
    key(6);  // F1: server 10
    EXPECT_EQ(panel->action(), 1);
    EXPECT_EQ(panel->cmd.selectedServerIndex, 10);
    EXPECT_EQ(panel->cmd.savedServerMode, 1);

    // "Local" applies at once.
    mc->panelSelectServer(panel.get());
    key(16);
    EXPECT_EQ(panel->action(), 1);
    EXPECT_EQ(panel->m_strServerId, kLocal);
    EXPECT_EQ(panel->lcdState().m_strServer, QStringLiteral("Local"));
}
