// The panel LCD on screen: state defaults, the LCD controller's writes, the
// views' texts in their modes, the soft-key styles, the playlist line and
// table, extended messages, and grabs of the rendered views (offscreen).
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QSignalSpy>
#include <QTableWidget>
#include <QThread>

#include "MetadataWidget.h"
#include "PanelLcdController.h"
#include "AppClipObj.h"
#include "PanelLcdView.h"
#include "PlaylistItemTexts.h"
#include "Playlist.h"
#include "SettingData.h"
#include "SoftKeyWidget.h"

namespace {

bool waitUntil(const std::function<bool()> &pred, int timeoutMs)
{
    QElapsedTimer t;
    t.start();
    while (!pred()) {
        if (t.elapsed() > timeoutMs)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QThread::msleep(2);
    }
    return true;
}

class Lcd : public ::testing::Test {
protected:
    PanelLcdState &st() { return lcd.state(); }
    PanelLcdView *compact(int layout) { return static_cast<PanelLcdView *>(lcd.addView(layout, false)); }
    void setPage(int page, int bank)
    {
        st().m_iPage = page;
        emit st().sigPageChanged();
        st().m_iBank = bank;
        emit st().sigBankChanged();
    }
    void setAction(int action)
    {
        st().m_iAction = action;
        emit st().sigActionChanged();
    }
    void say(const QString &msg)
    {
        st().m_strMsg = msg;
        emit st().sigMsgChanged();
    }
    // Texts of the labels a grab of the view shows.
    static QStringList visibleTexts(QWidget *view)
    {
        QStringList out;
        for (QLabel *l : view->findChildren<QLabel *>())
            if (l->isVisibleTo(view) && !l->text().isEmpty())
                out << l->text();
        return out;
    }

    SettingData settings;
    PanelLcdController lcd;
};

QStringList blanks(int n)
{
    QStringList l;
    for (int i = 0; i < n; ++i)
        l << QString();
    return l;
}

Playlist *makePlaylist(int n, QObject *owner)
{
    auto *pl = new Playlist(ClipLoc(0, 9, 2), QStringLiteral("00000001"));
    pl->setParent(owner);
    pl->name = QStringLiteral("Opening");
    for (int i = 0; i < n; ++i) {
        PlaylistItem it;
        it.clipNum = ClipNum(i / 10, 0, i % 10, 1);
        it.isLocal = i != 2;
        it.speed = 50;
        it.videoFxType = 2;
        it.videoFxDuration = 0x00000a00;  // 00:00:10:00
        pl->items.append(it);
    }
    return pl;
}

}  // namespace

TEST_F(Lcd, ANewStateShowsPageOneBankOneAndLocal)
{
    EXPECT_EQ(st().m_iAction, 1);
    EXPECT_EQ(st().m_iPage, 0);
    EXPECT_EQ(st().m_iBank, 0);
    EXPECT_EQ(st().m_strServer, QStringLiteral("Local"));
    EXPECT_TRUE(st().m_pgmInfos.isEmpty());
    for (int m = 0; m < 2; ++m)
        for (int k = 0; k < 8; ++k)
            EXPECT_FALSE(st().m_softKeys[m][k].valid);
    PanelLcdView *wide = compact(0);
    PanelLcdView *row = compact(1);
    EXPECT_TRUE(wide->form().m_labelText1->text().startsWith(QStringLiteral("Page 1 Bank 1")));
    EXPECT_EQ(row->form().m_labelTitle->text(), QStringLiteral("Page 1 Bank 1 / Local"));
    setPage(9, 9);
    EXPECT_EQ(row->form().m_labelTitle->text(), QStringLiteral("Page 0 Bank PL / Local"));
    EXPECT_EQ(wide->form().m_labelText1->text(), QStringLiteral("Page 0 Bank PL") + QString(20, ' '));
    EXPECT_EQ(lcd.mainView()->form().m_labelText1->text(), QStringLiteral("Page 0 Bank PL") + QString(5, ' '));
    EXPECT_EQ(lcdBankNumberText(3), QStringLiteral("4"));
}

