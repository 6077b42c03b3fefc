// The network copy of a panel, step by step: 1 the network server (F-key)
// and the direction, 2 the source slot (network to local), 3 the
// destination slot, 4 the question; ENTER copies. Connecting the chosen
// server asks the manager off the GUI thread while the panel's keys wait.
#include "PanelCommands.h"

#include "AppClipManager.h"
#include "PanelController.h"
#include "PgmController.h"
#include "RealPanelCtrlModule.h"
#include "SettingData.h"
#include "XAVCServerController.h"

namespace {

constexpr int kKeyShift = 0, kKeyMenu = 1, kKeyClear = 2, kKeyEnter = 3, kKeyA = 16, kKeyB = 17, kKeyC = 18,
              kKeyD = 19, kKeyShiftPrvCtl = 127;
constexpr int kMessageMs = 3000;

SoftKeyInfo label(const QString &text, bool highlighted)
{
    SoftKeyInfo info;
    info.valid = true;
    info.text = text;
    info.highlighted = highlighted;
    return info;
}

}  // namespace

QString PanelCommands::serverLabel(const QString &serverId, bool localWord) const
{
    if (serverId.isEmpty() || serverId == localServerId())
        return localWord ? QStringLiteral("Local") : QString();
    return QStringLiteral(" / ") + m_mc->serverDisplayName(serverId);
}

QString PanelCommands::panelServer(const PanelController *panel) const
{
    return panelOnLocalServer(panel) ? localServerId() : panel->m_strServerId;
}

QVector<AppClipObj *> PanelCommands::panelStoredLocClips(const PanelController *panel) const
{
    QVector<AppClipObj *> out;
    AppClipManager *cache = AppClipManager::instance();
    const QString server = panel->cmd.storedServerId;
    const ClipLoc loc = panel->cmd.storedLoc;
    if (!cache || server.isEmpty() || !loc.isValid())
        return out;
    auto ready = [](const AppClipObj *clip) { return clip && clip->clipState == 2; };
    if (panel->m_iClipSelMode == 1) {
        for (AppClipObj *clip : cache->getServerClipsAtLoc(server, loc))
            if (ready(clip))
                out << clip;
        return out;
    }
    for (const std::shared_ptr<PgmController> &pgm : channelsOf(panel)) {
        // The channel's camera, else the next ones (1-6 round) with a ready
        // clip there.
        const int first = pgm->m_iCam >= 1 && pgm->m_iCam <= 6 ? pgm->m_iCam : 1;
        for (int n = 0; n < 6; ++n) {
            const int cam = (first - 1 + n) % 6 + 1;
            AppClipObj *clip = cache->getClip(server, ClipNum(loc, cam));
            if (ready(clip)) {
                if (!out.contains(clip))
                    out << clip;
                break;
            }
        }
    }
    return out;
}

void PanelCommands::showNetworkCopyStep(PanelController *panel)
{
    if (!panel)
        return;
    switch (panel->cmd.networkCopyStep) {
    case 1:
        networkCopySelectServer(panel);
        break;
    case 2:
    case 3:
        networkCopySelectDestination(panel);
        break;
    case 4:
        networkCopyConfirm(panel);
        break;
    default:
        break;
    }
}

void PanelCommands::showNetworkCopyServerLeds(PanelController *panel)
{
    for (int i = 0; i < 10; ++i)
        setLed(panel, PanelController::kF1 + i,
               i == panel->cmd.networkServerIndex ? 0 : m_mc->hasServerAt(i) ? 1 : 2, false);
}

void PanelCommands::networkCopySelectServer(PanelController *panel)
{
    if (!panel)
        return;
    panel->cmd.networkCopy = true;
    panel->cmd.networkCopyStep = 1;
    panel->setAction(3);
    panel->clearKeyFlags();
    panel->setKeyFlags(PanelController::kF1, PanelController::kF10);
    // The direction keys and a way out: MENU ends the copy.
    panel->setKeyFlags(kKeyA, kKeyB);
    panel->setKeyFlag(kKeyMenu);
    panel->setKeyFlag(kKeyShift, false);
    panel->setKeyFlag(kKeyShiftPrvCtl, false);
    panel->enableKeyFlags();
    setLed(panel, kKeyMenu, 2, false);
    setLed(panel, kKeyEnter, 2, false);
    panel->setKeyHandler(kKeyMenu, [this](PanelController *p) { refreshPanel(p); });
    panel->setKeyHandler(kKeyEnter, [](PanelController *) {});
    auto direction = [](PanelController *p, int d) {
        p->cmd.networkCopyDirection = d;
        p->updateSoftKeys(false);
    };
    panel->setSoftKey(0, 0, [direction](PanelController *p) { direction(p, 0); },
                      [](PanelController *p) {
                          return label(QStringLiteral("Local->Network"), p->cmd.networkCopyDirection == 0);
                      });
    panel->setSoftKey(0, 1, [direction](PanelController *p) { direction(p, 1); },
                      [](PanelController *p) {
                          return label(QStringLiteral("Network->Local"), p->cmd.networkCopyDirection == 1);
                      });
    panel->removeSoftKey(0, 2);
    panel->removeSoftKey(0, 3);
    panel->setFRangeHandler([this](PanelController *p, int index) { networkCopyServerKey(p, PanelController::kF1 + index); });
    setLed(panel, kKeyC, 2, false);
    setLed(panel, kKeyD, 2, false);
    showNetworkCopyServerLeds(panel);
    panel->updateSoftKeys(false);
    updateNetworkCopyTitle(panel);
}

