// Port and clip requests of the server controller, checked as the bytes the
// manager receives: scaling of play speeds, load modes, still points sorted,
// refusals that send nothing.
#include <gtest/gtest.h>

#include "AppClipObj.h"
#include "ControllerTestSupport.h"
#include "Playlist.h"
#include "SettingData.h"
#include "XAVCServerController.h"

using namespace ctltest;

namespace {

const QString kLocal = QStringLiteral("15000002");

class RequestsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        useShortClientWaits();
        ASSERT_TRUE(mgr.start());
        ScriptedServer local = makeServer(kLocal, QStringLiteral("127.0.0.2"));
        local.settings.pgmPrvAllowed = pgmPrvAllowed();
        local.settings.flag18 = effects();
        script.setServers({local, makeServer(QStringLiteral("15000003"), QStringLiteral("127.0.0.3"))});
        settings.m_strPrimaryQvrMngIp = mgr.address().toString();
        settings.m_strPrimaryQvrMngPort = QString::number(mgr.port());
        XAVServerConfig c;
        c.name = QStringLiteral("Local");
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
    virtual bool pgmPrvAllowed() const { return false; }
    virtual bool effects() const { return false; }

    // Payloads of the requests of one command, waiting for count of them.
    QList<QByteArray> sent(int cmd, int count)
    {
        EXPECT_TRUE(mgr.waitForRequests(cmd, count, 3000)) << cmd;
        QList<QByteArray> out;
        for (const sim::ReceivedRequest &r : mgr.requests())
            if (r.frame.id == cmd)
                out << r.frame.payload;
        return out;
    }
    static AppClipObj clip(const char *id, int state, quint32 server = 0x15000002u)
    {
        AppClipObj c;
        c.serverNumber = int(server);
        c.clipIdText = QLatin1String(id);
        c.clipState = state;
        return c;
    }

    sim::FakeManager mgr;
    ScriptedManager script{mgr};
    SettingData settings;
    std::unique_ptr<XAVCServerController> link;
};

class PgmPrvServer : public RequestsTest {
    bool pgmPrvAllowed() const override { return true; }
};

class EffectsServer : public RequestsTest {
    bool effects() const override { return true; }
};

// A playlist of two items, the second coming in with a mix.
Playlist mixedPlaylist()
{
    Playlist pl(ClipLoc(1, 9, 2), kLocal);
    pl.name = QStringLiteral("goals");
    pl.cueTimecode = 0x01000000u;
    PlaylistItem a, b;
    a.serverId = b.serverId = kLocal;
    a.clipId = QStringLiteral("111A");
    b.clipId = QStringLiteral("112A");
    b.videoFxType = 1;
    b.audioFxType = 1;
    b.videoFxDuration = 0x00000015;
    b.audioFxDuration = 0x00000010;
    pl.items << a << b;
    return pl;
}

qvr::VflObject withoutEffects(qvr::VflObject r)
{
    for (qvr::VflClip &c : r.clips)
        c.audioFxType = c.videoFxType = c.audioFxDuration = c.videoFxDuration = 0;
    return r;
}

}  // namespace

TEST(PlaySpeed, HighFrameRatePortsScale)
{
    struct Case {
        int speed, ratio;
        bool impulse;
        int jogMode, sent;
    } cases[] = {
        {100, 4, false, 0, 200}, {100, 3, false, 0, 100}, {100, 2, false, 0, 100}, {100, 8, false, 0, 400},
        {100, 2, true, 1, 200},  {100, 2, true, 0, 100},  {100, 1, true, 1, 100},  {-50, 4, false, 0, -100},
        {100, 0, false, 0, 100}, {100, 0, true, 1, 100},
    };
    for (const Case &c : cases)
        EXPECT_EQ(scaledPlaySpeed(c.speed, c.ratio, c.impulse, c.jogMode), c.sent)
            << c.speed << " ratio " << c.ratio << " impulse " << c.impulse << " mode " << c.jogMode;
}

TEST_F(RequestsTest, PlayCarriesOperationAndFlags)
{
    settings.AudioSlowMotion = true;
    ASSERT_TRUE(link->play(1, 100, false, true));
    ASSERT_TRUE(link->play(2, 50, true, false));
    const QList<QByteArray> got = sent(20, 2);
    ASSERT_EQ(got.size(), 2);
    EXPECT_EQ(got[0], payload(kLocal, qint32(1), qint32(100), qint32(3), qint32(2 | 4)));
    EXPECT_EQ(got[1], payload(kLocal, qint32(2), qint32(50), qint32(2), qint32(2)));
    EXPECT_EQ(link->portPlayOp(1), 3);
    EXPECT_EQ(link->portPlayOp(2), 2);
    EXPECT_EQ(link->portPlayOp(3), 0);
}

