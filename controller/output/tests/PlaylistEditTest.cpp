// Edits of a playlist's items and the checks behind them: insertion and
// overwriting, removal, effects, speeds, in and out points, the aux item
// with its A/V sync marks, and the codes of the playability check.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QSignalSpy>

#include "AppClipObj.h"
#include "Playlist.h"
#include "SettingData.h"

namespace {

const QString kLocal = QStringLiteral("15000002");

// An item of a ready clip of length frames, played from in to out.
PlaylistItem clipItem(const char *clipId, int in, int out, int length = 1000, int speed = 100)
{
    PlaylistItem i;
    i.serverId = kLocal;
    i.clipId = QLatin1String(clipId);
    i.clipNum = ClipNum::fromString(i.clipId);
    i.umid = QStringLiteral("6b6b");
    i.videoIn = i.audioIn = in;
    i.videoOut = i.audioOut = out;
    i.speed = speed;
    auto clip = std::make_unique<AppClipObj>();
    clip->clipIdText = i.clipId;
    clip->serverNumber = int(kLocal.toUInt(nullptr, 16));
    clip->frameRate = 25;
    clip->length = length;
    clip->inTc = clip->outTc = clip->startTc = clip->endTc = 0;
    clip->clipState = 2;
    clip->fileName = QStringLiteral("F");
    clip->fileData1 = QByteArray("kk");
    i.clip = std::move(clip);
    i.recomputeDuration();
    return i;
}

QVector<int> durations(const Playlist &pl)
{
    QVector<int> out;
    for (const PlaylistItem &i : pl.items)
        out << i.duration;
    return out;
}

}  // namespace

TEST(PlaylistEdit, InsertClampsThePosition)
{
    Playlist pl(ClipLoc(0, 9, 0), kLocal);
    QSignalSpy changed(&pl, &Playlist::sigPlaylistChanged);
    pl.insertItem(5, clipItem("111A", 0, 19), 1, true);
    pl.insertItem(-3, clipItem("112A", 0, 29), 1, true);
    pl.insertItem(99, clipItem("113A", 0, 39), 2, true);  // a step: no signal
    EXPECT_EQ(durations(pl), (QVector<int>{30, 20, 40}));
    ASSERT_EQ(changed.count(), 2);
    EXPECT_EQ(changed.at(0), (QList<QVariant>{6, 0, 1}));
    EXPECT_EQ(changed.at(1), (QList<QVariant>{6, 0, 1}));
}

TEST(PlaylistEdit, OverwriteCoversThePlayTimeOfTheNewItem)
{
    struct Case {
        int newDuration;
        QVector<int> after;
        int keptIn;  // in point of the item after the new one; -1 when none
    } cases[] = {
        {100, {100}, -1},        // longer than everything after it
        {30, {30, 30}, 0},       // ends exactly on the second item's end
        {15, {15, 15, 30}, 5},   // ends inside the second item: its head goes
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.newDuration);
        Playlist pl(ClipLoc(0, 9, 0), kLocal);
        pl.items = {clipItem("111A", 0, 9), clipItem("112A", 0, 19), clipItem("113A", 0, 29)};
        QSignalSpy changed(&pl, &Playlist::sigPlaylistChanged);
        pl.cursor.insertMode = 2;
        pl.insertItem(0, clipItem("114A", 0, c.newDuration - 1), 1, true);
        EXPECT_EQ(durations(pl), c.after);
        if (c.keptIn >= 0) {
            EXPECT_EQ(pl.items[1].videoIn, c.keptIn);
        }
        ASSERT_EQ(changed.count(), 1);
        EXPECT_EQ(changed.at(0), (QList<QVariant>{26, 0, 1}));
    }
}