TEST_F(Lcd, RemainingTimeIsStoredNotShownAndOtherMessagesShowOnTheMessageLine)
{
    setAction(8);
    say(QStringLiteral("Rem.00:01:02:03"));
    EXPECT_EQ(lcd.mainView()->remainText(), QStringLiteral("Rem.00:01:02:03"));
    EXPECT_TRUE(lcd.mainView()->form().m_labelText5->text().isEmpty());
    say(QStringLiteral("Recording is not started."));
    EXPECT_EQ(lcd.mainView()->form().m_labelText5->text(), QStringLiteral("Recording is not started."));
    say(QStringLiteral("PGM\rPGM2"));
    EXPECT_EQ(lcd.mainView()->pgmLabel(), QStringLiteral("PGM2"));
}

TEST_F(Lcd, ServerPagesOfThirteenNames)
{
    QStringList servers;
    for (int i = 1; i <= 13; ++i)
        servers << QStringLiteral("S%1").arg(i);
    lcd.setServers(servers);
    QSignalSpy pages(&lcd, &PanelLcdController::sigServersChanged);
    setAction(3);
    lcd.updateServerList(0);
    EXPECT_EQ(st().m_serverList, servers.mid(0, 10));
    lcd.updateServerList(1);
    EXPECT_EQ(st().m_serverList, servers.mid(10) + blanks(7));
    ASSERT_EQ(lcd.mainView()->serverLabels().size(), 10);
    EXPECT_EQ(lcd.mainView()->serverLabels().at(0)->text(), QStringLiteral("[F1] S11"));
    EXPECT_EQ(lcd.mainView()->serverLabels().at(9)->text(), QStringLiteral("[F10] "));
    lcd.updateServerList(2);
    EXPECT_EQ(st().m_serverList, blanks(10));
    EXPECT_EQ(pages.count(), 3);
}

TEST_F(Lcd, SettingsModeMessageOnlyOnTheMainView)
{
    PanelLcdView *extra = compact(0);
    lcd.showMessage(QStringLiteral("Settings mode"), 0);
    EXPECT_TRUE(lcd.mainView()->messageOverlay()->isVisibleTo(lcd.mainView()));
    EXPECT_FALSE(extra->messageOverlay()->isVisibleTo(extra));
    lcd.showMessage(QStringLiteral("Hello"), 0);
    EXPECT_EQ(extra->messageOverlay()->text(), QStringLiteral("Hello"));
    lcd.showMessage(QString(), 0);
    EXPECT_FALSE(extra->messageOverlay()->isVisibleTo(extra));
    // A pointer that is no additional view changes nothing.
    lcd.removeView(lcd.mainView());
    EXPECT_EQ(lcd.views().size(), 1u);
    lcd.removeView(extra);
    EXPECT_TRUE(lcd.views().empty());
}

TEST_F(Lcd, CursorReEmitsTheTitleOnlyInTimecodeEntry)
{
    QSignalSpy titles(&lcd, &PanelLcdController::sigShowTitle);
    lcd.setCursor(2);
    EXPECT_EQ(titles.count(), 0);
    setAction(5);
    lcd.setTitle(QStringLiteral("Goto 00:00:00:00"));
    lcd.setCursor(3);
    ASSERT_EQ(titles.count(), 2);
    EXPECT_EQ(titles.at(1).at(0).toString(), QStringLiteral("Goto TC>Goto 00:00:00:00\n3"));
    // Cursor 3 from base 0 marks the second digit of the second pair.
    EXPECT_EQ(lcd.mainView()->form().m_labelTitle->text(),
              QStringLiteral("Goto&nbsp;00:0<u>0</u>:00:00"));
}

