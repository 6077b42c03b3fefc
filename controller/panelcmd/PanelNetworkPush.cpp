// The push of the clips a panel shows to the push server or the push drive:
// the checks, the page and bank choice, the question and the push itself.
// What needs the manager's answer (where the clips land on the push server,
// the push) is asked off the GUI thread while the panel's keys wait.
#include "PanelCommands.h"

#include <QPointer>

#include "AppClipManager.h"
#include "PanelController.h"
#include "PgmController.h"
#include "RealPanelCtrlModule.h"
#include "SettingData.h"
#include "XAVCServerController.h"

namespace {

constexpr int kKeyMenu = 1, kKeyEnter = 3, kKeyA = 16, kKeyB = 17, kKeyD = 19;
constexpr int kMessageMs = 3000;
const char *const kQuestionHint = "[MENU] Cancel\t\t[ENTER] OK";

SoftKeyInfo label(const QString &text, bool highlighted)
{
    SoftKeyInfo info;
    info.valid = true;
    info.text = text;
    info.highlighted = highlighted;
    return info;
}

QString cameraLetters(const QVector<AppClipObj *> &clips)
{
    QString out;
    for (const AppClipObj *clip : clips)
        out += QChar('A' + clip->cameraIndex) + QLatin1Char(' ');
    return out;
}

void setHint(PanelController *panel, const QString &text)
{
    PanelLcdState &st = panel->lcdState();
    st.m_strMsg = text;
    emit st.sigMsgChanged();
}

// Reserved push pages ascending, page 0 last.
QString reservedPagesText(QVector<int> pages)
{
    std::sort(pages.begin(), pages.end());
    if (pages.size() > 1 && pages.first() == 0) {
        pages.removeFirst();
        pages.append(0);
    }
    QStringList out;
    for (int page : pages)
        out << QString::number(page);
    return out.join(QStringLiteral(", "));
}

}  // namespace

QVector<AppClipObj *> PanelCommands::readyPushClips(const PanelController *panel) const
{
    QVector<AppClipObj *> ready;
    for (AppClipObj *clip : panelSourceClips(panel))
        if (clip && clip->clipState == 2)
            ready << clip;
    return ready;
}

void PanelCommands::panelPush(PanelController *panel)
{
    if (!panel)
        return;
    const AppClipObj *cursorClip = currentClipObjOfPanel(panel);
    if (!anyClipLoaded(panel) || !cursorClip || cursorClip->serverIdText() != localServerId()) {
        panel->beep();
        return;
    }
    SettingData *st = settings();
    const QVector<AppClipObj *> clips = panelSourceClips(panel);
    for (const AppClipObj *clip : clips)
        if (clip->clipState == 1) {
            panel->beep();
            return;
        }
    int index = -1;
    if (st && st->PushMachineType == 0) {
        index = m_mc->serverIndexOf(st->m_strPushServerId);
        if (m_mc->hasServerAt(index)) {
            const std::shared_ptr<XAVCServerController> link = m_mc->serverLink();
            for (AppClipObj *clip : clips) {
                const bool hfrData = clip->codec == 8 && clip->serverNumber == 0;
                if (clip->clipState != 2 || (hfrData && link && !link->isHfrClipUsable(clip))) {
                    panel->beep();
                    return;
                }
            }
        } else {
            index = -1;
        }
    } else if (st && st->PushMachineType == 1 && !m_mc->pushDriveText().isEmpty()) {
        index = 0;
    }
    if (index < 0) {
        panel->showLcdMessage(QStringLiteral("Push Machine is not defined in setting."), kMessageMs);
        return;
    }
    panel->cmd.pushServerIndex = index;
    m_savedPushPage = st->m_iPushPage;
    m_savedPushBank = st->m_iPushBank;
    if (st->m_bShowPushDlg) {
        if (st->m_iPushPage == -1)
            panel->showLcdMessage(QStringLiteral("Push Page Not Set!"), kMessageMs);
        else
            confirmPanelPush(panel);
        return;
    }
    panelNetworkPush(panel);
}

