// The storyboard panel: its form, the info line a playlist gives, Delete All
// with its question, the buttons' signals and the edit modes.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QFontMetrics>
#include <QGraphicsItem>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QMimeData>
#include <QDropEvent>
#include <QPushButton>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>
#include <QValidator>

#include <memory>

#include "AppClipObj.h"
#include "CustomStoryBoardItem.h"
#include "DragDropData.h"
#include "DragDropLabel.h"
#include "GraphView.h"
#include "Playlist.h"
#include "SettingData.h"
#include "StoryBoard.h"
#include "XAVCServerController.h"

namespace {

PlaylistItem entry(const QString &id, int frames, bool local = true, const QString &server = "15000001")
{
    AppClipObj c;
    c.serverNumber = server.toUInt(nullptr, 16);
    c.clipIdText = id;
    c.clipName = QStringLiteral("Clip ") + id;
    c.frameRate = 30;
    c.startTc = 0;
    c.inOffset = 0;
    c.outOffset = frames - 1;
    PlaylistItem item = PlaylistItem::fromClip(&c);
    item.isLocal = local;
    return item;
}

struct StoryBoardPanel : ::testing::Test {
    StoryBoardPanel()
    {
        settings.m_bPLSamllSize = false;
        XAVCServerController::ServerAnswers a;
        a.haveServers = true;
        a.serverId = QStringLiteral("15000001");
        link->applyServerAnswers(a);
    }
    SettingData settings;
    std::unique_ptr<XAVCServerController> link = std::make_unique<XAVCServerController>(XAVServerConfig());
    StoryBoard board;
    Playlist playlist{ClipLoc(1, 9, 2), QStringLiteral("15000001")};
};

TEST_F(StoryBoardPanel, FormHasItsWidgetsTextsAndStartingState)
{
    const char *names[] = {"gridLayout", "m_wiTitle", "verticalLayout_2", "m_label", "widget", "verticalLayout",
        "m_wiTextInfo", "horizontalLayout_3", "widget_3", "horizontalLayout_4", "m_PLIndicationWidget", "widget_4",
        "horizontalLayout_5", "m_label_plPgm", "m_label_plID", "m_labelType", "m_label_plName", "widget_2",
        "horizontalLayout_10", "m_label_plClipsIcon", "m_label_plClips", "m_label_plDur", "m_label_plRem",
        "m_audioWidget", "horizontalLayout_11", "m_label_audioNotEqual", "m_audioPaintWidget", "horizontalLayout_6",
        "m_label_pAudio", "m_label_plAuxDiff", "m_pGraphView", "m_wiControl", "horizontalLayout", "widget_7",
        "horizontalLayout_9", "widget_5", "horizontalLayout_7", "m_chkOverwrite", "widget_6", "horizontalLayout_8",
        "m_btnSortByTc", "m_btnDelete", "m_btnClear", "m_btnCopyToLocal", "m_btnCopyToLocalDummy", "m_btnMelt",
        "m_btnChangeSize", "m_btnPlay", "m_btnMixAll", "m_btnNext", "m_btnSkip", "m_effectGroup",
        "horizontalLayout_2", "effectCheck", "label_12", "effectValueSS", "label_13", "effectValueFF"};
    EXPECT_EQ(board.objectName(), QStringLiteral("StoryBoard"));
    EXPECT_EQ(board.windowTitle(), QStringLiteral("StoryBoard"));
    for (const char *name : names)
        EXPECT_NE(board.findChild<QObject *>(QLatin1String(name)), nullptr) << name;
    EXPECT_EQ(board.findChild<GraphView *>(QStringLiteral("m_pGraphView")), board.ui.m_pGraphView);
    EXPECT_EQ(board.findChild<DragDropLabel *>(QStringLiteral("m_label_pAudio")), board.ui.m_label_pAudio);

    struct Text {
        QAbstractButton *button;
        const char *text;
        QSize size;
    } texts[] = {
        {board.ui.m_btnSortByTc, "Sort by TC", {106, 38}},  {board.ui.m_btnDelete, "Delete", {106, 38}},
        {board.ui.m_btnClear, "Delete All", {106, 38}},     {board.ui.m_btnCopyToLocal, "Copy To Local (All)", {180, 38}},
        {board.ui.m_btnCopyToLocalDummy, "Copy To Local (Dummy)", {210, 38}},
        {board.ui.m_btnMelt, "Melt", {106, 38}},            {board.ui.m_btnChangeSize, "Small", {106, 38}},
        {board.ui.m_btnNext, "Next", {106, 38}},            {board.ui.m_btnSkip, "Skip", {106, 38}},
    };
    for (const Text &t : texts) {
        EXPECT_EQ(t.button->text(), QLatin1String(t.text));
        EXPECT_EQ(t.button->minimumSize(), t.size) << t.text;
        EXPECT_EQ(t.button->maximumSize(), t.size) << t.text;
    }
    EXPECT_EQ(board.ui.m_chkOverwrite->text(), QStringLiteral("Overwrite"));
    EXPECT_EQ(board.ui.m_labelType->text(), QStringLiteral("Local"));
    EXPECT_EQ(board.ui.label_12->text(), QStringLiteral("SS:"));
    EXPECT_EQ(board.ui.m_label_plPgm->text(), QStringLiteral("PGM1"));
    EXPECT_EQ(board.ui.m_pGraphView->minimumHeight(), 280);
    EXPECT_EQ(board.ui.m_pGraphView->maximumHeight(), 280);
    EXPECT_EQ(board.ui.m_wiTextInfo->maximumHeight(), 53);
    EXPECT_EQ(board.ui.m_wiControl->maximumHeight(), 47);
    EXPECT_EQ(board.ui.m_wiTitle->maximumWidth(), 39);
    EXPECT_EQ(board.ui.m_label_plAuxDiff->maximumWidth(), 153);
    EXPECT_EQ(board.ui.m_pGraphView->scene(), &board.m_scene);

    for (QWidget *hidden : {static_cast<QWidget *>(board.ui.m_wiTitle), static_cast<QWidget *>(board.ui.m_labelType),
                            static_cast<QWidget *>(board.ui.m_label_plRem), static_cast<QWidget *>(board.ui.m_btnPlay),
                            static_cast<QWidget *>(board.ui.m_btnMixAll), static_cast<QWidget *>(board.ui.m_btnNext),
                            static_cast<QWidget *>(board.ui.m_btnSkip), board.ui.m_effectGroup})
        EXPECT_TRUE(hidden->isHidden()) << hidden->objectName().toStdString();
    EXPECT_FALSE(board.ui.m_btnDelete->isHidden());
    EXPECT_FALSE(board.ui.effectCheck->isChecked());
    EXPECT_FALSE(board.ui.effectValueSS->isEnabled());
    EXPECT_EQ(board.ui.effectValueSS->maxLength(), 2);
    int at = 0;
    QString sixty = QStringLiteral("60");
    EXPECT_EQ(board.ui.effectValueFF->validator()->validate(sixty, at), QValidator::Acceptable);
    EXPECT_NE(board.ui.effectValueSS->validator()->validate(sixty, at), QValidator::Acceptable);
    EXPECT_FALSE(board.m_bLoading);
    EXPECT_EQ(board.m_iEditMode, 0);
    EXPECT_EQ(board.editMode(), 0);

    // The title lies above the location.
    const QObjectList kids = board.ui.widget_4->children();
    EXPECT_GT(kids.indexOf(board.ui.m_label_plPgm), kids.indexOf(board.ui.m_label_plID));
}

TEST(StoryBoardPanelForm, KeepsANameGivenBeforeTheForm)
{
    QWidget host;
    host.setObjectName(QStringLiteral("m_clipBoardWidget"));
    Ui::StoryBoard form;
    form.setupUi(&host);
    EXPECT_EQ(host.objectName(), QStringLiteral("m_clipBoardWidget"));
    EXPECT_EQ(host.size(), QSize(1620, 393));
}

TEST_F(StoryBoardPanel, EmptyPlaylistShowsZeroesAndDisablesTheCopyButtons)
{
    playlist.name = QString();
    board.showPlaylist(&playlist, false);
    EXPECT_EQ(board.ui.m_label_plClips->text(), QStringLiteral("000"));
    EXPECT_EQ(board.ui.m_label_plID->text(), playlist.location.toString());
    EXPECT_EQ(board.ui.m_label_plDur->text(), cmn::frames_text(0, false, 0, true));
    EXPECT_TRUE(board.ui.m_label_pAudio->auxText().isEmpty());
    EXPECT_EQ(board.ui.m_labelType->text(), QStringLiteral("Local"));
    EXPECT_FALSE(board.ui.m_btnCopyToLocal->isEnabled());
    EXPECT_FALSE(board.ui.m_btnCopyToLocalDummy->isEnabled());
    EXPECT_FALSE(board.ui.m_btnMelt->isEnabled());
    EXPECT_TRUE(board.ui.m_PLIndicationWidget->isHidden());
    EXPECT_TRUE(board.ui.m_label_plName->isHidden());
    EXPECT_TRUE(board.ui.m_label_plAuxDiff->text().isEmpty());
    EXPECT_EQ(board.ui.m_pGraphView->items().size(), 0);
}

TEST_F(StoryBoardPanel, ClipCountsAreThreeDigitsUpTo999)
{
    const std::pair<int, const char *> cases[] = {{0, "000"}, {7, "007"}, {42, "042"}, {999, "999"}, {1000, "999+"},
                                                  {4321, "999+"}};
    for (const auto &c : cases)
        EXPECT_EQ(StoryBoard::clipCountText(c.first), QLatin1String(c.second)) << c.first;
    for (int i = 0; i < 7; ++i)
        playlist.items.append(entry(QStringLiteral("10%1A").arg(i), 300));
    playlist.name = QStringLiteral("Highlights");
    board.showPlaylist(&playlist, false);
    EXPECT_EQ(board.ui.m_label_plClips->text(), QStringLiteral("007"));
    EXPECT_EQ(board.ui.m_label_plDur->text(), cmn::frames_text(30, false, 7 * 300, true));
    EXPECT_EQ(board.ui.m_label_plName->text(), QStringLiteral("Highlights"));
    EXPECT_FALSE(board.ui.m_label_plName->isHidden());
    EXPECT_TRUE(board.ui.m_btnMelt->isEnabled());
    EXPECT_EQ(board.ui.m_pGraphView->items().size(), 7);
}

TEST_F(StoryBoardPanel, NetworkEntriesEnableCopyingAndMarkTheIndicator)
{
    // Every entry marked local, but on another server than the local one.
    playlist.items.append(entry(QStringLiteral("100A"), 90, true, QStringLiteral("0a000002")));
    board.updatePlaylistInfo(&playlist);
    EXPECT_EQ(board.ui.m_labelType->text(), QStringLiteral("NETWORK"));
    EXPECT_TRUE(board.ui.m_PLIndicationWidget->isHidden());
    EXPECT_TRUE(board.ui.m_btnCopyToLocal->isEnabled());
    EXPECT_FALSE(board.ui.m_btnCopyToLocalDummy->isEnabled());

    playlist.items.append(entry(QStringLiteral("101A"), 90, false, QStringLiteral("0a000002")));
    board.updatePlaylistInfo(&playlist);
    EXPECT_FALSE(board.ui.m_PLIndicationWidget->isHidden());
    EXPECT_EQ(board.ui.m_PLIndicationWidget->styleSheet(), QStringLiteral("background-color: rgb(0, 255, 0);"));
    playlist.items[1].flag20 = true;  // a dummy clip
    board.updatePlaylistInfo(&playlist);
    EXPECT_EQ(board.ui.m_PLIndicationWidget->styleSheet(), QStringLiteral("background-color: rgb(102, 102, 102);"));
    EXPECT_TRUE(board.ui.m_btnCopyToLocalDummy->isEnabled());
}

TEST_F(StoryBoardPanel, AuxTextOnlyForAValidAuxClip)
{
    playlist.auxItem = entry(QStringLiteral("123C"), 60);
    const struct {
        ClipNum clip;
        bool shown;
    } cases[] = {{ClipNum(1, 2, 3, 3), true}, {ClipNum(1, 2, 3, 0), false}, {ClipNum(1, 2, 3, 7), false},
                 {ClipNum(-1, 2, 3, 3), false}, {ClipNum(1, 10, 3, 3), false}, {ClipNum(1, 2, -1, 3), false}};
    for (const auto &c : cases) {
        playlist.auxItem.clipNum = c.clip;
        board.updatePlaylistInfo(&playlist);
        const QString text = board.ui.m_label_pAudio->auxText();
        if (c.shown)
            EXPECT_EQ(text, c.clip.toString() + QStringLiteral("\nClip 123C\n00:00:02:00"));
        else
            EXPECT_TRUE(text.isEmpty()) << c.clip.toString().toStdString();
    }
}

TEST_F(StoryBoardPanel, LongTitlesAndNamesAreElidedWithTheWholeTextAsTip)
{
    const QFontMetrics fm(board.ui.m_label_plPgm->font());
    QString fits;
    while (fm.horizontalAdvance(fits + 'W') <= 112)
        fits += 'W';
    board.setTitle(fits);
    EXPECT_EQ(board.ui.m_label_plPgm->text(), fits);
    EXPECT_TRUE(board.ui.m_label_plPgm->toolTip().isEmpty());
    const QString tooLong = fits + QStringLiteral("WW");
    board.setTitle(tooLong);
    EXPECT_NE(board.ui.m_label_plPgm->text(), tooLong);
    EXPECT_TRUE(board.ui.m_label_plPgm->text().endsWith(QChar(0x2026)));
    EXPECT_EQ(board.ui.m_label_plPgm->toolTip(), tooLong);

    board.setInfoTexts(QStringLiteral("PL12"), tooLong, QStringLiteral("001"), QString(), QString());
    EXPECT_EQ(board.ui.m_label_plName->toolTip(), tooLong);
    EXPECT_TRUE(board.ui.m_label_plClipsIcon->isVisibleTo(&board));
    board.setInfoTexts(QStringLiteral("PL12"), fits, QString(), QString(), QString());
    EXPECT_TRUE(board.ui.m_label_plName->toolTip().isEmpty());
    EXPECT_FALSE(board.ui.m_label_plClipsIcon->isVisibleTo(&board));
}

TEST_F(StoryBoardPanel, DeleteAllAsksWhenSetAndSomethingIsShown)
{
    QSignalSpy removeAll(&board, &StoryBoard::sigRemoveAll);
    int asked = 0;
    bool answer = false;
    UIMode askedMode = UIModeNone;
    auto connection = QObject::connect(&board, &StoryBoard::sigShowConfirmDlg, [&](const UIMode &mode) {
        ++asked;
        askedMode = mode;
        return answer;
    });
    settings.m_bDlgForPlaylist = true;

    // Only an aux clip shown: asked, and "no" keeps everything.
    board.ui.m_label_pAudio->setAuxText(QStringLiteral("123C\nGoal\n00:00:02:00"));
    board.ui.m_btnClear->click();
    EXPECT_EQ(asked, 1);
    EXPECT_EQ(askedMode, ClipBoard);
    EXPECT_EQ(removeAll.count(), 0);

    playlist.items.append(entry(QStringLiteral("100A"), 90));
    board.showPlaylist(&playlist, false);
    board.ui.m_btnClear->click();
    EXPECT_EQ(asked, 2);
    EXPECT_EQ(board.ui.m_pGraphView->items().size(), 1);
    answer = true;
    board.ui.m_btnClear->click();
    EXPECT_EQ(removeAll.count(), 1);
    EXPECT_EQ(board.ui.m_pGraphView->items().size(), 0);

    // With no one to answer, the question reads as "no".
    QObject::disconnect(connection);
    board.showPlaylist(&playlist, false);
    board.ui.m_btnClear->click();
    EXPECT_EQ(removeAll.count(), 1);

    // Setting off: cleared at once.
    settings.m_bDlgForPlaylist = false;
    board.ui.m_btnClear->click();
    EXPECT_EQ(removeAll.count(), 2);
    EXPECT_EQ(board.ui.m_pGraphView->items().size(), 0);
}

TEST_F(StoryBoardPanel, ButtonsBecomeSignalsAndTheCopyButtonsActOnPress)
{
    QSignalSpy copy(&board, &StoryBoard::sigCopyToLocal);
    QSignalSpy melt(&board, &StoryBoard::sigMeltPlaylist);
    QSignalSpy sort(&board, &StoryBoard::sigSortByTc);
    QSignalSpy overwrite(&board, &StoryBoard::sigOverwrite);
    board.ui.m_btnCopyToLocal->setEnabled(true);
    board.ui.m_btnCopyToLocalDummy->setEnabled(true);
    board.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&board));
    QTest::mousePress(board.ui.m_btnCopyToLocal, Qt::LeftButton);
    ASSERT_EQ(copy.count(), 1);
    EXPECT_FALSE(copy.at(0).at(0).toBool());
    QTest::mouseRelease(board.ui.m_btnCopyToLocal, Qt::LeftButton);
    QTest::mousePress(board.ui.m_btnCopyToLocalDummy, Qt::LeftButton);
    ASSERT_EQ(copy.count(), 2);
    EXPECT_TRUE(copy.at(1).at(0).toBool());
    QTest::mouseRelease(board.ui.m_btnCopyToLocalDummy, Qt::LeftButton);
    board.ui.m_btnMelt->setEnabled(true);
    board.ui.m_btnMelt->click();
    board.ui.m_btnSortByTc->click();
    board.ui.m_chkOverwrite->click();
    EXPECT_EQ(melt.count(), 1);
    EXPECT_EQ(sort.count(), 1);
    ASSERT_EQ(overwrite.count(), 1);
    EXPECT_TRUE(overwrite.at(0).at(0).toBool());
}

