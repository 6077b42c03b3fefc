// The main window's keyboard: the shortcut table, the application-wide key
// filter and the clip operations at the cursor (clipboard, call, rename,
// delete, load, level).
#include "MainController.h"

#include <QApplication>
#include <QComboBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QShortcut>

#include "AppClipManager.h"
#include "ConfirmDialog.h"
#include "PgmController.h"
#include "Playlist.h"
#include "PlaylistController.h"
#include "PlaylistMng.h"
#include "QVRMClient.h"
#include "RealPanelCtrlModule.h"
#include "ServerSelectDialog.h"
#include "SettingData.h"
#include "UIBrowser.h"
#include "UISetting.h"
#include "XAVCServerController.h"

void MainController::createShortcuts()
{
    if (!m_pMainWindow)
        return;
    using Slot = void (MainController::*)();
    const struct {
        const char *key;
        Slot slot;
    } table[] = {
        {"Alt+Z", &MainController::shortcutArchive},
        {"Alt+P", &MainController::shortcutPlayStop},
        {"Ctrl+X", &MainController::shortcutMove},
        {"Ctrl+C", &MainController::shortcutCopy},
        {"Ctrl+V", &MainController::shortcutPaste},
        {"Ctrl+Shift+V", &MainController::shortcutPasteLongMode},
        {"F3", &MainController::shortcutCall},
        {"Shift+F2", &MainController::shortcutToggleSetting},
        {"F1", &MainController::shortcutRename},
        {"Shift+F1", &MainController::shortcutFocusInput},
        {"F2", &MainController::shortcutToggleClipSelMode},
        {"Up", &MainController::shortcutCursorUp},
        {"Down", &MainController::shortcutCursorDown},
        {"Left", &MainController::shortcutCursorLeft},
        {"Right", &MainController::shortcutCursorRight},
        {"Alt+Left", &MainController::shortcutPageUp},
        {"Alt+Right", &MainController::shortcutPageDown},
        {"Alt+Up", &MainController::shortcutBankUp},
        {"Alt+Down", &MainController::shortcutBankDown},
        {"Shift+F9", &MainController::shortcutSelServer},
        {"PgUp", &MainController::shortcutPageDown},
        {"PgDown", &MainController::shortcutPageUp},
        {"Home", &MainController::shortcutHome},
        {"End", &MainController::shortcutEnd},
        {"F5", &MainController::shortcutAngles},
        {"F10", &MainController::shortcutPlaylist},
        {"Alt+C", &MainController::shortcutCopyToLocal},
        {"F4", &MainController::shortcutSetPrimaryLevel},
        {"Ctrl+F4", &MainController::shortcutSetSecondaryLevel},
        {"Shift+F10", &MainController::shortcutContextMenu},
        {"F6", &MainController::shortcutViewer},
        {"F7", &MainController::shortcutSplitOrNetwork},
        {"F8", &MainController::shortcutClipName},
        {"F9", &MainController::shortcutCutout},
        {"Alt+L", &MainController::shortcutLocalServer},
        {"Alt+K", &MainController::shortcutChooseKWD},
        {"Alt+M", &MainController::shortcutChooseMemo},
        {"Alt+N", &MainController::shortcutChooseName},
        {"Alt+I", &MainController::shortcutImportFile},
        {"Alt+X", &MainController::shortcutExportFile},
        {"Alt+E", &MainController::shortcutEditKWDBtn},
        {"Ctrl+F1", &MainController::shortcutSearchByName},
        {"Alt+T", &MainController::shortcutModifySTC},
    };
    QList<QShortcut *> shortcuts;
    for (const auto &row : table) {
        auto *s = new QShortcut(QKeySequence(QString::fromLatin1(row.key), QKeySequence::PortableText),
                                m_pMainWindow);
        s->setContext(Qt::WindowShortcut);
        // Import and export repeat while the key is held; nothing else does.
        if (row.slot != &MainController::shortcutImportFile && row.slot != &MainController::shortcutExportFile)
            s->setAutoRepeat(false);
        shortcuts.append(s);
    }
    for (int i = 0; i < shortcuts.size(); ++i)
        connect(shortcuts.at(i), &QShortcut::activated, this, table[i].slot);
}