void PanelCommands::networkCopyServerKey(PanelController *panel, int key)
{
    const int index = key - PanelController::kF1;
    if (!m_mc->hasServerAt(index)) {
        panel->beep();
        return;
    }
    panel->cmd.networkServerIndex = index;
    const QString serverId = settings()->m_vecServers.at(index).id;
    const int id = panel->id();
    panel->claimPendingKey();
    m_mc->connectNetworkServer(index, id == m_mc->mainPanelId(), [this, id, serverId](bool connected) {
        const std::shared_ptr<PanelController> p = m_mc->panelController(id);
        if (!p)
            return;
        p->clearPendingKey();
        if (!connected) {
            p->showLcdMessage(QStringLiteral("Failed to connect to the Network Server."), kMessageMs);
            showNetworkCopyServerLeds(p.get());
            return;
        }
        int &step = p->cmd.networkCopyStep;
        step = 2;
        if (p->cmd.networkCopyDirection == 0) {
            // The clip shown on the first channel is the source; the network
            // server takes it.
            for (const std::shared_ptr<PgmController> &pgm : channelsOf(p.get())) {
                if (pgm->m_iSourceType != 2 || !pgm->m_clipNum.isValid())
                    continue;
                AppClipManager *cache = AppClipManager::instance();
                const AppClipObj *clip = cache ? cache->getLocalClip(pgm->m_clipNum) : nullptr;
                if (clip && clip->clipState == 1) {
                    p->beep();
                } else {
                    p->cmd.storedLoc = pgm->m_clipNum.loc;
                    p->cmd.storedServerId = localServerId();
                    step = 3;
                }
                break;
            }
        } else {
            p->cmd.storedServerId = serverId;
        }
        p->m_strServerId = serverId;
        showNetworkCopyStep(p.get());
        p->updateSoftKeys(false);
    });
}

void PanelCommands::networkCopyFKey(PanelController *panel, int index)
{
    panel->m_iIndex = index;
    int &step = panel->cmd.networkCopyStep;
    if (step == 2) {
        if (panel->cmd.networkCopyDirection != 1)
            return;
        // Network to local: the slot picked on the network server is the
        // source; the destination lies on the local server.
        panel->cmd.storedLoc = ClipLoc(panel->m_iPage, panel->m_iBank, index);
        if (panelStoredLocClips(panel).isEmpty()) {
            panel->beep();
            return;
        }
        panel->m_strServerId = localServerId();
        step = 3;
        showNetworkCopyStep(panel);
        return;
    }
    if (step == 3 && isPanelDestinationFree(panel)) {
        step = 4;
        showNetworkCopyStep(panel);
    }
}

void PanelCommands::leaveNetworkCopy(PanelController *panel)
{
    refreshPanel(panel);
    panel->m_strServerId = localServerId();
    panel->cmd.networkServerIndex = -1;
    applyPanelServer(panel);
    const ClipLoc back = panel->cmd.storedLoc;
    if (!back.isValid())
        return;
    if (panel->id() == m_mc->mainPanelId()) {
        m_mc->gotoPage(back.page);
        m_mc->gotoBank(back.bank);
    } else {
        panel->m_iPage = back.page;
        panel->m_iBank = back.bank;
    }
}

void PanelCommands::networkCopySelectDestination(PanelController *panel)
{
    panel->setAction(0);
    panel->setAction(4);
    panel->clearKeyFlags();
    panel->setKeyFlags(PanelController::kF1, PanelController::kF10);
    panel->setKeyFlag(kKeyShift);
    panel->setKeyFlag(kKeyShiftPrvCtl);
    panel->setKeyFlag(kKeyMenu);
    panel->setKeyFlag(kKeyEnter);
    panel->enableKeyFlags();
    panel->setKeyHandler(kKeyClear, nullptr);
    panel->setFRangeHandler([this](PanelController *p, int index) { panelFunctionKey(p, index); });
    panel->setKeyHandler(kKeyMenu, [this](PanelController *p) { leaveNetworkCopy(p); });
    panel->setKeyHandler(kKeyEnter, [this](PanelController *p) { leaveNetworkCopy(p); });
    setLed(panel, kKeyMenu, 0, true);
    setLed(panel, kKeyEnter, 2, false);
    for (int key = 0; key < 4; ++key)
        panel->removeSoftKey(0, key);
    setLed(panel, kKeyC, 2, false);
    setLed(panel, kKeyD, 2, false);
    panel->updateSoftKeys(false);
    updateNetworkCopyTitle(panel);
    m_mc->updatePanelClipKeyLeds(panel->id());
    confirmOnMainPanel(panel, false, -1);
}

