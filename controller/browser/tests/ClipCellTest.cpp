// Clip cells and the bank list's binding: the cell's form, its colours by
// clip state, its bars, its context menu and the list's cell binding.
#include <gtest/gtest.h>

#include <QHBoxLayout>
#include <QImage>
#include <QMenu>
#include <QTest>
#include <QTimer>
#include <QVBoxLayout>

#include <functional>
#include <memory>

#include "ClipCellHost.h"
#include "ClipTableEntry.h"
#include "DragDropData.h"
#include "ExLable.h"
#include "ListItemWiget.h"
#include "ListView.h"
#include "SettingData.h"
#include "XAVCServerController.h"

namespace {

const QString kLocal = QStringLiteral("15000001");   // a baseband unit
const QString kOther = QStringLiteral("0A000002");
const QString kGone = QStringLiteral("0A000003");  // listed, not available

qvr::ServerInfo server(const QString &id, bool available)
{
    qvr::ServerInfo s;
    s.id = id;
    s.flag7 = available;
    return s;
}

// The main controller's side of the cells: a server link fed with a server
// list and the local settings, share-play answers per channel, and a record
// of the menu's actions. Requests run at once.
struct Host : ClipCellHost {
    explicit Host(int channels)
    {
        XAVCServerController::ServerAnswers a;
        a.haveServers = true;
        a.servers = {server(kLocal, true), server(kOther, true), server(kGone, false)};
        a.serverId = kLocal;
        a.haveSettings = true;
        a.settings.value1 = 4;
        a.settings.hfrClipsUsable = true;
        for (int c = 1; c <= channels; ++c)
            a.settings.map21.insert(c, c);
        link = std::make_unique<XAVCServerController>(XAVServerConfig());
        link->applyServerAnswers(a);
        settings.setServerController(link.get());
        setCurrent(this);
    }
    ~Host() { settings.setServerController(nullptr); }
    XAVCServerController *cellServerLink() const override { return link.get(); }
    bool canSharePlayOnChannel(int pgm, AppClipObj *) override { return pgm == 1 ? share1 : share2; }
    void copyClipToLocal(AppClipObj *clip) override { copied = clip; }
    void loadXAVC(QString serverId, QString clipId) override { loaded = serverId + '/' + clipId; }
    UIMode uiMode() const override { return mode; }
    void postManagerRequest(std::function<void()> job) override { job(); }

    SettingData settings;
    std::unique_ptr<XAVCServerController> link;
    bool share1 = true, share2 = false;
    UIMode mode = Split;
    AppClipObj *copied = nullptr;
    QString loaded;
};

ClipTableEntry localClip(int state)
{
    ClipTableEntry e;
    e.clip.serverNumber = kLocal.toUInt(nullptr, 16);
    e.clip.clipState = state;
    e.clip.clipIdText = QStringLiteral("111A");
    e.clip.clipName = QStringLiteral("Goal");
    return e;
}

ClipTableEntry networkClip(const QString &source)
{
    ClipTableEntry e = localClip(2);
    e.clip.isNetworkCopy = true;
    e.clip.sourceServerId = source;
    e.clip.sourceClipId = QStringLiteral("222B");
    e.clip.fileName = QStringLiteral("clip.mxf");
    return e;
}

const char kBgEmptyEven[] = "background-color: rgb(59,59,59);";
const char kBorderEven[] = "border-top:1px solid rgb(59,59,59);border-bottom:1px solid rgb(59,59,59);";
const char kBorderOdd[] = "border-top:1px solid rgb(52,52,52);border-bottom:1px solid rgb(52,52,52);";
const char kBorderCursor[] = "border:2px solid rgb(0,255,0);";
const char kUsable[] = "background-color: rgb(14,114,119);";
const char kUnusable[] = "background-color: rgb(6,46,48);";
const char kLoaded[] = "background-color: rgb(214,118,0);";

}  // namespace