bool MainController::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::Show || event->type() == QEvent::Hide) {
        if (watched == m_pUISetting)
            m_iSettingsVisible.storeRelease(event->type() == QEvent::Show ? 1 : 0);
        return false;
    }
    const QString name = watched ? watched->objectName() : QString();
    if (name == QLatin1String("panel_metadata_dialog") || name == QLatin1String("panel_metadata_dialogWindow"))
        return false;
    if (event->type() == QEvent::KeyPress && filterKeyPress(watched, static_cast<QKeyEvent *>(event)))
        return true;
    return redirectTyping(watched, event);
}

bool MainController::filterKeyPress(QObject *watched, QKeyEvent *key)
{
    const QString name = watched ? watched->objectName() : QString();
    const int code = key->key();
    const Qt::KeyboardModifiers mods = key->modifiers();
    const bool plain = mods == Qt::NoModifier || mods == Qt::KeypadModifier;
    const bool isReturn = code == Qt::Key_Return || code == Qt::Key_Enter;
    if (name == QLatin1String("KuvoCorvalManagerBrowserClassWindow")) {
        if (code == Qt::Key_Escape)
            return false;
        if (code == Qt::Key_Home) {
            shortcutHome();
            return true;
        }
        if (code == Qt::Key_End) {
            shortcutEnd();
            return true;
        }
    }
    if (name == QLatin1String("QvrMngDisconnectedWindow") && code == Qt::Key_Escape)
        return true;
    // Space does not open a combo box.
    if (code == Qt::Key_Space && qobject_cast<QComboBox *>(watched))
        return true;
    if (name == QLatin1String("m_clipMenuWindow") || name == QLatin1String("m_clipMenu"))
        return false;
    // Escape empties the text field it is typed in: the clip-name view's
    // name field in that view, else the browser's search field.
    if (code == Qt::Key_Escape && (name == QLatin1String("m_txtClipIdx") || name == QLatin1String("m_txtInputName") ||
                                   name == QLatin1String("m_txtInputMemo"))) {
        if (m_iUIMode == ClipName) {
            if (auto *field = qobject_cast<QLineEdit *>(watched))
                field->clear();
        } else if (m_pBrowser) {
            m_pBrowser->clipInput()->clear();
        }
        return true;
    }
    // The keyboard stands in for the main panel's digits, CLEAR and MENU.
    ConfirmDialog *dialog = ConfirmDialog::current();
    const bool dialogShown = dialog && dialog->isVisible();
    std::shared_ptr<PanelController> panel = isPanelConnected(mainPanelId()) ? mainPanel() : nullptr;
    if (!panel && dialogShown && m_keyboardPanel && dialog->panel() == m_keyboardPanel.get())
        panel = m_keyboardPanel;
    if (panel) {
        const int action = panel->action();
        if (action == 5 && plain) {
            int panelKey = -1;
            if (code >= Qt::Key_1 && code <= Qt::Key_9)
                panelKey = PanelController::kF1 + (code - Qt::Key_1);
            else if (code == Qt::Key_0)
                panelKey = PanelController::kF10;
            else if (code == Qt::Key_Backspace)
                panelKey = PanelController::kClear;
            // Other plain keys are swallowed while the panel types.
            if (panelKey >= 0)
                panel->keyPressed(panelKey, -1);
            return true;
        } else if (code == Qt::Key_Escape && action != 1 && action != 8 && action != 9) {
            panel->keyPressed(PanelController::kMenu, -1);
            return true;
        }
    }
    // Confirmation dialogs answer Return and Escape; a focused button
    // answers for itself whatever the key.
    if (dialogShown && (isReturn || code == Qt::Key_Escape)) {
        if (name == QLatin1String("m_btnOK"))
            dialog->slotBtnOk();
        else if (name == QLatin1String("m_btnCancel"))
            dialog->slotBtnCancel();
        else if (isReturn)
            dialog->slotBtnOk();
        else
            dialog->slotBtnCancel();
        return true;
    }
    if (isReturn) {
        const bool free = m_pMainWindow && QApplication::activeWindow() == m_pMainWindow &&
                          !(m_pUISetting && m_pUISetting->isVisible()) && QApplication::activeModalWidget() == nullptr;
        if (!free || (mods & ~Qt::KeypadModifier) != Qt::NoModifier)
            return false;
        shortcutLoad();
        return true;
    }
    if (name == QLatin1String("ConfirmDialogWindow"))
        return true;
    if (code == Qt::Key_Delete && (mods & ~Qt::KeypadModifier) == Qt::ControlModifier) {
        shortcutDelete();
        return true;
    }
    auto *widget = qobject_cast<QWidget *>(watched);
    auto *serverDialog = widget ? qobject_cast<ServerSelectDialog *>(widget->window()) : nullptr;
    const bool arrow = code == Qt::Key_Left || code == Qt::Key_Right || code == Qt::Key_Up || code == Qt::Key_Down;
    if (!serverDialog && arrow && mods == Qt::NoModifier && dialogShown)
        serverDialog = qobject_cast<ServerSelectDialog *>(dialog);
    if (serverDialog) {
        handleServerDialogKey(serverDialog, key);
        return true;
    }
    return false;
}

