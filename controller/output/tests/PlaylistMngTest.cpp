// The playlist repository: lookups that create, the channels' access flags,
// copies into local playlists, removal of a deleted clip, manager changes and
// the browser cells that show a playlist's summary.
#include <gtest/gtest.h>

#include <QSignalSpy>

#include "AppClipManager.h"
#include "AppClipObj.h"
#include "PlaylistMng.h"

namespace {

const QString kLocal = QStringLiteral("15000002");
const QString kOther = QStringLiteral("15000003");

PlaylistItem item(const QString &server, const QString &clipId, int duration)
{
    PlaylistItem i;
    i.serverId = server;
    i.clipId = clipId;
    i.clipNum = ClipNum::fromString(i.clipId);
    i.duration = duration;
    return i;
}

class PlaylistMngTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        mng->localServerId = kLocal;
        mng->currentServerId = kLocal;
    }
    PlaylistMng *mng = PlaylistMng::instance();
};

}  // namespace

TEST_F(PlaylistMngTest, LookupsCreateOnceAndIgnoreTheBrowserSide)
{
    const ClipLoc loc(0, 9, 1);
    Playlist *local = mng->getLocalPlaylist(loc);
    ASSERT_NE(local, nullptr);
    EXPECT_EQ(local->serverId, kLocal);
    EXPECT_EQ(mng->getPlaylist(kLocal, loc), local);
    EXPECT_EQ(mng->getLocalPlaylist(ClipLoc(0, 9, 1, true)), local);  // network side, same numbers

    Playlist *other = mng->getPlaylist(kOther, loc);
    EXPECT_NE(other, local);
    EXPECT_EQ(other->serverId, kOther);
    EXPECT_EQ(mng->getPlaylist(kOther, ClipLoc(0, 9, 1, true)), other);
}

TEST_F(PlaylistMngTest, AccessFlagsKeepTwoChannelsApart)
{
    const ClipLoc loc(1, 9, 1);
    EXPECT_TRUE(mng->isPlaylistAccessible(loc, 1));  // no entry
    EXPECT_FALSE(mng->hasAccessFlags(loc));
    mng->getLocalPlaylist(loc)->cursor.playingOut = true;
    mng->setPlaylistFlags(loc, true, 2);
    EXPECT_TRUE(mng->hasAccessFlags(loc));
    EXPECT_TRUE(mng->isPlaylistAccessible(loc, 2));
    EXPECT_FALSE(mng->isPlaylistAccessible(loc, 1));
    EXPECT_FALSE(mng->isPlaylistAccessible(loc, 4));
    mng->setPlaylistFlags(loc, false, 2);
    EXPECT_TRUE(mng->isPlaylistAccessible(loc, 1));
    EXPECT_FALSE(mng->hasAccessFlags(loc));
    EXPECT_FALSE(mng->getLocalPlaylist(loc)->cursor.playingOut);

    // Clip locations are never playlists.
    mng->setPlaylistFlags(ClipLoc(1, 3, 1), true, 1);
    EXPECT_FALSE(mng->isPlaylistAccessible(ClipLoc(1, 3, 1), 1));
    EXPECT_FALSE(mng->hasAccessFlags(ClipLoc(1, 3, 1)));
}

TEST_F(PlaylistMngTest, CopiesLandInTheLocalPlaylist)
{
    Playlist *source = mng->getPlaylist(kOther, ClipLoc(2, 9, 0));
    source->items = {item(kOther, QStringLiteral("111A"), 50)};
    source->name = QStringLiteral("far");
    Playlist *dest = mng->getLocalPlaylist(ClipLoc(2, 9, 5));
    dest->cursor.insertMode = 2;

    // Refused: a clip location on either end, or a source nobody has made.
    mng->copyPlaylist(ClipLoc(2, 3, 0), ClipLoc(2, 9, 5), kOther);
    mng->copyPlaylist(ClipLoc(2, 9, 0), ClipLoc(2, 3, 5), kOther);
    mng->copyPlaylist(ClipLoc(2, 9, 9), ClipLoc(2, 9, 5), kOther);
    mng->copyPlaylist(ClipLoc(2, 9, 0), ClipLoc(2, 9, 5), QStringLiteral("1500000f"));
    EXPECT_TRUE(dest->items.isEmpty());

    mng->copyPlaylist(ClipLoc(2, 9, 0), ClipLoc(2, 9, 5), kOther);
    EXPECT_EQ(mng->getLocalPlaylist(ClipLoc(2, 9, 5)), dest);
    ASSERT_EQ(dest->items.size(), 1);
    EXPECT_EQ(dest->name, QStringLiteral("far"));
    EXPECT_EQ(dest->location, ClipLoc(2, 9, 5));
    EXPECT_EQ(dest->serverId, kLocal);
    EXPECT_EQ(dest->cursor.insertMode, 2);
    EXPECT_EQ(source->location, ClipLoc(2, 9, 0));  // the source is untouched
}

