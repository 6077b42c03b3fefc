#include "Cmd.h"

#include "XAVCServerRecords.h"

#include "ServerCtrlModule.h"
#include "ServerStatuDelegate.h"
#include "SvrTaskDispatcher.h"

namespace {

const char* const kNames[] = {
    "CmdGetFileList", "CmdMakeClip", "CmdMakeClipEx", "CmdCopyClip", "CmdMoveClip",
    "CmdRenameClip", "CmdDeleteClip", "CmdModifyClipTC", "CmdOpenEndClipCreate",
    "CmdOpenEndClipClose", "", "CmdSetFtcUbMode", "CmdCheckRemainTime", "CmdCheckCapacity",
    "CmdClipTransfer", "CmdGetTransferProgress", "CmdAbortTransfer", "CmdAbortTransferAll",
    "CmdTransferExtraNotify", "CmdClipTranscode", "CmdGetTranscodeProgress",
    "CmdAbortTranscode", "CmdRecStartAll", "CmdRecStopAll", "CmdCloseDecPorts",
    "CmdClosePort", "CmdRecStart", "CmdLoopAreaCleanUp", "CmdRecord2EE", "CmdLoadSubclip",
    "CmdReturn2RecTrain", "CmdPlayRecTrain", "CmdCueup", "CmdChangePlaySpeed",
    "CmdCueupAndPlay", "CmdLoadPlaylist", "CmdUpdatePlaylist", "CmdMeltStart",
    "CmdMeltStop", "CmdDualPortVFxMode", "CmdVflNext", "CmdLoopPlaySetup",
    "CmdSetCutOutCtrl", "CmdSetCutOutCtrlTbl", "CmdSetCutOutCtrlTbl4Vfl",
    "CmdSetCutOutRtTbl", "CmdPgmPrvMode", "CmdPgmPrvExchange", "CmdPortSyncMode",
    "CmdTlvCharSuper", "CmdTlvCharInOut", "CmdPlayStillPoints", "CmdSyncPgms", "CmdQuit"};

// Supersede keys.
enum Key { KeyNever, KeyNone, KeyInt0, KeyInt0Flag0, KeyFlag0, KeyFileMap, KeyText01,
           KeyClip3, KeyCharPorts, KeyText0 };

Key keyOf(int kind)
{
    switch (kind) {
    case Cmd::CmdGetFileList:
    case Cmd::CmdCheckRemainTime:
    case Cmd::CmdCheckCapacity:
    case Cmd::CmdMeltStart:
    case Cmd::CmdMeltStop:
    case Cmd::CmdSetCutOutCtrl:
    case Cmd::CmdSetCutOutCtrlTbl:
    case Cmd::CmdSetCutOutCtrlTbl4Vfl:
    case Cmd::CmdSetCutOutRtTbl:
        return KeyNone;
    case Cmd::CmdMakeClip:
        return KeyClip3;
    case Cmd::CmdCopyClip:
    case Cmd::CmdMoveClip:
        return KeyFileMap;
    case Cmd::CmdModifyClipTC:
        return KeyInt0Flag0;
    case Cmd::CmdSetFtcUbMode:
        return KeyFlag0;
    case Cmd::CmdAbortTransfer:
    case Cmd::CmdAbortTranscode:
        // Aborts carry their clip id: only one of the same clip is superseded.
        return KeyText0;
    case Cmd::CmdClipTransfer:
    case Cmd::CmdGetTransferProgress:
    case Cmd::CmdClipTranscode:
    case Cmd::CmdGetTranscodeProgress:
    case Cmd::CmdClosePort:
    case Cmd::CmdRecord2EE:
    case Cmd::CmdLoadSubclip:
    case Cmd::CmdReturn2RecTrain:
    case Cmd::CmdPlayRecTrain:
    case Cmd::CmdCueup:
    case Cmd::CmdChangePlaySpeed:
    case Cmd::CmdCueupAndPlay:
    case Cmd::CmdLoopPlaySetup:
    case Cmd::CmdTlvCharInOut:
    case Cmd::CmdPlayStillPoints:
        return KeyInt0;
    case Cmd::CmdTransferExtraNotify:
        return KeyText01;
    case Cmd::CmdTlvCharSuper:
        return KeyCharPorts;
    default:
        return KeyNever;
    }
}

template <class V>
bool sameAt(const V& a, const V& b, int i)
{
    if (a.size() <= i || b.size() <= i)
        return a.size() <= i && b.size() <= i;
    return a.at(i) == b.at(i);
}

} // namespace