// The server dialog's keyboard: Alt+C, R, P and L choose clips, records,
// both or the local server; the arrows move through two columns of five,
// turning the page at the edges. The dialog's panel keeps the absolute
// position of the entry.
void MainController::handleServerDialogKey(ServerSelectDialog *dialog, QKeyEvent *key)
{
    const int code = key->key();
    if (key->modifiers() == Qt::AltModifier) {
        static const QMap<int, int> kModes = {{Qt::Key_C, 1}, {Qt::Key_R, 2}, {Qt::Key_P, 3}, {Qt::Key_L, 0}};
        if (kModes.contains(code))
            dialog->updateModeLabels(kModes.value(code));
        return;
    }
    int pos = dialog->m_iSelectedPos;
    int page = dialog->m_iPage;
    switch (code) {
    case Qt::Key_Up:
        if (pos > 0)
            --pos;
        else if (page > 0) {
            --page;
            pos = 9;
        }
        break;
    case Qt::Key_Down:
        if (pos < 9)
            ++pos;
        else if (page + 1 < dialog->pageCount()) {
            ++page;
            pos = 0;
        }
        break;
    case Qt::Key_Left:
        if (pos >= 5)
            pos -= 5;
        else if (page > 0) {
            --page;
            pos += 5;
        }
        break;
    case Qt::Key_Right:
        if (pos < 5)
            pos += 5;
        else if (page + 1 < dialog->pageCount()) {
            ++page;
            pos -= 5;
        }
        break;
    default:
        return;
    }
    // A step onto an empty entry stays where it was.
    if (page != dialog->m_iPage) {
        const int oldPage = dialog->m_iPage;
        dialog->m_iPage = page;
        dialog->showPage(page);
        if (!dialog->isPositionFilled(pos)) {
            dialog->m_iPage = oldPage;
            dialog->showPage(oldPage);
            return;
        }
        dialog->updatePageButtons();
    } else if (!dialog->isPositionFilled(pos)) {
        return;
    }
    dialog->highlightServer(pos);
    if (PanelController *panel = dialog->panel())
        panel->cmd.selectedServerIndex = page * 10 + pos;
}

bool MainController::redirectTyping(QObject *watched, QEvent *event)
{
    // Key presses only: a field ignores releases, which then come back
    // through its parents.
    const QEvent::Type type = event->type();
    if (type != QEvent::KeyPress || m_bRedirectingKey)
        return false;
    QLineEdit *field = m_pBrowser ? m_pBrowser->clipInput() : nullptr;
    ConfirmDialog *dialog = ConfirmDialog::current();
    if (!field || !field->isVisible() || (dialog && dialog->isVisible()) ||
        !(m_iUIMode == Split || m_iUIMode == ClipBoard || m_iUIMode == NetWorkCopy))
        return false;
    auto *widget = qobject_cast<QWidget *>(watched);
    // Typing in the main window reaches the search field wherever the focus is.
    if (!widget || widget->window() != m_pMainWindow)
        return false;
    auto *key = static_cast<QKeyEvent *>(event);
    if (key->key() == Qt::Key_Escape) {
        field->clear();
        return true;
    }
    if (watched == field || field->hasFocus() || key->text().isEmpty() || !key->text().at(0).isPrint())
        return false;
    QKeyEvent copy(type, key->key(), key->modifiers(), key->text(), key->isAutoRepeat(), ushort(key->count()));
    m_bRedirectingKey = true;
    QCoreApplication::sendEvent(field, &copy);
    m_bRedirectingKey = false;
    return true;
}

