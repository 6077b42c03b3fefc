// The storyboard row: item widgets (layouts, fills, thumbnail, audio bar),
// the view's rebuild, selection, deletion and size switch, drops from the
// browser's rows with the controller's answers, and the audio-split marks.
#include <gtest/gtest.h>

#include <QDragEnterEvent>
#include <QGraphicsProxyWidget>
#include <QGraphicsScene>
#include <QImage>
#include <QMimeData>
#include <QPushButton>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>

#include <memory>
#include <vector>

#include "AppClipObj.h"
#include "CustomStoryBoardItem.h"
#include "DragDropData.h"
#include "GraphView.h"
#include "Playlist.h"
#include "SettingData.h"
#include "StoryBoardItemWidget.h"

namespace {

const QColor kPlain(30, 30, 30);
const QColor kBlue(0, 120, 201);

AppClipObj clipObj(const QString &id, const QString &name, int codec = 0)
{
    AppClipObj c;
    c.serverNumber = 0x15000001;
    c.clipIdText = id;
    c.clipName = name;
    c.frameRate = 30;
    c.startTc = 0x01000000;  // 01:00:00:00
    c.inOffset = 30;
    c.outOffset = 329;
    c.codec = codec;
    return c;
}

PlaylistItem entry(const QString &id, const QString &name = QStringLiteral("Goal"), int codec = 0)
{
    const AppClipObj c = clipObj(id, name, codec);
    return PlaylistItem::fromClip(&c);
}

QColor pixel(QWidget &w, int x, int y) { return w.grab().toImage().pixelColor(x, y); }

// ---- item widget ---------------------------------------------------------

TEST(StoryBoardItemWidget, LayoutsFixSizesThumbnailAndFont)
{
    struct Case {
        bool small;
        QSize size, thumb;
        int font;
    } cases[] = {{false, {245, 250}, {237, 130}, 24}, {true, {119, 161}, {116, 65}, 16}};
    for (const Case &c : cases) {
        StoryBoardItemWidget w(c.small);
        EXPECT_EQ(w.minimumSize(), c.size);
        EXPECT_EQ(w.maximumSize(), c.size);
        EXPECT_EQ(w.m_thumbSize, c.thumb);
        EXPECT_EQ(w.m_font.family(), QStringLiteral("Arial"));
        EXPECT_EQ(w.m_font.pixelSize(), c.font);
        EXPECT_EQ(w.m_iThumbTc, -1);
        EXPECT_EQ(w.parent(), nullptr);
    }
}

TEST(StoryBoardItemWidget, EntryWithoutClipLeavesTheWidgetEmpty)
{
    StoryBoardItemWidget w(true);
    w.setItem(PlaylistItem(), true);
    EXPECT_TRUE(w.m_strClipNum.isEmpty());
    EXPECT_TRUE(w.m_strClipName.isEmpty());
    EXPECT_TRUE(w.m_thumbnail.isNull());
    EXPECT_FALSE(w.m_bHfr);
    EXPECT_EQ(pixel(w, 0, 0), QColor(Qt::black));
    EXPECT_EQ(pixel(w, 118, 160), QColor(Qt::black));  // frame: right and bottom margins
    EXPECT_EQ(pixel(w, 10, 100), kPlain);
    EXPECT_EQ(pixel(w, 10, 150), kPlain);  // empty audio bar
}

TEST(StoryBoardItemWidget, FillsFromTheEntryAndKeysTheThumbnailAtTheInPoint)
{
    SettingData settings;
    PlaylistItem e = entry(QStringLiteral("123B"), QStringLiteral("Penalty"), 8);
    e.isLocal = false;
    e.flag20 = true;
    e.videoFxType = 2;
    e.swapPoints.append(qvr::SwapPoint());
    e.avSyncCandidate = true;
    e.avInSync = true;
    StoryBoardItemWidget w(true);
    w.setItem(e, true);
    EXPECT_EQ(w.m_strClipNum, QStringLiteral("123B"));
    EXPECT_EQ(w.m_strClipId, QStringLiteral("123B"));
    EXPECT_EQ(w.m_strServerId, QStringLiteral("15000001"));
    EXPECT_EQ(w.m_strServerText, QStringLiteral("15000001"));
    EXPECT_EQ(w.m_strClipName, QStringLiteral("Penalty"));
    EXPECT_FALSE(w.m_strDuration.isEmpty());
    // 01:00:00:00 plus 30 frames at 30 frames a second.
    EXPECT_EQ(w.m_iThumbTc, 0x01000100);
    EXPECT_TRUE(w.m_bRemoteClip);
    EXPECT_EQ(w.m_iTabColor, 1);
    EXPECT_TRUE(w.m_bEffect);
    EXPECT_EQ(w.m_iEffectType, 2);
    EXPECT_TRUE(w.m_bAudioSwap);
    EXPECT_TRUE(w.m_bAudioMark);
    EXPECT_EQ(w.m_iAudioMarkIcon, 1);
    EXPECT_TRUE(w.m_bHfr);
    EXPECT_TRUE(w.m_bThumbWarning);
    EXPECT_EQ(pixel(w, 113, 10), QColor(102, 102, 102));  // grey tab of a dummy

    w.setItem(entry(QStringLiteral("124B")), true);  // not HFR: no warning
    EXPECT_FALSE(w.m_bHfr);
    EXPECT_FALSE(w.m_bThumbWarning);
    EXPECT_FALSE(w.m_bRemoteClip);
    EXPECT_EQ(pixel(w, 113, 10), kPlain);  // no tab on a local clip
}

TEST(StoryBoardItemWidget, WideThumbnailsAreScaledNarrowOnesCentred)
{
    StoryBoardItemWidget normal(false);
    QPixmap wide(480, 270);
    wide.fill(Qt::red);
    normal.m_thumbnail = wide;
    EXPECT_EQ(pixel(normal, 5, 87), QColor(Qt::red));
    EXPECT_EQ(pixel(normal, 241, 216), QColor(Qt::red));
    EXPECT_NE(pixel(normal, 241, 217), QColor(Qt::red));

    StoryBoardItemWidget small(true);
    QPixmap narrow(40, 20);
    narrow.fill(Qt::green);
    small.m_thumbnail = narrow;
    // Centre of (2, 74)-(117, 138): top-left (59 - 20, 106 - 10).
    EXPECT_EQ(pixel(small, 39, 96), QColor(Qt::green));
    EXPECT_EQ(pixel(small, 78, 115), QColor(Qt::green));
    EXPECT_NE(pixel(small, 38, 96), QColor(Qt::green));
    EXPECT_NE(pixel(small, 79, 115), QColor(Qt::green));

    // A picture taller than the rectangle is not clipped to it.
    QPixmap tall(20, 100);
    tall.fill(Qt::green);
    small.m_thumbnail = tall;
    EXPECT_EQ(pixel(small, 55, 60), QColor(Qt::green));
}

TEST(StoryBoardItemWidget, AudioBarSegmentsLightSeparately)
{
    struct Case {
        bool small;
        int y, leftX, midX, rightX;
    } cases[] = {{true, 150, 10, 58, 100}, {false, 235, 10, 124, 200}};
    for (const Case &c : cases) {
        StoryBoardItemWidget w(c.small);
        w.m_bHlLeft = true;
        EXPECT_EQ(pixel(w, c.leftX, c.y), kBlue);
        EXPECT_EQ(pixel(w, c.midX, c.y), kPlain);
        EXPECT_EQ(pixel(w, c.rightX, c.y), kPlain);
        w.m_bHlLeft = false;
        w.m_bHlBar = true;
        EXPECT_EQ(pixel(w, c.leftX, c.y), kPlain);
        EXPECT_EQ(pixel(w, c.midX, c.y), kBlue);
        w.m_bSelected = true;
        EXPECT_EQ(pixel(w, 10, 10), kBlue);
    }
    // The segments' edges: small 3..52 and 67..116.
    StoryBoardItemWidget w(true);
    w.m_bHlLeft = w.m_bHlRight = true;
    EXPECT_EQ(pixel(w, 52, 150), kBlue);
    EXPECT_EQ(pixel(w, 53, 150), kPlain);
    EXPECT_EQ(pixel(w, 66, 150), kPlain);
    EXPECT_EQ(pixel(w, 67, 150), kBlue);
}

// ---- the view ------------------------------------------------------------

struct StoryBoardRow : ::testing::Test {
    StoryBoardRow()
    {
        settings.m_bPLSamllSize = false;
        view.setScene(&scene);
        view.resize(900, 280);
        view.updateItemSize();
    }
    void fill(int n)
    {
        playlist.items.clear();
        for (int i = 0; i < n; ++i)
            playlist.items.append(entry(QStringLiteral("10%1A").arg(i), QStringLiteral("Clip %1").arg(i)));
        view.showPlaylist(&playlist, false);
    }
    int entries() const
    {
        int n = 0;
        for (QGraphicsItem *item : view.items())
            n += GraphView::itemWidget(item) ? 1 : 0;
        return n;
    }
    QString idAt(int pos) const
    {
        StoryBoardItemWidget *w = GraphView::itemWidget(view.itemAtPos(pos));
        return w ? w->m_strClipId : QString();
    }
    int selected() const
    {
        for (QGraphicsItem *item : view.items())
            if (StoryBoardItemWidget *w = GraphView::itemWidget(item))
                if (w->m_bSelected)
                    return item->data(0).toInt();
        return -1;
    }
    QPoint slotPoint(int slot) const
    {
        return view.mapFromScene(QPointF(slot * GraphView::slotWidth() + 20, GraphView::rowOffset() + 20));
    }