TEST(PlaylistEdit, TakingAnItemInOverwriteModeLengthensTheNextOne)
{
    for (int speed : {100, 50}) {
        Playlist pl(ClipLoc(0, 9, 0), kLocal);
        pl.items = {clipItem("111A", 0, 9), clipItem("112A", 20, 39, 1000, speed)};
        pl.cursor.insertMode = 2;
        const PlaylistItem removed = pl.takeItem(0, 1, true);
        EXPECT_EQ(removed.clipId, QStringLiteral("111A"));
        ASSERT_EQ(pl.items.size(), 1);
        EXPECT_EQ(pl.items[0].videoIn, speed == 100 ? 10 : 15);
    }
    Playlist pl(ClipLoc(0, 9, 0), kLocal);
    pl.name = QStringLiteral("n");
    pl.items = {clipItem("111A", 0, 9)};
    EXPECT_TRUE(pl.takeItem(3, 1, true).clipId.isEmpty());
    EXPECT_EQ(pl.items.size(), 1);
    pl.takeItem(0, 1, true);
    EXPECT_TRUE(pl.name.isEmpty());  // emptied with its last item
}

TEST(PlaylistEdit, EffectKindsAndDurations)
{
    Playlist pl(ClipLoc(0, 9, 0), kLocal);
    pl.items = {clipItem("111A", 0, 99)};
    QSignalSpy changed(&pl, &Playlist::sigPlaylistChanged);
    pl.setEffectKind(0, 2);
    EXPECT_EQ(pl.items[0].videoFxType, 2);
    EXPECT_EQ(pl.items[0].audioFxType, 0);  // a wipe keeps an audio cut
    pl.setEffectKind(0, 2);                 // emits again: the audio kind is not 2
    pl.setEffectKind(0, 1);
    pl.setEffectKind(0, 1);                 // both already 1: nothing
    pl.setEffectKind(4, 1);
    pl.setEffectDuration(0, 0x0102);
    pl.setEffectDuration(0, 0x0102);
    EXPECT_EQ(changed.count(), 4);
    EXPECT_EQ(pl.items[0].audioFxDuration, 0x0102);
    pl.clearAudioEffects();
    EXPECT_EQ(pl.items[0].audioFxType, 0);
    EXPECT_EQ(pl.items[0].audioFxDuration, 0);
    EXPECT_EQ(pl.items[0].videoFxType, 1);

    // Without a server that plays effects the defaults are cuts.
    SettingData settings;
    settings.m_iVideoEffectDur = 7;
    PlaylistItem fresh = clipItem("112A", 0, 9);
    fresh.videoFxType = 1;
    pl.applyDefaultEffect(fresh);
    EXPECT_EQ(fresh.videoFxType, 0);
    EXPECT_EQ(fresh.videoFxDuration, 7);
}

TEST(PlaylistEdit, SpeedChangesThatWouldNotPlayAreRefused)
{
    Playlist pl(ClipLoc(0, 9, 0), kLocal);
    pl.items = {clipItem("111A", 0, 99999, 100000)};
    QSignalSpy changed(&pl, &Playlist::sigPlaylistChanged);
    EXPECT_TRUE(pl.setItemSpeed(0, 100, false));  // unchanged: no signal
    EXPECT_EQ(changed.count(), 0);
    EXPECT_FALSE(pl.setItemSpeed(0, 1, false));   // 10,000,000 frames: past one day
    EXPECT_EQ(pl.items[0].speed, 100);
    EXPECT_EQ(pl.items[0].duration, 100000);
    EXPECT_TRUE(pl.setItemSpeed(0, 200, false));
    EXPECT_EQ(pl.items[0].duration, 50000);
    ASSERT_EQ(changed.count(), 1);
    EXPECT_EQ(changed.at(0), (QList<QVariant>{3, 0, 1}));
    EXPECT_FALSE(pl.setItemSpeed(1, 50, false));

    // All items at once: speed in percent of a high-frame-rate clip's rate.
    pl.items << clipItem("112A", 0, 199);
    pl.items[1].clip->fileValue = 2;
    EXPECT_TRUE(pl.setSpeedAll(50, true));
    EXPECT_EQ(pl.allSpeed, 50);
    EXPECT_EQ(pl.items[0].speed, 50);
    EXPECT_EQ(pl.items[1].speed, 100);
    EXPECT_EQ(pl.items[1].duration, 200);
    EXPECT_FALSE(pl.setSpeedAll(1, false));
}