void MainController::shortcutPlayStop()
{
    if (!anyPanelEnabled())
        return;
    const std::shared_ptr<PanelController> panel = mainPanel();
    if (panel) {
        PlaylistController *plCtrl = playlistControllerForPanel(panel.get(), false);
        if (panel->isPlaylistPanel() && plCtrl && panel->action() == 8) {
            // In preview the key steps the playlist first; a trim outside
            // its range or an incomplete playlist only beeps.
            const int action = plCtrl->action();
            if ((action == 23 || action == 24) && !plCtrl->checkTrimRange(false)) {
                panel->beep();
                return;
            }
            if (!plCtrl->isPlaylistComplete()) {
                panel->beep();
                return;
            }
            panelPlaylistStep(panel.get());
        } else if (isPanelPlaylistMode(panel.get()) && panel->m_bPlayoutReady && !startPanelPlayout(panel.get())) {
            return;
        }
    }
    const QList<std::shared_ptr<PgmController>> pgms = pgmControllersOfPanel(panel.get());
    if (panel && panel->id() < 3)
        if (RealPanelCtrlModule *module = RealPanelCtrlModule::instance())
            module->setClutchMode(1, panel->id());
    const bool onlyFirst =
        m_pSetting && m_pSetting->PgmPrvMode && panel && panel->m_bPrvCtl && !panel->isPlaylistPanel();
    for (const std::shared_ptr<PgmController> &pgm : pgms) {
        if (onlyFirst ? pgm->m_iPgm != 1 : !pgm->m_bCtrl)
            continue;
        pgm->setLoopPlay(1);
        const bool playing = m_serverCtrl && m_serverCtrl->portStateNumber5(pgm->m_iOutPort) != 0;
        pgm->play(playing ? 0 : 100);
    }
    if (panel)
        panel->m_bLeverEngaged = false;
}

void MainController::shortcutFocusInput()
{
    if (!isDialogFree() || !m_pBrowser)
        return;
    if (m_iUIMode != ClipName)
        m_pBrowser->clipInput()->setFocus();
}

void MainController::shortcutToggleClipSelMode()
{
    if (!isDialogFree())
        return;
    m_iClipSelMode = m_iClipSelMode == 0 ? 1 : 0;
    if (m_pBrowser)
        m_pBrowser->setCamMode(m_iClipSelMode);
    if (const std::shared_ptr<PanelController> panel = mainPanel())
        if (panel->m_iClipSelMode != m_iClipSelMode)
            panel->m_iClipSelMode = m_iClipSelMode;
}

void MainController::shortcutSelServer()
{
    if ((m_pUISetting && m_pUISetting->isVisible()) || m_iUIMode == ClipBoard || !m_pSetting)
        return;
    // The panel's own server choice only with its panel there: the main
    // panel's controller exists whether or not a panel is connected.
    if (const std::shared_ptr<PanelController> panel = mainPanel()) {
        if (isPanelConnected(mainPanelId())) {
            panelSelectServer(panel.get());
            return;
        }
    }
    const QVector<XAVServerConfig> servers = m_pSetting->m_vecServers;
    ServerSelectDialog dialog(nullptr);
    for (const XAVServerConfig &c : servers)
        dialog.m_listServers << c.id;
    dialog.m_iLocalPos = serverIndexOf(m_strLocalServerId);
    dialog.updateModeLabels(m_iSelectServerMode);
    dialog.m_iPage = 0;
    dialog.updatePageButtons();
    dialog.showPage(0);
    const int last = serverIndexOf(m_strSelectedServerId);
    if (last >= 0 && last < 10)
        dialog.highlightServer(last);
    const bool accepted = dialog.exec() == QDialog::Accepted;
    m_iSelectServerMode = dialog.m_iMode;
    QString chosen;
    int position = -1;
    if (m_iSelectServerMode == 0) {
        chosen = m_strLocalServerId;
    } else {
        position = dialog.m_iPage * 10 + dialog.m_iSelectedPos;
        if (hasServerAt(position))
            chosen = servers.at(position).id;
    }
    m_strSelectedServerId = chosen.isEmpty() ? m_strLocalServerId : chosen;
    if (!accepted || chosen.isEmpty())
        return;
    if (m_pBrowser) {
        QComboBox *box = m_pBrowser->upServerBox();
        const int item = box->findData(chosen, Qt::UserRole, Qt::MatchExactly | Qt::MatchCaseSensitive);
        if (item >= 0)
            box->setCurrentIndex(item);
    }
    if (const std::shared_ptr<PanelController> panel = mainPanel()) {
        panel->lcdState().m_strServer = m_iSelectServerMode == 0 ? QStringLiteral("Local") : servers.at(position).name;
        emit panel->lcdState().sigServerChanged();
    }
}

