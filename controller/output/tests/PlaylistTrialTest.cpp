// Playlist checks at their limits, edits tried on scratch copies, the split
// as entered, audio swap points, and the cursor with its texts.
#include <gtest/gtest.h>

#include <QSignalSpy>

#include <functional>

#include "AppClipObj.h"
#include "Playlist.h"
#include "Timecode.h"

namespace {

const QString kLocal = QStringLiteral("15000002");

PlaylistItem clipItem(const char *clipId, int in, int out, int length = 1000, int rate = 25, bool drop = false)
{
    PlaylistItem i;
    i.serverId = kLocal;
    i.clipId = QLatin1String(clipId);
    i.clipNum = ClipNum::fromString(i.clipId);
    i.umid = QStringLiteral("6b6b");
    i.videoIn = i.audioIn = in;
    i.videoOut = i.audioOut = out;
    auto clip = std::make_unique<AppClipObj>();
    clip->clipIdText = i.clipId;
    clip->clipName = QStringLiteral("name %1").arg(QLatin1String(clipId));
    clip->serverNumber = int(kLocal.toUInt(nullptr, 16));
    clip->frameRate = rate;
    clip->dropFrame = drop;
    clip->length = length;
    clip->inTc = clip->outTc = clip->startTc = clip->endTc = 0;
    clip->clipState = 2;
    clip->fileName = QStringLiteral("F");
    clip->fileData1 = QByteArray("kk");
    i.clip = std::move(clip);
    i.recomputeDuration();
    return i;
}

AudioSwapPoint point(int frame, std::array<quint8, 8> map = {0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77, 0x88})
{
    AudioSwapPoint p;
    p.offset = frame;
    p.tracks = map;
    return p;
}

int codeOf(const Playlist &pl)
{
    int code = -1;
    Playlist::validate(pl, &code);
    return code;
}

}  // namespace