TEST_F(Lcd, ExtendedMessagesReplaceEachOther)
{
    lcd.showRating(7);
    lcd.showMsgExList({QStringLiteral("red"), QStringLiteral("blue")});
    LcdMsgEx m = readLcdMsgEx(st().m_msgEx);
    EXPECT_EQ(m.code, 2);
    EXPECT_EQ(m.list, (QStringList{"red", "blue"}));
    lcd.showMsgExSelection(4);
    m = readLcdMsgEx(st().m_msgEx);
    EXPECT_EQ(m.code, 8);
    EXPECT_EQ(m.value, 4);
    EXPECT_TRUE(m.map.isEmpty());
    lcd.showMsgExMap({QVariant(QStringList{"S", "C"})}, 2, {{1, "one"}, {5, "five"}});
    m = readLcdMsgEx(st().m_msgEx);
    EXPECT_EQ(m.map.value(5), QStringLiteral("five"));
    EXPECT_EQ(st().m_searchResult.size(), 1);
    EXPECT_EQ(lcd.mainView()->form().m_metadataGroup->m_tblResult->rowCount(), 1);
    // A list cut short keeps what was complete.
    QByteArray cut = st().m_msgEx;
    cut.chop(3);
    m = readLcdMsgEx(cut);
    EXPECT_EQ(m.map.size(), 1);
    lcd.showRating(7);
    EXPECT_EQ(lcd.mainView()->form().m_metadataGroup->m_labelRating->property("ratingImage").toInt(), 0);
    lcd.showRating(1);
    EXPECT_EQ(lcd.mainView()->form().m_metadataGroup->m_labelRating->property("ratingImage").toInt(), 2);
}

TEST_F(Lcd, ChannelAreaShowsOneOrTwoChannels)
{
    PgmInfo a;
    a.strName = QStringLiteral("PGM1 Cam A");
    a.strCurrent = QStringLiteral("Live");
    a.strClips = QStringLiteral("Local");
    a.bRecordsShared = true;
    PgmInfo b = a;
    b.strName = QStringLiteral("PGM2 Cam B");
    st().m_pgmInfos.insert(1, a);
    emit st().sigPgmInfoChanged(1);
    const LcdMenuBase &ui = lcd.mainView()->form();
    EXPECT_TRUE(ui.m_pgmGroup->isVisibleTo(lcd.mainView()));
    EXPECT_FALSE(ui.m_labelTitlePgm2->isVisibleTo(lcd.mainView()));
    EXPECT_EQ(ui.m_labelClipsPgm1->text(), QStringLiteral("P.1 B.1 / Local"));
    EXPECT_EQ(ui.m_labelRecordsIndicatorPgm1->styleSheet(), QStringLiteral("background-color: rgb(0, 255, 0);"));
    st().m_pgmInfos.insert(2, b);
    b.strName = QStringLiteral("PGM3");
    st().m_pgmInfos.insert(3, b);
    emit st().sigPgmInfoChanged(-1);
    EXPECT_TRUE(ui.m_labelTitlePgm2->isVisibleTo(lcd.mainView()));
    EXPECT_EQ(ui.m_labelNamePgm2->text(), QStringLiteral("PGM3"));
    // A compact view never shows the channel area.
    PanelLcdView *extra = compact(0);
    EXPECT_FALSE(extra->form().m_pgmGroup->isVisibleTo(extra));
    EXPECT_TRUE(extra->form().m_textGroup->isVisibleTo(extra));
}

TEST_F(Lcd, HomeScreenRendersItsTexts)
{
    QWidget *view = lcd.mainView();
    view->resize(1280, 720);
    lcd.setTitle(QStringLiteral("PGM1"));
    SoftKeyInfo play{true, QStringLiteral("Play:#00ff00"), false};
    lcd.setSoftKey(0, 0, play);
    lcd.setSoftKey(1, 4, SoftKeyInfo{true, QStringLiteral("Shift"), true});
    PgmInfo a;
    a.strName = QStringLiteral("PGM1 Cam A");
    a.strCurrent = QStringLiteral("Live");
    st().m_pgmInfos.insert(1, a);
    emit st().sigPgmInfoChanged(1);
    const QImage shot = view->grab().toImage();
    EXPECT_EQ(shot.size(), QSize(1280, 720));
    const QStringList texts = visibleTexts(view);
    for (const char *t : {"PGM1 Cam A", "Live", "Current:", "Records:", "Clips:", "Play", "Shift"})
        EXPECT_TRUE(texts.contains(QString::fromLatin1(t))) << t << " in " << texts.join('|').toStdString();
    // Screen mode: both rows visible whatever the menu.
    EXPECT_TRUE(lcd.mainView()->form().m_skeyGroup->isVisibleTo(view));
    EXPECT_TRUE(lcd.mainView()->form().m_keyGroup->isVisibleTo(view));
    const SoftKeyLabel *key = lcd.mainView()->softKeyLabel(0, 0);
    EXPECT_EQ(key->label->styleSheet(),
              QStringLiteral("border-color: rgb(150, 150, 150);color: rgb(180, 180, 180);background-color: #00ff00;"));
}