void PanelCommands::confirmPanelPush(PanelController *panel)
{
    const SettingData *st = settings();
    if (!panel || !st)
        return;
    panelPushChoice(panel);
    panel->lcd().setTitle(QStringLiteral("Push OK? (%1) (%2) (%3)")
                              .arg(m_mc->serverDisplayName(st->m_strPushServerId))
                              .arg(st->m_iPushPage)
                              .arg(st->m_iPushBank));
    setHint(panel, QLatin1String(kQuestionHint));
    confirmOnMainPanel(panel, false, -1);
}

void PanelCommands::enterPushQuestionKeys(PanelController *panel, int lastSoftKey)
{
    panel->saveKeyFlags();
    panel->clearKeyFlags();
    panel->setAction(6);
    panel->setKeyFlag(kKeyMenu);
    panel->setKeyFlag(kKeyEnter);
    panel->setKeyFlags(kKeyA, lastSoftKey);
    panel->enableKeyFlags();
    if (RealPanelCtrlModule *module = panel->id() < 3 ? RealPanelCtrlModule::instance() : nullptr)
        module->pushLedState(panel->id());
    setLed(panel, kKeyMenu, 0, true);
    setLed(panel, kKeyEnter, 0, true);
}

void PanelCommands::panelPushChoice(PanelController *panel)
{
    if (SettingData *st = settings())
        st->m_bPushDlg = false;
    enterPushQuestionKeys(panel, kKeyB);
    panel->setSoftKey(0, 0, [this](PanelController *p) { startPushSelection(p, false); },
                      [this](PanelController *p) {
                          setLed(p, kKeyA, p->cmd.pushPageSelecting ? 1 : 0, false);
                          return label(QStringLiteral("Page"), p->cmd.pushPageSelecting);
                      });
    panel->setSoftKey(0, 1, [this](PanelController *p) { startPushSelection(p, true); },
                      [this](PanelController *p) {
                          setLed(p, kKeyB, p->cmd.pushBankSelecting ? 1 : 0, false);
                          return label(QStringLiteral("Bank"), p->cmd.pushBankSelecting);
                      });
    panel->setKeyHandler(kKeyMenu, [this](PanelController *p) {
        refreshPanel(p);
        p->toggleMenu();
        if (SettingData *st = settings()) {
            st->m_iPushPage = m_savedPushPage;
            st->m_iPushBank = m_savedPushBank;
        }
    });
    panel->setKeyHandler(kKeyEnter, [this](PanelController *p) {
        if (SettingData *st = settings())
            st->m_bPushDlg = true;
        panelNetworkPush(p);
    });
    panel->updateSoftKeys(false);
}

void PanelCommands::startPushSelection(PanelController *panel, bool bank)
{
    m_mc->closePanelQuestion(panel);
    panel->cmd.pushPageSelecting = !bank;
    panel->cmd.pushBankSelecting = bank;
    // Queued, as the soft key's own refresh runs first.
    const QPointer<PanelController> guard(panel);
    QMetaObject::invokeMethod(
        this,
        [this, guard, bank] {
            if (!guard)
                return;
            if (bank)
                initSoftKeysForNetworkPushSelectBank(guard.data());
            else
                initSoftKeysForNetworkPushSelectPage(guard.data());
        },
        Qt::QueuedConnection);
}

void PanelCommands::initSoftKeysForNetworkPushSelectPage(PanelController *panel)
{
    initPushSelection(panel, false);
}

void PanelCommands::initSoftKeysForNetworkPushSelectBank(PanelController *panel)
{
    initPushSelection(panel, true);
}

