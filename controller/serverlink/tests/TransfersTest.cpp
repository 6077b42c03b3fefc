// Clip copies, moves and pushes, cancelled transfers and free clip ids, as
// the fake manager receives them.
#include <gtest/gtest.h>

#include "AppClipManager.h"
#include "ControllerTestSupport.h"
#include "Playlist.h"
#include "SettingData.h"
#include "XAVCServerController.h"

using namespace ctltest;

namespace {

const QString kLocal = QStringLiteral("15000002");
const QString kOther = QStringLiteral("15000003");

struct Transfer {
    QString source;
    QString destination;
    QMap<QString, QString> map;
    qint32 op = 0;
};

class TransfersTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        useShortClientWaits();
        ASSERT_TRUE(mgr.start());
        ScriptedServer local = makeServer(kLocal, QStringLiteral("127.0.0.2"));
        local.info.numbers20 = {0, 3};
        ScriptedServer other = makeServer(kOther, QStringLiteral("127.0.0.3"));
        other.info.numbers20 = {0, 3};
        other.clips = {record(kOther, QStringLiteral("311A")), record(kOther, QStringLiteral("311B"))};
        script.setServers({local, other});
        mgr.setReply(13, qvr::StatusSuccess, payload(qint32(0)));
        settings.m_strPrimaryQvrMngIp = mgr.address().toString();
        settings.m_strPrimaryQvrMngPort = QString::number(mgr.port());
        XAVServerConfig c;
        c.address = QStringLiteral("127.0.0.2");
        link = std::make_unique<XAVCServerController>(c);
        ASSERT_TRUE(link->connectQvrm());
        ASSERT_TRUE(link->initAfterConnect());
        AppClipManager::instance()->setLocalServerId(kLocal);
    }
    void TearDown() override
    {
        link.reset();
        mgr.stop();
    }

    static qvr::ClipInfo record(const QString &server, const QString &id)
    {
        qvr::ClipInfo c;
        c.clipId = id;
        c.fileName = QStringLiteral("F") + id;
        c.umid = QByteArray(32, 'u');
        c.serverSerial = server.toUInt(nullptr, 16);
        return c;
    }
    AppClipObj *clip(const QString &server, const QString &id)
    {
        owned.push_back(std::make_unique<AppClipObj>(record(server, id)));
        return owned.back().get();
    }
    QList<Transfer> transfers() const
    {
        QList<Transfer> out;
        for (const sim::ReceivedRequest &r : mgr.requests()) {
            if (r.frame.id != 13)
                continue;
            QDataStream ds(r.frame.payload);
            qvr::setupStream(ds);
            Transfer t;
            ds >> t.source >> t.destination >> t.map >> t.op;
            out << t;
        }
        return out;
    }

    sim::FakeManager mgr;
    ScriptedManager script{mgr};
    SettingData settings;
    std::unique_ptr<XAVCServerController> link;
    std::vector<std::unique_ptr<AppClipObj>> owned;
};

}  // namespace

TEST_F(TransfersTest, CopiesAndMovesNameEachClipsDestination)
{
    const QVector<AppClipObj *> two = {clip(kLocal, QStringLiteral("111A")), clip(kLocal, QStringLiteral("111B"))};
    AppClipObj *creating = clip(kLocal, QStringLiteral("111C"));
    creating->clipState = 1;
    EXPECT_TRUE(link->copyClipsTo(two + QVector<AppClipObj *>{creating}, ClipLoc(0, 1, 2)));
    EXPECT_TRUE(link->moveClipsTo(two, ClipLoc(0, 1, 2)));
    EXPECT_TRUE(link->copyClipTo(two[0], ClipNum(4, 4, 4, 2)));
    EXPECT_FALSE(link->copyClipsTo({}, ClipLoc(0, 1, 2)));
    EXPECT_FALSE(link->moveClipTo(creating, ClipNum(4, 4, 4, 2)));
    const QList<Transfer> t = transfers();
    ASSERT_EQ(t.size(), 3);
    const QMap<QString, QString> expected = {{QStringLiteral("111A"), QStringLiteral("123A")},
                                             {QStringLiteral("111B"), QStringLiteral("123B")}};
    EXPECT_EQ(t[0].map, expected);
    EXPECT_EQ(t[0].op, 1);
    EXPECT_EQ(t[0].source, kLocal);
    EXPECT_EQ(t[0].destination, kLocal);
    EXPECT_EQ(t[1].map, expected);
    EXPECT_EQ(t[1].op, 2);
    EXPECT_EQ(t[2].map, (QMap<QString, QString>{{QStringLiteral("111A"), QStringLiteral("555B")}}));

    // A refused answer is a failure.
    mgr.setReply(13, qvr::StatusSuccess, payload(qint32(5)));
    EXPECT_FALSE(link->copyClipTo(two[0], ClipNum(4, 4, 4, 2)));
}