    SettingData settings;
    Playlist playlist{ClipLoc(1, 9, 1), QStringLiteral("15000001")};
    QGraphicsScene scene;
    GraphView view;
};

TEST_F(StoryBoardRow, RebuildLaysOutEntriesAndKeepsTheCurrentPosition)
{
    fill(0);
    EXPECT_EQ(scene.sceneRect(), QRectF(0, 0, 100, 0));
    EXPECT_EQ(view.curPos(), -1);

    fill(5);
    ASSERT_EQ(entries(), 5);
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(view.itemAtPos(i)->pos(), QPointF(i * 245, 0)) << i;
        EXPECT_EQ(idAt(i), QStringLiteral("10%1A").arg(i));
    }
    EXPECT_EQ(view.itemAtPos(5), nullptr);
    EXPECT_EQ(scene.sceneRect().topLeft(), QPointF(0, 0));
    EXPECT_EQ(scene.sceneRect().width(), 5 * 245);

    view.setCurrentItem(2, true);
    EXPECT_EQ(view.curPos(), 2);
    EXPECT_EQ(selected(), 2);
    fill(5);
    EXPECT_EQ(view.curPos(), 2);
    EXPECT_EQ(selected(), 2);

    // A position no entry has deselects all and is recorded.
    view.setCurrentItem(9, false);
    EXPECT_EQ(view.curPos(), 9);
    EXPECT_EQ(selected(), -1);
}

