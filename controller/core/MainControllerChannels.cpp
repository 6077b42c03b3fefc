// Output channels, playlist controllers and the wiring of the windows'
// signals to the main controller.
#include "MainController.h"

#include <QPushButton>

#include "AppClipManager.h"
#include "ClipName.h"
#include "CutOutWidget.h"
#include "GraphView.h"
#include "PgmController.h"
#include "Playlist.h"
#include "PlaylistController.h"
#include "PlaylistMng.h"
#include "ServerListWidget.h"
#include "SettingData.h"
#include "SplashWindow.h"
#include "StoryBoard.h"
#include "UIBrowser.h"
#include "UISetting.h"
#include "XAVCServerController.h"

int MainController::mainPanelId() const
{
    if (!m_pSetting)
        return 0;
    for (auto it = m_pSetting->PanelConfig.constBegin(); it != m_pSetting->PanelConfig.constEnd(); ++it)
        if (it.value() & 1)
            return it.key();
    return 0;
}

int MainController::pgmCount() const { return m_serverCtrl ? m_serverCtrl->localPgmPortMap().size() : 0; }

int MainController::nextEnabledCam(PgmNum pgm) const
{
    // Channel i starts on the i-th enabled camera, or on the first one when
    // there are fewer cameras than channels.
    const QVector<int> cams = m_serverCtrl ? m_serverCtrl->enabledPorts() : QVector<int>();
    if (cams.isEmpty())
        return 1;
    int index = 0;
    while (index < 31 && (1 << index) != pgm)
        ++index;
    return index < cams.size() ? cams.at(index) : cams.first();
}

void MainController::updatePgmInfo(PgmNum pgm)
{
    if (const std::shared_ptr<PgmController> p = m_mapPgms.value(pgm))
        p->showInfo();
}

void MainController::updateControlStatus(PgmNum pgm) { updatePgmInfo(pgm); }

void MainController::updateAllPgmInfo()
{
    for (PgmNum pgm : m_mapPgms.keys())
        updatePgmInfo(pgm);
}

void MainController::createPgmControllers()
{
    if (!m_serverCtrl)
        return;
    const QString localId = m_serverCtrl->localServerId();
    for (int i = 0; i < m_serverCtrl->localPgmPortMap().size() && i < 31; ++i) {
        const PgmNum c = 1 << i;
        const int port = nextEnabledCam(c);
        m_serverCtrl->setPgmPort(c, port);
        auto pgm = std::make_shared<PgmController>(m_serverCtrl.get(), c, port);
        pgm->setCurrentServer(localId);
        pgm->m_strClipServerId = localId;
        pgm->m_strHomeServerId = localId;
        QObject *viewer = nullptr;
        if (m_pBrowser)
            for (int v = 0; v < UIBrowser::kViewers; ++v)
                if (m_pBrowser->viewerChannel(v) == c)
                    viewer = m_pBrowser->viewer(v);
        pgm->setViewer(viewer, m_pBrowser);
        m_mapPgms.insert(c, pgm);

        int d = c;
        if (c == 1 && m_serverCtrl->localPgmPortMap().size() < 2)
            d = 2;
        if (m_pBrowser && (d == 1 || d == 2))
            m_pBrowser->loopPlayButton(d == 1)->setEnabled(false);
        updatePgmInfo(c);

        auto playlistCtrl = std::make_shared<PlaylistController>(nullptr, nullptr, nullptr);
        m_listPlaylistCtrls.append(playlistCtrl);
        playlistCtrl->setObjectName(QStringLiteral("PlaylistController_PGM%1").arg(c));
        m_mapPgmPlaylistCtrls.insert(c, playlistCtrl);
        connect(pgm.get(), &PgmController::sigLoad, this, &MainController::pgmLoad);
    }
    assignPgmsToPanels();
}

void MainController::assignPgmsToPanels()
{
    // Panel mode 0 gives every channel to every panel; otherwise panel n
    // drives the channel with number n.
    m_mapPanelPgms.clear();
    const int mode = m_pSetting ? m_pSetting->m_iPanelMode : 0;
    for (auto it = m_mapPanels.constBegin(); it != m_mapPanels.constEnd(); ++it) {
        QList<std::shared_ptr<PgmController>> list;
        for (auto p = m_mapPgms.constBegin(); p != m_mapPgms.constEnd(); ++p)
            if (mode == 0 || it.key() == 255 || p.key() == it.key())
                list.append(p.value());
        m_mapPanelPgms.insert(it.key(), list);
        for (const std::shared_ptr<PgmController> &p : list)
            if (!p->m_pCtrlPanel || it.key() == mainPanelId())
                p->m_pCtrlPanel = it.value().get();
    }
    for (auto p = m_mapPgms.constBegin(); p != m_mapPgms.constEnd(); ++p)
        p.value()->m_pPanel = m_mapPanels.value(p.key()).get();
}

