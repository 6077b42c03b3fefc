// Record-train modes of an output channel: the live record trains of a
// server, or recorded files the operator picks in the channel's record-train
// dialog (one for channel 1, one for channel 2).
#include "MainController.h"

#include "PanelCommands.h"
#include "PanelController.h"
#include "PgmController.h"
#include "PortSyncSuspender.h"
#include "SettingData.h"
#include "UIBrowser.h"
#include "UIRecordTrainSelect.h"
#include "XAVCServerController.h"

PgmController *MainController::recTrainChannel(PgmNum iPgm) const
{
    // With one channel the lower view stands for channel 1.
    const PgmNum pgm = iPgm == 2 && pgmCount() < 2 ? 1 : iPgm;
    return m_mapPgms.value(pgm).get();
}

UIRecordTrainSelect *MainController::recTrainDialog(PgmNum iPgm)
{
    const PgmNum pgm = iPgm == 2 && pgmCount() < 2 ? 1 : iPgm;
    if (pgm != 1 && pgm != 2)
        return nullptr;
    QPointer<UIRecordTrainSelect> &dialog = m_recTrainDialogs[pgm - 1];
    if (!dialog) {
        dialog = new UIRecordTrainSelect(m_pMainWindow);
        connect(dialog, &UIRecordTrainSelect::sigLoadServerRecords, this,
                [this](const QString &id, int p) { loadServerRecords(id, p); });
    }
    return dialog;
}

bool MainController::setRecTrainModeLive(PgmNum iPgm, QString strServerId)
{
    PgmController *pgm = recTrainChannel(iPgm);
    if (!pgm || !m_serverCtrl || !m_serverCtrl->canSharePlay(pgm->m_iOutPort, strServerId))
        return false;
    if (UIRecordTrainSelect *dialog = recTrainDialog(pgm->m_iPgm))
        for (int cam = 1; cam <= UIRecordTrainSelect::kCameras; ++cam)
            dialog->clearCamBox(cam);
    PortSyncSuspender suspend(pgm->m_pCtrlPanel);
    const bool wasFile = pgm->m_iRecTrainMode != 0;
    pgm->m_iRecTrainMode = 0;
    pgm->m_strLiveServerId = strServerId;
    // Back from recorded files the local channel starts on its own camera.
    if (strServerId == m_strLocalServerId && wasFile)
        pgm->m_iCam = nextEnabledCam(pgm->m_iPgm);
    pgm->m_recordTrains = m_serverCtrl->recordTrainsOf(strServerId);
    pgm->resetInOut();
    pgm->loadCam(true);
    return true;
}

bool MainController::setRecTrainModeSelectedFile(PgmNum iPgm, QString strServerId)
{
    PgmController *pgm = recTrainChannel(iPgm);
    UIRecordTrainSelect *dialog = recTrainDialog(iPgm);
    if (!pgm || !dialog || !m_serverCtrl || !m_serverCtrl->canSharePlay(pgm->m_iOutPort, strServerId))
        return false;
    dialog->setPgm(pgm->m_iPgm);
    dialog->setServerId(strServerId);
    dialog->updateTrainList();
    if (m_pBrowser) {
        const QRect area = m_pBrowser->rect();
        dialog->move(m_pBrowser->mapToGlobal(area.center()) - dialog->rect().center());
    }
    m_iRecTrainVisible.storeRelease(1);
    const int result = dialog->exec();
    m_iRecTrainVisible.storeRelease(0);
    if (result != QDialog::Accepted || !m_serverCtrl->canSharePlay(pgm->m_iOutPort, strServerId) ||
        dialog->selectedTrains().isEmpty())
        return false;
    pgm->resetInOut();
    pgm->m_iRecTrainMode = 1;
    pgm->m_recordTrains = dialog->selectedTrains();
    pgm->m_strLiveServerId = strServerId;
    const int cam = pgm->m_iCam;
    // The channel refuses to play the camera it is on: it plays none for
    // the moment.
    pgm->m_iCam = 255;
    {
        PortSyncSuspender suspend(pgm->m_pCtrlPanel);
        TimeCode start;
        start.frames = 0;
        const int mode = m_pSetting && m_pSetting->m_iDefaultCueupMode == 0 ? 2 : 1;
        if (!pgm->playCamRecordTrain(cam, mode, true, &start))
            pgm->m_iCam = cam;
    }
    for (const std::shared_ptr<PanelController> &panel : m_mapPanels)
        if (panel.get() == pgm->m_pCtrlPanel && isPanelConnected(panel->id()) && !panel->cmd.playlistMode)
            PanelCommands::attach(this)->refreshPanel(panel.get());
    return true;
}

void MainController::recTrainInfoUpdated(RecordTrain train)
{
    for (const QPointer<UIRecordTrainSelect> &dialog : m_recTrainDialogs)
        if (dialog && dialog->isVisible())
            dialog->recordUpdated(train);
}

bool MainController::canOpenRecTrainFile(QString, PgmNum iPgm, QString strFileName)
{
    const UIRecordTrainSelect *dialog = recTrainDialog(iPgm);
    RecordTrain train;
    if (!dialog || !m_serverCtrl || !dialog->findRecord(strFileName, &train))
        return false;
    return m_serverCtrl->isRecordTrainFormatPlayable(train, false);
}

void MainController::loadServerRecords(QString strId, PgmNum iPgm)
{
    UIRecordTrainSelect *dialog = recTrainDialog(iPgm);
    if (!dialog || !recTrainChannel(iPgm) || !m_serverCtrl)
        return;
    dialog->setServerId(strId);
    dialog->setRecords(m_serverCtrl->recordTrainsOf(strId));
    if (strId == m_strLocalServerId)
        return;
    // Another server's records are asked for away from the GUI thread; the
    // table fills again when they are in.
    const QPointer<UIRecordTrainSelect> guard(dialog);
    const std::shared_ptr<XAVCServerController> link = m_serverCtrl;
    link->askRemoteAnswers(-1, strId, true, [guard, link, strId] {
        if (guard && guard->serverId() == strId)
            guard->setRecords(link->recordTrainsOf(strId));
    });
}

bool MainController::settingsOpened() { return m_pUISetting && m_pUISetting->isVisible(); }

bool MainController::upRecTrainViewOpended()
{
    return m_recTrainDialogs[0] && m_recTrainDialogs[0]->isVisible();
}

bool MainController::downRecTrainViewOpended()
{
    return m_recTrainDialogs[1] && m_recTrainDialogs[1]->isVisible();
}