TEST_F(Lcd, CompactViewShowsOnlyTheMenuOfTheMoment)
{
    PanelLcdView *extra = compact(0);
    EXPECT_TRUE(extra->form().m_keyGroup->isVisibleTo(extra));
    EXPECT_FALSE(extra->form().m_skeyGroup->isVisibleTo(extra));
    st().m_iMenu = 1;
    emit st().sigMenuChanged();
    EXPECT_FALSE(extra->form().m_keyGroup->isVisibleTo(extra));
    EXPECT_TRUE(extra->form().m_skeyGroup->isVisibleTo(extra));
    settings.m_bSettingsMode = true;
    extra->setLayoutMode(0);
    EXPECT_TRUE(extra->form().m_keyGroup->isVisibleTo(extra));
    EXPECT_TRUE(extra->form().m_skeyGroup->isVisibleTo(extra));
}

TEST_F(Lcd, PlaylistTableAndHeader)
{
    QObject owner;
    Playlist *pl = makePlaylist(4, &owner);
    QWidget *view = lcd.mainView();
    view->resize(1280, 720);
    setAction(9);
    st().m_pPlaylist = pl;
    emit st().sigPlaylistChanged();
    QTableWidget *t = lcd.mainView()->playlistTable();
    ASSERT_EQ(t->rowCount(), 4);
    EXPECT_TRUE(t->isVisibleTo(view));
    EXPECT_EQ(t->horizontalHeaderItem(4)->text(), QStringLiteral("V FX"));
    auto *id = qobject_cast<ClipIdWidget *>(t->cellWidget(1, 0));
    ASSERT_NE(id, nullptr);
    EXPECT_EQ(id->m_labelId->text(), QStringLiteral("112A"));
    EXPECT_FALSE(id->m_indicator->isVisibleTo(id));
    EXPECT_TRUE(qobject_cast<ClipIdWidget *>(t->cellWidget(2, 0))->m_indicator->isVisibleTo(t->cellWidget(2, 0)));
    EXPECT_EQ(t->item(0, 3)->text(), QStringLiteral("50"));
    EXPECT_EQ(t->item(0, 4)->text(), QStringLiteral("F 10:00"));
    // The speed shows against the clip's own speed multiple.
    pl->items[1].speed = 200;
    pl->items[1].clip = std::make_unique<AppClipObj>();
    pl->items[1].clip->fileValue = 2;
    emit st().sigPlaylistChanged();
    EXPECT_EQ(t->item(1, 3)->text(), QStringLiteral("100"));
    EXPECT_EQ(view->grab().size(), QSize(1280, 720));  // the painted header draws

    say(QStringLiteral("Pos: 3"));
    EXPECT_EQ(t->currentRow(), 3);
    say(QStringLiteral("A.Mix 00:05"));
    EXPECT_EQ(t->item(3, 6)->text(), QStringLiteral("M 00:05"));
    say(QStringLiteral("V.WF 00:10"));
    EXPECT_EQ(t->item(3, 4)->text(), QStringLiteral("F 00:10"));
    say(QStringLiteral("Spd 25"));
    EXPECT_EQ(t->item(3, 3)->text(), QStringLiteral("25"));

    // The columns share 105 percent of the table's width.
    int sum = 0;
    for (int c = 0; c < 8; ++c)
        sum += t->columnWidth(c);
    EXPECT_NEAR(sum, t->width() * 105 / 100, 8);

    // A playlist freed elsewhere reads as none.
    delete pl;
    EXPECT_EQ(st().m_pPlaylist.data(), nullptr);
    emit st().sigPlaylistChanged();
    view->grab();
}