TEST(ClipCell, FormSizesAndNames)
{
    ListItemWiget cell;
    const ListItemWiget::Form &f = cell.form();
    EXPECT_EQ(cell.objectName(), QStringLiteral("ListItemWiget"));
    EXPECT_EQ(cell.size(), QSize(327, 53));
    EXPECT_EQ(cell.m_clipMenu.objectName(), QStringLiteral("m_clipMenu"));
    const struct {
        QWidget *w;
        const char *name;
        QSize min, max;
    } widgets[] = {
        {f.m_labelIndex, "m_labelIndex", {80, 34}, {80, 34}},
        {f.m_labelLevel, "m_labelLevel", {20, 34}, {20, 34}},
        {f.m_labelClipName, "m_labelClipName", {168, 35}, {168, 35}},
        {f.widget, "widget", {12, 0}, {12, 16777215}},
        {f.m_pgm1IndicatorWidget, "m_pgm1IndicatorWidget", {4, 16}, {4, 16}},
        {f.m_pgm2IndicatorWidget, "m_pgm2IndicatorWidget", {4, 16}, {4, 16}},
    };
    for (const auto &w : widgets) {
        SCOPED_TRACE(w.name);
        EXPECT_EQ(w.w->objectName(), QLatin1String(w.name));
        EXPECT_EQ(w.w->minimumSize(), w.min);
        EXPECT_EQ(w.w->maximumSize(), w.max);
    }
    EXPECT_EQ(f.m_labelIndex->barMode(), 0);
    EXPECT_EQ(f.m_labelClipName->barMode(), 1);
    EXPECT_EQ(f.horizontalLayout->spacing(), 2);
    EXPECT_EQ(f.verticalLayout->contentsMargins(), QMargins(4, 1, 4, 0));
    EXPECT_EQ(f.m_pgm1IndicatorWidget->styleSheet(), QStringLiteral("background-color: rgb(102, 102, 102);"));
}

