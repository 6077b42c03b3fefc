// Yes/no questions on a panel: MENU answers no, ENTER yes. The main panel
// also gets the question in a dialog on screen; answering either one
// answers once and closes the other.
#include "PanelCommands.h"

#include <QPointer>
#include <QTimer>

#include "PanelController.h"
#include "RealPanelCtrlModule.h"

namespace {

constexpr int kKeyMenu = 1, kKeyEnter = 3;
// Panel data: the ENTER action asked a follow-up question.
constexpr int kFollowUpAsked = 11;

}  // namespace

void PanelCommands::panelConfirm(PanelController *panel, const QString &question,
                                 const PanelCommandHost::PanelAction &onEnter,
                                 const PanelCommandHost::PanelAction &onMenu)
{
    if (!panel)
        return;
    panel->pushAction();
    panel->setAction(6);
    const bool settingsMode = panel->cmd.settingsMode;
    if (settingsMode) {
        panel->saveKeyFlags();
        panel->clearKeyFlags();
    }
    panel->setKeyFlag(kKeyMenu);
    panel->setKeyFlag(kKeyEnter);
    panel->enableKeyFlags();
    if (RealPanelCtrlModule *module = panel->id() == 1 || panel->id() == 2 ? RealPanelCtrlModule::instance() : nullptr)
        module->pushLedState(panel->id());
    setLed(panel, kKeyMenu, 0, true);
    setLed(panel, kKeyEnter, onEnter ? 0 : 2, bool(onEnter));
    panel->setKeyHandler(kKeyMenu, [this, onMenu, settingsMode](PanelController *p) {
        if (onMenu)
            onMenu(p);
        restorePanelAction(p);
        if (settingsMode)
            p->restoreKeyFlags();
    });
    panel->setKeyHandler(kKeyEnter, [this, onEnter](PanelController *p) {
        if (onEnter)
            onEnter(p);
        if (!p->data(kFollowUpAsked).toBool())
            restorePanelAction(p);
    });
    panel->lcd().setTitle(question);
    PanelLcdState &st = panel->lcdState();
    st.m_strMsg = onEnter ? QStringLiteral("[MENU] Cancel\t\t[ENTER] OK") : QStringLiteral("[MENU] Cancel");
    emit st.sigMsgChanged();
}

void PanelCommands::showPanelConfirm(PanelController *panel, bool simple, int type)
{
    if (!panel)
        return;
    const int buttons = simple ? 4 : type == -1 ? 2 : type;
    const QPointer<PanelController> guard(panel);
    m_mc->openPanelConfirmDialog(panel, buttons, [guard](int result) {
        // 2: closed by a newer question, which answers for itself. The key
        // goes to the panel once the dialog gave its keys back.
        if (!guard || (result != 0 && result != 1))
            return;
        const int key = result == 1 ? kKeyEnter : kKeyMenu;
        QTimer::singleShot(0, guard.data(), [guard, key] {
            if (guard)
                guard->keyPressed(key, -1);
        });
    });
}

void PanelCommands::confirmOnMainPanel(PanelController *panel, bool simple, int type)
{
    if (panel && panel->id() == m_mc->mainPanelId())
        showPanelConfirm(panel, simple, type);
}

void PanelCommands::panelCancelNetworkCopy(PanelController *panel)
{
    if (!panel)
        return;
    panel->setAction(6);
    panel->setKeyFlag(kKeyMenu);
    panel->setKeyFlag(kKeyEnter);
    panel->enableKeyFlags();
    if (RealPanelCtrlModule *module = panel->id() == 1 || panel->id() == 2 ? RealPanelCtrlModule::instance() : nullptr)
        module->pushLedState(panel->id());
    setLed(panel, kKeyMenu, 0, false);
    setLed(panel, kKeyEnter, 0, false);
    panel->setKeyHandler(kKeyEnter, [this](PanelController *p) {
        m_mc->cancelTransfersAt(ClipLoc(p->m_iPage, p->m_iBank, p->m_iIndex));
        refreshPanel(p);
    });
    panel->setKeyHandler(kKeyMenu, [this](PanelController *p) { refreshPanel(p); });
    panel->lcd().setTitle(QStringLiteral("Network Copy\nCancel network copy?"));
    PanelLcdState &st = panel->lcdState();
    st.m_strMsg = QStringLiteral("[MENU]Do not cancel copy     [ENTER]Cancel copy");
    emit st.sigMsgChanged();
    confirmOnMainPanel(panel, false, -1);
}