TEST_F(Lcd, PlaylistLineWindowOfACompactView)
{
    QObject owner;
    Playlist *pl = makePlaylist(13, &owner);
    PanelLcdView *extra = compact(0);
    st().m_pSelPlaylist = pl;
    const QString hi = QStringLiteral("<font color = \"#4CC7FF\">");
    auto entries = [&](int from, int to, int active, bool blankFirst) {
        QString s;
        for (int i = from; i <= to; ++i) {
            const QString t = pl->items.at(i).clipNum.toString() + (i == 2 ? QStringLiteral("/N") : QString());
            const QString e = i == active ? hi + t + QStringLiteral("</font>") : t;
            s += blankFirst ? QLatin1Char(' ') + e : e + QLatin1Char(' ');
        }
        return s;
    };
    const QString head = QStringLiteral("PL13: ");
    say(QStringLiteral("ActivePLPos:6"));
    EXPECT_EQ(extra->form().m_labelText2->text(), head + "..." + entries(1, 11, 6, true) + " ...");
    say(QStringLiteral("ActivePLPos:5"));
    EXPECT_EQ(extra->form().m_labelText2->text(), head + entries(0, 10, 5, false) + "...");
    say(QStringLiteral("ActivePLPos:7"));
    EXPECT_EQ(extra->form().m_labelText2->text(), head + "..." + entries(2, 12, 7, true));
    say(QStringLiteral("ActivePLPos:40"));
    EXPECT_EQ(extra->activePos(), 12);
}

TEST_F(Lcd, IdentificationRunsOnceAtATime)
{
    PanelLcdView::setIdentifyTimeoutMs(40);
    PanelLcdView *view = lcd.mainView();
    lcd.showMessage(QStringLiteral("Before"), 0);
    view->identifyScreen();
    EXPECT_EQ(view->messageOverlay()->text(), QStringLiteral("Main Monitor"));
    view->identifyScreen();
    EXPECT_TRUE(view->identifying());
    ASSERT_TRUE(waitUntil([&] { return !view->identifying(); }, 3000));
    EXPECT_EQ(view->messageOverlay()->text(), QStringLiteral("Before"));
    // A message that replaces a running identification ends it.
    view->identifyScreen();
    lcd.showMessage(QStringLiteral("Other"), 0);
    EXPECT_FALSE(view->identifying());
    view->identifyScreen();
    EXPECT_TRUE(view->identifying());
    PanelLcdView::setIdentifyTimeoutMs(3000);
}