TEST_F(RequestsTest, LoadClipModesAndShareRefusal)
{
    const AppClipObj local = clip("111A", 2);
    QList<int> cueTcs;
    QObject::connect(link.get(), &XAVCServerController::sigCueupTc, [&](int tc) { cueTcs << tc; });
    ASSERT_TRUE(link->loadClip(1, &local, -1, 0, true));
    ASSERT_TRUE(link->loadClip(1, &local, 0, 1, false));
    const QList<QByteArray> got = sent(15, 2);
    ASSERT_EQ(got.size(), 2);
    EXPECT_EQ(got[0], payload(kLocal, qint32(1), kLocal, QStringLiteral("111A"), qint32(0), qint32(0), qint32(-1),
                              qint32(0)));
    EXPECT_EQ(got[1], payload(kLocal, qint32(1), kLocal, QStringLiteral("111A"), qint32(0), qint32(2), qint32(0),
                              qint32(1)));
    EXPECT_EQ(cueTcs, (QList<int>{-1, 0}));

    // A clip of another server: the manager is asked first, on the link's
    // thread. Refused, nothing is sent and the channel hears of a failed
    // load as from the manager.
    mgr.setReply(51, qvr::StatusSuccess, payload(false));
    QList<bool> loads;
    QObject::connect(link.get(), &XAVCServerController::sigLoadClipDone,
                     [&](QString, PgmNum, ClipNum, bool ok, int) { loads << ok; });
    const AppClipObj remote = clip("112A", 2, 0x15000003u);
    EXPECT_TRUE(link->loadClip(1, &remote, 0, 0, true));
    ASSERT_TRUE(waitUntil([&] { return loads.size() == 1; }));
    EXPECT_FALSE(loads.first());
    EXPECT_FALSE(link->loadClip(1, nullptr, 0, 0, true));
    EXPECT_EQ(mgr.requestCount(15), 2);
    EXPECT_EQ(cueTcs.size(), 2);
    // Agreed, the load goes.
    mgr.setReply(51, qvr::StatusSuccess, payload(true));
    EXPECT_TRUE(link->loadClip(1, &remote, 0, 0, true));
    ASSERT_TRUE(waitUntil([&] { return mgr.requestCount(15) == 3; }));
    EXPECT_EQ(sent(15, 3).value(2), payload(kLocal, qint32(1), QStringLiteral("15000003"), QStringLiteral("112A"),
                                            qint32(0), qint32(2), qint32(0), qint32(0)));
}

TEST_F(RequestsTest, StillPointsGoOutSortedByPosition)
{
    ASSERT_TRUE(link->setPlayStillPoints(2, {{true, true, 50}, {true, false, 10}, {true, true, 30}}));
    const QList<QByteArray> got = sent(25, 1);
    ASSERT_EQ(got.size(), 1);
    EXPECT_EQ(got[0], payload(kLocal, qint32(2), qint32(3), true, false, qint32(10), true, true, qint32(30), true,
                              true, qint32(50)));
}

TEST_F(RequestsTest, OwnPayloads)
{
    CutoutCtrlKeyFrames frames(2);
    frames[0].ptX = 0.5f;
    frames[0].ptY = 0.25f;
    frames[0].ptZ = 2.0f;
    frames[1].ptX = 1.0f;
    frames[1].ptY = 0.0f;
    frames[1].ptZ = 1.5f;
    ASSERT_TRUE(link->playRecordTrain(3, 1, 100, 1234, 5));
    ASSERT_TRUE(link->sendCutoutControlKeyFrames(1, frames, 77));
    ASSERT_TRUE(link->sendCutoutLiveZoom(1, frames));
    EXPECT_EQ(sent(18, 1).value(0), payload(kLocal, qint32(3), qint32(1), qint32(100), qint32(1234), qint32(5)));
    // Floats travel as 8-byte doubles.
    EXPECT_EQ(sent(24, 1).value(0),
              payload(kLocal, qint32(1), qint32(2), 0.5, 0.25, 2.0, 1.0, 0.0, 1.5, qint32(77)));
    EXPECT_EQ(sent(62, 1).value(0), payload(kLocal, qint32(1), qint32(2), 0.5, 0.25, 2.0, 1.0, 0.0, 1.5));
}

