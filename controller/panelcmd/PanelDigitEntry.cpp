// Digits typed on a panel: F1-F9 are 1-9 and F10 is 0, CLEAR takes the last
// digit back, ENTER confirms and MENU cancels. The entry edits the panel's
// typed timecode (eight digits HH MM SS FF) and checks every digit as it
// comes: against a pattern, or as a timecode.
#include "PanelCommands.h"

#include <QRegularExpression>

#include "PanelController.h"
#include "PanelKeyLed.h"
#include "RealPanelCtrlModule.h"

namespace {

constexpr int kKeyMenu = 1, kKeyClear = 2, kKeyEnter = 3, kKeyF1 = 6, kKeyF10 = 15;
// Data keys of the entry.
constexpr int kRangeEntry = 0, kEnterGenerated = 3, kListStepShown = 14, kListStepCount = 18;
constexpr int kSecondFieldOffset = 12;

QString digitText(const TcEntry &tc)
{
    QString out;
    for (unsigned char d : tc.digits)
        out += QChar('0' + d);
    return out;
}

}  // namespace

QString PanelCommands::entryTitleText(PanelController *panel, const QString &title, int hidden)
{
    const QString tc = panel->tcFrom().toString(cmn::drop_frame_display());
    const int shown = (8 - hidden) / 2 - hidden + 7;
    return title + QStringLiteral("     ") + tc.right(shown);
}

void PanelCommands::showEntryTitle(PanelController *panel, const QString &title, int hidden)
{
    panel->lcd().setTitle(entryTitleText(panel, title, hidden));
}

void PanelCommands::showListStepTitle(PanelController *panel, const QString &title, int hidden)
{
    const int steps = panel->data(kListStepCount).toInt();
    const QString tail = steps < 0   ? QStringLiteral("\nPrevious(%1)").arg(-steps)
                         : steps > 0 ? QStringLiteral("\nNext(%1)").arg(steps)
                                     : QStringLiteral("\n");
    panel->lcd().setTitle(entryTitleText(panel, title, hidden) + tail);
}

bool PanelCommands::entryDigitsValid(const PanelController *panel, const QString &pattern, int position)
{
    const TcEntry &tc = panel->tcFrom();
    if (!pattern.isEmpty()) {
        const QRegularExpression re(QRegularExpression::anchoredPattern(pattern));
        return re.match(digitText(tc)).hasMatch();
    }
    if (position == 0)
        return tc.digits[0] <= 2;
    return tcFromPanelInput(panel) >= 0;
}

void PanelCommands::panelSelectFromList(PanelController *panel, const DigitEntry &entry)
{
    if (!panel)
        return;
    const TitleDisplay show =
        entry.titleCallback ? entry.titleCallback
                            : TitleDisplay([](PanelController *p, const QString &t, int h) { showEntryTitle(p, t, h); });
    panel->setKeyFlag(kKeyClear);
    panel->setKeyFlags(kKeyF1, kKeyF10);
    if (entry.ownLeds) {
        panel->setAction(5);
        panel->setKeyFlag(kKeyEnter);
        panel->setKeyFlag(kKeyMenu);
        panel->enableKeyFlags();
        if (RealPanelCtrlModule *module = panel->id() < 3 ? RealPanelCtrlModule::instance() : nullptr)
            module->pushLedState(panel->id());
        setLed(panel, kKeyMenu, 0, true);
        setLed(panel, kKeyEnter, 0, true);
    } else {
        for (int key = kKeyF1; key <= kKeyF10; ++key)
            setLed(panel, key, 2, false);
    }
    PanelLcdState &st = panel->lcdState();
    st.m_strMsg = QStringLiteral("[MENU] Cancel\t\t[ENTER] OK");
    emit st.sigMsgChanged();

    m_tcBackup[panel->id()] = panel->tcFrom();
    const QString title = entry.title;
    const int hidden = entry.hidden;
    const QString pattern = entry.pattern;
    const int digits = entry.digits;
    panel->setFRangeHandler([this, show, title, hidden, pattern, digits](PanelController *p, int index) {
        const int base = p->data(kRangeEntry).toBool() ? kSecondFieldOffset : 0;
        const int position = p->lcdState().m_iCursor - base;
        if (position < 0 || position > 7)
            return;
        TcEntry &tc = p->typedTcFrom();
        const unsigned char previous = tc.digits[position];
        const unsigned char previousSecond = tc.digits[1];
        tc.digits[position] = static_cast<unsigned char>((index + 1) % 10);
        // An hour of 2x above 23 becomes 23.
        if (pattern.isEmpty() && position == 0 && tc.digits[0] == 2 && tc.digits[1] > 3)
            tc.digits[1] = 3;
        if (!entryDigitsValid(p, pattern, position)) {
            tc.digits[position] = previous;
            tc.digits[1] = position == 0 ? previousSecond : tc.digits[1];
            return;
        }
        p->typedDigitMap().insert(position, tc.digits[position]);
        p->setData(kListStepCount, 0);
        p->lcd().setCursor(p->lcdState().m_iCursor + 1);
        show(p, title, hidden);
        if (p->typedDigitMap().size() >= digits) {
            p->setData(kEnterGenerated, true);
            p->keyPressed(kKeyEnter, -1);
            p->lcd().setCursor(p->lcdState().m_iCursor + 7);
            p->setData(kEnterGenerated, false);
        }
    });
    panel->setKeyHandler(kKeyClear, [this, show, title, hidden](PanelController *p) {
        if (p->data(kListStepShown).toBool()) {
            show(p, title, hidden);
            p->setData(kListStepShown, false);
            return;
        }
        const int base = p->data(kRangeEntry).toBool() ? kSecondFieldOffset : 0;
        const int cursor = p->lcdState().m_iCursor;
        const int position = cursor - base;
        const int first = hidden + base;
        // The digit before the cursor gets its value from before the entry.
        const int back = position - 1;
        if (back >= hidden && back < 8)
            p->typedTcFrom().digits[back] = m_tcBackup.value(p->id()).digits[back];
        QMap<int, int> &typed = p->typedDigitMap();
        for (auto it = typed.begin(); it != typed.end();)
            it = it.key() >= back ? typed.erase(it) : std::next(it);
        show(p, title, hidden);
        int next = cursor > first ? cursor - 1 : first;
        if (next < 0)
            next = 0;
        p->lcd().setCursor(next);
    });
    panel->setKeyHandler(kKeyMenu, entry.menuAction);
    panel->setKeyHandler(kKeyEnter, entry.enterAction);
    panel->setData(kEnterGenerated, false);
    st.m_iCursorBase = hidden;
    panel->lcd().setCursor(hidden);
    show(panel, title, hidden);
    if (entry.mirror)
        confirmOnMainPanel(panel, false, -1);
}
