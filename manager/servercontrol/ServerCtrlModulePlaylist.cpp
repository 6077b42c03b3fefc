// Playlists on a server's decoder ports: loading an edit list, appending a
// clip to the list that plays, and the dual-port video effect pairing of the
// two program outputs.

#include "ServerCtrlModule.h"

#include "Cmd.h"
#include "IdText.h"
#include "ServerCtrlSupport.h"
#include "ServerDataFiles.h"
#include "ServerSdk.h"
#include "ServerSettings.h"
#include "ServerStatuDelegate.h"
#include "ServerStatusClass.h"
#include "VFLObject.h"
#include "VflShareResources.h"

#include <QDebug>
#include <QElapsedTimer>
#include <QSet>
#include <QThread>

#include <memory>
#include <mutex>

using namespace scm;

namespace {

std::mutex g_vflShareLock;
VflShareResources* g_vflShare = nullptr;

// Without the registry's books no other server is asked to transmit: every
// clip of another server plays as the filler.
class NoVflShare : public VflShareResources
{
public:
    bool assignVflShareResources(const QString&, int, const QString&, int, const RemoteServerNeeds&,
                                 QStringList*) override
    {
        return false;
    }
    void updateVflShareUsage(const QString&, int, const QString&, const RemoteServerNeeds&, int) override {}
    void releaseVflShare(const QString&, int, const QString&) override {}
    void removeSharePlayLink(const QString&, int) override {}
};

NoVflShare g_noVflShare;

VflShareResources* vflShare()
{
    std::lock_guard<std::mutex> lock(g_vflShareLock);
    return g_vflShare ? g_vflShare : &g_noVflShare;
}

bool badPort(int port) { return port < 0 || port > 7; }

void log1Info(const QString& message) { serverSdkLog(1, 4, QStringLiteral("SERVERSDK"), message); }
void log1Error(const QString& message) { serverSdkLog(1, 1, QStringLiteral("SERVERSDK"), message); }

// The cue position as the server takes it: BCD bytes, frames first.
QString cueText(quint32 cuePosition)
{
    const quint32 bcd = cmn::tc_bin_to_bcd(qint32(cuePosition));
    return QString::asprintf("%02x%02x%02x%02x", bcd & 0xFF, (bcd >> 8) & 0xFF, (bcd >> 16) & 0xFF,
                             (bcd >> 24) & 0xFF);
}

// The manager's own copy of the edit list sent to the server.
bool writeVflFile(const QString& serverIdText, const QString& name, const QByteArray& bytes)
{
    QElapsedTimer timer;
    timer.start();
    if (!writeServerDataFile(vflFolder(serverIdText), name, bytes))
        return false;
    const qint64 ns = timer.nsecsElapsed();
    qDebug() << "TIMING: It took " << ns / 1000000 << " ms(" << ns << " nanoseconds) to write vfl data to file.";
    return true;
}

// The edit-list name is a word of the server's command line and a file name.
bool refuseListName(const QString& name, const char* what)
{
    if (isPlainNameText(name))
        return false;
    log1Error(QStringLiteral("Can't %1 because the playlist name cannot name an edit list. Playlist Name : [%2].")
                  .arg(QLatin1String(what), name.left(kMaxNameTextLength)));
    return true;
}

} // namespace

void ServerCtrlModule::setVflShareResources(VflShareResources* resources)
{
    std::lock_guard<std::mutex> lock(g_vflShareLock);
    g_vflShare = resources;
}

QByteArray ServerCtrlModule::storedListHeader(int port) const
{
    return m_status ? m_status->listHeader(port) : QByteArray();
}