TEST_F(StoryBoardRow, DeletingTheSelectedEntryRenumbersTheRest)
{
    fill(5);
    QSignalSpy removed(&view, &GraphView::sigRemoveClip);
    view.clearSelected();  // nothing selected: nothing happens
    EXPECT_EQ(removed.count(), 0);
    view.setCurrentItem(1, false);
    view.clearSelected();
    ASSERT_EQ(removed.count(), 1);
    EXPECT_EQ(removed.at(0).at(0).toInt(), 1);
    ASSERT_EQ(entries(), 4);
    const QStringList left = {"100A", "102A", "103A", "104A"};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(idAt(i), left[i]);
        EXPECT_EQ(view.itemAtPos(i)->pos().x(), i * 245);
    }
}

TEST_F(StoryBoardRow, SizeButtonSwitchesAndTheRebuildUsesSmallSlots)
{
    fill(3);
    QPushButton button(QStringLiteral("Large"));
    QObject::connect(&button, &QPushButton::clicked, &view, &GraphView::slotChangeItemSize);
    QObject::connect(&view, &GraphView::sigShowPlaylist, [&] { view.showPlaylist(&playlist, false); });
    button.click();
    EXPECT_EQ(button.text(), QStringLiteral("Small"));
    EXPECT_TRUE(settings.m_bPLSamllSize);
    EXPECT_EQ(view.marker()->m_rect, QRectF(0, 0, 116, 161));
    ASSERT_EQ(entries(), 3);
    EXPECT_EQ(view.itemAtPos(2)->pos(), QPointF(2 * 119, 40));
    EXPECT_EQ(GraphView::itemWidget(view.itemAtPos(0))->width(), 119);
    button.click();
    EXPECT_EQ(button.text(), QStringLiteral("Large"));
    EXPECT_EQ(view.itemAtPos(2)->pos(), QPointF(2 * 245, 0));
}