void MainController::slotConnectServer(int index)
{
    if (!m_pSetting || !m_pBrowser)
        return;
    const QVector<XAVServerConfig> servers = m_pSetting->m_vecServers;
    if (index < 0 || index >= servers.size())
        return;
    QComboBox *box = m_pBrowser->networkServerBox();
    const QString id = box->itemData(index, Qt::UserRole).toString();
    if (id.isEmpty())
        return;
    int position = -1;
    for (int i = 0; i < servers.size() && position < 0; ++i)
        if (servers.at(i).id == id)
            position = i;
    if (position < 0)
        return;
    disconnect(box, QOverload<int>::of(&QComboBox::currentIndexChanged), this, &MainController::slotConnectServer);
    const int item = box->findData(id, Qt::UserRole, Qt::MatchExactly | Qt::MatchCaseSensitive);
    box->setCurrentIndex(item < 0 ? 0 : item);
    connect(box, QOverload<int>::of(&QComboBox::currentIndexChanged), this, &MainController::slotConnectServer,
            Qt::QueuedConnection);
    m_iNetworkServerIndex = position;
    m_pSetting->m_strSelectedRemoteName = servers.at(position).name;
    m_strNetworkServerId = id;
    AppClipManager::instance()->setNetworkServerId(id);
}

void MainController::shortcutCopy()
{
    if (!isDialogFree())
        return;
    m_clipboard = currentCursor();
    m_strClipboardServerId = currentCursorServer();
    m_iPasteMode = 0;
}

void MainController::shortcutMove()
{
    if (!isDialogFree())
        return;
    m_clipboard = currentCursor();
    m_strClipboardServerId = currentCursorServer();
    m_iPasteMode = 1;
}

void MainController::shortcutPaste()
{
    if (!isDialogFree())
        return;
    const ClipNum source = m_clipboard;
    const QString sourceServer = m_strClipboardServerId;
    const ClipNum dest = currentCursor();
    const QString destServer = currentCursorServer();
    m_clipboard = ClipNum();  // every paste consumes the clipboard
    if (!source.isValid() || !dest.isValid() || source.loc.isPlaylist() != dest.loc.isPlaylist())
        return;
    if (source.loc.isPlaylist()) {
        if (m_iPasteMode == 0 && m_serverCtrl && destServer == m_serverCtrl->localServerId()) {
            copyPlaylistTo(source.loc, dest, true);
        }
        return;
    }
    const int pasteMode = m_iPasteMode;
    const int selMode = m_iClipSelMode;
    if (pasteMode != 1) {
        pasteClips(source, sourceServer, dest, destServer, pasteMode, selMode);
        return;
    }
    if (isMoveBlocked() || !qvr::QVRMClient::instance())
        return;
    if (m_serverCtrl && sourceServer != m_serverCtrl->localServerId() &&
        !m_serverCtrl->getServerInfoCopy(sourceServer).clipsUsable)
        return;
    // The move goes on when the manager lets clips of the source go.
    askCanRemoveClips(sourceServer, [this, source, sourceServer, dest, destServer, pasteMode, selMode](bool ok) {
        if (ok)
            pasteClips(source, sourceServer, dest, destServer, pasteMode, selMode);
    });
}