bool ServerCtrlModule::LoadPlaylist(int port, const VFLObject* playlist, int flags, bool queued)
{
    if (badPort(port)) {
        logInfo(QStringLiteral("Can't load playlist because invalide parameter."));
        return false;
    }
    if (!playlist) {
        log1Error(QStringLiteral("Can't load playlist because invalid parameter."));
        return false;
    }
    if (!m_connected.load() || !m_status || !m_sdk) {
        log1Info(QStringLiteral("Can't load Play List because not connected to the server yet."));
        return false;
    }
    if (checkFormatting(true))
        return false;
    if (refuseListName(vflFileName(playlist->name), "load playlist"))
        return false;

    const qvr::ServerSettings& s = *m_settings;
    const bool twoPgms = s.pgmPrvAllowed;
    const bool always = (flags & 0x20) && twoPgms && port == pgmPort(1);
    if (queued) {
        CmdParam p;
        p.ints = {port, flags};
        p.flags = {always};
        p.playlist = std::make_shared<VFLObject>(*playlist);
        m_dispatcher.addCmd(Cmd(this, Cmd::CmdLoadPlaylist, p));
        qDebug() << "ServerCtrlModule::LoadPlaylist push the command to the command queue. ";
        return true;
    }

    VFLObject v = *playlist;
    const QString id = serverIdText();
    const int prv = pgmPort(2);

    // 2. An empty list closes the port.
    if (v.clips.isEmpty()) {
        ClosePort(port, false);
        vflShare()->removeSharePlayLink(id, port);
        if (m_owner)
            m_owner->onPlaylistLoaded(port, v, QString(), 0, QByteArray());
        log1Info(QStringLiteral("No clip in the playlist. Close Dec Port. Port : [%1:%2], Playlist Name : [%3].")
                     .arg(id).arg(port).arg(v.name));
        if (always && s.flag20 && s.value5 > 2159) {
            uint8_t pairPort = 0, pairStatus = 0, bitmap = 0;
            if (m_sdk->DualPortVFxStatusSense(quint8(port), pairPort, pairStatus, bitmap) && pairStatus != 0) {
                ClosePort(prv, false);
                logInfo(QStringLiteral("Close pgm2 dec port in 4K DPVE mode. Dec port : [%1:%2], dual port paring : [%3:%4].")
                            .arg(id).arg(port).arg(port).arg(prv));
            }
        }
        return true;
    }

    // 3. The preview port must not keep an older list in always mode.
    if (always) {
        const QString loaded = m_status->portLoadedName(prv);
        if (loaded.startsWith(QLatin1String("PL"))) {
            ClosePort(prv, false);
            logInfo(QStringLiteral("Close prv port vfl before load playlist in always mode. Port : [%1:%2], current file : [%3].")
                        .arg(id).arg(prv).arg(loaded));
        }
    }

    // 4. Clips of other servers.
    bool reserved = false;
    const quint32 ownSerial = serialNumber();
    bool anyRemote = false;
    for (const VFLEntry& e : v.clips)
        anyRemote = anyRemote || qint32(e.file.serverSerial) != v.localServer;
    if (anyRemote) {
        bool marked = false;
        for (VFLEntry& e : v.clips) {
            if (e.file.serverSerial != ownSerial && !e.useDummyFiller && !m_status->isFormatPlayable(port, e.file)) {
                e.useDummyFiller = true;
                marked = true;
            }
        }
        (void)marked;
        RemoteServerNeeds needs;
        int receiveNeed = 0;
        QString needsError;
        if (v.remoteServerNeeds(&needs, &receiveNeed, &needsError) && receiveNeed != 0 && !needs.isEmpty()) {
            if (always) {
                const QString owner = m_status->portSerialText(prv);
                if (owner != id && needs.contains(owner)) {
                    ClosePort(prv, false);
                    logInfo(QStringLiteral("Close prv port to release share play resources before load playlist in always mode. Port : [%1:%2], remote server : [%3].")
                                .arg(id).arg(prv).arg(owner));
                    const PeerRef peer = findPeer(owner);
                    if (peer.module && peer.module->statusStore())
                        peer.module->statusStore()->senseSharePlayStatus();
                    m_status->senseSharePlayStatus();
                }
            }
            QStringList granted;
            reserved = vflShare()->assignVflShareResources(id, port, v.name, receiveNeed, needs, &granted);
            QSet<QString> replace;
            if (reserved) {
                for (auto it = needs.cbegin(); it != needs.cend(); ++it) {
                    if (granted.contains(it.key()))
                        continue;
                    replace.insert(it.key());
                    logInfo(QStringLiteral("Share play Tx resource is not enough. Clips from [%1] will be replaced with dummy filler. Dst Port : [%2:%3], Playlist Name : [%4], Tx need : [%5].")
                                .arg(it.key(), id).arg(port).arg(v.name).arg(it.value()));
                }
            } else {
                for (auto it = needs.cbegin(); it != needs.cend(); ++it)
                    replace.insert(it.key());
                logInfo(QStringLiteral("Share play resource is not enough. All network clips will be replaced with dummy filler. Dst Port : [%1:%2], Playlist Name : [%3], Rx need : [%4].")
                            .arg(id).arg(port).arg(v.name).arg(receiveNeed));
            }
            for (VFLEntry& e : v.clips)
                if (replace.contains(hexText(e.file.serverSerial, 8)))
                    e.useDummyFiller = true;
        }
    }

    // 5. Build.
    const bool variable = (ownSerial >> 24) == 18;
    QByteArray header, file;
    QString message;
    bool result = false;
    const bool built = v.buildVflFile(&header, &file, &message, variable);
    const QString name = vflFileName(v.name);
    if (built) {
        // The load goes on without the manager's copy; the failure is logged.
        if (!writeVflFile(id, name, file))
            log1Error(QStringLiteral("Unable to write the edit list file. Server : [%1], Playlist Name : [%2].")
                          .arg(id, name));
        const QString cue = cueText(v.cuePosition);
        result = m_sdk->LoadVflFile(quint8(port), file.size(), name.toStdString(), cue.toStdString(),
                                    reinterpret_cast<const uint8_t*>(file.constData()), variable ? 1 : 0);
        if (result) {
            m_status->setListHeader(port, header);
            IsVflLoadComplete(port, name, bcdText(qint32(v.cuePosition)));
            RemoteServerNeeds needs;
            int receiveNeed = 0;
            remoteServerNeedsFromHeader(header, &needs, &receiveNeed);
            vflShare()->updateVflShareUsage(id, port, v.name, needs, receiveNeed);
            message.clear();
        }
    }
    if (!result) {
        if (reserved)
            vflShare()->releaseVflShare(id, port, v.name);
        else if (v.name.left(7) != QLatin1String("Cutout_"))
            ClosePort(port, false);
        // A failed build reports the builder's own text when it left one.
        if (built || message.isEmpty())
            message = QString::asprintf("Failed to load VFL file to server. Playlist Name : [%s].",
                                        v.name.toLatin1().constData());
    }
    if (m_owner)
        m_owner->onPlaylistLoaded(port, v, message, result ? 0 : 1, file);

    // 9. The list's first clip waits on the preview port.
    if (result && always && prv != port && m_status->isUsableDecoderPort(prv)) {
        const VFLEntry& q = v.clips.first();
        if (reserved && q.file.serverIdText() != id) {
            const PeerRef peer = findPeer(q.file.serverIdText());
            if (peer.module && peer.module->statusStore())
                peer.module->statusStore()->senseSharePlayStatus();
            m_status->senseSharePlayStatus();
        }
        qint32 position = q.inOffset;
        if (v.preRoll > 0) {
            const qint64 speed = q.speed == 0 ? 100 : q.speed;
            const qint64 scaled = qint64(v.preRoll) * speed;
            position += qint32(scaled >= 0 ? (scaled + 99) / 100 : scaled / 100);
        }
        LoadClipAndPlay(prv, q.file, 0, position, 2, flags, false);
        logInfo(QStringLiteral("Load first clip to prv after load playlist. Dst Port : [%1:%2], Clip : [%3:%4:%5].")
                    .arg(id).arg(prv).arg(q.file.serverIdText()).arg(q.file.fileId).arg(q.file.clipIdText));
    }
    return result;
}