Cmd::Cmd(ServerCtrlModule* module, int kind, const CmdParam& param)
    : QObject(nullptr), m_module(module), m_kind(kind), m_param(param)
{
}

Cmd::Cmd(const Cmd& other)
    : QObject(nullptr), m_module(other.m_module), m_kind(other.m_kind), m_param(other.m_param),
      m_paired(other.m_paired)
{
}

Cmd& Cmd::operator=(const Cmd& other)
{
    m_module = other.m_module;
    m_kind = other.m_kind;
    m_param = other.m_param;
    m_paired = other.m_paired;
    return *this;
}

QString Cmd::kindName(int kind)
{
    if (kind < 0 || kind > CmdQuit)
        return QString();
    return QString::fromLatin1(kNames[kind]);
}

int Cmd::port() const
{
    switch (m_kind) {
    case CmdClosePort: case CmdRecStart:
    case CmdRecord2EE: case CmdLoadSubclip: case CmdReturn2RecTrain: case CmdPlayRecTrain:
    case CmdCueup: case CmdChangePlaySpeed: case CmdCueupAndPlay: case CmdLoadPlaylist:
    case CmdUpdatePlaylist: case CmdMeltStart:
    case CmdVflNext: case CmdLoopPlaySetup: case CmdSetCutOutCtrl: case CmdSetCutOutCtrlTbl:
    case CmdSetCutOutCtrlTbl4Vfl: case CmdSetCutOutRtTbl:
    case CmdPlayStillPoints:
        return m_param.ints.isEmpty() ? -1 : m_param.ints.first();
    default:
        return -1;
    }
}

char Cmd::queueClass(int kind)
{
    if (kind < 0 || kind > CmdPlayStillPoints)
        return 0;
    if (kind <= CmdAbortTranscode || kind == CmdMeltStop)
        return 'F';
    switch (kind) {
    case CmdRecStartAll: case CmdRecStopAll: case CmdCloseDecPorts: case CmdRecStart:
    case CmdLoopAreaCleanUp: case CmdDualPortVFxMode: case CmdPgmPrvMode:
    case CmdPgmPrvExchange: case CmdPortSyncMode:
        return 'X';
    default:
        return 'P';
    }
}

bool Cmd::isExclusive() const
{
    if (m_kind == CmdLoadPlaylist)
        return !m_param.flags.isEmpty() && m_param.flags.first();
    return queueClass(m_kind) == 'X';
}

bool Cmd::operator==(const Cmd& other) const
{
    if (m_kind != other.m_kind)
        return false;
    const CmdParam& a = m_param;
    const CmdParam& b = other.m_param;
    switch (keyOf(m_kind)) {
    case KeyNever: return false;
    case KeyNone: return true;
    case KeyInt0: return sameAt(a.ints, b.ints, 0);
    case KeyInt0Flag0: return sameAt(a.ints, b.ints, 0) && sameAt(a.flags, b.flags, 0);
    case KeyFlag0: return sameAt(a.flags, b.flags, 0);
    case KeyFileMap: return a.fileMap == b.fileMap;
    case KeyText01: return sameAt(a.texts, b.texts, 0) && sameAt(a.texts, b.texts, 1);
    case KeyClip3: return a.file1.clipIdText.left(3) == b.file1.clipIdText.left(3);
    case KeyCharPorts: return a.charRecords.keys() == b.charRecords.keys();
    case KeyText0: return sameAt(a.texts, b.texts, 0);
    }
    return false;
}