QList<std::shared_ptr<PgmController>> MainController::pgmControllersOfPanel(const PanelController *panel) const
{
    return panel ? m_mapPanelPgms.value(panel->id()) : QList<std::shared_ptr<PgmController>>();
}

PgmController *MainController::pgmControllerForPanel(const PanelController *panel) const
{
    const QList<std::shared_ptr<PgmController>> list = pgmControllersOfPanel(panel);
    return list.isEmpty() ? nullptr : list.first().get();
}

PlaylistController *MainController::playlistControllerForPanel(const PanelController *panel, bool) const
{
    if (!panel)
        return m_mainPlaylistCtrl.get();
    QMutexLocker lock(&m_playlistMutex);
    return m_mapPanelPlaylistCtrls.value(panel->id()).get();
}

std::shared_ptr<PlaylistController> MainController::panelPlaylistController(int panelId) const
{
    QMutexLocker lock(&m_playlistMutex);
    return m_mapPanelPlaylistCtrls.value(panelId);
}

QList<std::shared_ptr<PlaylistController>> MainController::playlistControllers() const
{
    QMutexLocker lock(&m_playlistMutex);
    return m_listPlaylistCtrls;
}

StoryBoard *MainController::storyBoard() const { return m_pBrowser ? m_pBrowser->ui.m_clipBoardWidget : nullptr; }

void MainController::createPlaylistControllers()
{
    if (m_mainPlaylistCtrl)
        if (Playlist *current = m_mainPlaylistCtrl->curPlaylist())
            if (current->panelLockCount > 0)
                --current->panelLockCount;
    m_mainPlaylistCtrl = std::make_shared<PlaylistController>(nullptr, nullptr, nullptr);
    m_mainPlaylistCtrl->setObjectName(QStringLiteral("PlaylistController_Main"));
    // With no panel the storyboard follows the main controller's own
    // playlist controller, under no channel title.
    if (!anyPanelEnabled()) {
        m_mainPlaylistCtrl->connectStoryBoard(storyBoard());
        if (StoryBoard *board = storyBoard())
            board->setTitle(QString());
    }
    m_mainPlaylistCtrl->setBrowser(m_pBrowser);
    {
        QMutexLocker lock(&m_playlistMutex);
        m_listPlaylistCtrls.clear();
        for (const std::shared_ptr<PlaylistController> &c : m_mapPgmPlaylistCtrls)
            if (c)
                m_listPlaylistCtrls.append(c);
    }
    const int firstPanel = mainPanelId();
    const QMap<int, std::shared_ptr<PanelController>> panels = m_mapPanels;
    for (auto it = panels.constBegin(); it != panels.constEnd(); ++it) {
        if (!m_mapPanelPgms.contains(it.key()))
            m_mapPanelPgms.insert(it.key(), {});
        const QList<std::shared_ptr<PgmController>> pgms = pgmControllersOfPanel(it.value().get());
        PgmController *first = pgms.isEmpty() ? nullptr : pgms.at(0).get();
        PgmController *second = pgms.size() >= 2 ? pgms.at(1).get() : nullptr;
        auto ctrl = std::make_shared<PlaylistController>(it.value().get(), first, second);
        {
            // Other threads walk the list under the mutex.
            QMutexLocker lock(&m_playlistMutex);
            m_listPlaylistCtrls.append(ctrl);
        }
        ctrl->setObjectName(QStringLiteral("PlaylistController_Panel%1").arg(it.key()));
        if (firstPanel == it.key())
            ctrl->connectStoryBoard(storyBoard());
        {
            QMutexLocker lock(&m_playlistMutex);
            m_mapPanelPlaylistCtrls.insert(it.key(), ctrl);
        }
        ctrl->setBrowser(m_pBrowser);
        connect(ctrl.get(), &PlaylistController::sigPlaylistLimitReached, this, &MainController::playlistLimitReached);
    }
    // Initial playlists of the panels and of the main controller.
    static const char *const kInitial[] = {"PL11", "PL21", "PL31"};
    int n = 0;
    for (auto it = panels.constBegin(); it != panels.constEnd() && n < 3; ++it, ++n)
        if (const std::shared_ptr<PlaylistController> c = panelPlaylistController(it.key()))
            c->setCurPlaylist(ClipLoc::fromString(QLatin1String(kInitial[n])), true, false);
    m_mainPlaylistCtrl->setCurPlaylist(ClipLoc::fromString(QLatin1String(kInitial[0])), false, false);
}

