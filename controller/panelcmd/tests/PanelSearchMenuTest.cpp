// The search and metadata menus of a panel whose dialog is open, on the
// started controller with a simulated panel: labels, what each soft key
// changes, and what reaches the dialogs.
#include "PanelCommandsFixture.h"

using namespace paneltest;

namespace {

// Key codes of the soft keys: A-D are 0-3, SHIFT+A to SHIFT+D 4-7.
int softKey(int k) { return k < 4 ? 16 + k : 112 + k; }
// F1-F9 type 1-9, F10 0.
int digitKey(int d) { return d == 0 ? 15 : 5 + d; }
constexpr int kMenu = 1, kEnter = 3;

int callsOf(MainController *mc, PanelDialogCall call)
{
    int n = 0;
    for (const MainController::PanelDialogRecord &r : mc->panelDialogCalls())
        n += r.call == call;
    return n;
}

QString digitsOf(const PanelController *panel)
{
    QString out;
    for (unsigned char d : panel->tcFrom().digits)
        out += QChar('0' + d);
    return out;
}

}  // namespace

TEST_F(Commands, MetadataMenuCyclesRatingTogglesColoursAndMenuAbandonsTheEdit)
{
    panel->metadata() = PanelMetadata();
    commands->showPanelMetadataMenu(panel.get());
    ASSERT_EQ(panel->action(), 10);
    EXPECT_EQ(panel->lcdState().m_strTitle, QStringLiteral("Metadata"));
    const auto &keys = panel->lcdState().m_softKeys;
    EXPECT_EQ(keys[0][0].text, QStringLiteral("Colors"));
    EXPECT_EQ(keys[0][1].text, QStringLiteral("***"));
    EXPECT_EQ(keys[0][2].text, QStringLiteral("Search"));
    EXPECT_TRUE(keys[0][3].highlighted);
    EXPECT_EQ(keys[0][3].text, QStringLiteral("CAM"));
    EXPECT_FALSE(keys[0][6].valid) << "Set TC needs a loaded clip";

    // Rating from -1, five presses; every change is stored as field 12.
    const int fieldsBefore = callsOf(mc, PanelDialogCall::MetadataField);
    for (int want : {0, 1, 2, -1, 0}) {
        key(softKey(1));
        EXPECT_EQ(panel->metadata().rating, want);
    }
    EXPECT_EQ(callsOf(mc, PanelDialogCall::MetadataField) - fieldsBefore, 5);
    EXPECT_EQ(mc->panelDialogCalls().last().value, 12);

    // Colours: key 3 twice sets bit 8, then clears it; MENU brings the
    // metadata keys back.
    key(softKey(0));
    EXPECT_EQ(keys[0][3].text, QStringLiteral(":#0000FF"));
    EXPECT_EQ(keys[0][7].text, QStringLiteral(":#FFFFFF"));
    key(softKey(3));
    EXPECT_EQ(panel->metadata().colors, 8);
    key(softKey(5));
    EXPECT_EQ(panel->metadata().colors, 8 | 32);
    key(softKey(3));
    EXPECT_EQ(panel->metadata().colors, 32);
    key(kMenu);
    EXPECT_EQ(keys[0][0].text, QStringLiteral("Colors"));
    EXPECT_EQ(panel->action(), 10);

    // The function keys go to the dialog with their codes.
    key(digitKey(3));
    EXPECT_EQ(mc->panelDialogCalls().last().call, PanelDialogCall::MetadataFKey);
    EXPECT_EQ(mc->panelDialogCalls().last().value, 8);

    // MENU abandons the edit: the record as the menu found it.
    key(kMenu);
    EXPECT_EQ(panel->metadata().rating, -1);
    EXPECT_EQ(panel->metadata().colors, 0);
    EXPECT_EQ(panel->action(), 1);
}

TEST_F(Commands, MetadataSearchKeyOpensTheGeneralSearchOnce)
{
    commands->showPanelMetadataMenu(panel.get());
    key(softKey(2));
    ASSERT_TRUE(waitUntil([&] { return callsOf(mc, PanelDialogCall::StartSearch) == 1; }, 10000));
    EXPECT_EQ(panel->action(), 11);
    EXPECT_EQ(panel->searchType(), 1);
    EXPECT_EQ(panel->lcdState().m_softKeys[0][2].text, QStringLiteral("Exec Search"));
}