void PanelCommands::initPushSelection(PanelController *panel, bool bank)
{
    SettingData *st = settings();
    if (!panel || !st)
        return;
    panel->saveKeyFlags();
    panel->clearKeyFlags();
    if (bank)
        panel->enterPushBankSelection();
    else
        panel->enterPushPageSelection();
    panel->updateSoftKeys(false);
    panel->lcd().setTitle(bank ? QStringLiteral("Select bank?") : QStringLiteral("Select page?"));
    setHint(panel, bank ? QStringLiteral("[MENU] Cancel          [F1-F9] Select Bank")
                        : QStringLiteral("[MENU] Cancel          [F1-F10] Select Page"));
    // The current choice lit in the first colour; page 0 is F10.
    const int current = bank ? st->m_iPushBank - 1 : (st->m_iPushPage == 0 ? 9 : st->m_iPushPage - 1);
    const int keys = bank ? 9 : 10;
    for (int i = 0; i < 10; ++i)
        setLed(panel, PanelController::kF1 + i, i >= keys ? 2 : i == current ? 0 : 1, false);
    if (bank)
        panel->setKeyFlag(PanelController::kF10, false);
    auto back = [this](PanelController *p) {
        p->cmd.pushPageSelecting = false;
        p->cmd.pushBankSelecting = false;
        p->popAction();
        confirmPanelPush(p);
    };
    panel->setFRangeHandler([this, bank, back](PanelController *p, int index) {
        SettingData *s = settings();
        if (!s)
            return;
        if (bank) {
            if (index > 8)
                return;
            s->m_iPushBank = index + 1;
        } else {
            s->m_iPushPage = index == 9 ? 0 : index + 1;
        }
        back(p);
    });
    panel->setKeyHandler(kKeyMenu, back);
    confirmOnMainPanel(panel, false, -1);
}

void PanelCommands::panelNetworkPush(PanelController *panel)
{
    if (!panel)
        return;
    enterPushQuestionKeys(panel, kKeyD);
    confirmNetworkPush(panel, [this](PanelController *p, bool shown) {
        if (!shown) {
            refreshPanel(p);
            return;
        }
        p->setSoftKey(0, 0, nullptr, [](PanelController *) { return SoftKeyInfo(); });
        p->setSoftKey(0, 1, nullptr, [](PanelController *) { return SoftKeyInfo(); });
        p->setSoftKey(0, 3,
                      [this](PanelController *q) {
                          q->m_iClipSelMode = q->m_iClipSelMode == 0 ? 1 : 0;
                          if (q->id() == m_mc->mainPanelId())
                              m_mc->setControllerCamMode(q->m_iClipSelMode);
                          confirmNetworkPush(q, [](PanelController *, bool) {});
                      },
                      [this](PanelController *q) {
                          setLed(q, kKeyD, q->m_iClipSelMode == 1 ? 1 : 0, false);
                          const int mode = q->m_iClipSelMode;
                          return label(mode == 0   ? QStringLiteral("CAM")
                                       : mode == 1 ? QStringLiteral("Clip")
                                                   : QString(),
                                       true);
                      });
        p->setKeyHandler(kKeyMenu, [this](PanelController *q) {
            refreshPanel(q);
            q->toggleMenu();
        });
        p->setKeyHandler(kKeyEnter, [this](PanelController *q) { executeNetworkPush(q); });
        p->updateSoftKeys(false);
        confirmOnMainPanel(p, false, -1);
    });
}