TEST_F(PlaylistMngTest, DeletedClipLeavesThePlaylists)
{
    const ServerClipId gone(kLocal, QStringLiteral("123A"));
    Playlist *keeps = mng->getLocalPlaylist(ClipLoc(3, 9, 0));
    keeps->items = {item(kLocal, QStringLiteral("123A"), 10), item(kLocal, QStringLiteral("124A"), 10)};
    keeps->name = QStringLiteral("keeps");
    Playlist *empties = mng->getLocalPlaylist(ClipLoc(3, 9, 1));
    empties->items = {item(kLocal, QStringLiteral("123A"), 10)};
    empties->name = QStringLiteral("empties");
    Playlist *inUse = mng->getLocalPlaylist(ClipLoc(3, 9, 2));
    inUse->items = {item(kLocal, QStringLiteral("123A"), 10)};
    inUse->panelLockCount = 1;
    // An item taken over the network from the deleted clip goes too.
    Playlist *copied = mng->getLocalPlaylist(ClipLoc(3, 9, 3));
    PlaylistItem networkCopy = item(kOther, QStringLiteral("555A"), 10);
    networkCopy.linkServerId = kLocal;
    networkCopy.linkClipId = QStringLiteral("123A");
    copied->items = {networkCopy, item(kOther, QStringLiteral("556A"), 10)};
    copied->auxItem = item(kLocal, QStringLiteral("123A"), 0);

    const QList<ClipLoc> changed = mng->removeClipFromPlaylists(gone);
    EXPECT_TRUE(changed.contains(ClipLoc(3, 9, 0)));
    EXPECT_TRUE(changed.contains(ClipLoc(3, 9, 1)));
    EXPECT_TRUE(changed.contains(ClipLoc(3, 9, 2)));
    EXPECT_TRUE(changed.contains(ClipLoc(3, 9, 3)));
    ASSERT_EQ(keeps->items.size(), 1);
    EXPECT_EQ(keeps->items[0].clipId, QStringLiteral("124A"));
    EXPECT_EQ(keeps->name, QStringLiteral("keeps"));
    EXPECT_TRUE(empties->items.isEmpty());
    EXPECT_TRUE(empties->name.isEmpty());
    EXPECT_TRUE(inUse->items.isEmpty());
    ASSERT_EQ(copied->items.size(), 1);
    EXPECT_EQ(copied->items[0].clipId, QStringLiteral("556A"));
    EXPECT_FALSE(copied->hasAuxClip());
    EXPECT_TRUE(copied->auxItem.isAux);
    EXPECT_FALSE(mng->removeClipFromPlaylists(gone).contains(ClipLoc(3, 9, 0)));  // nothing left to remove
}

