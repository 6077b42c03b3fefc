// What the panel commands reach of the windows through the main controller:
// the confirmation dialog of a panel's question, the browser's controls and
// the settings window.
#include "MainController.h"

#include "ConfirmDialog.h"
#include "UIBrowser.h"

void MainController::closePanelQuestion(const PanelController *panel)
{
    ConfirmDialog *dialog = ConfirmDialog::current();
    if (dialog && dialog->isVisible() && dialog->panel() == panel)
        dialog->done(2);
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