void PanelCommands::networkCopyConfirm(PanelController *panel)
{
    panel->setAction(6);
    panel->clearKeyFlags();
    panel->clearFunctionKeyFlags();
    panel->setKeyFlag(kKeyMenu);
    panel->setKeyFlag(kKeyEnter);
    panel->setKeyFlag(kKeyD);
    panel->setKeyFlag(kKeyShift, false);
    panel->setKeyFlag(kKeyShiftPrvCtl, false);
    panel->enableKeyFlags();
    panel->setKeyHandler(kKeyMenu, [this](PanelController *p) {
        p->cmd.networkCopyStep = 3;
        networkCopySelectDestination(p);
        p->updateSoftKeys(false);
    });
    panel->setKeyHandler(kKeyEnter, [this](PanelController *p) {
        const QVector<AppClipObj *> clips = panelStoredLocClips(p);
        const std::shared_ptr<XAVCServerController> link = m_mc->serverLink();
        if (link && !clips.isEmpty())
            link->transferClips(clips, panelServer(p), ClipLoc(p->m_iPage, p->m_iBank, p->m_iIndex));
        p->cmd.networkCopyStep = 1;
        refreshPanel(p);
    });
    setLed(panel, kKeyMenu, 0, true);
    setLed(panel, kKeyEnter, 0, true);
    for (int i = 0; i < 10; ++i)
        setLed(panel, PanelController::kF1 + i, 2, false);
    panel->setSoftKey(0, 0, nullptr, [](PanelController *) { return label(QStringLiteral("Copy"), true); });
    panel->setSoftKey(0, 1, nullptr, [](PanelController *) { return SoftKeyInfo(); });
    panel->setSoftKey(0, 3,
                      [this](PanelController *p) {
                          p->m_iClipSelMode = p->m_iClipSelMode == 0 ? 1 : 0;
                          if (p->id() == m_mc->mainPanelId())
                              m_mc->setControllerCamMode(p->m_iClipSelMode);
                          updateNetworkCopyTitle(p);
                          p->updateSoftKeys(false);
                      },
                      [this](PanelController *p) {
                          setLed(p, kKeyD, p->m_iClipSelMode == 1 ? 1 : 0, false);
                          return label(p->m_iClipSelMode == 0 ? QStringLiteral("CAM") : QStringLiteral("Clip"), true);
                      });
    panel->updateSoftKeys(false);
    updateNetworkCopyTitle(panel);
    confirmOnMainPanel(panel, false, -1);
}

void PanelCommands::updateNetworkCopyTitle(PanelController *panel)
{
    if (!panel)
        return;
    const int step = panel->cmd.networkCopyStep;
    PanelLcdState &st = panel->lcdState();
    const QVector<AppClipObj *> clips = panelStoredLocClips(panel);
    if (clips.isEmpty())
        return;
    QString cams = QStringLiteral("CAM ");
    for (const AppClipObj *clip : clips)
        cams += QChar('A' + clip->cameraIndex) + QLatin1Char(' ');
    const QString loc = clips.first()->clipIdText.left(3);
    const QString source = panel->cmd.storedServerId;
    const QString dest = panelServer(panel);
    if (step == 3) {
        panel->lcd().setTitle(QStringLiteral("Copy\nSelect destination Clip:\nFrom: %1%2 %3\nTo: %4 ? %5")
                                  .arg(loc, serverLabel(source, false), cams, serverLabel(dest, true),
                                       QStringLiteral("(PAGE %1/BANK %2)")
                                           .arg((panel->m_iPage + 1) % 10)
                                           .arg((panel->m_iBank + 1) % 10)));
        st.m_strMsg = QStringLiteral("[MENU] Cancel");
    } else {
        panel->lcd().setTitle(QStringLiteral("Copy\nFrom: %1%2 %3\nTo: %4%5 ?")
                                  .arg(loc, serverLabel(source, false), cams,
                                       ClipLoc(panel->m_iPage, panel->m_iBank, panel->m_iIndex).toString(),
                                       serverLabel(dest, false)));
        st.m_strMsg = QStringLiteral("[MENU] Cancel          [ENTER] OK");
    }
    emit st.sigMsgChanged();
}
