// What the playlist repository tells the manager: a local playlist emptied by
// a deleted clip, or by a manager change, is deleted there unless a panel
// holds it.
#include <gtest/gtest.h>

#include "ControllerTestSupport.h"
#include "PlaylistMng.h"
#include "SettingData.h"
#include "XAVCServerController.h"

using namespace ctltest;

namespace {

const QString kLocal = QStringLiteral("15000002");

class PlaylistMngManagerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        useShortClientWaits();
        ASSERT_TRUE(mgr.start());
        script.setServers({makeServer(kLocal, QStringLiteral("127.0.0.2"))});
        settings.m_strPrimaryQvrMngIp = mgr.address().toString();
        settings.m_strPrimaryQvrMngPort = QString::number(mgr.port());
        XAVServerConfig c;
        c.address = QStringLiteral("127.0.0.2");
        link = std::make_unique<XAVCServerController>(c);
        ASSERT_TRUE(link->connectQvrm());
        PlaylistMng::instance()->localServerId = kLocal;
    }
    void TearDown() override
    {
        link.reset();
        mgr.stop();
    }

    // Location texts of the deletion requests the manager received.
    QStringList deletions() const
    {
        QStringList out;
        for (const sim::ReceivedRequest &r : mgr.requests()) {
            if (r.frame.id != 40)
                continue;
            QDataStream ds(r.frame.payload);
            qvr::setupStream(ds);
            QString server, location;
            ds >> server >> location;
            EXPECT_EQ(server, kLocal);
            out << location;
        }
        return out;
    }

    sim::FakeManager mgr;
    ScriptedManager script{mgr};
    SettingData settings;
    std::unique_ptr<XAVCServerController> link;
};

PlaylistItem item(const QString &clipId)
{
    PlaylistItem i;
    i.serverId = kLocal;
    i.clipId = clipId;
    i.clipNum = ClipNum::fromString(clipId);
    return i;
}

}  // namespace

TEST_F(PlaylistMngManagerTest, EmptiedPlaylistsAreDeletedUnlessHeld)
{
    PlaylistMng *mng = PlaylistMng::instance();
    const QString gone = ClipNum(0, 1, 1, 1).toString();
    const QString kept = ClipNum(0, 1, 2, 1).toString();
    struct Case {
        ClipLoc loc;
        QStringList items;
        bool aux;
        int lockCount;
        bool deleted;
    };
    const Case cases[] = {
        {ClipLoc(8, 9, 0), {gone}, false, 0, true},         // emptied, free
        {ClipLoc(8, 9, 1), {gone}, false, 1, false},        // emptied, held by a panel
        {ClipLoc(8, 9, 2), {gone}, true, 0, false},         // the aux clip is content
        {ClipLoc(8, 9, 3), {gone, kept}, false, 0, false},  // keeps an item
    };
    for (const Case &c : cases) {
        Playlist *pl = mng->getLocalPlaylist(c.loc);
        for (const QString &id : c.items)
            pl->items << item(id);
        if (c.aux)
            pl->auxItem = item(kept);
        pl->panelLockCount = c.lockCount;
    }
    mng->removeClipFromPlaylists(ServerClipId(kLocal, gone));
    QStringList expected;
    for (const Case &c : cases)
        if (c.deleted)
            expected << c.loc.toString();
    ASSERT_TRUE(mgr.waitForRequests(40, expected.size(), 2000));
    EXPECT_EQ(deletions(), expected);

    // A manager change that empties a free local playlist deletes it too.
    Playlist *changed = mng->getLocalPlaylist(ClipLoc(8, 9, 5));
    changed->items << item(kept);
    changed->name = QStringLiteral("old");
    mng->applyPlaylistChange(kLocal, std::make_shared<Playlist>(ClipLoc(8, 9, 5), kLocal), 1);
    ASSERT_TRUE(mgr.waitForRequests(40, expected.size() + 1, 2000));
    EXPECT_EQ(deletions().last(), ClipLoc(8, 9, 5).toString());
    EXPECT_TRUE(changed->items.isEmpty());
    EXPECT_TRUE(changed->name.isEmpty());
}