TEST_F(StoryBoardRow, PressesSelectAndLockedModeIgnoresThem)
{
    fill(4);
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    QSignalSpy pressed(&view, &GraphView::sigClipSelected);
    QSignalSpy doubled(&view, &GraphView::sigClipDbClicked);
    QTest::mousePress(view.viewport(), Qt::LeftButton, {}, slotPoint(3));
    QTest::mouseRelease(view.viewport(), Qt::LeftButton, {}, slotPoint(3));
    ASSERT_EQ(pressed.count(), 1);
    EXPECT_EQ(pressed.at(0).at(0).toInt(), 3);
    EXPECT_EQ(view.curPos(), 3);
    EXPECT_EQ(selected(), 3);

    // Empty space: no entry, the highlight stays.
    view.horizontalScrollBar()->setValue(view.horizontalScrollBar()->maximum());
    const QPoint empty = view.mapFromScene(QPointF(2000, 300));
    QTest::mousePress(view.viewport(), Qt::LeftButton, {}, empty);
    QTest::mouseRelease(view.viewport(), Qt::LeftButton, {}, empty);
    EXPECT_EQ(pressed.count(), 1);
    EXPECT_EQ(view.curPos(), -1);
    EXPECT_EQ(selected(), 3);

    view.horizontalScrollBar()->setValue(0);
    view.m_iEditMode = 1;
    QTest::mousePress(view.viewport(), Qt::LeftButton, {}, slotPoint(1));
    QTest::mouseRelease(view.viewport(), Qt::LeftButton, {}, slotPoint(1));
    EXPECT_EQ(pressed.count(), 1);
    EXPECT_EQ(selected(), 3);
    QTest::mouseDClick(view.viewport(), Qt::LeftButton, {}, slotPoint(1));
    ASSERT_EQ(doubled.count(), 1);
    EXPECT_EQ(doubled.at(0).at(0).toInt(), 1);
}

TEST_F(StoryBoardRow, MarkerColoursFollowTheEditMode)
{
    struct Case {
        int mode;
        QColor colour;
        Qt::PenStyle right;
    } cases[] = {{0, Qt::blue, Qt::SolidLine}, {2, QColor(0, 255, 0), Qt::DashLine}, {0, Qt::blue, Qt::SolidLine}};
    for (const Case &c : cases) {
        view.m_iEditMode = c.mode;
        view.updateItemSize();
        CustomStoryBoardItem *m = view.marker();
        ASSERT_NE(m, nullptr);
        EXPECT_EQ(m->m_rect, QRectF(0, 0, 242, 250));
        EXPECT_EQ(m->m_penTop.color(), c.colour);
        EXPECT_EQ(m->m_penLeft.style(), Qt::SolidLine);
        EXPECT_EQ(m->m_penRight.style(), c.right);
        EXPECT_EQ(m->m_penRight.widthF(), 3.0);
        EXPECT_EQ(m->scene(), nullptr);
    }
}