TEST_F(StoryBoardPanel, EditModesSetTheControlsAndTheMarker)
{
    struct Case {
        int mode;
        bool control, scroll, checked, sort;
        Qt::PenStyle right;
    } cases[] = {{1, false, false, false, true, Qt::SolidLine},
                 {2, true, true, true, false, Qt::DashLine},
                 {0, true, true, false, true, Qt::SolidLine}};
    GraphView *view = board.ui.m_pGraphView;
    for (const Case &c : cases) {
        board.setEditMode(c.mode);
        EXPECT_EQ(board.editMode(), c.mode);
        EXPECT_EQ(view->m_iEditMode, c.mode);
        EXPECT_EQ(board.ui.m_wiControl->isEnabled(), c.control) << c.mode;
        EXPECT_EQ(view->horizontalScrollBar()->isEnabled(), c.scroll) << c.mode;
        EXPECT_EQ(board.ui.m_chkOverwrite->isChecked(), c.checked) << c.mode;
        EXPECT_EQ(board.ui.m_btnSortByTc->isEnabledTo(board.ui.widget_6), c.sort) << c.mode;
        ASSERT_NE(view->marker(), nullptr);
        EXPECT_EQ(view->marker()->m_penRight.style(), c.right) << c.mode;
    }
}

TEST_F(StoryBoardPanel, DeleteButtonRemovesTheSelectedEntry)
{
    for (int i = 0; i < 3; ++i)
        playlist.items.append(entry(QStringLiteral("10%1A").arg(i), 90));
    board.showPlaylist(&playlist, false);
    QSignalSpy removed(board.ui.m_pGraphView, &GraphView::sigRemoveClip);
    board.setCurrentItem(2, false);
    EXPECT_EQ(board.currentItem(), 2);
    board.ui.m_btnDelete->click();
    ASSERT_EQ(removed.count(), 1);
    EXPECT_EQ(removed.at(0).at(0).toInt(), 2);
    EXPECT_EQ(board.ui.m_pGraphView->items().size(), 2);
}

}  // namespace