// The clip-bank part of a paste; the clip objects are looked up now, as the
// cache holds them when the paste may go on.
void MainController::pasteClips(const ClipNum &source, const QString &sourceServer, const ClipNum &dest,
                                const QString &destServer, int pasteMode, int clipSelMode)
{
    AppClipManager *cache = AppClipManager::instance();
    if (clipSelMode == 1) {
        const QVector<AppClipObj *> dst = cache->getServerClipsAtLoc(destServer, dest.loc);
        QVector<AppClipObj *> src(dst.size(), nullptr);
        for (AppClipObj *c : cache->getServerClipsAtLoc(sourceServer, source.loc))
            if (c && c->cameraIndex >= 0 && c->cameraIndex < src.size())
                src[c->cameraIndex] = c;
        QVector<AppClipObj *> candidates;
        for (int i = 0; i < dst.size(); ++i)
            if (src.at(i) && m_serverCtrl && m_serverCtrl->canPasteClip(src.at(i), destServer, dst.at(i)))
                candidates.append(src.at(i));
        if (candidates.isEmpty()) {
            qDebug().noquote() << QStringLiteral("[CTRL+V]: no clips from [%1] to [%2] to copy or move.")
                                      .arg(source.loc.toString(), dest.loc.toString());
            return;
        }
        if (pasteMode == 0) {
            m_serverCtrl->transferClips(candidates, destServer, dest.loc);
        } else if (sourceServer == destServer) {
            for (AppClipObj *c : candidates)
                if (!m_serverCtrl->isClipIdle(c))
                    return;
            confirmMoveInUseClips(mainPanel().get(), dest, candidates, nullptr);
        } else {
            qDebug() << "can not move clip " << source << " to " << dest;
        }
        return;
    }
    AppClipObj *src = cache->getClip(sourceServer, source);
    AppClipObj *dst = cache->getClip(destServer, dest);
    if (!m_serverCtrl || !m_serverCtrl->canPasteClip(src, destServer, dst)) {
        qDebug().noquote() << QStringLiteral("[CTRL+V]: invalid source clip[%1] or destination clip[%2].")
                                  .arg(source.toString(), dest.toString());
        return;
    }
    if (pasteMode == 0) {
        QMap<QString, QString> map;
        map.insert(src->clipIdText, dest.toString());
        sendTransferLater(src->serverIdText(), destServer, map, 1);
        return;
    }
    if (!m_serverCtrl->isClipIdle(src))
        return;
    if (sourceServer != destServer) {
        qDebug() << "can not move " << source << " to " << dest;
        return;
    }
    XAVCServerController *link = m_serverCtrl.get();
    confirmMoveInUseClips(mainPanel().get(), dest, {src}, [link, src, dest] { link->moveClipTo(src, dest); });
}

bool MainController::confirmMoveInUseClips(PanelController *panel, const ClipNum &dest,
                                           const QVector<AppClipObj *> &clips, const std::function<void()> &action)
{
    (void)panel;
    bool inUse = false;
    PlaylistMng *repo = PlaylistMng::instance();
    {
        QMutexLocker lock(&repo->localLock);
        for (const std::shared_ptr<Playlist> &p : repo->localPlaylists)
            for (const PlaylistItem &item : p->items)
                for (const AppClipObj *c : clips)
                    if (item.serverId == c->serverIdText() && item.clipId == c->clipIdText)
                        inUse = true;
    }
    if (inUse && !askConfirm(QStringLiteral("Some clips are still in use by playlists, move them anyway?")))
        return false;
    if (action)
        action();
    else if (m_serverCtrl)
        m_serverCtrl->moveClipsTo(clips, dest.loc);
    return true;
}