TEST_F(PlaylistMngTest, CellsShowTheSummary)
{
    std::vector<AppClipObj> objs(6);
    QVector<AppClipObj *> cells;
    for (AppClipObj &o : objs)
        cells << &o;
    auto texts = [&](int i) { return QStringList{cells[i]->clipIdText, cells[i]->clipName}; };

    Playlist pl(ClipLoc(4, 9, 2), kLocal);
    pl.name = QStringLiteral("goals");
    pl.items = {item(kLocal, QStringLiteral("111A"), 100), item(kLocal, QStringLiteral("112A"), 10)};
    fillPlaylistCells(cells, &pl);
    EXPECT_EQ(texts(0), (QStringList{ClipLoc(4, 9, 2).toString(), QStringLiteral("goals")}));
    EXPECT_EQ(texts(1), (QStringList{QStringLiteral("002"), QStringLiteral("Clips")}));
    EXPECT_EQ(texts(2), (QStringList{QStringLiteral("Dur."), pl.totalDurationText()}));
    EXPECT_FALSE(pl.totalDurationText().isEmpty());
    EXPECT_EQ(texts(3), (QStringList{QStringLiteral("Aux."), QString()}));
    for (AppClipObj *c : cells)
        EXPECT_EQ(c->clipState, 2);

    pl.auxItem = item(kLocal, QStringLiteral("113B"), 0);
    fillPlaylistCells(cells, &pl);
    EXPECT_EQ(texts(3), (QStringList{QStringLiteral("Aux."), QStringLiteral("113B")}));

    // Empty: the location and name on camera 1 only, archive marks reset.
    pl.items.clear();
    pl.auxItem = PlaylistItem();
    cells[0]->archived = true;
    cells[0]->archiveProgress = 40;
    fillPlaylistCells(cells, &pl);
    EXPECT_EQ(texts(0), (QStringList{ClipLoc(4, 9, 2).toString(), QStringLiteral("goals")}));
    for (int i = 1; i < 4; ++i)
        EXPECT_EQ(texts(i), (QStringList{QString(), QString()}));
    EXPECT_FALSE(cells[0]->archived);
    EXPECT_EQ(cells[0]->archiveProgress, -1);
    for (AppClipObj *c : cells)
        EXPECT_EQ(c->clipState, 0);

    // A deleted playlist empties camera 1 as well.
    fillPlaylistCells(cells, nullptr);
    EXPECT_EQ(texts(0), (QStringList{QString(), QString()}));
}

TEST_F(PlaylistMngTest, ManagerChanges)
{
    const ClipLoc loc(5, 9, 0);
    Playlist *local = mng->getLocalPlaylist(loc);
    local->items = {item(kLocal, QStringLiteral("111A"), 10), item(kLocal, QStringLiteral("112A"), 10)};
    auto incoming = std::make_shared<Playlist>(loc, kLocal);
    incoming->items = {item(kLocal, QStringLiteral("111A"), 10)};
    incoming->items[0].flag20 = true;
    incoming->name = QStringLiteral("new");

    struct Case {
        int flags;
        int lockCount;
        int itemsAfter;
    };
    // Flags 0 ignore; flags 2 with other counts ignore; a playlist in use on
    // a panel keeps its contents.
    for (const Case &c : {Case{0, 0, 2}, Case{2, 0, 2}, Case{1, 1, 2}}) {
        local->panelLockCount = c.lockCount;
        mng->applyPlaylistChange(kLocal, incoming, c.flags);
        EXPECT_EQ(local->items.size(), c.itemsAfter) << c.flags;
        EXPECT_FALSE(local->items[0].flag20) << c.flags;
    }
    local->panelLockCount = 0;

    // Flags 2 with the same count copy the per-item flag only.
    incoming->items << item(kLocal, QStringLiteral("999A"), 10);
    mng->applyPlaylistChange(kLocal, incoming, 2);
    EXPECT_TRUE(local->items[0].flag20);
    EXPECT_EQ(local->items[1].clipId, QStringLiteral("112A"));

    mng->applyPlaylistChange(kLocal, incoming, 1);
    EXPECT_EQ(mng->getLocalPlaylist(loc), local);  // assigned into, never replaced
    EXPECT_EQ(local->items[1].clipId, QStringLiteral("999A"));
    EXPECT_EQ(local->name, QStringLiteral("new"));

    // Another server's entry is replaced by the incoming object.
    auto far = std::make_shared<Playlist>(loc, kOther);
    mng->applyPlaylistChange(kOther, far, 0);
    EXPECT_EQ(mng->getPlaylist(kOther, loc), far.get());
    mng->removeServerPlaylist(kOther, loc);
    EXPECT_NE(mng->getPlaylist(kOther, loc), far.get());
}

