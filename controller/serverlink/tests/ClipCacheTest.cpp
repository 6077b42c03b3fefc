// The clip cache: clip records into clip objects, the fixed tables and the
// per-server maps, progress rules, thumbnails.
#include <gtest/gtest.h>

#include <QImage>

#include "AppClipManager.h"

namespace {

const QString kLocal = QStringLiteral("0000002a");
const QString kOther = QStringLiteral("0000002b");

qvr::ClipInfo record(const QString &id, const QString &name = QStringLiteral("n"))
{
    qvr::ClipInfo c;
    c.clipId = id;
    c.clipName = name;
    c.fileName = QStringLiteral("F.MXF");
    c.umid = QByteArray(32, 'u');
    c.serverSerial = 0x2a;
    return c;
}

AppClipManager *cache()
{
    AppClipManager *c = AppClipManager::instance();
    c->setLocalServerId(kLocal);
    c->setNetworkServerId(QString());
    return c;
}

}  // namespace

TEST(ClipCache, RecordsBecomeClipObjects)
{
    struct Case {
        const char *what;
        std::function<void(qvr::ClipInfo &)> change;
        int state;
        const char *name;
    };
    const Case cases[] = {
        {"ready", [](qvr::ClipInfo &) {}, 2, "n"},
        {"reserved", [](qvr::ClipInfo &c) { c.fileName = QStringLiteral("CLIP_RESERVED"); }, 1, "Creating..."},
        {"no identifier", [](qvr::ClipInfo &c) { c.umid.clear(); }, 1, "Creating..."},
        {"recording", [](qvr::ClipInfo &c) { c.recording = true; }, 1, "Creating..."},
        {"no file", [](qvr::ClipInfo &c) { c.fileName.clear(); }, 0, "n"},
    };
    for (const Case &c : cases) {
        qvr::ClipInfo r = record(QStringLiteral("101A"));
        c.change(r);
        const AppClipObj o(r);
        EXPECT_EQ(o.clipState, c.state) << c.what;
        EXPECT_EQ(o.clipName, QLatin1String(c.name)) << c.what;
    }
    const AppClipObj pos(record(QStringLiteral("101A")));
    EXPECT_EQ(pos.page, 0);
    EXPECT_EQ(pos.bank, 9);
    EXPECT_EQ(pos.slot, 0);
    EXPECT_EQ(pos.cameraIndex, 0);
    const AppClipObj shortId(record(QStringLiteral("1A")));
    EXPECT_EQ(shortId.page, -1);  // too short to name a position

    const std::tuple<int, bool, bool, int> archive[] = {{3, true, false, -1}, {1, true, false, 0}, {4, true, true, -1},
                                                        {0, false, false, -1}};
    for (const auto &a : archive) {
        qvr::ClipInfo r = record(QStringLiteral("111A"));
        r.archiveStatus = std::get<0>(a);
        const AppClipObj o(r);
        EXPECT_EQ(o.archived, std::get<1>(a)) << std::get<0>(a);
        EXPECT_EQ(o.archiveFailed, std::get<2>(a)) << std::get<0>(a);
        EXPECT_EQ(o.archiveProgress, std::get<3>(a)) << std::get<0>(a);
    }
    qvr::ClipInfo copy = record(QStringLiteral("111A"));
    copy.value12 = 0x2b;
    copy.text45 = QStringLiteral("222B");
    const AppClipObj network(copy);
    EXPECT_TRUE(network.isNetworkCopy);
    EXPECT_EQ(network.sourceServerId, kOther);
}