TEST(PlaylistEdit, InAndOutPointsAndTheirResets)
{
    Playlist pl(ClipLoc(0, 9, 0), kLocal);
    pl.items = {clipItem("111A", 100, 199, 500), clipItem("112A", 0, 49, 300)};
    QSignalSpy changed(&pl, &Playlist::sigPlaylistChanged);
    pl.setItemIn(0, 150);
    pl.setItemIn(0, 150);  // unchanged: nothing
    EXPECT_EQ(pl.items[0].duration, 50);
    EXPECT_EQ(pl.items[0].audioIn, 150);
    pl.setItemOut(1, 99, 0);
    EXPECT_EQ(pl.items[1].duration, 100);
    EXPECT_EQ(changed.count(), 2);
    EXPECT_EQ(changed.at(1), (QList<QVariant>{5, 1, 0}));

    EXPECT_TRUE(pl.canResetItemIn(0));
    EXPECT_TRUE(pl.canResetItemOut(0));
    pl.resetItemIn(0);
    pl.resetItemOut(0);
    EXPECT_EQ(pl.items[0].videoIn, 0);
    EXPECT_EQ(pl.items[0].videoOut, 499);
    EXPECT_FALSE(pl.canResetItemIn(0));   // already at the clip's start
    EXPECT_FALSE(pl.canResetItemOut(0));  // already at its end
    // A reset that would leave the first item too short is refused.
    pl.items[1] = clipItem("112A", 5, 49, 300);
    pl.items[0] = clipItem("111A", 0, 499, 500);
    pl.items[0].clip->length = 8;
    pl.items[0].videoOut = 7;
    EXPECT_FALSE(pl.canResetItemIn(1));   // the playlist does not pass as it is
}

TEST(PlaylistEdit, AuxItemAndAvSync)
{
    int argc = 0;
    QCoreApplication *app = QCoreApplication::instance();
    std::unique_ptr<QCoreApplication> own;
    if (!app)
        own = std::make_unique<QCoreApplication>(argc, nullptr);

    Playlist pl(ClipLoc(0, 9, 0), kLocal);
    QSignalSpy sync(&pl, &Playlist::sigAVSyncChanged);
    pl.items = {clipItem("131A", 100, 149), clipItem("132A", 0, 19), clipItem("131A", 170, 179),
                clipItem("131A", 300, 309)};
    pl.setAuxItem(clipItem("131A", 100, 999), 1);
    EXPECT_TRUE(pl.items[0].avSyncCandidate && pl.items[0].avInSync);
    EXPECT_FALSE(pl.items[1].avSyncCandidate);
    EXPECT_TRUE(pl.items[2].avInSync);   // 70 frames after the aux in, after 70 frames of items
    EXPECT_TRUE(pl.items[3].avSyncCandidate);
    EXPECT_FALSE(pl.items[3].avInSync);
    EXPECT_EQ(sync.count(), 0);  // told after the edit returned
    QCoreApplication::processEvents();
    ASSERT_EQ(sync.count(), 1);
    EXPECT_TRUE(sync.at(0).at(0).toBool());

    // An aux item without a clip number on an empty playlist clears it.
    Playlist empty(ClipLoc(0, 9, 1), kLocal);
    empty.name = QStringLiteral("n");
    QSignalSpy changed(&empty, &Playlist::sigPlaylistChanged);
    PlaylistItem none = clipItem("131A", 0, 9);
    none.clipNum = ClipNum();
    empty.setAuxItem(none, 1);
    EXPECT_EQ(changed.count(), 2);
    EXPECT_EQ(changed.at(0).at(0).toInt(), 10);
    EXPECT_EQ(changed.at(1).at(0).toInt(), 7);
    EXPECT_TRUE(empty.name.isEmpty());
}