// A drag from a browser row, delivered as the drop-target adapter does.
struct StoryBoardDrop : StoryBoardRow {
    QMimeData mime;
    void carry(const char *format, const QByteArray &payload) { mime.setData(QLatin1String(format), payload); }
    Qt::DropAction enter(int slot)
    {
        QDragEnterEvent e(slotPoint(slot), Qt::CopyAction | Qt::MoveAction, &mime, Qt::LeftButton, {});
        view.slotTestDragEnter(&e);
        return e.dropAction();
    }
    Qt::DropAction move(int slot)
    {
        QDragMoveEvent e(slotPoint(slot), Qt::CopyAction | Qt::MoveAction, &mime, Qt::LeftButton, {});
        view.slotTestDragMove(&e);
        return e.dropAction();
    }
    bool drop(int slot)
    {
        QDropEvent e(QPointF(slotPoint(slot)), Qt::CopyAction | Qt::MoveAction, &mime, Qt::LeftButton, {});
        view.slotTestDrop(&e);
        return e.isAccepted();
    }
    bool markerShown() const { return view.marker()->scene() == &scene; }
    // The controller: answers and inserts as told; records what it was asked.
    void controller(bool allow, bool insert)
    {
        QObject::connect(&view, &GraphView::sigCanInsertClip, [=](int pos, const ClipNum &clip) {
            asked.push_back({pos, clip.toString()});
            return allow;
        });
        QObject::connect(&view, &GraphView::sigInsertClip, [=](int pos, const ClipNum &clip, PlaylistItem *item) {
            inserted.push_back({pos, clip.toString()});
            if (insert && item)
                *item = entry(clip.toString());
        });
    }
    std::vector<std::pair<int, QString>> asked, inserted;
};

TEST_F(StoryBoardDrop, ClipBeyondTheLastEntryLandsAfterItAndIsSelected)
{
    fill(3);
    controller(true, true);
    carry(kDragData, clipNumImage(ClipNum::fromString(QStringLiteral("555C"))));
    EXPECT_EQ(enter(7), Qt::CopyAction);
    ASSERT_EQ(asked.size(), 1u);
    // Without the marker in the row yet, beyond the end reads as the last
    // entry's slot; the marker then takes it.
    EXPECT_EQ(asked[0], std::make_pair(2, QStringLiteral("555C")));
    EXPECT_TRUE(markerShown());
    EXPECT_EQ(move(9), Qt::CopyAction);
    EXPECT_EQ(view.marker()->data(0).toInt(), 3);
    EXPECT_EQ(view.curPos(), -2);
    view.setCurrentItem(0, true);  // the controller cannot move the selection now
    EXPECT_EQ(view.curPos(), -2);
    fill(3);  // nor rebuild the row under the drag
    EXPECT_TRUE(markerShown());
    EXPECT_EQ(move(1), Qt::CopyAction);
    EXPECT_EQ(view.marker()->data(0).toInt(), 1);
    EXPECT_EQ(idAt(2), QStringLiteral("101A"));  // moved right of the marker
    EXPECT_EQ(move(9), Qt::CopyAction);
    EXPECT_EQ(asked.size(), 1u);  // moves do not ask again
    EXPECT_TRUE(drop(9));
    EXPECT_FALSE(markerShown());
    ASSERT_EQ(inserted.size(), 1u);
    EXPECT_EQ(inserted[0], std::make_pair(3, QStringLiteral("555C")));
    ASSERT_EQ(entries(), 4);
    EXPECT_EQ(idAt(3), QStringLiteral("555C"));
    EXPECT_TRUE(view.itemAtPos(3)->isVisible());
    EXPECT_EQ(view.curPos(), 3);
    EXPECT_EQ(selected(), 3);
}

TEST_F(StoryBoardDrop, RefusedOrNotInsertedClipsLeaveTheRowAlone)
{
    fill(3);
    controller(false, false);
    carry(kDragData, clipNumImage(ClipNum::fromString(QStringLiteral("555C"))));
    EXPECT_EQ(enter(1), Qt::IgnoreAction);
    EXPECT_FALSE(markerShown());
    EXPECT_EQ(move(1), Qt::CopyAction);  // later moves report a copy again
    drop(1);
    EXPECT_TRUE(inserted.empty());
    EXPECT_EQ(entries(), 3);
    EXPECT_EQ(idAt(1), QStringLiteral("101A"));
}

TEST_F(StoryBoardDrop, AllowedButNotInsertedDiscardsThePlaceholder)
{
    fill(3);
    controller(true, false);
    carry(kDragData, clipNumImage(ClipNum::fromString(QStringLiteral("555C"))));
    enter(1);
    move(1);
    drop(1);
    EXPECT_EQ(inserted.size(), 1u);
    EXPECT_EQ(entries(), 3);
    EXPECT_EQ(view.items().size(), 3);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(idAt(i), QStringLiteral("10%1A").arg(i));
}

