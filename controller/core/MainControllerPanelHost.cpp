// What the panel commands reach of the windows through the main controller:
// the confirmation dialog of a panel's question, the browser's controls and
// the settings window.
#include "MainController.h"

#include <QPointer>
#include <QTimer>

#include "ConfirmDialog.h"
#include "PanelCommands.h"
#include "PanelController.h"
#include "PanelLcdController.h"
#include "UIBrowser.h"
#include "XAVCServerController.h"

void MainController::closePanelQuestion(const PanelController *panel)
{
    ConfirmDialog *dialog = ConfirmDialog::current();
    if (dialog && dialog->isVisible() && dialog->panel() == panel)
        dialog->closeForNewerQuestion();
}

void MainController::setPanelControlsEnabled(bool panelControls, bool third)
{
    if (UIBrowser *browser = UIBrowser::instance())
        browser->setPanelControlsEnabled(panelControls, third);
}

UISetting *MainController::settingWindow() const
{
    UIBrowser *browser = UIBrowser::instance();
    return browser ? browser->settingWidget() : nullptr;
}

void MainController::setControllerCamMode(int mode)
{
    m_iClipSelMode = mode;
    if (m_pBrowser)
        m_pBrowser->setCamMode(mode);
}

bool MainController::panelQuestionOpen() const
{
    const ConfirmDialog *dialog = ConfirmDialog::current();
    return dialog && dialog->isVisible();
}

void MainController::openPanelConfirmDialog(PanelController *panel, int buttonType, std::function<void(int)> answered)
{
    closePanelQuestion(panel);
    auto *dialog = new ConfirmDialog(panel, false);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    connect(&panel->lcd(), &PanelLcdController::sigShowTitle, dialog, &ConfirmDialog::showMessage,
            Qt::QueuedConnection);
    connect(dialog, &QDialog::finished, this, [answered](int result) {
        if (answered)
            answered(result);
    });
    const QString question = panel->lcdState().m_strTitle;
    panel->lcd().setTitle(question);
    dialog->openMessage(question, QStringLiteral("Confirm"), buttonType);
}

void MainController::cancelTransfersAt(const ClipLoc &loc)
{
    // The manager answers each cancel: asked from the request worker.
    const std::shared_ptr<XAVCServerController> link = m_serverCtrl;
    if (link)
        postManagerRequest([link, loc] { link->cancelClipTransfers(loc); });
}

void MainController::confirmInDialog(PanelController *panel, const QString &message, const QString &title,
                                     std::function<void(bool)> answered)
{
    if (panel)
        closePanelQuestion(panel);
    auto *dialog = new ConfirmDialog(panel, false);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    const QPointer<PanelController> guard(panel);
    const bool withPanel = panel != nullptr;
    connect(dialog, &QDialog::finished, this, [guard, withPanel, answered](int result) {
        // With a panel the answer goes through its keys: OK is ENTER, any
        // other end MENU.
        if (withPanel && guard) {
            const int key = result == 1 ? PanelController::kEnter : PanelController::kMenu;
            QTimer::singleShot(0, guard.data(), [guard, key] {
                if (guard)
                    guard->keyPressed(key, -1);
            });
        }
        if (answered)
            answered(result == 1);
    });
    // OK and cancel: this dialog's simple form (type 4) has no OK, and the
    // question must be answerable with yes.
    dialog->openMessage(message, title, 2);
}

void MainController::panelDialogCall(PanelController *panel, PanelDialogCall call, int value)
{
    if (!panel)
        return;
    PanelDialogRecord record{panel->id(), call, value, {}};
    if (call == PanelDialogCall::RunSearch || call == PanelDialogCall::TcSearch)
        record.criteria = panel->searchCriteria(panel->searchRecord());
    // Only the latest calls are kept: a long session presses many keys.
    if (m_panelDialogCalls.size() >= 100)
        m_panelDialogCalls.removeFirst();
    m_panelDialogCalls << record;
    // The general search's dialog is the panel's search menu for now.
    if (call == PanelDialogCall::StartSearch)
        PanelCommands::attach(this)->showPanelSearchMenu(panel);
}