TEST_F(Commands, SearchMenuArchiveFilterColoursResetAndSearch)
{
    commands->showPanelSearchMenu(panel.get());
    ASSERT_EQ(panel->action(), 11);
    ASSERT_TRUE(panel->cmd.searchDialogOpen);
    const auto &keys = panel->lcdState().m_softKeys;
    struct Step {
        int archive;
        const char *text;
        bool highlighted;
    };
    const Step steps[] = {{0, "Not Archived", true}, {2, "Archiving", true}, {3, "Archived", true}, {-1, "Archive", false}};
    EXPECT_EQ(keys[0][5].text, QStringLiteral("Archive"));
    EXPECT_FALSE(keys[0][5].highlighted);
    for (const Step &s : steps) {
        key(softKey(5));
        EXPECT_EQ(panel->searchRecord().archive, s.archive);
        EXPECT_EQ(keys[0][5].text, QLatin1String(s.text));
        EXPECT_EQ(keys[0][5].highlighted, s.highlighted);
    }
    // An archive value from elsewhere reads empty and goes back to "any".
    panel->searchRecord().archive = 1;
    panel->updateSoftKeys(true);
    EXPECT_EQ(keys[0][5].text, QString());
    key(softKey(5));
    EXPECT_EQ(panel->searchRecord().archive, -1);

    // Search colours: ENTER leaves the colour keys and runs the search.
    const int searches = callsOf(mc, PanelDialogCall::RunSearch);
    key(softKey(0));
    key(softKey(3));
    key(softKey(3));
    key(softKey(1));
    EXPECT_EQ(panel->searchRecord().colors, 2);
    key(kEnter);
    EXPECT_EQ(callsOf(mc, PanelDialogCall::RunSearch), searches + 1);
    EXPECT_EQ(keys[0][5].text, QStringLiteral("Archive"));

    // Rating and Reset; no search shown, so Reset runs none.
    key(softKey(1));
    EXPECT_EQ(panel->searchRecord().rating, 0);
    key(softKey(4));
    EXPECT_EQ(panel->searchRecord().rating, -1);
    EXPECT_EQ(panel->searchRecord().colors, 0);
    EXPECT_EQ(callsOf(mc, PanelDialogCall::RunSearch), searches + 1);

    // MENU keeps the state under mode 1 and leaves the menu.
    key(softKey(7));
    key(softKey(5));
    key(kMenu);
    EXPECT_FALSE(panel->cmd.searchDialogOpen);
    ASSERT_TRUE(panel->cmd.savedSearches.contains(1));
    EXPECT_TRUE(panel->cmd.savedSearches.value(1).network);
    EXPECT_EQ(panel->cmd.savedSearches.value(1).record.archive, 0);
    EXPECT_EQ(panel->action(), 1);
}