void MainController::shortcutCall()
{
    if (!isDialogFree() || !m_pBrowser)
        return;
    const ClipNum num = ClipNum::fromString(m_pBrowser->searchText());
    if (!num.isValid())
        return;
    qDebug().noquote() << QStringLiteral("call clip[%1]").arg(num.toString());
    const std::shared_ptr<PanelController> panel = mainPanel();
    const QList<std::shared_ptr<PgmController>> pgms = pgmControllersOfPanel(panel.get());
    if (panel && (panel->action() == 8 || panel->action() == 9)) {
        if (pgms.size() >= 2)
            pgms.at(1)->doViewClip(num);
        return;
    }
    for (const std::shared_ptr<PgmController> &pgm : pgms)
        if (pgm->m_bCtrl)
            pgm->doViewClip(num);
}

void MainController::shortcutRename()
{
    if (!isDialogFree() || !m_pBrowser || !m_serverCtrl)
        return;
    const QString name = m_pBrowser->searchText();
    const ClipNum cursor = currentCursor();
    if (cursor.loc.bank > 9 || cursor.loc.bank < 0)
        return;
    if (cursor.loc.isPlaylist()) {
        const QString server = currentCursorServer();
        if (server != m_serverCtrl->localServerId())
            return;
        PlaylistMng *repo = PlaylistMng::instance();
        if (!repo->hasPlaylistContent(cursor.loc))
            return;
        Playlist *playlist = repo->getPlaylist(server, cursor.loc);
        if (!playlist || (playlist->items.isEmpty() && !playlist->hasAuxClip()))
            return;
        if (playlist->serverId != m_serverCtrl->localServerId() &&
            !m_serverCtrl->getServerInfoCopy(playlist->serverId).clipsUsable)
            return;
        playlist->setName(name);
        m_serverCtrl->updatePlaylist(playlist->toVflObject());
        repo->refreshPlaylist(server, cursor.loc);
        m_pBrowser->updateClipLabels();
        return;
    }
    QVector<AppClipObj *> targets;
    AppClipManager *cache = AppClipManager::instance();
    if (m_iClipSelMode == 1) {
        qDebug().noquote() << QStringLiteral("rename clips[%1]: %2").arg(cursor.loc.toString(), name);
        targets = cache->getClipsOfAllCams(cursor.loc);
    } else {
        qDebug().noquote() << QStringLiteral("rename clip[%1]: %2").arg(cursor.toString(), name);
        if (AppClipObj *c = cache->getLocalClip(cursor))
            targets.append(c);
    }
    QVector<AppClipObj *> kept;
    for (AppClipObj *c : targets)
        if (c && uint(c->transferProgress) >= 100u)
            kept.append(c);
    if (!kept.isEmpty())
        m_serverCtrl->renameClips(kept, name);
}

void MainController::shortcutDelete()
{
    if (!isDialogFree())
        return;
    const ClipNum cursor = currentCursor();
    qDebug() << "delete clip: " << cursor;
    if (cursor.loc.isPlaylist()) {
        if (currentCursorServer() != (m_pSetting ? m_pSetting->m_strLocalServerId : QString()))
            if (const std::shared_ptr<PanelController> panel = mainPanel())
                panel->beep();
        return;  // playlist deletion comes with the panel commands
    }
    if (isMoveBlocked() || !qvr::QVRMClient::instance() || !m_serverCtrl)
        return;
    const int selMode = m_iClipSelMode;
    askCanRemoveClips(currentCursorServer(), [this, cursor, selMode](bool ok) {
        if (ok)
            deleteClipsAt(cursor, selMode);
    });
}

// The clip-bank part of a delete, once the manager allowed removing clips.
void MainController::deleteClipsAt(const ClipNum &cursor, int clipSelMode)
{
    if (!m_serverCtrl)
        return;
    AppClipManager *cache = AppClipManager::instance();
    QVector<AppClipObj *> list;
    if (clipSelMode == 0) {
        AppClipObj *c = cache->getLocalClip(cursor);
        if (!c || uint(c->transferProgress) < 100u || !m_serverCtrl->isClipAvailable(c))
            return;
        list.append(c);
    } else {
        list = cache->getClipsOfAllCams(cursor.loc);
    }
    list = filterClips(list);
    if (list.isEmpty())
        return;
    bool inUse = false;
    PlaylistMng *repo = PlaylistMng::instance();
    {
        QMutexLocker lock(&repo->localLock);
        for (const std::shared_ptr<Playlist> &p : repo->localPlaylists)
            for (const PlaylistItem &item : p->items)
                for (const AppClipObj *c : list)
                    inUse = inUse || (item.serverId == c->serverIdText() && item.clipId == c->clipIdText);
    }
    if (inUse && !askConfirm(QStringLiteral("Some clips are still in use by playlists, delete them anyway?")))
        return;
    m_serverCtrl->clearClips(list);
}