TEST_F(PlaylistMngTest, ClearingAServerIsSilentAndConnectionReachesItems)
{
    Playlist *pl = mng->getPlaylist(kOther, ClipLoc(6, 9, 0));
    pl->items = {item(kOther, QStringLiteral("111A"), 10)};
    pl->name = QStringLiteral("far");
    Playlist *local = mng->getLocalPlaylist(ClipLoc(6, 9, 1));
    local->items = {item(kOther, QStringLiteral("111A"), 10), item(kLocal, QStringLiteral("112A"), 10)};
    local->items[0].serverConnected = true;
    local->items[1].serverConnected = true;

    mng->setServerConnected(kOther, false);
    EXPECT_FALSE(local->items[0].serverConnected);
    EXPECT_TRUE(local->items[1].serverConnected);

    QSignalSpy changed(pl, &Playlist::sigPlaylistChanged);
    mng->clearServerPlaylists(kOther);
    EXPECT_TRUE(pl->items.isEmpty());
    EXPECT_TRUE(pl->name.isEmpty());
    EXPECT_EQ(changed.count(), 0);
    EXPECT_FALSE(pl->signalsBlocked());
    EXPECT_EQ(local->items.size(), 2);
}

TEST_F(PlaylistMngTest, ChangedClipRecordReachesItsItems)
{
    const QString server = QStringLiteral("15000004");  // a server the cache keeps in its map
    const ClipNum num(7, 1, 2, 1);
    const QString text = num.toString();
    const QString neighbour = ClipNum(7, 1, 3, 1).toString();
    EXPECT_TRUE(mng->updateClipReferences(server, num, true).isEmpty());  // unknown clip

    AppClipObj record;
    record.clipIdText = num.toString();
    record.clipName = QStringLiteral("save");
    record.fileData1 = QByteArray::fromHex("0a0b");
    AppClipManager::instance()->updateClip(server, record);

    Playlist *pl = mng->getLocalPlaylist(ClipLoc(7, 9, 0));
    PlaylistItem taken = item(server, text, 10);  // taken over the network: relinked
    taken.linkServerId = kOther;
    taken.linkClipId = QStringLiteral("100A");
    taken.isLocal = false;
    taken.flag20 = true;
    PlaylistItem plain = item(server, text, 10);  // no source ids: only the record
    plain.isLocal = false;
    plain.flag20 = true;
    pl->items = {taken, plain, item(server, neighbour, 10)};
    pl->auxItem = item(server, text, 0);
    QSignalSpy changed(pl, &Playlist::sigPlaylistChanged);

    // Without relink nothing is relinked and nothing reported.
    EXPECT_TRUE(mng->updateClipReferences(server, num, false).isEmpty());
    ASSERT_TRUE(pl->items[0].clip);
    EXPECT_EQ(pl->items[0].clip->clipName, QStringLiteral("save"));
    EXPECT_EQ(pl->items[0].linkServerId, kOther);
    EXPECT_EQ(changed.count(), 0);

    EXPECT_EQ(mng->updateClipReferences(server, num, true), QList<ClipLoc>{ClipLoc(7, 9, 0)});
    const PlaylistItem &relinked = pl->items[0];
    EXPECT_TRUE(relinked.linkServerId.isEmpty());
    EXPECT_TRUE(relinked.linkClipId.isEmpty());
    EXPECT_EQ(relinked.umid, QStringLiteral("0a0b"));
    EXPECT_FALSE(relinked.isLocal);  // the clip's server is not the local one
    EXPECT_TRUE(relinked.flag20);
    EXPECT_EQ(pl->items[1].clip->clipName, QStringLiteral("save"));
    EXPECT_FALSE(pl->items[2].clip);
    ASSERT_TRUE(pl->auxItem.clip);
    ASSERT_EQ(changed.count(), 1);
    EXPECT_EQ(changed.at(0), (QList<QVariant>{27, -1, 0}));
}

TEST(PlaylistItem, NetworkCopyNamesItsSource)
{
    AppClipObj copy;
    copy.clipIdText = QStringLiteral("123A");
    copy.isNetworkCopy = true;
    copy.sourceServerId = QStringLiteral("1500000a");
    copy.sourceClipId = QStringLiteral("456B");
    PlaylistItem i;
    i.setClipObject(&copy);
    ASSERT_TRUE(i.clip);
    EXPECT_EQ(i.clip->serverNumber, 0x1500000a);
    EXPECT_EQ(i.clip->clipIdText, QStringLiteral("456B"));
    copy.isNetworkCopy = false;
    AppClipObj *kept = i.clip.get();
    i.setClipObject(&copy);
    EXPECT_EQ(i.clip.get(), kept);  // assigned into the item's own copy
    EXPECT_EQ(i.clip->clipIdText, QStringLiteral("123A"));
}