namespace {

TEST_F(StoryBoardPanel, AuxLabelSpeaksForTheBoard)
{
    // A clip dropped on the label reaches the board's signal; the label
    // reads the board's edit mode.
    std::vector<QString> set;
    QObject::connect(&board, &StoryBoard::sigSetAuxClip, [&](const ClipNum &c) { set.push_back(c.toString()); });
    QMimeData mime;
    const ClipNum clip = ClipNum::fromString(QStringLiteral("456B"));
    mime.setData(QLatin1String(kDragData), clipNumImage(clip));
    QDropEvent drop(QPointF(5, 5), Qt::CopyAction, &mime, Qt::LeftButton, {});
    board.ui.m_label_pAudio->slotTestDrop(&drop);
    ASSERT_EQ(set.size(), 1u);
    EXPECT_EQ(set[0], QStringLiteral("456B"));
    int mode = -1;
    board.setEditMode(1);
    ASSERT_TRUE(QMetaObject::invokeMethod(&board, "editMode", Qt::DirectConnection, Q_RETURN_ARG(int, mode)));
    EXPECT_EQ(mode, 1);
    // The label's picture is among the resources.
    EXPECT_FALSE(QPixmap(QStringLiteral(":/KuvoCorvalManagerBrowser/Resources/IMG/icon_effect/audio2.png")).isNull());
}

}  // namespace