TEST_F(TransfersTest, RefusesTransfersThatWouldOverwriteOrNameNoSlot)
{
    // Two clips of one camera would both land on 123A.
    const QVector<AppClipObj *> same = {clip(kLocal, QStringLiteral("111A")), clip(kLocal, QStringLiteral("112A"))};
    EXPECT_FALSE(link->copyClipsTo(same, ClipLoc(0, 1, 2)));
    EXPECT_FALSE(link->transferClips(same, kOther, ClipLoc(0, 1, 2)));
    // A page above 9 names no clip.
    EXPECT_FALSE(link->copyClipsTo({same[0]}, ClipLoc(12, 1, 2)));
    QMap<AppClipObj *, QString> push = {{same[0], QStringLiteral("311A")}, {same[1], QStringLiteral("311A")}};
    EXPECT_FALSE(link->pushClipsToServer(kOther, push));
    EXPECT_TRUE(transfers().isEmpty());
}

TEST_F(TransfersTest, TransfersGoOneRequestPerSourceServer)
{
    const QVector<AppClipObj *> clips = {clip(kOther, QStringLiteral("111B")), clip(kLocal, QStringLiteral("111A"))};
    EXPECT_TRUE(link->transferClips(clips, QStringLiteral("15000009"), ClipLoc(2, 2, 2)));
    const QList<Transfer> t = transfers();
    ASSERT_EQ(t.size(), 2);
    EXPECT_EQ(t[0].source, kLocal);
    EXPECT_EQ(t[1].source, kOther);
    EXPECT_EQ(t[1].destination, QStringLiteral("15000009"));
    EXPECT_EQ(t[1].map, (QMap<QString, QString>{{QStringLiteral("111B"), QStringLiteral("333B")}}));

    // Between servers the first clip's flag decides the direction.
    AppClipObj *fromOther = clip(kOther, QStringLiteral("141A"));
    fromOther->spareFlag2 = true;
    EXPECT_TRUE(link->copyClipsBetweenServers({fromOther}, kOther, ClipLoc(0, 0, 0, false)));
    EXPECT_TRUE(link->copyClipsBetweenServers({fromOther}, kOther, ClipLoc(0, 0, 0, true)));
    EXPECT_TRUE(link->copyClipBetweenServers(clips[1], kOther, ClipNum(0, 0, 1, 3)));
    EXPECT_FALSE(link->copyClipsBetweenServers({}, kOther, ClipLoc(0, 0, 0)));
    const QList<Transfer> b = transfers().mid(2);
    ASSERT_EQ(b.size(), 3);
    EXPECT_EQ(qMakePair(b[0].source, b[0].destination), qMakePair(kOther, kLocal));
    EXPECT_EQ(qMakePair(b[1].source, b[1].destination), qMakePair(kOther, kOther));
    EXPECT_EQ(qMakePair(b[2].source, b[2].destination), qMakePair(kLocal, kOther));
    EXPECT_EQ(b[2].map, (QMap<QString, QString>{{QStringLiteral("111A"), QStringLiteral("112C")}}));
}

TEST_F(TransfersTest, PushPlanningFindsFreePlacesOfThePushServer)
{
    XAVServerConfig dest;
    dest.id = kOther;
    dest.pushReceivePages = {0, 3};
    const QVector<AppClipObj *> clips = {clip(kLocal, QStringLiteral("151A")), clip(kLocal, QStringLiteral("151B"))};
    bool empty = true;
    // 311A and 311B are used: each clip alone takes its first free slot ...
    QMap<AppClipObj *, QString> separate = link->planPushClipIds(dest, clips, 0, &empty);
    EXPECT_FALSE(empty);
    EXPECT_EQ(separate.value(clips[0]), QStringLiteral("312A"));
    EXPECT_EQ(separate.value(clips[1]), QStringLiteral("312B"));
    // ... and together they skip a location where any one is taken.
    script.changeServer(1, [](ScriptedServer &s) { s.clips.append(record(kOther, QStringLiteral("312A"))); });
    separate = link->planPushClipIds(dest, clips, 0, &empty);
    EXPECT_EQ(separate.value(clips[0]), QStringLiteral("313A"));
    EXPECT_EQ(separate.value(clips[1]), QStringLiteral("312B"));
    const QMap<AppClipObj *, QString> together = link->planPushClipIds(dest, clips, 1, &empty);
    EXPECT_EQ(together.value(clips[0]), QStringLiteral("313A"));
    EXPECT_EQ(together.value(clips[1]), QStringLiteral("313B"));
    empty = false;
    EXPECT_TRUE(link->planPushClipIds(dest, clips, 2, &empty).isEmpty());
    EXPECT_FALSE(empty);  // left as the caller set it

    // The fixed push location searches only its bank.
    settings.m_bPushDlg = true;
    settings.m_iPushPage = 5;
    settings.m_iPushBank = 2;
    EXPECT_EQ(link->planPushClipIds(dest, {clips[0]}, 0, &empty).value(clips[0]), QStringLiteral("521A"));

    ASSERT_TRUE(link->pushClipsToServer(kOther, together));
    const Transfer t = transfers().last();
    EXPECT_EQ(t.source, kLocal);
    EXPECT_EQ(t.destination, kOther);
    EXPECT_EQ(t.map.value(QStringLiteral("151B")), QStringLiteral("313B"));

    dest.id.clear();
    empty = false;
    EXPECT_TRUE(link->planPushClipIds(dest, clips, 0, &empty).isEmpty());
    EXPECT_TRUE(empty);
}