TEST_F(Commands, DateSearchTakesDatesThePatternAllows)
{
    commands->showPanelSearchMenu(panel.get());
    panel->setData(16, QDate(2026, 1, 1));
    key(softKey(6));
    const auto &keys = panel->lcdState().m_softKeys;
    EXPECT_EQ(keys[0][2].text, QStringLiteral("From Date"));
    EXPECT_TRUE(keys[0][2].highlighted);
    EXPECT_FALSE(keys[0][3].highlighted);
    EXPECT_TRUE(panel->lcdState().m_strTitle.startsWith(QStringLiteral("From: 26/01/01      To: --/--/--")));

    // "From Date" while the "from" date is typed: nothing.
    key(softKey(2));
    EXPECT_FALSE(panel->data(0).toBool());
    EXPECT_EQ(digitsOf(panel.get()), QStringLiteral("20260101"));

    // Month 13 is refused digit by digit; the cursor stays.
    for (int d : {2, 6, 1})
        key(digitKey(d));
    const int cursor = panel->lcdState().m_iCursor;
    key(digitKey(3));
    EXPECT_EQ(digitsOf(panel.get()), QStringLiteral("20261101"));
    EXPECT_EQ(panel->lcdState().m_iCursor, cursor);

    // CLEAR takes the month digit back; a good date confirms itself with
    // its sixth digit.
    key(2);
    const int applied = callsOf(mc, PanelDialogCall::DateApplied);
    for (int d : {0, 3, 0, 1})
        key(digitKey(d));
    EXPECT_EQ(digitsOf(panel.get()), QStringLiteral("20260301"));
    ASSERT_EQ(callsOf(mc, PanelDialogCall::DateApplied), applied + 1);
    EXPECT_EQ(panel->data(16).toDate(), QDate(2026, 3, 1));
    EXPECT_EQ(panel->searchRecord().from, QDate(2026, 3, 1));

    // "To Date" switches the field, 12 places on along the line; 31
    // February passes the pattern.
    panel->setData(17, QDate(2026, 1, 1));
    key(softKey(3));
    EXPECT_TRUE(panel->data(0).toBool());
    EXPECT_TRUE(keys[0][3].highlighted);
    EXPECT_FALSE(keys[0][2].highlighted);
    EXPECT_EQ(panel->data(16).toDate(), QDate(2026, 3, 1));
    EXPECT_EQ(panel->lcdState().m_iCursor, 14);
    for (int d : {2, 6, 0, 2, 3, 1})
        key(digitKey(d));
    EXPECT_EQ(digitsOf(panel.get()), QStringLiteral("20260231"));
    ASSERT_EQ(callsOf(mc, PanelDialogCall::DateApplied), applied + 2);
    EXPECT_EQ(mc->panelDialogCalls().last().value, 1);

    key(softKey(3));  // already on the "to" date: nothing
    EXPECT_TRUE(panel->data(0).toBool());
    key(softKey(4));
    EXPECT_FALSE(panel->data(17).toDate().isValid());
    EXPECT_TRUE(panel->lcdState().m_strTitle.contains(QStringLiteral("To: --/--/--")));

    // MENU leaves the date entry for the general search keys.
    key(kMenu);
    EXPECT_EQ(keys[0][6].text, QStringLiteral("Date"));
    EXPECT_FALSE(panel->data(1).toBool());
}

TEST_F(Commands, OtherAngleSearchByClipNumberHidesScopeAndNetwork)
{
    commands->showPanelAngleSearchMenu(panel.get());
    ASSERT_EQ(panel->searchType(), 4);
    // The search runs once the menu is up.
    ASSERT_TRUE(waitUntil([&] { return callsOf(mc, PanelDialogCall::RunSearch) == 1; }, 10000));
    const auto &keys = panel->lcdState().m_softKeys;
    EXPECT_EQ(keys[0][0].text, QStringLiteral("TC"));
    EXPECT_EQ(keys[0][1].text, QStringLiteral("Clips"));
    key(softKey(1));
    EXPECT_EQ(panel->cmd.searchScope, 2);
    EXPECT_EQ(keys[0][1].text, QStringLiteral("Records"));
    EXPECT_EQ(callsOf(mc, PanelDialogCall::RunSearch), 2);

    key(softKey(0));
    EXPECT_TRUE(panel->cmd.angleByNumber);
    EXPECT_EQ(keys[0][0].text, QStringLiteral("Clip number"));
    EXPECT_FALSE(keys[0][1].valid);
    EXPECT_FALSE(keys[0][7].valid);
    EXPECT_EQ(callsOf(mc, PanelDialogCall::RunSearch), 3);
    const bool network = panel->cmd.searchNetwork;
    key(softKey(1));
    key(softKey(7));
    EXPECT_EQ(panel->cmd.searchScope, 2);
    EXPECT_EQ(panel->cmd.searchNetwork, network);
    EXPECT_EQ(callsOf(mc, PanelDialogCall::RunSearch), 3);

    key(kEnter);
    EXPECT_EQ(mc->panelDialogCalls().last().call, PanelDialogCall::TakeAngle);
    key(kMenu);
    EXPECT_FALSE(panel->cmd.searchDialogOpen);
    EXPECT_EQ(panel->cmd.savedSearches.value(4).scope, 2);
    EXPECT_EQ(panel->action(), 1);
}