TEST(ClipCell, ColoursFollowStateRowCursorAndUse)
{
    Host host(2);
    struct Case {
        const char *what;
        ClipTableEntry entry;
        int row;
        bool current;
        QString cell;
        QString nameColour;  // tail of the name label's style
        bool pgm1, pgm2;     // indicators shown
    };
    ClipTableEntry loaded = localClip(2);
    loaded.clip.hasUsageFlags = true;
    ClipTableEntry unplayable = localClip(2);
    unplayable.clip.playable = false;
    ClipTableEntry playlistBank = unplayable;
    playlistBank.clip.bank = 9;
    ClipTableEntry arriving = localClip(1);
    arriving.clip.transferProgress = 40;
    const QString grey = QStringLiteral("color : rgb(88, 88, 88);"), light = QStringLiteral("color : rgb(220, 220, 220);");
    const Case cases[] = {
        {"empty even", localClip(0), 0, false, QString(kBgEmptyEven) + kBorderEven, QString(), false, false},
        {"empty odd under cursor", localClip(0), 3, true,
         QStringLiteral("background-color: rgb(52,52,52);") + kBorderCursor, QString(), false, false},
        {"loaded", loaded, 1, false, QString(kLoaded) + kBorderOdd, QString(), false, false},
        {"usable", localClip(2), 2, false, QString(kUsable) + kBorderEven, light, false, false},
        {"not playable", unplayable, 2, false, QString(kUnusable) + kBorderEven, grey, false, false},
        {"playlist bank", playlistBank, 2, false, QString(kUsable) + kBorderEven, light, false, false},
        {"still arriving", arriving, 2, false, QString(kUnusable) + kBorderEven, grey, false, false},
        {"network, source available", networkClip(kOther), 0, false, QString(kUsable) + kBorderEven, light, true,
         true},
        {"network, source gone", networkClip(kGone), 0, false, QString(kUnusable) + kBorderEven, grey, true, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        ClipTableEntry e = c.entry;
        ListItemWiget cell;
        cell.setRow(c.row);
        cell.setCurrent(c.current);
        cell.setEntry(&e);
        cell.refresh();
        EXPECT_EQ(cell.styleSheet(), QStringLiteral("ListItemWiget{") + c.cell + '}');
        const QString name = cell.form().m_labelClipName->styleSheet();
        EXPECT_TRUE(name.startsWith(QStringLiteral("font-size:"))) << name.toStdString();
        if (c.nameColour.isEmpty()) {
            EXPECT_FALSE(name.contains(QStringLiteral("color :"))) << name.toStdString();
        } else {
            EXPECT_TRUE(name.endsWith(c.nameColour)) << name.toStdString();
        }
        EXPECT_EQ(!cell.form().m_pgm1IndicatorWidget->isHidden(), c.pgm1);
        EXPECT_EQ(!cell.form().m_pgm2IndicatorWidget->isHidden(), c.pgm2);
        if (c.pgm1) {
            // Channel 1 may share-play, channel 2 may not.
            EXPECT_EQ(cell.form().m_pgm1IndicatorWidget->styleSheet(), QStringLiteral("background-color: rgb(0, 255, 0);"));
            EXPECT_EQ(cell.form().m_pgm2IndicatorWidget->styleSheet(),
                      QStringLiteral("background-color: rgb(102, 102, 102);"));
            EXPECT_EQ(cell.form().m_pgm1IndicatorWidget->maximumHeight(), 16);
        }
    }
}

TEST(ClipCell, OneChannelShowsOneTallIndicator)
{
    Host host(1);
    host.share2 = true;  // not asked with a single channel
    ClipTableEntry e = networkClip(kOther);
    ListItemWiget cell;
    cell.setRow(0);
    cell.setEntry(&e);
    cell.refresh();
    EXPECT_FALSE(cell.form().m_pgm1IndicatorWidget->isHidden());
    EXPECT_TRUE(cell.form().m_pgm2IndicatorWidget->isHidden());
    EXPECT_EQ(cell.form().m_pgm1IndicatorWidget->maximumHeight(), 33);
    EXPECT_EQ(cell.form().m_pgm2IndicatorWidget->styleSheet(), QStringLiteral("background-color: rgb(102, 102, 102);"));
}

TEST(ClipCell, TextsFontsAndArchiveMarks)
{
    ClipTableEntry e = localClip(2);
    e.clip.markText = QStringLiteral("*");
    e.clip.clipName = QString(60, 'W');
    e.clip.archived = true;
    e.clip.archiveFailed = true;
    ListItemWiget cell;
    cell.setRow(0);
    cell.setEntry(&e);
    cell.setDisplayMode(7);
    cell.refresh();
    const ListItemWiget::Form &f = cell.form();
    EXPECT_EQ(f.m_labelLevel->text(), QStringLiteral("*"));
    EXPECT_EQ(f.m_labelClipName->toolTip(), e.clip.clipName);
    EXPECT_TRUE(f.m_labelClipName->text().endsWith(QChar(0x2026)));
    EXPECT_LE(f.m_labelClipName->fontMetrics().horizontalAdvance(f.m_labelClipName->text()), 176);
    EXPECT_EQ(f.m_labelIndex->styleSheet(),
              QStringLiteral("border:1px solid; margin-top: 1; margin-bottom: 1; background-color: rgb(216,0,0);"
                             "font-size:24px; color:rgb(220,220,220);"));
    // Being made: the name gives way, the short text has no tool tip.
    e.clip.clipState = 1;
    e.clip.archiveFailed = false;
    e.clip.transferProgress = 5;
    cell.setDisplayMode(4);
    cell.refresh();
    EXPECT_EQ(f.m_labelClipName->text(), QStringLiteral("Creating..."));
    EXPECT_TRUE(f.m_labelClipName->toolTip().isEmpty());
    EXPECT_TRUE(f.m_labelClipName->styleSheet().startsWith(QStringLiteral("font-size:17px;")));
    EXPECT_TRUE(f.m_labelIndex->styleSheet().contains(QStringLiteral("rgb(0,170,0)")));
    EXPECT_EQ(f.m_labelClipName->value(), 5);
    // Another mode gives the labels no font.
    cell.setDisplayMode(5);
    e.clip.archived = false;
    cell.refresh();
    EXPECT_TRUE(f.m_labelIndex->styleSheet().isEmpty());
    EXPECT_TRUE(f.m_labelLevel->styleSheet().isEmpty());
}

TEST(ExLableBar, PixelsOfBothModes)
{
    // Width 110: the bar is 100 pixels long from x = 2; height 34.
    struct Case {
        int mode, value;
        int lastBlue;   // last x of the lower stripe filled, 1 for none
        int lastLight;  // last x of the top line in the lighter blue, 1 for none
        bool trough;
    };
    const QColor blue(0, 0, 255), light(0, 128, 255);
    const Case cases[] = {{0, 25, 51, 1, true},   {0, 75, 101, 51, true}, {0, 0, 1, 1, true},
                          {1, 50, 51, 51, true},  {1, 99, 100, 100, true}, {1, 100, 1, 1, false},
                          {0, -1, 1, 1, false}};
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << "mode " << c.mode << " value " << c.value);
        ExLable l;
        l.setFixedSize(110, 34);
        l.setBarMode(c.mode);
        l.setValue(c.value);
        const QImage img = l.grab().toImage();
        const int h = 34;
        EXPECT_EQ(img.pixelColor(3, h - 4) == QColor(Qt::black), c.trough);
        if (!c.trough)
            continue;
        const QColor lower = c.mode == 0 ? blue : light;
        if (c.lastBlue > 1) {
            EXPECT_EQ(img.pixelColor(c.lastBlue, h - 5), lower);
        }
        if (c.lastBlue < 101) {
            EXPECT_EQ(img.pixelColor(c.lastBlue + 1, h - 5), QColor(Qt::black));
        }
        if (c.lastLight > 1) {
            EXPECT_EQ(img.pixelColor(c.lastLight, h - 7), light);
        }
        EXPECT_NE(img.pixelColor(c.lastLight + 1, h - 7), light);
        EXPECT_EQ(img.pixelColor(101, h - 8), QColor(Qt::black));  // trough end
    }
}