TEST_F(TransfersTest, PushPlanningWalksTheTenthPageLast)
{
    XAVServerConfig dest;
    dest.id = kOther;
    dest.pushReceivePages = {0, 3};
    // Every slot of page 3 is taken.
    script.changeServer(1, [](ScriptedServer &s) {
        for (int bank = 1; bank <= 9; ++bank)
            for (int digit = 0; digit <= 9; ++digit)
                s.clips.append(record(kOther, QStringLiteral("3%1%2A").arg(bank).arg(digit)));
    });
    bool empty = true;
    const QVector<AppClipObj *> one = {clip(kLocal, QStringLiteral("151A"))};
    EXPECT_EQ(link->planPushClipIds(dest, one, 0, &empty).value(one[0]), QStringLiteral("011A"));
}

TEST_F(TransfersTest, CancelNamesEveryRunningTransferOfALocation)
{
    auto progress = [&](const QString &src, const QString &dst, int value) {
        qvr::ClipInfo d = record(kOther, dst);
        link->onClipTransferProgress(kLocal, 1, QStringLiteral("task"), ServerClipId(kLocal, src), d, value);
    };
    progress(QStringLiteral("121A"), QStringLiteral("911A"), 10);
    progress(QStringLiteral("331A"), QStringLiteral("121B"), 50);
    progress(QStringLiteral("331B"), QStringLiteral("441B"), 50);
    progress(QStringLiteral("121C"), QStringLiteral("912C"), 40);
    progress(QStringLiteral("121C"), QStringLiteral("912C"), 100);  // finished: gone
    EXPECT_FALSE(link->cancelClipTransfers(ClipLoc(5, 5, 5)));
    EXPECT_TRUE(link->cancelClipTransfers(ClipLoc(0, 1, 0)));
    ASSERT_TRUE(mgr.waitForRequests(14, 2, 2000));
    QStringList cancelled;
    for (const sim::ReceivedRequest &r : mgr.requests()) {
        if (r.frame.id != 14)
            continue;
        QDataStream ds(r.frame.payload);
        qvr::setupStream(ds);
        QString server, id;
        ds >> server >> id;
        EXPECT_EQ(server, kOther);
        cancelled << id;
    }
    EXPECT_EQ(cancelled, (QStringList{QStringLiteral("911A"), QStringLiteral("121B")}));
}

TEST_F(TransfersTest, FreeIdsGoFromTheLastItemOnOverTheServersPages)
{
    PlaylistItem a, b;
    const QMap<PlaylistItem *, QString> ids = link->findFreeServerClipIds(kOther, {&a, &b});
    EXPECT_EQ(ids.value(&b), QStringLiteral("311C"));
    EXPECT_EQ(ids.value(&a), QStringLiteral("311D"));
    EXPECT_TRUE(link->findFreeServerClipIds(kOther, {}).isEmpty());

    // The local cache: taken slots are those of clips being made or ready.
    AppClipManager *cache = AppClipManager::instance();
    cache->updateClip(kLocal, AppClipObj(record(kLocal, QStringLiteral("311A"))));
    const ServerClipId x(kOther, QStringLiteral("111A")), y(kOther, QStringLiteral("111B"));
    const QMap<ServerClipId, QString> local = link->findFreeLocalClipIds({x, y});
    EXPECT_EQ(local.value(y), QStringLiteral("311B"));
    EXPECT_EQ(local.value(x), QStringLiteral("311C"));
}

TEST_F(TransfersTest, FreeIdSearchCoversNineBanksOfEachPage)
{
    // Pages (0, 3): page 3 first, banks 1 to 9 (bank index 0 to 8), then the
    // tenth page. 540 slots per page.
    QVector<PlaylistItem> items(541);
    QVector<PlaylistItem *> ptrs;
    for (PlaylistItem &i : items)
        ptrs << &i;
    const QMap<PlaylistItem *, QString> ids = link->findFreeServerClipIds(kLocal, ptrs);
    ASSERT_EQ(ids.size(), 541);
    EXPECT_EQ(ids.value(ptrs.last()), QStringLiteral("311A"));
    EXPECT_EQ(ids.value(ptrs[1]), QStringLiteral("390F"));  // the last slot of bank index 8
    EXPECT_EQ(ids.value(ptrs[0]), QStringLiteral("011A"));
    for (const QString &id : ids)
        EXPECT_NE(id.at(1), QChar('0')) << "the playlist bank gave " << id.toStdString();
}
