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