void MainController::shortcutLoad()
{
    const std::shared_ptr<PanelController> panel = mainPanel();
    const ClipNum cursor = currentCursor();
    const QString server = currentCursorServer();
    if (cursor.loc.isPlaylist()) {
        if (server != m_strLocalServerId)
            return;
        if (panel && panel->action() != 7)
            panelSelectPlaylistLoc(panel.get(), cursor.loc);
        else if (!panel && m_mainPlaylistCtrl)
            m_mainPlaylistCtrl->setCurPlaylist(cursor.loc, true, true);
        return;
    }
    if (!panel)
        return;
    if (m_iUIMode == ClipBoard &&
        !(pgmCount() >= 2 && m_pBrowser && cursor.loc.page == m_pBrowser->page() && cursor.loc.bank == m_pBrowser->bank()))
        return;
    const QList<std::shared_ptr<PgmController>> pgms = pgmControllersOfPanel(panel.get());
    const int action = panel->action();
    if (m_iClipSelMode == 0) {
        if (action != 8 && action != 9) {
            for (const std::shared_ptr<PgmController> &pgm : pgms)
                if (pgm->m_bCtrl)
                    pgm->doViewClip(cursor);
        } else if (pgms.size() >= 2) {
            pgms.at(1)->doViewClip(cursor);
        }
        return;
    }
    QVector<AppClipObj *> clips;
    for (AppClipObj *c : AppClipManager::instance()->getServerClipsAtLoc(server, cursor.loc))
        if (c && (c->clipState == 1 || c->clipState == 2))
            clips.append(c);
    if (clips.isEmpty())
        return;
    if (action == 8 || action == 9) {
        if (PgmController *pgm = pgms.size() >= 2 ? pgms.at(1).get() : pgmControllerForPanel(panel.get()))
            pgm->loadClip(clips.first(), -1, 0, true);
        return;
    }
    for (int k = 0; k < pgms.size(); ++k)
        if (pgms.at(k)->m_bCtrl)
            pgms.at(k)->loadClip(k < clips.size() ? clips.at(k) : clips.first(), -1, 0, true);
}

void MainController::shortcutTranscode()
{
    AppClipObj *clip = AppClipManager::instance()->getClip(currentCursorServer(), currentCursor());
    if (clip && m_serverCtrl)
        m_serverCtrl->transcodeClip(clip);
}

void MainController::shortcutCopyToLocal()
{
    AppClipObj *p = AppClipManager::instance()->getClip(currentCursorServer(), currentCursor());
    if (!p || !p->isNetworkCopy || p->clipState != 2 || !m_serverCtrl)
        return;
    const qvr::ServerInfo info = m_serverCtrl->getServerInfoCopy(currentCursorServer());
    if (!info.flag7 || m_serverCtrl->localSettings().model == qvr::ServerSettings::kModelRXC7100)
        return;
    if (p->codec == 8 && !m_serverCtrl->isHfrClipUsable(p))
        return;
    QMap<QString, QString> map;
    map.insert(p->clipIdText, p->clipIdText);
    sendTransferLater(p->serverIdText(), p->serverIdText(), map, 1);
}

void MainController::shortcutSetPrimaryLevel() { setClipLevel(currentCursorServer(), currentCursor(), 2); }

void MainController::shortcutSetSecondaryLevel() { setClipLevel(currentCursorServer(), currentCursor(), 1); }

void MainController::setClipLevel(const QString &serverId, const ClipNum &clip, int level)
{
    AppClipObj *c = AppClipManager::instance()->getClip(serverId, clip);
    if (!c || c->clipState != 2 || c->markCode == level)
        return;
    qvr::ClipInfo info = c->toClipInfo();
    info.value46 = level;
    qvr::QVRMClient::updateClip(ServerClipId(serverId, c->clipIdText), info, 5);
}