TEST(PlaylistEdit, ClipsGoneOrRefreshed)
{
    Playlist pl(ClipLoc(0, 9, 0), kLocal);
    PlaylistItem noClip = clipItem("112A", 0, 9);
    noClip.clip.reset();
    PlaylistItem notReady = clipItem("113A", 0, 9);
    notReady.clip->clipState = 1;
    pl.items = {clipItem("111A", 0, 9), noClip, notReady};
    EXPECT_TRUE(pl.removeInvalidItems());
    EXPECT_EQ(pl.items.size(), 1);
    EXPECT_FALSE(pl.removeInvalidItems());

    // A network copy refreshes the items that name it.
    AppClipObj copy;
    copy.serverNumber = int(kLocal.toUInt(nullptr, 16));
    copy.clipIdText = QStringLiteral("211B");
    copy.isNetworkCopy = true;
    copy.sourceServerId = QStringLiteral("15000003");
    copy.sourceClipId = QStringLiteral("511B");
    copy.fileData1 = QByteArray("\x01\x02", 2);
    pl.items[0].linkServerId = QStringLiteral("x");
    pl.items[0].flag20 = true;
    pl.updateClip(kLocal, QStringLiteral("111A"), &copy);
    const PlaylistItem &i = pl.items[0];
    EXPECT_EQ(i.clipId, QStringLiteral("211B"));
    EXPECT_EQ(i.umid, QStringLiteral("0102"));
    EXPECT_TRUE(i.linkServerId.isEmpty());
    EXPECT_FALSE(i.flag20);
    EXPECT_EQ(i.clip->clipIdText, QStringLiteral("511B"));  // the clip it copies
    EXPECT_EQ(i.clip->serverNumber, 0x15000003);
}

TEST(PlaylistEdit, ValidationCodes)
{
    struct Case {
        const char *what;
        std::function<void(Playlist &)> shape;
        int code;
    } cases[] = {
        {"plays", [](Playlist &) {}, 0},
        {"empty", [](Playlist &p) { p.items.clear(); }, 4},
        {"over a day", [](Playlist &p) { p.cursor.preRoll = 25 * 86400; }, 1},
        {"too many", [](Playlist &p) { p.items = QVector<PlaylistItem>(301, clipItem("111A", 0, 19)); }, 2},
        {"short item", [](Playlist &p) { p.items[1] = clipItem("112A", 0, 8); }, 3},
        {"out past the clip", [](Playlist &p) { p.items[1].videoOut = 1000; }, 3},
        {"first audio off its video", [](Playlist &p) { p.items[0].audioIn = 3; }, 3},
        {"split of a minute", [](Playlist &p) { p.items[1].audioSplitOffset = 1500; }, 4},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        Playlist pl(ClipLoc(0, 9, 0), kLocal);
        pl.items = {clipItem("111A", 0, 99), clipItem("112A", 0, 99)};
        c.shape(pl);
        int code = -1;
        EXPECT_EQ(Playlist::validate(pl, &code), c.code == 0);
        EXPECT_EQ(code, c.code);
    }
}

TEST(PlaylistSplit, AdvancesStayOrSpanEarlierItems)
{
    // Shorter than the item before: a plain advance.
    Playlist plain(ClipLoc(0, 9, 0), kLocal);
    plain.items = {clipItem("111A", 0, 99), clipItem("112A", 100, 199)};
    plain.applySplit(1, 1, 20, 2);
    EXPECT_EQ(plain.items[1].audioSplitType, 1);
    EXPECT_EQ(plain.items[1].audioIn, 80);
    EXPECT_EQ(plain.items[0].audioOut, 79);

    // Longer than the item before: it spans it, which carries the rest.
    Playlist span(ClipLoc(0, 9, 0), kLocal);
    span.items = {clipItem("111A", 0, 9), clipItem("112A", 100, 109), clipItem("113A", 200, 299)};
    span.applySplit(2, 1, 15, 2);
    EXPECT_EQ(span.items[2].audioSplitType, 3);
    EXPECT_EQ(span.items[1].audioSplitType, 4);
    EXPECT_EQ(span.items[1].audioSplitOffset, 5);
    EXPECT_EQ(span.items[1].chainSplitAmount, 15);
    EXPECT_EQ(span.items[0].audioOut, 4);

    // Amount 0 clears the cut's split.
    span.applySplit(2, 1, 0, 2);
    EXPECT_EQ(span.items[2].audioSplitType, 0);
    EXPECT_EQ(span.items[1].audioSplitType, 0);
    EXPECT_EQ(span.items[0].audioOut, 9);
}