void MainController::connectUiSignals()
{
    connect(this, &MainController::sigClearAllClips, this, &MainController::clearAllClips,
            Qt::ConnectionType(Qt::QueuedConnection | Qt::UniqueConnection));
    connect(this, &MainController::sigCloseApp, this, &MainController::quit, Qt::QueuedConnection);
    if (auto *window = qobject_cast<KuvoCorvalManagerBrowser *>(m_pMainWindow))
        connect(window, &KuvoCorvalManagerBrowser::sigExit, this, &MainController::exit);
    if (UIBrowser *b = m_pBrowser) {
        connect(b, &UIBrowser::sigExit, this, &MainController::exit);
        connect(b, &UIBrowser::sigCursorChanged, this, &MainController::cursorChanged);
        connect(b, &UIBrowser::sigNetworkCursorChanged, this, &MainController::remoteCursorChanged);
        connect(b, &UIBrowser::sigCursorDbClicked, this, &MainController::cursorDbClicked);
        connect(b, &UIBrowser::sigGotoPage, this, &MainController::gotoPage);
        connect(b, &UIBrowser::sigGotoBank, this, &MainController::gotoBank);
        connect(b, &UIBrowser::sigCanChangeToUIMode, this, &MainController::canChangeToUIMode);
        connect(b, &UIBrowser::sigPrepareToChangeUIMode, this, &MainController::prepareToChangeUIMode);
        connect(b, &UIBrowser::sigSync, this, &MainController::sync);
        connect(b, &UIBrowser::sigCopyModeChanged, this, &MainController::shortcutToggleClipSelMode);
        connect(b, &UIBrowser::sigCutoutLive, this, &MainController::cutoutLive);
        connect(b, &UIBrowser::sigCutoutAutoStill, this, &MainController::autoStill);
        connect(b, &UIBrowser::sigCutoutAutoPlay, this, &MainController::autoPlay);
        connect(b, &UIBrowser::sigCutoutTouchZoom, this, &MainController::touchZoom);
        connect(b, &UIBrowser::sigBtnLoopPlayClicked, this, &MainController::slotBtnLoopPlayClicked);
        connect(b->displayMng(), &DisplayMng::sigPgmUserBits, this, &MainController::pgmUserBitsReceived);
        connect(b->displayMng(), &DisplayMng::sigCamUserBits, this, &MainController::camUserBitsReceived);
        if (StoryBoard *board = b->ui.m_clipBoardWidget) {
            GraphView *view = board->ui.m_pGraphView;
            // Thumbnails arrive from the clip cache's threads.
            connect(AppClipManager::instance(), &AppClipManager::sigThumUpdated, view, &GraphView::thumUpdated,
                    Qt::ConnectionType(Qt::QueuedConnection | Qt::UniqueConnection));
            const SettingData *s = SettingData::current();
            board->ui.m_btnChangeSize->setText(s && s->m_bPLSamllSize ? QStringLiteral("Small")
                                                                      : QStringLiteral("Large"));
            view->updateItemSize();
            emit view->sigShowPlaylist();
            // Direct: the storyboard needs the operator's answer before its
            // emission returns.
            connect(board, &StoryBoard::sigShowConfirmDlg, this, &MainController::slotShowConfirmDlg,
                    Qt::ConnectionType(Qt::DirectConnection | Qt::UniqueConnection));
            connect(board, &StoryBoard::sigOverwrite, this, &MainController::enablePlaylistOverwrite,
                    Qt::UniqueConnection);
            connect(board, &StoryBoard::sigMeltPlaylist, this, &MainController::slotMeltPlaylist,
                    Qt::UniqueConnection);
            connect(board, &StoryBoard::sigCopyToLocal, this, &MainController::copyNetworkClipsToLocalPlaylist,
                    Qt::UniqueConnection);
        }
        if (CutOutWidget *cutout = b->ui.m_cutOutListWidget)
            connect(cutout, &CutOutWidget::sigShowConfirmDlg, this, &MainController::slotShowConfirmDlg,
                    Qt::ConnectionType(Qt::DirectConnection | Qt::UniqueConnection));
    }
    if (m_pClipName)
        connect(m_pClipName, &ClipName::sigRenameClip, this, &MainController::shortcutRename, Qt::UniqueConnection);
    if (UISetting *w = m_pUISetting) {
        ServerListWidget *servers = w->serverListWidget();
        connect(servers, &ServerListWidget::sigServerInfoChanged, this, &MainController::slotServerInfoChanged,
                Qt::UniqueConnection);
        connect(w, &UISetting::sigReSetServerList, this, &MainController::slotReSetServerList, Qt::UniqueConnection);
        connect(servers, &ServerListWidget::sigPushChanged, this, &MainController::slotPushChanged,
                Qt::UniqueConnection);
        connect(servers, &ServerListWidget::sigRecControlChanged, this, &MainController::slotRecControlChanged,
                Qt::UniqueConnection);
        connect(w, &UISetting::sigCancelTranscode, this, &MainController::slotCancelTranscode, Qt::UniqueConnection);
        connect(w, &UISetting::sigCharacterSuperChanged, this, &MainController::slotCharacterSuperChanged,
                Qt::UniqueConnection);
        connect(w, &UISetting::sigHfrTcModeChanged, this, &MainController::slotHfrTcModeChanged,
                Qt::UniqueConnection);
        connect(w, &UISetting::sigAutoMaintenanceChanged, this, &MainController::autoMaintenanceChanged,
                Qt::UniqueConnection);
        connect(w, &UISetting::sigMetadataOnOSDChanged, this, &MainController::metadataOnOSDChanged,
                Qt::UniqueConnection);
        connect(w, &UISetting::sigPortNameChanged, this, &MainController::slotPortNameChanged,
                Qt::UniqueConnection);
        connect(w, &UISetting::sigInOutDurOnOSDChanged, this, &MainController::slotInOutDurOnOSDChanged,
                Qt::UniqueConnection);
    }
    if (m_pUISetting) {
        connect(m_pUISetting, &UISetting::sigToggleRecordButton, this, &MainController::toggleRecordButton,
                Qt::UniqueConnection);
        connect(m_pUISetting, &UISetting::sigSetMGIpAddress, this, &MainController::setMGIpAddress,
                Qt::UniqueConnection);
        connect(m_pUISetting, &UISetting::sigAngleModeChanged, this, &MainController::angleModeChanged,
                Qt::UniqueConnection);
        connect(m_pUISetting, &UISetting::sigClearAllClips, this, &MainController::prepareClearAllClips,
                Qt::UniqueConnection);
        connect(m_pUISetting, &UISetting::sigClearAllData, this, &MainController::prepareClearAllData,
                Qt::UniqueConnection);
        connect(m_pUISetting, &UISetting::sigTransferIpChanged, this, &MainController::transferIpChanged,
                Qt::UniqueConnection);
        connect(m_pUISetting, &UISetting::sigRecPortsChanged, this, &MainController::recordingPortsChanged,
                Qt::UniqueConnection);
        connect(m_pUISetting, &UISetting::sigSetDomain, this, &MainController::setPtpDomain, Qt::UniqueConnection);
        connect(m_pUISetting, &UISetting::sigChaseDelayChanged, this, &MainController::chaseDelayChanged,
                Qt::UniqueConnection);
    }
    m_localCursor = ClipNum(0, 0, 0, 1, false);
    m_networkCursor = ClipNum(0, 0, 0, 1, true);
    m_iClipSelMode = 0;
    if (m_pBrowser) {
        m_pBrowser->setCamMode(0);
        m_pBrowser->setPage(m_localCursor.loc.page);
        m_pBrowser->setBank(m_localCursor.loc.bank);
        m_pBrowser->setRemotePage(m_networkCursor.loc.page);
        m_pBrowser->setRemoteBank(m_networkCursor.loc.bank);
        m_pBrowser->updateClipLabels();
    }
}

