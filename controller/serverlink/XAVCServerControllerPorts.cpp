// Port states and load results of the local server: the manager pushes them,
// the server link turns changes of the output channels' ports into channel
// signals and mirrors them to the paint clients.
#include "XAVCServerController.h"

#include <QDataStream>
#include <QMetaObject>

#include "AppClipManager.h"
#include "AppClipObj.h"
#include "ControllerLog.h"
#include "PaintServer.h"
#include "QVRMClient.h"
#include "ServerPlaylistStore.h"
#include "SettingData.h"
#include "Timecode.h"

namespace {

PaintPortStateEntry paintEntry(int pgm, int port, const qvr::PortState &state, const QMap<int, int> &playOps)
{
    PaintPortStateEntry e;
    e.pgm = pgm;
    e.port = port;
    e.ltc = state.value2;
    e.tc = cmn::tc_bcd_to_bin(state.status);
    e.frameRatio = state.frameRatio;
    e.value10 = state.value14;
    e.value8 = state.value12;
    e.flag3 = state.flag10;
    const auto op = playOps.constFind(port);
    e.playState = op != playOps.cend() ? op.value() : (state.value5 == 0 ? 1 : 0);
    return e;
}

// The output port map names channel 1 by key 1; every other key is channel 2.
PgmNum channelOfKey(int key) { return key == 1 ? 1 : 2; }

QByteArray utf8(const QString &s) { return s.toUtf8(); }

}  // namespace

void XAVCServerController::onPortStates(const QString &serverId, const QMap<PortNo, qvr::PortState> &states)
{
    Q_UNUSED(serverId)
    bool tcFromXavc = true;
    if (SettingData *settings = SettingData::current()) {
        QMutexLocker lock(&settings->m_mutexTcXavc);
        tcFromXavc = settings->m_bIsTcFromXavc;
    }
    if (!tcFromXavc)
        for (auto it = states.cbegin(); it != states.cend(); ++it)
            emit sigPortTcChanged(it.key(), it->value2, it->value3);

    QMap<int, int> playOps;
    {
        QMutexLocker lock(&m_mutexPlayOp);
        playOps = m_mapPortPlayOp;
    }
    QMap<int, qvr::PortState> old;
    {
        QMutexLocker lock(&m_mutexPortState);
        old = m_mapPortState;
        m_mapPortState = states;
    }
    const QMap<int, int> outputs = localPgmPortMap();

    QMap<int, PaintPortStateEntry> entries;
    for (auto it = outputs.cbegin(); it != outputs.cend(); ++it) {
        const PgmNum pgm = channelOfKey(it.key());
        const int port = it.value();
        const qvr::PortState now = states.value(port);
        const qvr::PortState before = old.value(port);
        if (now.value5 != before.value5 || now.frameRatio != before.frameRatio)
            emit sigPgmSpeedChanged(pgm, now.value5);
        if (now.flag8 && !before.flag8) {
            emit sigLoadClipDone(m_strLocalServerId, pgm, ClipNum(), false, -1);
        } else if ((now.flag8 || before.flag8) && now.flag9) {
            RecordTrain train;
            train.serverSerial = now.value15;
            train.fileName = now.currentFile;
            emit sigLoadRecTrainDone(m_strLocalServerId, pgm, train, true);
            idbg_api("[%04x] WARNING <XAVCServerController> Port Closed: Port: %d, PGM: %d", logThreadId(), port, pgm);
        }
        entries.insert(pgm, paintEntry(pgm, port, now, playOps));
    }
    if (!entries.isEmpty())
        m_paintServer->sendPortStates(entries);
}