namespace {

// Opens the cell's menu and, while it shows, notes the enabled actions and
// picks the one named (or closes the menu).
QStringList runMenu(ListItemWiget &cell, const QString &pick)
{
    QStringList enabled;
    bool shown = false;
    QTimer poll;
    poll.setInterval(10);
    QObject::connect(&poll, &QTimer::timeout, [&] {
        if (!cell.m_clipMenu.isVisible())
            return;
        poll.stop();
        shown = true;
        QAction *chosen = nullptr;
        for (QAction *a : cell.m_clipMenu.actions()) {
            if (a->isEnabled())
                enabled << a->text();
            if (a->text() == pick)
                chosen = a;
        }
        if (chosen) {
            cell.m_clipMenu.setActiveAction(chosen);
            QTest::keyClick(&cell.m_clipMenu, Qt::Key_Return);
        } else {
            cell.m_clipMenu.close();
        }
    });
    poll.start();
    cell.slotShowContextMenu();
    EXPECT_TRUE(cell.m_clipMenu.actions().isEmpty());
    if (!shown)
        enabled << QStringLiteral("(no menu)");
    return enabled;
}

}  // namespace

TEST(ClipCell, MenuActionsByClip)
{
    Host host(2);
    ClipTableEntry hfrLocal = localClip(2);
    hfrLocal.clip.codec = 8;
    hfrLocal.clip.fileAux2 = 3;
    ClipTableEntry hfrUntranscoded = localClip(2);
    hfrUntranscoded.clip.codec = 8;
    ClipTableEntry linked = networkClip(kOther);
    linked.clip.fileName = QStringLiteral("CLIP_LINK");
    ClipTableEntry moving = networkClip(kOther);
    moving.clip.transferProgress = 10;
    const QString copy = QStringLiteral("Copy to &local"), transcode = QStringLiteral("Tra&nscode"),
                  load = QStringLiteral("Load &XAVC");
    struct Case {
        const char *what;
        ClipTableEntry entry;
        UIMode mode;
        QStringList enabled;
    } cases[] = {
        {"empty place", localClip(0), Split, {QStringLiteral("(no menu)")}},
        {"plain local clip", localClip(2), Split, {}},
        {"network clip", networkClip(kOther), Split, {copy}},
        {"network clip of a gone server", networkClip(kGone), Split, {}},
        {"network link", linked, Split, {}},
        {"network clip in transfer", moving, Split, {}},
        {"transcoded HFR clip", hfrLocal, Split, {load}},
        {"transcoded HFR clip in playlist mode", hfrLocal, ClipBoard, {}},
        {"HFR clip not transcoded", hfrUntranscoded, Split, {transcode}},
    };
    for (Case &c : cases) {
        SCOPED_TRACE(c.what);
        host.mode = c.mode;
        ListItemWiget cell;
        cell.setEntry(&c.entry);
        EXPECT_EQ(runMenu(cell, QString()), c.enabled);
    }
}

