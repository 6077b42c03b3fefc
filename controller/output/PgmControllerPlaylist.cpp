// Where a channel's playlist stands: the cursor follows every position, the
// viewer overlays, the panel LCD and the program monitor's texts show it.
#include "PgmController.h"

#include "ChannelDisplay.h"
#include "ChannelPanel.h"
#include "PlaylistMng.h"
#include "QVRMClient.h"
#include "QVRMRequestRecords.h"
#include "SettingData.h"
#include "XAVCServerController.h"

void PgmController::updatePlaylistPosition(int packedTc, TimeCode *audioIn, TimeCode *audioOut, QString *remainText)
{
    if (!m_plLoc.isValid())
        return;
    Playlist *pl = PlaylistMng::instance()->getLocalPlaylist(m_plLoc);
    if (!pl)
        return;
    pl->updateCursor(packedTc, pl->cursor.playingOut ? m_iCurSpeed : 100);
    const PlaylistCursor &c = pl->cursor;
    emit sigPlaylistCursorChanged(c.cursorItem);
    m_tcCur = c.cursorTc;
    m_tcShowIn = c.inTc;
    m_tcShowOut = c.outTc;
    if (audioIn)
        *audioIn = c.audioInTc;
    if (audioOut)
        *audioOut = c.audioOutTc;
    if (remainText)
        *remainText = c.itemRemainText;
    if (m_pDisplay) {
        m_pDisplay->setOverlayText(m_iPgm, 13, c.remainText);
        m_pDisplay->setOverlayText(m_iPgm, 14, c.clipText);
        m_pDisplay->setOverlayText(m_iPgm, 15, c.indexText);
        m_pDisplay->setOverlayText(m_iPgm, 11, c.audioEffectText);
        m_pDisplay->setOverlayText(m_iPgm, 12, c.videoEffectText);
        m_pDisplay->setOverlayText(m_iPgm, 19, c.speedText);
        m_pDisplay->setOverlayText(m_iPgm, 16, c.splitText);
        m_pDisplay->setOverlayText(m_iPgm, 17, c.swapText.isEmpty() ? QStringLiteral("\n") : c.swapText);
    }
    if (m_pPanel) {
        const Playlist *shown = m_pPanel->lcdPlaylist();
        if (shown && shown->location.toString() == pl->location.toString())
            m_pPanel->setLcdText(QStringLiteral("ActivePLPos:%1").arg(c.cursorItem));
    }
    if (m_pSetting && m_pSetting->m_iCharacterSuper == 1) {
        const QStringList swap = c.swapText.split(QLatin1Char('\n'));
        sendOsdText(103, pl->location.toString());
        sendOsdText(61, c.audioEffectText);
        sendOsdText(62, c.videoEffectText);
        sendOsdText(101, c.clipText);
        sendOsdText(60, c.speedText);
        sendOsdText(100, c.indexText);
        sendOsdText(104, c.splitText);
        sendOsdText(63, swap.value(0));
        sendOsdText(64, swap.size() > 1 ? swap.at(1) : QString());
    }
}

void PgmController::sendOsdText(int key, const QString &text)
{
    QString t = text;
    if (key == 63 || key == 64)
        t.replace(QChar(0x2192), QLatin1Char('>'));
    else if (key == 104)
        t.replace(QStringLiteral("AD: +"), QStringLiteral("AD ")).replace(QStringLiteral("AA: -"), QStringLiteral("AA "));
    else if (key == 62)
        t.replace(QStringLiteral("WF"), QStringLiteral("WF "));
    if (t == m_osdTexts.value(key))
        return;
    m_osdTexts[key] = t;
    if (!qvr::QVRMClient::instance() || !m_pServer)
        return;
    qvr::MonitorOsdItem osd;
    osd.lastColumn = 39;
    osd.text = t;
    qvr::QVRMClient::updateMonitorOsd(qvr::ServerPort(m_pServer->localServerId(), m_iOutPort), key, osd, 32);
}