TEST(PlaylistTrial, ValidationAtItsLimits)
{
    constexpr int kDay = 25 * 86400;
    struct Case {
        const char *what;
        std::function<void(Playlist &)> shape;
        int code;
    } cases[] = {
        {"exactly one day", [](Playlist &p) { p.cursor.preRoll = kDay - 200; }, 0},
        {"one frame more", [](Playlist &p) { p.cursor.preRoll = kDay - 200; p.cursor.postRoll = 1; }, 1},
        {"300 items", [](Playlist &p) { p.items = QVector<PlaylistItem>(300, clipItem("111A", 0, 19)); }, 0},
        {"301 items", [](Playlist &p) { p.items = QVector<PlaylistItem>(301, clipItem("111A", 0, 19)); }, 2},
        {"9 frames", [](Playlist &p) { p.items[1] = clipItem("112A", 0, 8); }, 3},
        {"10 frames", [](Playlist &p) { p.items[1] = clipItem("112A", 0, 9); }, 0},
        {"swap 9 after audio in", [](Playlist &p) { p.items[1].swapPoints = {point(9)}; }, 3},
        {"swap 10 after audio in", [](Playlist &p) { p.items[1].swapPoints = {point(10)}; }, 0},
        {"swap 8 before audio out", [](Playlist &p) { p.items[1].swapPoints = {point(91)}; }, 3},
        {"swap 9 before audio out", [](Playlist &p) { p.items[1].swapPoints = {point(90)}; }, 0},
        {"swap outside the audio", [](Playlist &p) { p.items[1].swapPoints = {point(99)}; }, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        Playlist pl(ClipLoc(0, 9, 0), kLocal);
        pl.items = {clipItem("111A", 0, 99), clipItem("112A", 0, 99)};
        c.shape(pl);
        EXPECT_EQ(codeOf(pl), c.code);
    }
}

TEST(PlaylistTrial, SplitOfOneMinuteInDropFrameCountsToFrameTwo)
{
    // 00:01:00:02 is frame 1800 of 29.97 drop-frame.
    for (const int amount : {1799, 1800}) {
        Playlist pl(ClipLoc(0, 9, 0), kLocal);
        pl.items = {clipItem("111A", 0, 2999, 10000, 29, true), clipItem("112A", 5000, 7999, 10000, 29, true)};
        pl.applySplit(1, 1, amount, 2);
        EXPECT_EQ(codeOf(pl), amount == 1800 ? 4 : 0) << amount;
    }
}

TEST(PlaylistTrial, TrialsRefuseOnlyWhatCannotPlayAndLeaveThePlaylistAlone)
{
    Playlist pl(ClipLoc(0, 9, 0), kLocal);
    pl.items = {clipItem("111A", 100, 199), clipItem("112A", 100, 199), clipItem("113A", 100, 199)};
    pl.items[2].swapPoints = {point(120), point(140), point(160), point(180)};
    const QVector<PlaylistItem> before = pl.items;
    auto unchanged = [&]() {
        ASSERT_EQ(pl.items.size(), before.size());
        for (int i = 0; i < before.size(); ++i)
            EXPECT_EQ(pl.items[i].wire(), before[i].wire()) << i;
    };

    // A 5-frame item is the overwrite rules' to report, not the trial's.
    EXPECT_TRUE(pl.canInsertItem(1, clipItem("114A", 0, 4)));
    // Over a day refuses.
    EXPECT_FALSE(pl.canInsertItem(1, clipItem("114A", 0, 25 * 86400, 25 * 86400 + 10)));
    unchanged();

    struct Split {
        int index, kind, amount;
        bool ok;
    } splits[] = {
        {0, 1, 10, false},   // the first item has no cut before it
        {3, 1, 10, false},   // past the end
        {-2, 1, 10, false},
        {1, 1, 10, true},    // an advance inside the item before
        {2, 2, 250, false},  // a delay past the last item
        {-1, 1, 10, true},
    };
    for (const Split &s : splits) {
        EXPECT_EQ(pl.canApplySplit(s.index, s.kind, s.amount), s.ok) << s.index << " " << s.amount;
        unchanged();
    }
    EXPECT_TRUE(pl.canSetRequestedSplit(1, 1, 10));
    EXPECT_FALSE(pl.canSetRequestedSplit(0, 1, 10));
    unchanged();

    // Inside a spanning chain no split of its own.
    Playlist chain(ClipLoc(0, 9, 0), kLocal);
    chain.items = {clipItem("111A", 0, 9), clipItem("112A", 100, 109), clipItem("113A", 200, 299)};
    chain.applySplit(2, 1, 15, 2);
    ASSERT_EQ(chain.items[1].audioSplitType, 4);
    EXPECT_FALSE(chain.canApplySplit(1, 1, 5));
    EXPECT_FALSE(chain.canSetRequestedSplit(1, 1, 5));

    struct Swap {
        int index, frame;
        bool ok;
        int code;  // -1: left alone
    } swaps[] = {
        {1, 150, true, 0},
        {1, 199, false, 3},  // not before audio out
        {1, 105, false, 3},  // a first segment of 5 frames
        {-1, 150, true, 0},  // every item: all hold it
        {-1, 99, false, 3},
        {3, 150, false, -1},
        {-2, 150, false, -1},
        {2, 190, true, 0},   // a fifth point
    };
    for (const Swap &s : swaps) {
        int code = -1;
        EXPECT_EQ(pl.canSetSwapPoint(s.index, point(s.frame), &code), s.ok) << s.index << " " << s.frame;
        EXPECT_EQ(code, s.code) << s.index << " " << s.frame;
        unchanged();
    }
    // A sixth point is one too many.
    pl.items[2].swapPoints.append(point(190));
    EXPECT_FALSE(pl.canSetSwapPoint(2, point(170), nullptr));
    EXPECT_FALSE(pl.canSetSwapPoint(-1, point(170), nullptr));

    // Every item with -1, and nothing read past an empty list.
    Playlist empty(ClipLoc(0, 9, 1), kLocal);
    int code = -1;
    EXPECT_FALSE(empty.canSetSwapPoint(-1, point(0), &code));
    EXPECT_EQ(code, 4);
}

TEST(PlaylistTrial, RequestedSplitMovesTheVideoCutAndKeepsTheAudioCut)
{
    Playlist pl(ClipLoc(0, 9, 0), kLocal);
    pl.items = {clipItem("111A", 0, 99), clipItem("112A", 100, 199)};
    QSignalSpy changed(&pl, &Playlist::sigPlaylistChanged);
    pl.setRequestedSplit(1, 1, 20);  // video cut 20 frames earlier
    EXPECT_EQ(pl.items[1].videoIn, 80);
    EXPECT_EQ(pl.items[1].audioIn, 100);
    EXPECT_EQ(pl.items[1].audioSplitType, 2);
    EXPECT_EQ(pl.items[1].audioSplitOffset, 20);
    EXPECT_EQ(pl.items[0].videoOut, 79);
    EXPECT_EQ(pl.items[0].audioOut, 99);
    EXPECT_EQ(codeOf(pl), 0);
    ASSERT_EQ(changed.size(), 1);
    EXPECT_EQ(changed.at(0), (QList<QVariant>{13, 1, 1}));

    // A new request starts where the video cut is: clearing joins the
    // audio cut to it.
    pl.setRequestedSplit(1, 2, 20);
    EXPECT_EQ(pl.items[1].videoIn, 100);
    EXPECT_EQ(pl.items[1].audioIn, 80);
    EXPECT_EQ(pl.items[1].audioSplitType, 1);
    EXPECT_EQ(pl.items[0].videoOut, 99);
    EXPECT_EQ(pl.items[0].audioOut, 79);

    pl.setRequestedSplit(1, 2, 0);  // amount 0: none
    EXPECT_EQ(pl.items[1].audioSplitType, 0);
    EXPECT_EQ(pl.items[1].videoIn, 100);
    EXPECT_EQ(pl.items[0].videoOut, 99);

    EXPECT_FALSE(pl.hasAudioSplit());
    pl.applySplit(1, 1, 10, 2);
    pl.items[0].swapPoints = {point(10)};
    EXPECT_TRUE(pl.clearAudioSplits());
    EXPECT_FALSE(pl.hasAudioSplit());
    EXPECT_TRUE(pl.items[0].swapPoints.isEmpty());
    EXPECT_EQ(pl.items[0].audioOut, 99);
    EXPECT_FALSE(pl.clearAudioSplits());
}

TEST(PlaylistTrial, SwapPointsAndTheirText)
{
    Playlist pl(ClipLoc(0, 9, 0), kLocal);
    pl.items = {clipItem("111A", 0, 99)};
    QSignalSpy changed(&pl, &Playlist::sigPlaylistChanged);
    pl.setSwapPoint(0, point(40));
    pl.setSwapPoint(0, point(20));
    pl.setSwapPoint(0, point(40, {0x12, 0x21, 0x33, 0x44, 0x55, 0x66, 0x77, 0x88}));
    ASSERT_EQ(pl.items[0].swapPoints.size(), 2);
    EXPECT_EQ(pl.items[0].swapPoints[0].offset, 20);
    EXPECT_EQ(pl.items[0].swapPoints[1].tracks[0], 0x12);
    pl.setSwapPoint(5, point(10));  // outside: nothing
    EXPECT_EQ(changed.size(), 3);

    EXPECT_FALSE(pl.removeSwapPoint(0, -1));
    EXPECT_TRUE(pl.removeSwapPoint(0, 0));
    EXPECT_EQ(pl.items[0].swapPoints.size(), 1);
    EXPECT_TRUE(pl.removeSwapPoint(7, 0));
    EXPECT_TRUE(pl.removeSwapPoint(0, 0));
    EXPECT_TRUE(pl.removeSwapPoint(0, -1));

    const AudioSwapPoint swap12 = point(5, {0x12, 0x21, 0x33, 0x44, 0x55, 0x66, 0x77, 0x88});
    EXPECT_EQ(swapPointText(swap12, noSwapPoint()),
              QStringLiteral("1\u21922 3\u21923 5\u21925 7\u21927\n2\u21921 4\u21924 6\u21926 8\u21928"));
    EXPECT_EQ(swapPointText(noSwapPoint(), swap12), QStringLiteral(" \n "));
}

class PlaylistCursorTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        pl.items = {clipItem("111A", 100, 199), clipItem("112A", 0, 49)};
        pl.items[1].videoFxType = 2;
        pl.items[1].videoFxDuration = 0x00000010;  // 16 frames
        pl.cursor.preRoll = 25;
        pl.cursor.postRoll = 25;
    }
    int tcOf(int frames) const { return cmn::frames_to_tc(25, false, frames); }
    QString framesText(int f) const { return cmn::frames_text(25, false, f, false); }

    Playlist pl{ClipLoc(0, 9, 0), kLocal};
};