void XAVCServerController::onLoadDone(int loadType, int port, const QString &serverId, const QString &id, int flags,
                                      bool success, const QString &message, const QByteArray &extra)
{
    const PgmNum pgm = pgmOfPort(port);
    idbg_api("[%04x] INFO <XAVCServerController> load Done. Port : [%d], load type : [%d], file : [%s:%s], flag : "
             "[%d], result : [%d].",
             logThreadId(), port, loadType, utf8(serverId).constData(), utf8(id).constData(), flags, int(success));
    PaintLoadStatus status;
    status.loadType = loadType;
    status.port = port;
    status.pgm = pgm;
    status.extra = extra;
    switch (loadType) {
    case 1: {
        const ClipNum num = ClipNum::fromString(id);
        emit sigLoadClipDone(serverId, pgm, num, success, flags);
        // An empty slot of the local tables holds no clip either.
        const AppClipObj *clip = m_pClipManager ? m_pClipManager->getClip(serverId, num) : nullptr;
        if (!clip || clip->clipState == 0)
            return;
        status.texts = QStringList{serverId, id, clip->clipName, clip->fileName};
        status.numbers = {clip->inTc, clip->outTc, cmn::tc_bcd_to_bin(getPortState(port).status), clip->fileValue};
        status.flag = clip->dropFrame ? 1 : 0;
        m_paintServer->notifyLoadStatus(status);
        return;
    }
    case 2: {
        // A record that does not read leaves the default record.
        RecordTrain train;
        {
            qvr::RecordTrainInfo info;
            QDataStream ds(extra);
            qvr::setupStream(ds);
            ds >> info;
            if (ds.status() == QDataStream::Ok)
                train = info;
        }
        const QString trainServer = train.serverIdText();
        emit sigLoadRecTrainDone(trainServer, pgm, train, success);
        status.texts = QStringList{trainServer, id, id, id};
        status.numbers = {int(train.startTc), train.currentTc(), int(train.startTc), int(train.frameRatio)};
        status.flag = train.dropFrame ? 1 : 0;
        m_paintServer->notifyLoadStatus(status);
        return;
    }
    case 3: {
        emit sigLoadPlaylistDone(serverId, pgm, id, success, message);
        // The repository is the GUI thread's: the playlist is read there.
        QMetaObject::invokeMethod(
            this,
            [this, status, serverId, id]() mutable {
                ServerPlaylistStore *store = ServerPlaylistStore::current();
                ServerPlaylistStore::Summary pl;
                const bool known = store && store->localPlaylistSummary(ClipLoc::fromString(id), &pl);
                status.texts = QStringList{serverId, id, known ? pl.name : QString(), id};
                status.numbers = {0, pl.endTc, 0, 1};
                status.flag = quint8(pl.dropFrame);
                m_paintServer->notifyLoadStatus(status);
            },
            Qt::QueuedConnection);
        return;
    }
    default:
        return;
    }
}

void XAVCServerController::emitPgmSpeeds()
{
    QMutexLocker states(&m_mutexPortState);
    QMutexLocker settings(&m_mutexServerSettings);
    for (auto it = m_localSettings.map21.cbegin(); it != m_localSettings.map21.cend(); ++it)
        emit sigPgmSpeedChanged(channelOfKey(it.key()), m_mapPortState.value(it.value()).value5);
}

int XAVCServerController::liveRecordTrainLength(const qvr::RecordTrainInfo &train, bool subtract,
                                                bool checkServer) const
{
    if (!train.isComplete())
        return 0;
    int length = int(train.length);
    const QString trainServer = train.serverIdText();
    const bool remote = checkServer && trainServer != m_strLocalServerId;
    QMap<int, qvr::PortState> states;
    if (remote) {
        // In the GUI thread the manager's last answer (asked again when old).
        bool known = false;
        if (train.recording)
            states = const_cast<XAVCServerController *>(this)->portStatesOf(trainServer, &known);
    } else {
        QMutexLocker lock(&m_mutexPortState);
        states = m_mapPortState;
    }
    for (auto it = states.cbegin(); it != states.cend(); ++it)
        if (it->currentFile == train.fileName && it->currentLength != 0) {
            length = it->currentLength - (subtract ? 35 * int(train.frameRatio) : 0);
            break;
        }
    return length < 0 ? 0 : length;
}

bool XAVCServerController::closePort(int port)
{
    qvr::QVRMClient *client = qvr::QVRMClient::instance();
    if (!client)
        return false;
    idbg_api("[%04x] INFO <QVRMClient> Close Port: [%s] port = %d", logThreadId(), utf8(m_strLocalServerId).constData(),
             port);
    QByteArray payload;
    QDataStream ds(&payload, QIODevice::WriteOnly);
    qvr::setupStream(ds);
    ds << m_strLocalServerId << qint32(port);
    return client->sendRequest(65, payload, true);
}

void XAVCServerController::enableDualPortEffect(bool on)
{
    qvr::QVRMClient *client = qvr::QVRMClient::instance();
    if (!client)
        return;
    SettingData *settings = SettingData::current();
    const int port = settings ? settings->getPortOfPgm(1) : 8;
    idbg_api("[%04x] INFO <QVRMClient> Enable Dual Port Effect: [%s], dec port = %d, on = %d", logThreadId(),
             utf8(m_strLocalServerId).constData(), port, int(on));
    QByteArray payload;
    QDataStream ds(&payload, QIODevice::WriteOnly);
    qvr::setupStream(ds);
    // The manager reads the switch as a bool.
    ds << m_strLocalServerId << qint32(port) << on;
    client->sendRequest(1015, payload, true);
}