TEST(ClipCache, TablesAndMaps)
{
    AppClipManager *c = cache();
    EXPECT_EQ(c->getLocalClip(ClipNum(0, 0, 0, 7)), nullptr);
    EXPECT_EQ(c->getLocalClip(ClipNum(1, 2, 3, 1, true)), c->getNetworkClip(ClipNum(1, 2, 3, 1)));
    EXPECT_EQ(c->getLocalClip(ClipNum(4, 4, 4, 2))->clipState, 0);
    EXPECT_EQ(c->getLocalClip(ClipNum(4, 4, 4, 2))->clipIdText, QStringLiteral("555B"));
    EXPECT_EQ(c->getClip(kOther, ClipNum(0, 0, 0, 1)), nullptr);

    c->updateClips(kOther, {record(QStringLiteral("112B")), record(QStringLiteral("112E"))});
    const QVector<AppClipObj *> at = c->getServerClipsAtLoc(kOther, ClipLoc(0, 0, 1));
    ASSERT_EQ(at.size(), 2);
    EXPECT_EQ(at[0]->clipIdText, QStringLiteral("112B"));
    EXPECT_EQ(c->getServerClipsAtLoc(kLocal, ClipLoc(0, 0, 1)).size(), 6);

    // Writing into a fixed slot keeps its position, id, usage bits and progress.
    AppClipObj *slot = c->getLocalClip(ClipNum(0, 0, 2, 1));
    slot->usageFlags = 4;
    slot->transferProgress = 30;
    AppClipObj incoming(record(QStringLiteral("113A"), QStringLiteral("new")));
    incoming.page = 7;
    incoming.usageFlags = 0;
    incoming.transferProgress = -1;
    c->updateClip(kLocal, incoming);
    EXPECT_EQ(slot->clipName, QStringLiteral("new"));
    EXPECT_EQ(slot->page, 0);
    EXPECT_EQ(slot->usageFlags, 4);
    EXPECT_EQ(slot->transferProgress, 30);
}

TEST(ClipCache, ProgressAndFlags)
{
    AppClipManager *c = cache();
    const ClipNum n(0, 0, 3, 1);
    c->updateClip(kLocal, AppClipObj(record(QStringLiteral("114A"))));
    AppClipObj *o = c->getLocalClip(n);
    c->setTransferProgress(kLocal, n, 40, true);
    EXPECT_EQ(o->clipState, 1);
    c->setTransferProgress(kLocal, n, 100, true);
    EXPECT_EQ(o->transferProgress, 99);
    c->setTransferProgress(kLocal, n, -1, true);
    EXPECT_EQ(o->transferProgress, -1);
    EXPECT_EQ(o->clipState, 0);
    c->setTransferProgress(kLocal, n, 100, true);
    EXPECT_EQ(o->transferProgress, -1);

    c->setArchiveProgress(kLocal, n, 50);  // state 0: nothing
    EXPECT_EQ(o->archiveProgress, -1);
    c->updateClipFlags(kLocal, n, true, 2);  // empty: nothing
    EXPECT_EQ(o->usageFlags, 0);
    c->updateClip(kLocal, AppClipObj(record(QStringLiteral("114A"))));
    c->updateClipFlags(kLocal, n, true, 6);
    c->updateClipFlags(kLocal, n, false, 6);
    EXPECT_FALSE(o->hasUsageFlags);
    c->setArchiveProgress(kLocal, n, -1);
    EXPECT_TRUE(o->archiveFailed);
}

TEST(ClipCache, ThumbnailsPerClipAndBounded)
{
    AppClipManager *c = cache();
    QImage img(4, 4, QImage::Format_RGB32);
    img.fill(Qt::red);
    c->setThumbnail(ServerClipId(kLocal, QStringLiteral("111A")), 0, img);
    c->setThumbnail(ServerClipId(kLocal, QStringLiteral("111A")), 25, img);
    c->setThumbnail(ServerClipId(kOther, QStringLiteral("111A")), 0, img);
    EXPECT_EQ(c->thumbnailCount(), 3);
    EXPECT_EQ(c->thumbnail(ServerClipId(kLocal, QStringLiteral("111A")), 25).width(), 4);
    c->removeClip(kLocal, ClipNum(0, 0, 0, 1));
    EXPECT_EQ(c->thumbnailCount(), 1);

    c->setThumbnailCapacity(2);
    for (int tc = 0; tc < 5; ++tc)
        c->setThumbnail(ServerClipId(kLocal, QStringLiteral("121A")), tc, img);
    EXPECT_EQ(c->thumbnailCount(), 2);
    // The most recent ones stay.
    EXPECT_EQ(c->thumbnail(ServerClipId(kLocal, QStringLiteral("121A")), 4).width(), 4);
    EXPECT_EQ(c->thumbnail(ServerClipId(kLocal, QStringLiteral("121A")), 0).width(), 0);
}