TEST_F(RequestsTest, RefusalsSendNothing)
{
    const AppClipObj notReady = clip("113A", 1);
    struct Case {
        const char *what;
        std::function<bool()> call;
    } cases[] = {
        {"program/preview mode on a server without it", [&] { return link->enablePgmPrvMode(true, false); }},
        {"return to parent of a clip not ready", [&] { return link->returnToParent(1, 2, &notReady, nullptr, 0, 0); }},
        {"return to parent without a clip", [&] { return link->returnToParent(1, 2, nullptr, nullptr, 0, 0); }},
        {"record train missing", [&] { return link->loadRecordTrain(1, nullptr, 100, 0, 0, 0); }},
        {"no clips to clear", [&] { return link->clearClips({}); }},
        {"no clip to trim", [&] { return link->updateClipIn(nullptr, 5); }},
    };
    const int before = mgr.requests().size();
    for (const Case &c : cases)
        EXPECT_FALSE(c.call()) << c.what;
    waitUntil([] { return false; }, 100);
    EXPECT_EQ(mgr.requests().size(), before);
}

TEST_F(PgmPrvServer, ProgramPreviewModeIsSentWhereTheServerAllowsIt)
{
    ASSERT_TRUE(link->enablePgmPrvMode(true, false));
    EXPECT_EQ(sent(30, 1).value(0), payload(kLocal, true, false));
}

TEST_F(RequestsTest, ClearAndRenameTakeReadyClips)
{
    AppClipObj a = clip("111A", 2), b = clip("112A", 1), c = clip("113A", 2);
    ASSERT_TRUE(link->clearClips({&a, &b, nullptr, &c}));
    EXPECT_EQ(sent(11, 1).value(0), payload(kLocal, qint32(2), QStringLiteral("111A"), QStringLiteral("113A")));

    AppClipObj copy = clip("114A", 1);
    copy.isNetworkCopy = true;
    copy.sourceServerId = QStringLiteral("15000003");
    copy.sourceClipId = QStringLiteral("211A");
    ASSERT_TRUE(link->renameClips({&a, &b, &copy}, QStringLiteral("goal")));
    // a (ready) and the copy's source: b and the copy itself are not ready.
    const QList<QByteArray> renames = sent(10, 2);
    ASSERT_EQ(renames.size(), 2);
    for (const QByteArray &r : renames) {
        QDataStream ds(r);
        qvr::setupStream(ds);
        QString server, id;
        qvr::ClipInfo info;
        qint32 field = 0;
        ds >> server >> id >> info >> field;
        EXPECT_EQ(info.clipName, QStringLiteral("goal"));
        EXPECT_EQ(field, 2);
        EXPECT_TRUE((server == kLocal && id == QLatin1String("111A")) ||
                    (server == QLatin1String("15000003") && id == QLatin1String("211A")))
            << qPrintable(server) << " " << qPrintable(id);
    }
}

TEST_F(RequestsTest, PlaylistLoadWithoutEffectsGoesOutAsCuts)
{
    const Playlist pl = mixedPlaylist();
    ASSERT_TRUE(link->loadPlaylist(1, pl.toVflObject(), int(pl.cueTimecode), false, 30, 15, true, 2));
    settings.m_bEffectByTwoPorts = true;  // the server has no two-port effects either
    ASSERT_TRUE(link->loadPlaylist(1, pl.toVflObject(), int(pl.cueTimecode), true, 0, 0, false, -1));
    const QList<QByteArray> got = sent(17, 2);
    ASSERT_EQ(got.size(), 2);
    const qvr::VflObject cuts = withoutEffects(pl.toVflObject());
    EXPECT_EQ(got[0], payload(kLocal, qint32(1), cuts, qint32(0x01000000), qint32(2), qint32(30), qint32(15),
                              qint32(2)));
    EXPECT_EQ(got[1], payload(kLocal, qint32(1), cuts, qint32(0x01000000), qint32(1), qint32(0), qint32(0),
                              qint32(-1)));
}

TEST_F(EffectsServer, PlaylistLoadKeepsEffectsAndCutOutControlCarriesThePlaylist)
{
    const Playlist pl = mixedPlaylist();
    ASSERT_TRUE(link->loadPlaylist(2, pl.toVflObject(), int(pl.cueTimecode), true, 0, 0, true, 0));
    EXPECT_EQ(sent(17, 1).value(0),
              payload(kLocal, qint32(2), pl.toVflObject(), qint32(0x01000000), qint32(3), qint32(0), qint32(0), qint32(0)));
    const QVector<qvr::KeyFrameTriple> values{{0.5f, 0.25f, 2.0f}};
    ASSERT_TRUE(link->sendCutoutControlForPlaylist(2, pl.toVflObject(), values, 12));
    EXPECT_EQ(sent(26, 1).value(0), payload(kLocal, qint32(2), pl.toVflObject(), qint32(1), 0.5, 0.25, 2.0, qint32(12)));
}