bool ServerCtrlModule::UpdatePlaylist(int port, const VFLObject* playlist, qint32 editPosition, int third,
                                      bool queued)
{
    if (badPort(port) || !playlist) {
        logInfo(QStringLiteral("Can't update playlist because invalide parameter."));
        return false;
    }
    if (!m_connected.load() || !m_status || !m_sdk) {
        log1Info(QStringLiteral("Can't update playlist because not connected to the server yet."));
        return false;
    }
    if (checkFormatting(true))
        return false;
    if (refuseListName(vflFileName(playlist->name), "update playlist"))
        return false;
    if (queued) {
        CmdParam p;
        p.ints = {port, editPosition, third};
        p.playlist = std::make_shared<VFLObject>(*playlist);
        m_dispatcher.addCmd(Cmd(this, Cmd::CmdUpdatePlaylist, p));
        return true;
    }

    VFLObject v = *playlist;
    const QString id = serverIdText();
    // A list loaded without a name plays as "PL": an append to it goes there too.
    const QString name = vflFileName(v.name);
    bool result = false;
    const QString loaded = m_status->portLoadedName(port);
    if (loaded != name) {
        logInfo(QStringLiteral("Can not add clip to playlist because different file is loaded. Dst Port : [%1:%2], Current file : [%3], Playlist to add clip : [%4].")
                    .arg(id).arg(port).arg(loaded, v.name));
    } else {
        const QByteArray header = m_status->listHeader(port);
        QByteArray file;
        qint32 edit = editPosition;
        if (!header.isEmpty() && v.buildAddClipVfl(header, &file, &edit)) {
            if (!writeVflFile(id, name, file))
                log1Error(QStringLiteral("Unable to write the edit list file. Server : [%1], Playlist Name : [%2].")
                              .arg(id, name));
            result = m_sdk->VflOverwrite(quint8(port), file.size(), name.toStdString(), edit,
                                         reinterpret_cast<const uint8_t*>(file.constData()));
            uint8_t mode = 0;
            int32_t loopIn = 0, loopOut = 0;
            if (m_sdk->LoopPlayModeSense(quint8(port), mode, loopIn, loopOut) && mode == 1)
                m_sdk->LoopPlayModeSetup(quint8(port), 1, v.preRoll, v.totalDuration() - v.postRoll - 1);
        }
    }
    if (m_owner)
        m_owner->onPlaylistUpdated(port, v, result ? 0 : 1);
    return result;
}