TEST_F(Commands, SetTcSourceStepsByLoadedClipOnlyInHfrModeOne)
{
    struct Case {
        int hfr, source;
        bool loaded;
        int next;
        const char *text;
    };
    const Case cases[] = {
        {1, 0, false, 1, "In TC"},   {1, 1, true, 2, "Current TC"}, {1, 1, false, 0, "Start TC"},
        {1, 2, true, 0, "Start TC"}, {1, 7, true, 2, "Current TC"}, {1, 7, false, 1, "In TC"},
        {0, 0, true, 0, "Start TC"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << "hfr " << c.hfr << " source " << c.source << " loaded " << c.loaded);
        settings->HfrTcMode = c.hfr;
        panel->cmd.setTcSource = c.source;
        commands->showPanelSetTcMenu(panel.get());
        EXPECT_EQ(panel->action(), 5);
        EXPECT_FALSE(panel->data(4).toBool()) << "no clip loaded on the channels";
        panel->setData(4, c.loaded);
        key(softKey(0));
        EXPECT_EQ(panel->cmd.setTcSource, c.next);
        EXPECT_EQ(panel->lcdState().m_softKeys[0][0].text, QLatin1String(c.text));
        key(kMenu);  // the entry cancelled: the panel back to normal
        EXPECT_EQ(panel->action(), 1);
    }
}

TEST_F(Commands, ClipNameSearchKeepsOnlyTheNetworkKey)
{
    commands->showPanelSearchMenu(panel.get());
    commands->showPanelClipNameSearch(panel.get());
    EXPECT_EQ(panel->searchType(), 3);
    EXPECT_FALSE(panel->keyFlag(kEnter));
    const auto &keys = panel->lcdState().m_softKeys;
    for (int k = 0; k < 7; ++k)
        EXPECT_FALSE(keys[0][k].valid) << k;
    key(softKey(7));
    EXPECT_TRUE(panel->cmd.searchNetwork);
    EXPECT_TRUE(panel->cmd.savedSearches.value(3).network);
    // The local server is of kind 21: the label never lights.
    EXPECT_EQ(keys[0][7].text, QStringLiteral("Network"));
    EXPECT_FALSE(keys[0][7].highlighted);
}

class OtherKindServer : public Commands {
protected:
    void configureLocal(ScriptedServer &local) override { local.settings.model = 20; }
};

TEST_F(OtherKindServer, NetworkLabelLightsWithTheFlag)
{
    commands->showPanelSearchMenu(panel.get());
    const auto &keys = panel->lcdState().m_softKeys;
    EXPECT_FALSE(keys[0][7].highlighted);
    key(softKey(7));
    EXPECT_TRUE(keys[0][7].highlighted);
    // The timecode search shows the same key; its scope steps 1, 2, 3, 1.
    key(softKey(3));
    EXPECT_EQ(panel->searchType(), 2);
    EXPECT_FALSE(keys[0][0].valid);
    EXPECT_FALSE(keys[0][5].valid);
    EXPECT_TRUE(keys[0][7].highlighted);
    for (const char *want : {"Records", "Clips + Records", "Clips"}) {
        key(softKey(1));
        EXPECT_EQ(keys[0][1].text, QLatin1String(want));
    }
    // Cancelling the timecode entry returns to the general search.
    key(kMenu);
    EXPECT_EQ(panel->searchType(), 1);
    EXPECT_EQ(keys[0][3].text, QStringLiteral("Search TC"));
    key(softKey(7));
    EXPECT_FALSE(keys[0][7].highlighted);
}

TEST_F(Commands, MainMenuSearchKeyOpensTheSearchMenuOnLive)
{
    mc->pgmController(1)->m_iSourceType = 1;
    mc->pgmController(2)->m_iSourceType = 1;
    commands->refreshPanel(panel.get());
    key(kMenu);  // menu 1
    ASSERT_TRUE(panel->menuShown());
    ASSERT_EQ(panel->lcdState().m_softKeys[1][2].text, QStringLiteral("Search"));
    key(softKey(2));
    ASSERT_TRUE(waitUntil([&] { return panel->action() == 11; }, 10000));
    EXPECT_EQ(panel->lcdState().m_strTitle, QStringLiteral("Search"));
    EXPECT_EQ(panel->lcdState().m_softKeys[0][3].text, QStringLiteral("Search TC"));
    key(kEnter);
    EXPECT_EQ(mc->panelDialogCalls().last().call, PanelDialogCall::RunSearch);
    key(kMenu);
    EXPECT_EQ(panel->action(), 1);
    EXPECT_FALSE(panel->cmd.searchDialogOpen);
}