TEST(ClipCell, MenuChoicesReachTheHost)
{
    Host host(2);
    ClipTableEntry net = networkClip(kOther);
    ListItemWiget cell;
    cell.setEntry(&net);
    runMenu(cell, QStringLiteral("Copy to &local"));
    EXPECT_EQ(host.copied, &net.clip);
    ClipTableEntry hfr = localClip(2);
    hfr.clip.codec = 8;
    hfr.clip.fileAux2 = 3;
    cell.setEntry(&hfr);
    runMenu(cell, QStringLiteral("Load &XAVC"));
    EXPECT_EQ(host.loaded, kLocal + QStringLiteral("/111A"));
    // The load reaches the host only while the menu runs.
    host.loaded.clear();
    emit cell.sigLoadXAVC(kLocal, QStringLiteral("111A"));
    EXPECT_TRUE(host.loaded.isEmpty());
}

TEST(ClipCell, NoHostNoMenuAndUnboundCellsIgnoreRefreshes)
{
    ClipTableEntry e = localClip(2);
    ListItemWiget cell;
    EXPECT_EQ(runMenu(cell, QString()), QStringList{QStringLiteral("(no menu)")});
    cell.refresh();
    EXPECT_TRUE(cell.styleSheet().isEmpty());
    cell.setEntry(&e);
    EXPECT_EQ(runMenu(cell, QString()), QStringList{QStringLiteral("(no menu)")});
}

TEST(BankList, BindingKeepsBothSidesAndTheOtherBlocksLinks)
{
    ClipTableEntry upper[10], lower[10];
    for (int i = 0; i < 10; ++i) {
        upper[i] = localClip(2);
        upper[i].clip.clipIdText = QStringLiteral("1%1A").arg(i);
        lower[i] = localClip(0);
    }
    ListView up, down;
    up.bindClips(upper);
    for (int i = 0; i < 10; ++i) {
        EXPECT_EQ(upper[i].pCell, up.cell(i));
        EXPECT_EQ(up.cell(i)->entry(), &upper[i]);
    }
    EXPECT_EQ(up.cell(4)->form().m_labelIndex->text(), QStringLiteral("14A"));
    // The lower list showed the upper block too; rebinding it to its own
    // block with the upper one as other leaves the upper links alone.
    down.bindClips(upper);
    up.bindClips(upper);
    down.bindClips(lower, upper);
    for (int i = 0; i < 10; ++i) {
        EXPECT_EQ(upper[i].pCell, up.cell(i));
        EXPECT_EQ(lower[i].pCell, down.cell(i));
    }
    // Without other the stale link is cut.
    ClipTableEntry again[10];
    up.bindClips(again);
    EXPECT_EQ(upper[0].pCell, nullptr);
    // Emptying leaves links as they were and shows nothing.
    up.clearClips();
    EXPECT_EQ(again[0].pCell, up.cell(0));
    EXPECT_TRUE(up.cell(0)->form().m_labelIndex->text().isEmpty());
    EXPECT_NE(up.cell(0)->entry(), &again[0]);
}