void MainController::pgmLoad(PgmNum iPgm) { updatePgmInfo(iPgm); }

// A loop-play button of the browser's channel panels. With one channel the
// lower panel's button drives channel 1; a playlist that has jumped keeps
// loop play off.
void MainController::slotBtnLoopPlayClicked(PgmNum iPgm, bool bClicked)
{
    const int channels = pgmCount();
    const PgmNum pgm = iPgm == 2 && channels < 2 ? 1 : iPgm;
    const std::shared_ptr<PgmController> channel = m_mapPgms.value(pgm);
    if (!channel)
        return;
    if (bClicked)
        if (const std::shared_ptr<PlaylistController> pl = m_mapPgmPlaylistCtrls.value(pgm))
            if (pl->curPlaylist() && pl->curPlaylist()->cursor.jumpTotal != 0)
                return;
    channel->setLoopPlaySwitch(bClicked);
    if (m_pSetting && m_pSetting->PgmPrvMode) {
        // Program and preview loop together.
        if (m_pBrowser)
            m_pBrowser->loopPlayButton(iPgm != 1)->setChecked(bClicked);
        const PgmNum partner = iPgm == 1 ? (channels >= 2 ? 2 : 1) : 1;
        if (const std::shared_ptr<PgmController> other = m_mapPgms.value(partner))
            other->setLoopPlaySwitch(bClicked);
    }
    refreshAllSoftKeys();
}

// The panel's answer to a full playlist belongs to the panel commands.
void MainController::playlistLimitReached(const ClipLoc &loc)
{
    showConfirmDialog(QStringLiteral("Can not add clip to %1. \nThe maximum number of clips in each playlist is 100.")
                          .arg(loc.toString()),
                      QStringLiteral("Warning"), 3);
}