bool ServerCtrlModule::SwitchDualPortVFxMode(int port, bool on, bool queued)
{
    if (!m_connected.load() || !m_status || !m_sdk) {
        log1Info(QStringLiteral("Can't switch Dual port video effect mode because not connected to the server yet."));
        return false;
    }
    const qvr::ServerSettings& s = *m_settings;
    if (!s.pgmPrvAllowed || !s.flag20) {
        log1Info(QStringLiteral("Can't switch to Dual port video effect mode. Server id : [%1], config mode : [%2], num of pgms : [%3], is DPVE enable : [%4].")
                     .arg(serverIdText()).arg(s.value1).arg(s.portCount1).arg(s.flag20 ? 1 : 0));
        return false;
    }
    if (checkFormatting(true))
        return false;
    if (queued) {
        CmdParam p;
        p.ints = {port};
        p.flags = {on};
        m_dispatcher.addCmd(Cmd(this, Cmd::CmdDualPortVFxMode, p));
        return true;
    }
    const int g1 = pgmPort(1), g2 = pgmPort(2);
    logInfo(QStringLiteral("Try to define dual port video effect pairing. Server : [%1], 1st dec port : [%2], 2nd dec port : [%3], vfl load port : [%4], switch to : [%5].")
                .arg(serverIdText()).arg(g1).arg(g2).arg(port).arg(on ? 1 : 0));
    if (port != g1)
        return false;
    uint8_t pairPort = 0, pairStatus = 0, bitmap = 0;
    if (!m_sdk->DualPortVFxStatusSense(quint8(g1), pairPort, pairStatus, bitmap))
        return false;
    if ((pairStatus != 0) == on)
        return true;
    if (on && s.value5 >= 2160) {
        ServerFileInfo f;
        if (m_status->loadedFileInfo(g2, &f) == 1 && (f.entryType == 3 || f.entryType == 4)
            && IsPortLiveOnFile(g2, f, 0))
            ClosePort(g2, false);
    } else if (!on && !m_status->isPortIdle(g1)) {
        ClosePort(g1, false);
    }
    if (!m_sdk->DualPortVFxPairingDefine(quint8(g1), quint8(g2), on ? 1 : 0))
        return false;
    QElapsedTimer timer;
    timer.start();
    bool last = !on;
    while (!m_closing.load()) {
        if (!m_sdk->DualPortVFxStatusSense(quint8(g1), pairPort, pairStatus, bitmap))
            break;
        last = pairStatus != 0;
        if (last == on || timer.elapsed() >= 200)
            break;
        QThread::msleep(20);
    }
    logInfo(QStringLiteral("Dual port video effect pairing define %4. Server : [%1], exe port : [%2], rsc port : [%3].")
                .arg(serverIdText()).arg(g1).arg(g2).arg(last == on ? QStringLiteral("successed") : QStringLiteral("failed")));
    return true;
}