TEST(BankList, RefreshCellOnlyForItsTenIndexes)
{
    ClipTableEntry block[10];
    ListView list;
    list.bindClips(block);
    block[2].clip.clipIdText = QStringLiteral("9Z");
    for (int bad : {-1, 10}) {
        refreshClipCell(&list, bad);
        EXPECT_TRUE(list.cell(2)->form().m_labelIndex->text().isEmpty());
    }
    refreshClipCell(&list, 2);
    EXPECT_EQ(list.cell(2)->form().m_labelIndex->text(), QStringLiteral("9Z"));
}

TEST(BankList, DisplayModesSizeTheCells)
{
    struct Case {
        int mode;
        QSize name, index, level, cell;
        int nameWidth;
    };
    const Case cases[] = {{4, {168, 34}, {80, 34}, {20, 34}, {280, 35}, 166},
                          {7, {104, 34}, {62, 34}, {6, 34}, {184, 35}, 102}};
    ListView list;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.mode);
        list.setDisplayMode(c.mode);
        const ListItemWiget *cell = list.cell(9);
        EXPECT_EQ(cell->form().m_labelClipName->maximumSize(), c.name);
        EXPECT_EQ(cell->form().m_labelIndex->maximumSize(), c.index);
        EXPECT_EQ(cell->form().m_labelLevel->maximumSize(), c.level);
        EXPECT_EQ(cell->maximumSize(), c.cell);
        EXPECT_EQ(cell->nameWidth(), c.nameWidth);
        EXPECT_EQ(list.model()->index(9, 0).data(Qt::SizeHintRole).toSize(), c.cell);
    }
    // Another mode keeps the sizes.
    list.setDisplayMode(5);
    EXPECT_EQ(list.cell(0)->maximumSize(), QSize(184, 35));
    EXPECT_EQ(list.cell(0)->displayMode(), 5);
}

TEST(DragPayloadBytes, ClipPlaceRecordsAreLittleEndianAndShortOnesRefused)
{
    const struct {
        ClipNum place;
        QByteArray bytes;
    } cases[] = {
        {ClipNum(2, 9, 3, 4, true),
         QByteArray("\x02\0\0\0\x09\0\0\0\x03\0\0\0\x01\0\0\0\x04\0\0\0", 20)},
        {ClipNum(0, 5, -1, 1, false),
         QByteArray("\0\0\0\0\x05\0\0\0\xff\xff\xff\xff\0\0\0\0\x01\0\0\0", 20)},
        {ClipNum(-1, -1, -1, 255, false),
         QByteArray("\xff\xff\xff\xff\xff\xff\xff\xff\xff\xff\xff\xff\0\0\0\0\xff\0\0\0", 20)},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(clipNumImage(c.place), c.bytes);
        // The padding after the remote flag is not read.
        QByteArray padded = c.bytes;
        padded[13] = 'x';
        padded[15] = 'y';
        ClipNum back;
        ASSERT_TRUE(clipNumFromImage(padded, &back));
        EXPECT_TRUE(back == c.place);
        EXPECT_FALSE(clipNumFromImage(c.bytes.left(19), &back));
    }
    const CamSource cam{false, true, 3, QStringLiteral("0A000002"), 2, true};
    EXPECT_EQ(camSourceRecord(cam),
              QByteArray("\0\x01\0\0\x03\0\0\0\0\0\0\0\0\0\0\0\x02\0\0\0\x01\0\0\0", 24) + QByteArray("0A000002"));
}