TEST_F(StoryBoardDrop, ShortPayloadsAreRefusedWithoutAsking)
{
    fill(2);
    controller(true, true);
    for (const char *format : {kDragData, kDragDataPl}) {
        mime.clear();
        carry(format, QByteArray(19, '\1'));
        EXPECT_EQ(enter(0), Qt::IgnoreAction) << format;
        EXPECT_FALSE(drop(0)) << format;
    }
    EXPECT_TRUE(asked.empty());
    EXPECT_TRUE(inserted.empty());
    EXPECT_EQ(entries(), 2);
}

TEST_F(StoryBoardDrop, PlaylistDropIsHandedToTheControllerWithoutAnItem)
{
    fill(2);
    controller(true, true);
    carry(kDragDataPl, clipNumImage(ClipNum::fromString(QStringLiteral("PL12"))));
    EXPECT_EQ(enter(0), Qt::CopyAction);
    EXPECT_FALSE(markerShown());  // no marker on enter for a playlist
    EXPECT_TRUE(drop(0));
    ASSERT_EQ(inserted.size(), 1u);
    EXPECT_EQ(inserted[0], std::make_pair(0, QStringLiteral("PL12")));
    EXPECT_EQ(entries(), 2);  // the controller rebuilds the row
}

TEST_F(StoryBoardDrop, LockedModeDropsAfterTheLastEntryAndKeepsTheSelection)
{
    fill(3);
    controller(true, true);
    view.setCurrentItem(1, false);
    view.m_iEditMode = 1;
    view.updateItemSize();
    carry(kDragData, clipNumImage(ClipNum::fromString(QStringLiteral("555C"))));
    for (int slot : {0, 8}) {
        asked.clear();
        EXPECT_EQ(enter(slot), Qt::CopyAction);
        ASSERT_EQ(asked.size(), 1u);
        EXPECT_EQ(asked[0].first, 3) << slot;
        EXPECT_FALSE(markerShown());
        move(slot);
        EXPECT_FALSE(markerShown());
        view.slotTestDragLeave();
    }
    view.setCurrentItem(1, false);
    enter(0);
    drop(0);
    ASSERT_EQ(inserted.size(), 1u);
    EXPECT_EQ(inserted[0].first, 3);
    EXPECT_EQ(idAt(3), QStringLiteral("555C"));
    EXPECT_EQ(selected(), 1);
}

TEST_F(StoryBoardDrop, LeavingTakesTheMarkerOutAndADisabledViewRefuses)
{
    fill(2);
    controller(true, true);
    carry(kDragData, clipNumImage(ClipNum::fromString(QStringLiteral("555C"))));
    enter(1);
    EXPECT_TRUE(markerShown());
    view.slotTestDragLeave();
    EXPECT_FALSE(markerShown());
    EXPECT_EQ(view.curPos(), -1);
    EXPECT_EQ(idAt(1), QStringLiteral("101A"));

    view.setEnabled(false);
    asked.clear();
    EXPECT_EQ(enter(1), Qt::IgnoreAction);
    EXPECT_EQ(move(1), Qt::IgnoreAction);
    drop(1);
    EXPECT_TRUE(asked.empty());
    EXPECT_EQ(entries(), 2);
}

TEST_F(StoryBoardRow, EntryDraggedAwayIsRemovedFromThePlaylist)
{
    // The platform here ends a drag at once with no target: the entry was
    // dropped outside the row.
    fill(4);
    view.show();
    view.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&view));
    QSignalSpy removed(&view, &GraphView::sigRemoveClip);
    QTest::mousePress(view.viewport(), Qt::LeftButton, {}, slotPoint(2));
    QMouseEvent moveEv(QEvent::MouseMove, slotPoint(2) + QPoint(40, 0), Qt::LeftButton, Qt::LeftButton, {});
    QApplication::sendEvent(view.viewport(), &moveEv);
    QTest::mouseRelease(view.viewport(), Qt::LeftButton, {}, slotPoint(2) + QPoint(40, 0));
    ASSERT_EQ(removed.count(), 1);
    EXPECT_EQ(removed.at(0).at(0).toInt(), 2);
    EXPECT_EQ(entries(), 3);
    EXPECT_EQ(idAt(2), QStringLiteral("103A"));

    // Locked: no drag starts.
    view.m_iEditMode = 1;
    QTest::mousePress(view.viewport(), Qt::LeftButton, {}, slotPoint(1));
    QApplication::sendEvent(view.viewport(), &moveEv);
    QTest::mouseRelease(view.viewport(), Qt::LeftButton, {}, slotPoint(1));
    EXPECT_EQ(removed.count(), 1);
    EXPECT_EQ(entries(), 3);
}