void Cmd::execute()
{
    if (!m_module)
        return;
    SvrTaskDispatcher& d = m_module->dispatcher();
    if (m_kind == CmdSyncPgms) {
        d.syncPgms(SvrTaskDispatcher::SyncBefore, 2);
        d.syncPgms(SvrTaskDispatcher::SyncAfter, 2);
        return;
    }
    // An exclusive command waits only for the partner that was queued for
    // it, so it can never wait for itself.
    const bool rendezvous = isExclusive() && m_paired;
    if (rendezvous)
        d.syncPgms(SvrTaskDispatcher::SyncBefore, 1);
    runOperation();
    if (rendezvous)
        d.syncPgms(SvrTaskDispatcher::SyncAfter, 1);
}

bool Cmd::runOperation()
{
    if (!m_module)
        return false;
    if (SvrTaskDispatcher::OperationHook hook = m_module->dispatcher().operationHook()) {
        hook(*this);
        return true;
    }
    ServerCtrlModule& m = *m_module;
    const QVector<qint32>& i = m_param.ints;
    auto need = [&](int n) { return i.size() >= n; };
    switch (m_kind) {
    case CmdGetFileList:
        m.GetFileList(false);
        return true;
    case CmdMakeClipEx:
        m.MakeClipEx(m_param.clipEntries, false);
        return true;
    case CmdCopyClip:
        m.CopyClips(m_param.fileMap, false);
        return true;
    case CmdMoveClip:
        m.MoveClips(m_param.fileMap, false);
        return true;
    case CmdRenameClip:
        m.RenameClips(m_param.fileIds, m_param.texts.value(0), false);
        return true;
    case CmdDeleteClip:
        m.DeleteClips(m_param.fileIds, false);
        return true;
    case CmdModifyClipTC:
        if (!need(4)) return false;
        m.ModifyClipTC(quint16(i[0]), i[1], i[2], i[3], false);
        return true;
    case CmdOpenEndClipCreate:
        m.OpenEndClipCreate(m_param.clipEntries, false);
        return true;
    case CmdOpenEndClipClose:
        m.OpenEndClipClose(m_param.file1, false);
        return true;
    case CmdRecStartAll:
        if (!need(1)) return false;
        m.RecStartAllPorts(quint32(i[0]), false);
        return true;
    case CmdRecStopAll:
        m.RecStopAllPorts(m_param.flags.value(0, false), false);
        return true;
    case CmdCloseDecPorts:
        m.DecStopAllPorts(false);
        return true;
    case CmdRecStart:
        if (!need(1)) return false;
        m.RecStart(i[0], false);
        return true;
    case CmdLoopAreaCleanUp: {
        // The queued clean-up's result is the maintenance's end on this server.
        const bool ok = m.LoopRecAreaCleanUp(false);
        if (ServerStatuDelegate* owner = m.owner())
            owner->onLoopRecCleanupDone(ok);
        return true;
    }
    case CmdClosePort:
        if (!need(1)) return false;
        m.ClosePort(i[0], false);
        return true;
    case CmdRecord2EE:
        if (!need(6)) return false;
        m.PlaybackRecTrain(i[0], i[1], i[2], i[3], i[4], i[5], false);
        return true;
    case CmdLoadSubclip:
        if (!need(5)) return false;
        m.LoadClipAndPlay(i[0], m_param.file1, i[1], i[2], i[3], i[4], false);
        return true;
    case CmdReturn2RecTrain:
        if (!need(6)) return false;
        m.ReturnToParent(i[0], i[1], m_param.file1, m_param.file2, i[2], i[3], i[4], i[5], false);
        return true;
    case CmdPlayRecTrain:
        if (!need(6)) return false;
        m.PlayRecTrainFile(i[0], m_param.file2, i[1], i[2], i[3], i[4], i[5], false);
        return true;
    case CmdCueup:
        if (!need(4)) return false;
        m.CueUpAndPlay(i[0], i[1], i[2], 0, i[3], false);
        return true;
    case CmdChangePlaySpeed:
        if (!need(4)) return false;
        m.SetPlaySpeed(i[0], i[1], i[2], i[3], false);
        return true;
    case CmdCueupAndPlay:
        if (!need(5)) return false;
        m.CueUpAndPlay(i[0], i[1], i[2], i[3], i[4], false);
        return true;
    case CmdVflNext:
        if (!need(2)) return false;
        m.VflNextSkip(i[0], i[1], false);
        return true;
    case CmdLoopPlaySetup:
        if (!need(4)) return false;
        m.LoopPlayModeSetup(i[0], i[1], i[2], i[3], false);
        return true;
    case CmdSetFtcUbMode:
        m.SetFtcUbMode(m_param.flags.value(0, true), false);
        return true;
    case CmdCheckRemainTime:
        m.CheckRemainTime(false);
        return true;
    case CmdCheckCapacity:
        m.CheckCapacity(false);
        return true;
    case CmdPgmPrvMode:
        m.SetPgmPrvMode(m_param.flags.value(0, false), m_param.flags.value(1, false), false);
        return true;
    case CmdPgmPrvExchange: {
        if (!need(2)) return false;
        XAVCServer::TakeEffect effect;
        effect.type = quint8(i[0]);
        effect.time = quint32(i[1]);
        m.ExchangePgmPrv(effect, false);
        return true;
    }
    case CmdPortSyncMode:
        m.SetPortSyncMode(m_param.flags.value(0, false), false);
        return true;
    case CmdLoadPlaylist:
        if (!need(2) || !m_param.playlist) return false;
        m.LoadPlaylist(i[0], m_param.playlist.get(), i[1], false);
        return true;
    case CmdUpdatePlaylist:
        if (!need(3) || !m_param.playlist) return false;
        m.UpdatePlaylist(i[0], m_param.playlist.get(), i[1], i[2], false);
        return true;
    case CmdMeltStart:
        if (!need(2) || m_param.clipEntries.isEmpty()) return false;
        m.MeltPlaylist(i[0], i[1], m_param.clipEntries.first(), false);
        return true;
    case CmdMeltStop:
        if (!need(2)) return false;
        m.StopMelt(i[0], i[1], false);
        return true;
    case CmdDualPortVFxMode:
        if (!need(1)) return false;
        m.SwitchDualPortVFxMode(i[0], m_param.flags.value(0, false), false);
        return true;
    case CmdSetCutOutCtrl:
        if (!need(1)) return false;
        m.SetHDCutOutControlParam(i[0], m_param.keyFrames.isEmpty() ? nullptr : &m_param.keyFrames.first(), false);
        return true;
    case CmdSetCutOutCtrlTbl:
        if (!need(3)) return false;
        m.SetHDCutOutControlParamTable(i[0], m_param.keyFrames, i[1], i[2], false);
        return true;
    case CmdSetCutOutCtrlTbl4Vfl:
        if (!need(3)) return false;
        m.SetCutOutCtrlTbl4Playlist(i[0], m_param.playlist.get(), m_param.keyFrames, i[1], i[2], false);
        return true;
    case CmdSetCutOutRtTbl:
        if (!need(1)) return false;
        m.CutOutRealtimeTable(i[0], m_param.keyFrames, false);
        return true;
    case CmdTlvCharSuper:
        m.SetTlvCharSuper(m_param.charRecords, false);
        return true;
    case CmdTlvCharInOut:
        if (!need(5)) return false;
        m.SetTlvCharInOut(i, false);
        return true;
    case CmdPlayStillPoints:
        if (!need(1)) return false;
        m.SetPlayStillPoints(i[0], m_param.stillPoints, false);
        return true;
    case CmdClipTransfer:
    case CmdGetTransferProgress:
    case CmdAbortTransfer:
    case CmdAbortTransferAll:
    case CmdTransferExtraNotify:
    case CmdClipTranscode:
    case CmdGetTranscodeProgress:
    case CmdAbortTranscode:
        return m.runTaskCommand(m_kind, m_param);
    default:
        // Kinds with no operation of their own here.
        return false;
    }
}
