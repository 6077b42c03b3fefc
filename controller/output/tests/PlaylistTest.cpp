// The playlist value: copies, queries, naming and clearing with their change
// reasons, and the manager's wire record.
#include <gtest/gtest.h>

#include <QSignalSpy>

#include "AppClipObj.h"
#include "Playlist.h"

namespace {

PlaylistItem item(const char *clipId, int in, int out, int ratio = 0)
{
    PlaylistItem i;
    i.serverId = QStringLiteral("15000002");
    i.clipId = QLatin1String(clipId);
    i.clipNum = ClipNum::fromString(i.clipId);
    i.videoIn = in;
    i.videoOut = out;
    i.duration = out - in + 1;
    if (ratio) {
        i.clip = std::make_unique<AppClipObj>();
        i.clip->fileValue = ratio;
        i.clip->clipIdText = i.clipId;
    }
    return i;
}

QList<QList<QVariant>> reasons(const QSignalSpy &spy)
{
    QList<QList<QVariant>> out;
    for (const QList<QVariant> &args : spy)
        out << args;
    return out;
}

}  // namespace

TEST(Playlist, ClearKeepsTheAuxItemAndNamingEmitsOnlyOnChange)
{
    Playlist pl(ClipLoc(1, 9, 2), QStringLiteral("15000002"));
    QSignalSpy changed(&pl, &Playlist::sigPlaylistChanged);
    pl.setName(QStringLiteral("goals"));
    pl.setName(QStringLiteral("goals"));
    pl.items << item("111A", 0, 99) << item("112A", 10, 19);
    pl.auxItem = item("113A", 0, 9);
    pl.auxItem.isAux = true;
    pl.clear(1);
    EXPECT_TRUE(pl.items.isEmpty());
    EXPECT_TRUE(pl.name.isEmpty());
    EXPECT_TRUE(pl.hasAuxClip());
    pl.notifyRefresh();
    EXPECT_EQ(reasons(changed), (QList<QList<QVariant>>{{9, -1, 0}, {7, -1, 1}, {11, 0, 0}}));
}

TEST(Playlist, CopiesAreDeepAndLeaveTheLockCount)
{
    Playlist pl(ClipLoc(0, 9, 0), QStringLiteral("15000002"));
    pl.items << item("111A", 0, 99, 2);
    pl.panelLockCount = 2;
    pl.cursor.editMode = 3;
    pl.cursor.preRoll = 15;
    Playlist copy(pl);
    EXPECT_EQ(copy.panelLockCount, 0);
    EXPECT_EQ(copy.cursor.editMode, 0);
    EXPECT_EQ(copy.cursor.preRoll, 15);
    ASSERT_EQ(copy.items.size(), 1);
    ASSERT_TRUE(copy.items[0].clip);
    EXPECT_NE(copy.items[0].clip.get(), pl.items[0].clip.get());
    copy.items[0].clip->fileValue = 4;
    copy.items[0].videoOut = 10;
    EXPECT_EQ(pl.items[0].clip->fileValue, 2);  // the original is untouched
    EXPECT_EQ(pl.items[0].videoOut, 99);
}

TEST(Playlist, Queries)
{
    Playlist pl(ClipLoc(0, 9, 0), QStringLiteral("15000002"));
    EXPECT_EQ(pl.shortestItemTenths(), 100);  // empty
    EXPECT_TRUE(pl.allItemsOnServer(QStringLiteral("15000003")));
    pl.items << item("111A", 0, 99) << item("112A", 0, 39, 2) << item("113A", 0, 19, 0);
    EXPECT_EQ(pl.totalDuration(), 100 + 40 + 20);
    EXPECT_EQ(pl.shortestItemTenths(), 200);  // 40 frames at ratio 2 and 20 plain frames tie: the first wins
    pl.items << item("114A", 0, 0, -3);  // a ratio below 1 divides as 1
    EXPECT_EQ(pl.shortestItemTenths(), 10);
    pl.items << item("115A", 5, 4);  // no frames
    EXPECT_EQ(pl.shortestItemTenths(), 100);

    EXPECT_TRUE(pl.allItemsOnServer(QString()));
    EXPECT_TRUE(pl.allItemsOnServer(QStringLiteral("15000002")));
    EXPECT_FALSE(pl.allItemsOnServer(QStringLiteral("15000003")));
    pl.items[1].isLocal = false;
    EXPECT_FALSE(pl.allItemsOnServer(QString()));
    EXPECT_FALSE(pl.hasMissingItem());
    pl.items[2].flag20 = true;
    EXPECT_TRUE(pl.hasMissingItem());
}