// ---- audio-split marks ---------------------------------------------------

struct StoryBoardSplits : StoryBoardRow {
    // Types and texts by position; audio-empty flags where given.
    void build(const std::vector<int> &types, const std::vector<bool> &empty = {})
    {
        fill(int(types.size()));
        for (int i = 0; i < int(types.size()); ++i) {
            QGraphicsItem *item = view.itemAtPos(i);
            item->setData(1, types[i]);
            item->setData(2, types[i] ? QStringLiteral("0%1:12").arg(i) : QString());
            item->setData(3, i < int(empty.size()) && empty[i]);
        }
        view.updateAudioSplit();
    }
    StoryBoardItemWidget *w(int i) { return GraphView::itemWidget(view.itemAtPos(i)); }
    QString marks(int i) { return w(i)->m_strSplitLeft + '|' + w(i)->m_strSplitRight; }
    QString lights(int i)
    {
        return QString("%1%2%3").arg(w(i)->m_bHlLeft ? 'L' : '-').arg(w(i)->m_bHlBar ? 'B' : '-').arg(
            w(i)->m_bHlRight ? 'R' : '-');
    }
};

TEST_F(StoryBoardSplits, MarksAndHighlightsFollowTheSplitTypes)
{
    build({0, 0, 0});
    view.setCurrentItem(1, false);
    EXPECT_EQ(marks(1), QStringLiteral("|"));
    EXPECT_EQ(lights(0), QStringLiteral("---"));
    EXPECT_EQ(lights(1), QStringLiteral("LBR"));
    EXPECT_EQ(lights(2), QStringLiteral("---"));

    build({0, 1, 0});  // an advance: the entry before shows its length
    EXPECT_EQ(marks(0), QStringLiteral("|01:12"));
    view.setCurrentItem(1, false);
    EXPECT_EQ(lights(0), QStringLiteral("--R"));

    build({0, 4, 4, 3});  // an advance reaching back over two entries
    EXPECT_EQ(marks(1), QStringLiteral("|<<"));
    EXPECT_EQ(marks(2), QStringLiteral("|<<"));
    EXPECT_EQ(marks(0), QStringLiteral("|01:12"));
    view.setCurrentItem(3, false);
    EXPECT_EQ(lights(2), QStringLiteral("LBR"));
    EXPECT_EQ(lights(1), QStringLiteral("LBR"));
    EXPECT_EQ(lights(0), QStringLiteral("--R"));

    build({5, 6, 6, 6});  // a delay running over three entries
    EXPECT_EQ(marks(0), QStringLiteral(">>|"));
    EXPECT_EQ(marks(1), QStringLiteral(">>|"));
    EXPECT_EQ(marks(2), QStringLiteral(">>|"));
    EXPECT_EQ(marks(3), QStringLiteral("03:12|"));

    // Zero remaining audio completes a single mark, never beside >> or <<.
    build({2, 0, 0}, {true, false, false});
    EXPECT_EQ(marks(0), QStringLiteral("00:12|>|"));
    build({0, 0}, {true, true});
    EXPECT_EQ(marks(0), QStringLiteral("|"));
    build({5, 6}, {true, true});
    EXPECT_EQ(marks(0), QStringLiteral(">>|"));
}

TEST_F(StoryBoardSplits, OutOfRangeHighlightClearsNothing)
{
    build({0, 0});
    view.setCurrentItem(0, false);
    view.highlightSplit(-1);
    view.highlightSplit(2);
    EXPECT_EQ(lights(0), QStringLiteral("LBR"));
}

}  // namespace