TEST_F(PlaylistCursorTest, PositionsMapToItemsAndClipFrames)
{
    struct Case {
        const char *what;
        int position, item, offset, frame;
        int itemRemain;
    } cases[] = {
        {"first frame of the pre-roll", 0, 0, 0, 75, 25},
        {"in point", 25, 0, 0, 100, 99},
        {"last frame of the first item", 124, 0, 99, 199, 0},
        {"first frame of the last item", 125, 1, 0, 0, 49},
        {"in the post-roll", 185, 1, 60, 60, 11},
        {"past everything", 100000, 1, -1, -1, -1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        pl.updateCursor(tcOf(c.position), 100);
        EXPECT_EQ(pl.cursor.cursorItem, c.item);
        if (c.offset < 0)
            continue;
        EXPECT_EQ(pl.cursor.cursorOffset, c.offset);
        EXPECT_EQ(pl.cursor.cursorTc.offset, c.frame);
        EXPECT_EQ(pl.cursor.itemRemainText, framesText(c.itemRemain));
    }
    pl.updateCursor(tcOf(25), 100);
    EXPECT_EQ(pl.cursor.indexText, QStringLiteral("1/2"));
    EXPECT_EQ(pl.cursor.clipText, QStringLiteral("111A/name 111A"));
    EXPECT_EQ(pl.cursor.remainText, cmn::timecode(149, cmn::timecode_format_of_rate(25, false)).to_string());
    EXPECT_EQ(pl.cursor.speedText, QStringLiteral("Spd 100"));
    EXPECT_EQ(pl.cursor.videoEffectText, QStringLiteral("V.Cut 00:00"));
    pl.updateCursor(tcOf(130), 100);
    EXPECT_EQ(pl.cursor.videoEffectText, QStringLiteral("V.WF 00:16"));
    EXPECT_TRUE(pl.cursor.inEffect);
    pl.updateCursor(tcOf(145), 100);
    EXPECT_FALSE(pl.cursor.inEffect);
    pl.items[1].videoFxType = 5;
    pl.updateCursor(tcOf(145), 100);
    EXPECT_EQ(pl.cursor.videoEffectText, QStringLiteral(" 00:16"));
}

TEST_F(PlaylistCursorTest, JumpsCorrectPositionsFromTheirPoint)
{
    pl.cursor.jumpPoint = 100;
    pl.cursor.jumpTotal = 30;
    pl.cursor.jumpOffsetBefore = 0;
    pl.cursor.jumpKind = 1;
    EXPECT_TRUE(pl.updateCursor(tcOf(50), 100));
    EXPECT_EQ(pl.cursor.cursorItem, 0);
    EXPECT_EQ(pl.cursor.jumpKind, 0);  // it moved from no item
    pl.cursor.jumpKind = 1;
    EXPECT_FALSE(pl.updateCursor(tcOf(60), 100));
    EXPECT_EQ(pl.cursor.jumpKind, 1);
    EXPECT_TRUE(pl.updateCursor(tcOf(100), 100));  // 100 + 30 lies in the second item
    EXPECT_EQ(pl.cursor.cursorItem, 1);
    EXPECT_EQ(pl.cursor.cursorOffset, 5);
    EXPECT_EQ(pl.cursor.jumpKind, 0);
    pl.cursor.jumpOffsetBefore = 80;
    pl.updateCursor(tcOf(50), 100);
    EXPECT_EQ(pl.cursor.cursorItem, 1);
}

TEST_F(PlaylistCursorTest, EditModeTextsComeFromTheSnapshot)
{
    pl.items[0].videoFxDuration = 0x00000005;
    pl.items[0].audioFxDuration = 0x00000006;
    pl.updateCursor(tcOf(30), 100);
    pl.setEditMode(22, true);
    EXPECT_FALSE(pl.cursor.playingOut);
    pl.items[0].videoFxDuration = 0x00000009;
    pl.items[0].audioFxDuration = 0x00000008;
    pl.updateCursor(tcOf(30), 100);
    EXPECT_EQ(pl.cursor.videoEffectText, QStringLiteral("V.Cut 00:05"));
    EXPECT_EQ(pl.cursor.audioEffectText, QStringLiteral("A.Cut 00:06"));
    pl.setEditMode(22, false);
    pl.items[0].videoFxDuration = 0x00000007;
    pl.items[0].audioFxDuration = 0x00000003;
    pl.updateCursor(tcOf(30), 100);
    EXPECT_EQ(pl.cursor.videoEffectText, QStringLiteral("V.Cut 00:07"));
    EXPECT_EQ(pl.cursor.audioEffectText, QStringLiteral("A.Cut 00:08"));
    pl.setEditMode(23, true);
    EXPECT_EQ(pl.cursor.trimMode, 1);
}

TEST_F(PlaylistCursorTest, CueTimecodesStayInsideThePlaylist)
{
    EXPECT_EQ(pl.cueTimecodeOf(0, 0, false), tcOf(0));
    EXPECT_EQ(pl.cueTimecodeOf(1, 25, false), tcOf(125));
    EXPECT_EQ(pl.cueTimecodeOf(1, 100000, false), tcOf(25 + 150 + 25 - 1));
    EXPECT_EQ(pl.cueTimecodeOf(0, -10, false), tcOf(0));
    EXPECT_TRUE(pl.hfrPositionText(tcOf(30), tcOf(30)).isEmpty());

    // No items: nothing to cue, and the cursor is back to its defaults but
    // for the controller's modes.
    pl.updateCursor(tcOf(130), 100);
    pl.cursor.insertMode = 2;
    pl.items.clear();
    EXPECT_EQ(pl.cueTimecodeOf(0, 10, false), 0);
    EXPECT_TRUE(pl.updateCursor(tcOf(10), 100));
    EXPECT_EQ(pl.cursor.cursorItem, -1);
    EXPECT_EQ(pl.cursor.preRoll, 0);
    EXPECT_EQ(pl.cursor.insertMode, 2);
    EXPECT_EQ(pl.cursor.indexText, QStringLiteral("0/0"));
}