TEST(Playlist, WireRecord)
{
    struct Case {
        ClipLoc loc;
        QString text;
    } cases[] = {
        {ClipLoc(1, 9, 2), QStringLiteral("PL23")},
        {ClipLoc(10, 9, 2), QString()},  // page above 9: no location text
        {ClipLoc(1, 9, -1), QString()},
    };
    for (const Case &c : cases) {
        Playlist pl(c.loc, QStringLiteral("15000002"));
        pl.name = QStringLiteral("n");
        pl.items << item("111A", 0, 9) << item("112A", 3, 7);
        pl.items[1].videoFxType = 1;
        const qvr::VflObject r = pl.toVflObject();
        EXPECT_EQ(r.location, c.text);
        EXPECT_EQ(r.name, QStringLiteral("n"));
        ASSERT_EQ(r.clips.size(), 2);
        EXPECT_EQ(r.clips[1].clipId, QStringLiteral("112A"));
        EXPECT_EQ(r.clips[1].videoIn, 3);
        EXPECT_EQ(r.clips[1].videoFxType, 1);
        EXPECT_EQ(r.auxClip, qvr::VflClip());  // no aux clip
    }
    Playlist pl(ClipLoc(1, 9, 2), QStringLiteral("15000002"));
    pl.auxItem = item("113A", 0, 9);
    EXPECT_EQ(pl.toVflObject().auxClip.clipId, QStringLiteral("113A"));
}

TEST(Playlist, SortByTcInRunsFromMidnightAndDropsLaterSplits)
{
    auto at = [](const char *id, int packedStart, int in, int ratio = 1, int subFrame = 0) {
        PlaylistItem i = item(id, in, in + 99, ratio);
        i.clip->frameRate = 30;
        i.clip->startTc = packedStart;
        i.clip->serverValue4 = subFrame;
        return i;
    };
    Playlist pl(ClipLoc(1, 9, 2), QStringLiteral("15000002"));
    pl.items << at("111A", 0x17000000, 0)    // 23:00:00:00
             << at("112A", 0x01000000, 0)    // 01:00:00:00
             << item("113A", 30, 129)        // no clip: 00:00:01:00
             << at("114A", 0x01000000, 1, 2)  // 01:00:00:00, second half of the frame
             << at("115A", 0x00000000, 45);  // 00:00:01:15
    pl.items[0].audioSplitType = 1;
    pl.items[0].audioSplitOffset = 4;
    pl.items[0].videoSplitType = 1;
    pl.items[0].videoSplitOffset = 4;
    pl.items[1].audioSplitType = 2;
    pl.items[1].audioSplitOffset = 6;
    pl.items[1].videoSplitType = 2;
    pl.items[1].videoSplitOffset = 6;
    pl.items[1].audioIn = 6;
    pl.items[0].audioOut = 93;
    QSignalSpy changed(&pl, &Playlist::sigPlaylistChanged);
    pl.sortByTcIn();
    QStringList order;
    for (const PlaylistItem &i : pl.items)
        order << i.clipId;
    EXPECT_EQ(order, (QStringList{"113A", "115A", "112A", "114A", "111A"}));
    EXPECT_EQ(reasons(changed), (QList<QList<QVariant>>{{12, -1, 0}}));
    const PlaylistItem &first = pl.items[4], &second = pl.items[2];
    EXPECT_EQ(first.audioSplitType, 1);  // the first item keeps its split
    EXPECT_EQ(first.videoSplitOffset, 4);
    EXPECT_EQ(first.audioOut, first.videoOut);  // recomputed against an item without split
    EXPECT_EQ(second.audioSplitType, 0);
    EXPECT_EQ(second.videoSplitType, 0);
    EXPECT_EQ(second.audioIn, second.videoIn);
}