void PanelCommands::confirmNetworkPush(PanelController *panel, std::function<void(PanelController *, bool)> shown)
{
    const QVector<AppClipObj *> clips = panelSourceClips(panel);
    SettingData *st = settings();
    if (clips.isEmpty() || !st) {
        shown(panel, false);
        return;
    }
    if (st->PushMachineType == 1) {
        QString title = QStringLiteral("Network Push\nFrom: Local ");
        for (const AppClipObj *clip : clips)
            title += clip->clipIdText + QLatin1Char(' ');
        title += QStringLiteral("\nTo: Other Drive ") + m_mc->pushDriveText();
        panel->lcd().setTitle(title);
        setHint(panel, QLatin1String(kQuestionHint));
        shown(panel, true);
        return;
    }
    const int index = panel->cmd.pushServerIndex;
    if (st->PushMachineType != 0 || !m_mc->hasServerAt(index)) {
        shown(panel, false);
        return;
    }
    const XAVServerConfig server = st->m_vecServers.at(index);
    auto refuse = [panel, shown](const QString &message) {
        panel->showLcdMessage(message, kMessageMs);
        panel->cmd.pushServerIndex = -1;
        shown(panel, false);
    };
    if ((server.pushReceivePages.isEmpty() && !st->m_bPushDlg) || (st->m_bShowPushDlg && st->m_iPushPage == -1)) {
        refuse(QStringLiteral("Push Page Not Set!"));
        return;
    }
    const QString pagesText = st->m_bPushDlg ? QStringLiteral("%1) (%2").arg(st->m_iPushPage).arg(st->m_iPushBank)
                                             : reservedPagesText(server.pushReceivePages);
    const std::shared_ptr<XAVCServerController> link = m_mc->serverLink();
    const int mode = panel->m_iClipSelMode;
    const int id = panel->id();
    // Where the clips land asks the push server's clip list: off the GUI
    // thread, the panel's keys waiting.
    panel->claimPendingKey();
    m_mc->postManagerRequest([this, link, server, clips, mode, id, pagesText, shown] {
        bool isEmpty = true;
        bool reached = false;
        QStringList destinations;
        if (link)
            destinations = link->planPushClipIds(server, clips, mode, &isEmpty, &reached).values();
        QMetaObject::invokeMethod(
            this,
            [this, id, clips, server, destinations, reached, pagesText, shown] {
                const std::shared_ptr<PanelController> p = m_mc->panelController(id);
                if (!p)
                    return;
                p->clearPendingKey();
                auto refuse = [&p, &shown](const QString &message) {
                    p->showLcdMessage(message, kMessageMs);
                    p->cmd.pushServerIndex = -1;
                    shown(p.get(), false);
                };
                if (!reached) {
                    refuse(QStringLiteral("Failed to connect to the Network Server."));
                    return;
                }
                if (destinations.isEmpty()) {
                    refuse(QStringLiteral("Push Page(") + pagesText + QStringLiteral(") Not Empty."));
                    return;
                }
                p->lcd().setTitle(QStringLiteral("Network Push\nFrom: %1 %2\nTo: %3/%4 ?")
                                      .arg(clips.first()->clipIdText.left(3),
                                           QStringLiteral("CAM ") + cameraLetters(clips),
                                           destinations.first().left(3), server.name));
                setHint(p.get(), QLatin1String(kQuestionHint));
                shown(p.get(), true);
            },
            Qt::QueuedConnection);
    });
}

void PanelCommands::executeNetworkPush(PanelController *panel)
{
    SettingData *st = settings();
    if (!panel || !st)
        return;
    const QVector<AppClipObj *> clips = readyPushClips(panel);
    const int id = panel->id();
    auto finish = [this](PanelController *p) {
        refreshPanel(p);
        p->toggleMenu();
    };
    if (st->PushMachineType == 1) {
        if (!clips.isEmpty())
            m_mc->archiveToPushDrive(clips);
        finish(panel);
        return;
    }
    const int index = panel->cmd.pushServerIndex;
    const std::shared_ptr<XAVCServerController> link = m_mc->serverLink();
    if (st->PushMachineType != 0 || !m_mc->hasServerAt(index) || clips.isEmpty() || !link) {
        finish(panel);
        return;
    }
    const XAVServerConfig server = st->m_vecServers.at(index);
    for (const std::shared_ptr<PgmController> &pgm : channelsOf(panel))
        link->registerNotifications(pgm->m_iPgm, server.id, 1024);
    const int mode = panel->m_iClipSelMode;
    panel->claimPendingKey();
    m_mc->postManagerRequest([this, link, server, clips, mode, id, finish] {
        bool isEmpty = true;
        const QMap<AppClipObj *, QString> ids = link->planPushClipIds(server, clips, mode, &isEmpty);
        if (!ids.isEmpty())
            link->pushClipsToServer(server.id, ids);
        QMetaObject::invokeMethod(
            this,
            [this, id, finish] {
                if (const std::shared_ptr<PanelController> p = m_mc->panelController(id)) {
                    p->clearPendingKey();
                    finish(p.get());
                }
            },
            Qt::QueuedConnection);
    });
}