TEST(SoftKeyLabels, TextsAndStyles)
{
    SoftKeyWidget w;
    SoftKeyLabel &l = *w.lowerKey;
    EXPECT_TRUE(l.label->styleSheet().isEmpty());
    EXPECT_EQ(w.objectName(), QStringLiteral("SoftKeyWidget"));
    struct Case {
        const char *text;
        bool active, highlighted;
        const char *shown;
        const char *background;
    };
    const Case cases[] = {
        {"Play:#00ff00", true, false, "Play", "#00ff00"},
        {"Play:#00ff00", true, true, "Play", "rgb(180, 180, 180)"},
        {"Play:#00ff00", false, true, "Play", "rgb(64, 64, 64)"},
        {"Play", true, false, "Play", "inherit"},
        {"TC 01:02", true, false, "TC 01", "inherit"},
        {":#112233", false, false, "", "#112233"},
        {"A:#f00:extra", true, false, "A", "#f00"},
        {"", true, false, "", "inherit"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        l.setText(QString::fromLatin1(c.text));
        l.active = c.active;
        l.highlighted = c.highlighted;
        l.updateStyle();
        EXPECT_EQ(l.label->text(), QString::fromLatin1(c.shown));
        EXPECT_TRUE(l.label->styleSheet().endsWith(QStringLiteral("background-color: %1;").arg(c.background)))
            << l.label->styleSheet().toStdString();
    }
    ClipIdWidget id;
    EXPECT_EQ(id.m_indicator->maximumWidth(), 4);
    EXPECT_EQ(id.objectName(), QStringLiteral("ClipIdWidget"));
}

TEST(LcdForm, InitialTreeAndFixedSizes)
{
    QWidget named;
    named.setObjectName(QStringLiteral("mine"));
    LcdMenuBase ui;
    ui.setupUi(&named);
    EXPECT_EQ(named.objectName(), QStringLiteral("mine"));
    EXPECT_EQ(ui.m_labelText5->text(), QStringLiteral("TextLabel"));
    EXPECT_EQ(ui.m_labelNamePgm1->minimumWidth(), 350);
    EXPECT_EQ(ui.m_labelNamePgm1->maximumWidth(), 350);
    EXPECT_EQ(ui.m_labCurrent->maximumWidth(), 105);
    EXPECT_EQ(ui.m_labelClipsIndicatorPgm2->maximumSize(), QSize(6, 30));
    EXPECT_EQ(ui.m_labelClipsIndicatorPgm2->styleSheet(), QStringLiteral("background-color: gray;"));
    EXPECT_EQ(ui.m_keyGroup->maximumHeight(), 53);
    EXPECT_EQ(ui.m_skeyD->minimumWidth(), 161);
    EXPECT_EQ(named.findChild<QWidget *>(QStringLiteral("m_lblTcDurPgm2")), ui.m_lblTcDurPgm2);
    QWidget plain;
    LcdMenuBase ui2;
    ui2.setupUi(&plain);
    EXPECT_EQ(plain.objectName(), QStringLiteral("LcdMenuBase"));
}

TEST(PlaylistItemTexts, DurationsSplitsAndIds)
{
    struct Speed {
        int speed, frames, expected;
    };
    for (const Speed c : {Speed{100, 50, 50}, Speed{200, 51, 26}, Speed{200, 50, 25}, Speed{0, 50, 50},
                          Speed{50, 3, 6}})
        EXPECT_EQ(playlistItemDurationAtSpeed(c.speed, c.frames), c.expected) << c.speed << " " << c.frames;

    PlaylistItem it;
    it.clipNum = ClipNum(0, 1, 2, 1);
    EXPECT_EQ(playlistItemClipNumText(it), QStringLiteral("123A"));
    EXPECT_TRUE(playlistItemDurationText(it).isEmpty());  // no clip object
    it.audioSplitType = 1;
    it.audioSplitOffset = 10;
    EXPECT_TRUE(playlistItemSplitText(it, true).isEmpty());
    it.clip = std::make_unique<AppClipObj>();
    it.clip->frameRate = 30;
    it.duration = 45;
    EXPECT_EQ(playlistItemDurationText(it), QStringLiteral("00:00:01:15"));
    EXPECT_EQ(playlistItemSplitText(it, true), QStringLiteral("-00:10"));
    EXPECT_EQ(playlistItemSplitText(it, false), QStringLiteral("AA: -00:10"));
    it.audioSplitType = 5;
    EXPECT_EQ(playlistItemSplitText(it, true), QStringLiteral("+00:10"));
    it.audioSplitType = 4;  // no sign: no text
    EXPECT_TRUE(playlistItemSplitText(it, false).isEmpty());
    it.linkServerId = QStringLiteral("15000003");
    it.linkClipId = QStringLiteral("456B");
    EXPECT_EQ(playlistItemClipNumText(it), QStringLiteral("456B"));
}

TEST(PlaylistTiming, EnteredOffsetsSwapPointsAndAuxOffset)
{
    // Entered offsets: kind 1 delays the audio, any other kind advances it.
    struct Effect {
        int kind, value, splitKind, splitOffset, videoIn;
    };
    for (const Effect c : {Effect{1, 10, 2, 10, 90}, Effect{3, 10, 1, 10, 110}, Effect{1, 0, 0, 0, 100}}) {
        SCOPED_TRACE(c.kind * 100 + c.value);
        PlaylistItem it;
        it.speed = 100;
        it.audioIn = 100;
        it.videoOut = 199;
        it.audioOut = 199;
        it.setEffect(c.kind, c.value);
        EXPECT_EQ(it.audioSplitType, c.splitKind);
        EXPECT_EQ(it.audioSplitOffset, c.splitOffset);
        EXPECT_EQ(it.videoIn, c.videoIn);
        EXPECT_EQ(it.videoSplitType, c.kind);
        EXPECT_TRUE(it.audioEmpty);  // no clip object: no audio
    }
    // With a clip the duration follows the new in point at the speed.
    PlaylistItem clipItem;
    clipItem.clip = std::make_unique<AppClipObj>();
    clipItem.speed = 200;
    clipItem.audioIn = 100;
    clipItem.videoOut = 199;
    clipItem.audioOut = 199;
    clipItem.setEffect(3, 10);  // advance 10: video starts 20 frames later at speed 200
    EXPECT_EQ(clipItem.videoIn, 120);
    EXPECT_EQ(clipItem.duration, 40);
    EXPECT_FALSE(clipItem.audioEmpty);

    // The out point moves by the next item's entered offset.
    PlaylistItem first, next;
    first.clip = std::make_unique<AppClipObj>();
    first.speed = 100;
    first.videoIn = 0;
    first.videoOut = 99;
    first.audioOut = 99;
    next.videoSplitType = 2;  // a delay kind: counts negative
    next.videoSplitOffset = 5;
    first.applyNextTiming(&next);
    EXPECT_EQ(first.videoOut, 104);
    EXPECT_EQ(first.duration, 105);

    // Swap points: replaced by number, added in order, trimmed to the audio.
    PlaylistItem sw;
    sw.audioIn = 10;
    sw.audioOut = 50;
    sw.setSwapPoint(40, 1);
    sw.setSwapPoint(20, 2);
    sw.setSwapPoint(40, 3);
    sw.setSwapPoint(60, 4);
    ASSERT_EQ(sw.swapPoints.size(), 3);
    EXPECT_EQ(sw.swapPoints[0].offset, 20);
    EXPECT_EQ(sw.swapPoints[1].packedTracks(), 3);
    sw.trimSwapPoints();
    ASSERT_EQ(sw.swapPoints.size(), 2);
    EXPECT_EQ(sw.swapPoints.last().offset, 40);

    struct Pair {
        int k1, v1, k2, v2;
        bool compatible;
    };
    for (const Pair c : {Pair{1, 5, 3, 5, true}, Pair{1, 5, 2, 5, false}, Pair{0, 5, 1, 5, false},
                         Pair{1, 0, 1, 5, false}, Pair{7, 5, 2, 5, true}, Pair{6, 1, 5, 1, true}})
        EXPECT_EQ(PlaylistItem::compatibleSplits(c.k1, c.v1, c.k2, c.v2), c.compatible)
            << c.k1 << "/" << c.k2;

    // The aux clip against the items: sign and one day of its mode.
    Playlist pl(ClipLoc(0, 9, 0), QStringLiteral("00000001"));
    EXPECT_TRUE(pl.avOffsetText().isEmpty());
    pl.auxItem.clipNum = ClipNum(0, 0, 1, 1);
    pl.auxItem.clip = std::make_unique<AppClipObj>();
    pl.auxItem.clip->frameRate = 25;
    pl.auxItem.duration = 125;
    PlaylistItem a;
    a.duration = 100;
    pl.items << a;
    EXPECT_EQ(pl.avOffsetText(), QStringLiteral("+00:00:01:00"));
    pl.auxItem.duration = 50;
    EXPECT_EQ(pl.avOffsetText(), QStringLiteral("-00:00:02:00"));
    pl.auxItem.duration = 100;
    EXPECT_EQ(pl.avOffsetText(), QStringLiteral("00:00:00:00"));
}