TEST(PlaylistSplit, DelayPastTheLastItemCannotPlay)
{
    Playlist pl(ClipLoc(0, 9, 0), kLocal);
    pl.items = {clipItem("111A", 0, 99), clipItem("112A", 0, 19)};
    pl.applySplit(1, 2, 50, 2);
    EXPECT_EQ(pl.items[1].audioSplitType, 5);
    EXPECT_EQ(pl.items[1].videoIn, -1);
    int code = 0;
    EXPECT_FALSE(Playlist::validate(pl, &code));
    EXPECT_EQ(code, 3);
}

TEST(PlaylistSplit, ShortAudioPartsAreClosed)
{
    Playlist pl(ClipLoc(0, 9, 0), kLocal);
    pl.items = {clipItem("111A", 0, 99), clipItem("112A", 100, 199)};
    pl.applySplit(1, 1, 95, 2);  // leaves 5 frames of the first item's audio
    ASSERT_EQ(pl.items[0].audioLength(), 5);
    QSignalSpy changed(&pl, &Playlist::sigPlaylistChanged);
    pl.fixShortSplits();
    EXPECT_EQ(pl.items[1].audioSplitOffset, 100);
    EXPECT_EQ(pl.items[0].audioLength(), 0);
    ASSERT_FALSE(changed.isEmpty());
    EXPECT_EQ(changed.last(), (QList<QVariant>{13, -1, 1}));

    // Moving the in point re-applies the split that governs the item.
    pl.setItemIn(1, 110);
    EXPECT_EQ(pl.items[1].audioIn, 10);
}

TEST(PlaylistSplit, ChainEndsOfAPlaylistFromTheManager)
{
    Playlist pl(ClipLoc(0, 9, 0), kLocal);
    pl.items = {clipItem("111A", 0, 9), clipItem("112A", 0, 9), clipItem("113A", 0, 9)};
    pl.items[0].audioSplitType = 5;
    pl.items[0].audioSplitOffset = 25;
    pl.rebuildSplitChains();
    EXPECT_EQ(pl.items[2].chainSplitAmount, 25);
    EXPECT_FALSE(pl.items[2].audioEmpty);
    EXPECT_EQ(pl.items[1].chainSplitAmount, 0);

    // An item of the aux clip at half speed is a candidate, never in sync.
    Playlist av(ClipLoc(0, 9, 1), kLocal);
    av.items = {clipItem("131A", 100, 149, 1000, 50)};
    av.auxItem = clipItem("131A", 100, 999);
    av.updateAvSync();
    EXPECT_TRUE(av.items[0].avSyncCandidate);
    EXPECT_FALSE(av.items[0].avInSync);
}

TEST(PlaylistSplit, PreRollNeedsClipBeforeTheFirstInPoint)
{
    Playlist pl(ClipLoc(0, 9, 0), kLocal);
    EXPECT_TRUE(pl.checkPreRoll(5, false));  // nothing to play
    pl.items = {clipItem("111A", 100, 199)};
    EXPECT_FALSE(pl.checkPreRoll(5, false));  // 125 frames needed, 100 there
    EXPECT_TRUE(pl.checkPreRoll(5, false));   // asked already: no second warning
    EXPECT_FALSE(pl.checkPreRoll(5, true));
    EXPECT_TRUE(pl.checkPreRoll(4, false));   // 100 frames
    pl.items[0].speed = 200;                  // twice the clip frames at double speed
    EXPECT_FALSE(pl.checkPreRoll(4, false));
    Playlist copy(pl);
    EXPECT_EQ(copy.cursor.preRollCheckIn, -1);  // a copy forgets the last check
}
