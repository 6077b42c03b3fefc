// Port and clip requests of the server controller: each is handed to the
// manager connection without waiting; the manager's pushes report the
// outcome.
#include "XAVCServerController.h"

#include <QDataStream>

#include <algorithm>

#include "AppClipObj.h"
#include "ControllerLog.h"
#include "QVRMClient.h"
#include "SettingData.h"

namespace {

bool sendOwn(int cmd, const std::function<void(QDataStream &)> &write)
{
    qvr::QVRMClient *client = qvr::QVRMClient::instance();
    if (!client)
        return false;
    QByteArray payload;
    QDataStream ds(&payload, QIODevice::WriteOnly);
    qvr::setupStream(ds);
    write(ds);
    return client->sendRequest(cmd, payload, true);
}

QByteArray latin(const QString &s) { return s.toUtf8(); }

}  // namespace

int scaledPlaySpeed(int speed, int ratio, bool impulseJog, int hfrJogMode)
{
    if (!impulseJog)
        return ratio > 3 ? speed * (ratio / 2) : speed;
    return ratio > 1 && hfrJogMode == 1 ? speed * ratio : speed;
}

int XAVCServerController::portPlayOp(int port) const
{
    QMutexLocker lock(&m_mutexPlayOp);
    return m_mapPortPlayOp.value(port, 0);
}

bool XAVCServerController::play(int port, int speed, bool secondOperation, bool impulseJog)
{
    const int op = secondOperation ? 2 : 3;
    {
        QMutexLocker lock(&m_mutexPlayOp);
        m_mapPortPlayOp[port] = op;
    }
    SettingData *settings = SettingData::current();
    if (op == 3 && speed != 0)
        speed = scaledPlaySpeed(speed, portFrameRatio(port), impulseJog, settings ? settings->m_iHfrJogMode : 0);
    const int flags = (settings && settings->AudioSlowMotion ? 2 : 0) | (impulseJog ? 4 : 0);
    return qvr::QVRMClient::play(qvr::ServerPort(m_strLocalServerId, port), speed, op, flags);
}

void XAVCServerController::setPortPlayOp(int port, int op)
{
    QMutexLocker lock(&m_mutexPlayOp);
    m_mapPortPlayOp[port] = op;
}

bool XAVCServerController::cueup(int port, int tc, int mode, int flags)
{
    return qvr::QVRMClient::cueup(qvr::ServerPort(m_strLocalServerId, port), tc, mode, flags);
}

bool XAVCServerController::loadClip(int port, const AppClipObj *clip, int tc, int flags, bool checkSharePlay)
{
    if (!clip)
        return false;
    const ServerClipId id(clip->serverIdText(), clip->clipIdText);
    const QString local = m_strLocalServerId;
    auto send = [this, port, id, tc, flags, local] {
        emit sigCueupTc(tc);
        return qvr::QVRMClient::loadClip(qvr::ServerPort(local, port), id, 0, tc == -1 ? 0 : 2, tc, flags);
    };
    const QString server = clip->isNetworkCopy ? clip->sourceServerId : clip->serverIdText();
    if (!checkSharePlay || server == local)
        return send();
    bool decided = false;
    const bool byRule = sharePlayRule(port, server, &decided);
    if (decided)
        return byRule && send();
    if (!isGuiThread())
        return askSharePlay(port, server, local) && send();
    // The manager is asked on the link's thread first: the load goes when it
    // agrees, else the channel hears of a failed load as from the manager.
    askRemoteAnswers(port, server, false, [this, port, server, send, id, flags] {
        if (m_mapSharePlay.value(qMakePair(port, server), false)) {
            send();
            return;
        }
        emit sigLoadClipDone(id.serverId, pgmOfPort(port), ClipNum::fromString(id.clipId), false, flags);
    });
    return true;
}

bool XAVCServerController::returnToParent(int recordPort, int port, const AppClipObj *clip,
                                          const qvr::RecordTrainInfo *train, int tc, int chaseDelay)
{
    if (!clip || clip->clipState != 2)
        return false;
    const ServerClipId pair = clip->isNetworkCopy ? ServerClipId(clip->sourceServerId, clip->sourceClipId)
                                                  : ServerClipId(clip->serverIdText(), clip->clipIdText);
    const QString trainServer = train ? train->serverIdText() : QString();
    const qint16 trainNumber = qint16(train ? train->fileId : 0xFFFF);
    return qvr::QVRMClient::returnToParent(qvr::ServerPort(m_strLocalServerId, port), pair, trainServer, trainNumber,
                                           recordPort, 0, tc, chaseDelay);
}

bool XAVCServerController::loadRecordTrain(int port, const qvr::RecordTrainInfo *train, int speed, int tc, int mode,
                                           int chaseDelay)
{
    if (!train)
        return false;
    return qvr::QVRMClient::loadRecordTrain(qvr::ServerPort(m_strLocalServerId, port), train->serverIdText(),
                                            QString::number(train->fileId), speed, mode, tc, chaseDelay, 0);
}

bool XAVCServerController::playRecordTrain(int recordPort, int outputPort, int speed, int tc, int chaseDelay)
{
    idbg_api("[%04x] INFO <QVRMClient> Play RecordTrain: [%s] rec port = %d, dec port = %d, speed = %d, tc = %d, "
             "chase delay = %d",
             logThreadId(), latin(m_strLocalServerId).constData(), recordPort, outputPort, speed, tc, chaseDelay);
    return sendOwn(18, [&](QDataStream &ds) {
        ds << m_strLocalServerId << qint32(recordPort) << qint32(outputPort) << qint32(speed) << qint32(tc)
           << qint32(chaseDelay);
    });
}

bool XAVCServerController::loadPlaylist(int port, const qvr::VflObject &playlist, int cueTimecode, bool autoPreview,
                                        int preRoll, int postRoll, bool playOut, int appendPosition)
{
    qvr::VflObject record = playlist;
    const SettingData *settings = SettingData::current();
    const bool effects =
        m_localSettings.flag18 || (m_localSettings.flag20 && settings && settings->m_bEffectByTwoPorts);
    const int flags = (autoPreview ? 1 : 0) + (playOut ? 2 : 0);
    if (!effects) {
        for (qvr::VflClip &clip : record.clips) {
            clip.audioFxType = 0;
            clip.videoFxType = 0;
            clip.audioFxDuration = 0;
            clip.videoFxDuration = 0;
        }
    }
    record.value8 = 9;
    record.value9 = 9;
    idbg_api("[%04x] INFO <QVRMClient> Load Playlist: [%s] port = %d, PL = %s, ftc = %d, flags = %d, pre-roll: %d, "
             "post-roll: %d, append pos: %d",
             logThreadId(), latin(m_strLocalServerId).constData(), port, latin(record.location).constData(),
             cueTimecode, flags, preRoll, postRoll, appendPosition);
    return sendOwn(17, [&](QDataStream &ds) {
        ds << m_strLocalServerId << qint32(port) << record << qint32(cueTimecode) << qint32(flags)
           << qint32(preRoll) << qint32(postRoll) << qint32(appendPosition);
    });
}

bool XAVCServerController::sendCutoutControlForPlaylist(int port, const qvr::VflObject &playlist,
                                                        const QVector<qvr::KeyFrameTriple> &values, int offset)
{
    return qvr::QVRMClient::cutoutControlPlaylist(qvr::ServerPort(m_strLocalServerId, port), playlist, values, offset);
}

namespace {

void writeKeyFramePositions(QDataStream &ds, const CutoutCtrlKeyFrames &keyFrames)
{
    ds << qint32(keyFrames.size());
    for (const CutoutCtrlKeyFrame &k : keyFrames)
        ds << k.ptX << k.ptY << k.ptZ;
}

}  // namespace

bool XAVCServerController::sendCutoutControlKeyFrames(int port, const CutoutCtrlKeyFrames &keyFrames, int tc)
{
    idbg_api("[%04x] INFO <QVRMClient> Cutout Control: [%s] port = %d, tc = %d", logThreadId(),
             latin(m_strLocalServerId).constData(), port, tc);
    return sendOwn(24, [&](QDataStream &ds) {
        ds << m_strLocalServerId << qint32(port);
        writeKeyFramePositions(ds, keyFrames);
        ds << qint32(tc);
    });
}

bool XAVCServerController::sendCutoutLiveZoom(int port, const CutoutCtrlKeyFrames &keyFrames)
{
    idbg_api("[%04x] INFO <QVRMClient> Cutout Live Zoom: [%s] port = %d", logThreadId(),
             latin(m_strLocalServerId).constData(), port);
    return sendOwn(62, [&](QDataStream &ds) {
        ds << m_strLocalServerId << qint32(port);
        writeKeyFramePositions(ds, keyFrames);
    });
}

bool XAVCServerController::setPlayStillPoints(int port, const QVector<StillPoint> &points)
{
    QVector<StillPoint> sorted = points;
    std::stable_sort(sorted.begin(), sorted.end(),
                     [](const StillPoint &a, const StillPoint &b) { return a.position < b.position; });
    idbg_api("[%04x] INFO <QVRMClient> Set Play StillPoints: [%s] port = %d, num of still points : [%d].",
             logThreadId(), latin(m_strLocalServerId).constData(), port, int(sorted.size()));
    return sendOwn(25, [&](QDataStream &ds) {
        ds << m_strLocalServerId << qint32(port) << qint32(sorted.size());
        for (const StillPoint &p : sorted)
            ds << p.first << p.second << qint32(p.position);
    });
}

bool XAVCServerController::enablePgmPrvMode(bool enable, bool setPortSync)
{
    if (!m_localSettings.pgmPrvAllowed)
        return false;
    idbg_api("[%04x] INFO <QVRMClient> Enable PgmPrv Mode: [%s] enable = %d, set port sync = %d.", logThreadId(),
             latin(m_strLocalServerId).constData(), int(enable), int(setPortSync));
    return sendOwn(30, [&](QDataStream &ds) { ds << m_strLocalServerId << enable << setPortSync; });
}

bool XAVCServerController::updateClipIn(const AppClipObj *clip, int inPoint)
{
    if (!clip)
        return false;
    qvr::ClipInfo info = clip->toClipInfo();
    info.inTc = inPoint;
    return qvr::QVRMClient::updateClip(ServerClipId(clip->serverIdText(), clip->clipIdText), info, 3);
}

bool XAVCServerController::updateClipOut(const AppClipObj *clip, int outPoint)
{
    if (!clip)
        return false;
    qvr::ClipInfo info = clip->toClipInfo();
    info.outTc = outPoint;
    return qvr::QVRMClient::updateClip(ServerClipId(clip->serverIdText(), clip->clipIdText), info, 4);
}

bool XAVCServerController::renameClips(const QVector<AppClipObj *> &clips, const QString &name)
{
    for (const AppClipObj *clip : clips) {
        if (!clip)
            continue;
        qvr::ClipInfo info = clip->toClipInfo();
        info.clipName = name;
        if (clip->isNetworkCopy)
            qvr::QVRMClient::updateClip(ServerClipId(clip->sourceServerId, clip->sourceClipId), info, 2);
        if (isClipAvailable(clip))
            qvr::QVRMClient::updateClip(ServerClipId(clip->serverIdText(), clip->clipIdText), info, 2);
    }
    return true;
}

bool XAVCServerController::clearClips(const QVector<AppClipObj *> &clips)
{
    if (clips.isEmpty())
        return false;
    QString server;
    QStringList ids;
    for (const AppClipObj *clip : clips) {
        if (!clip || clip->clipState != 2)
            continue;
        if (ids.isEmpty())
            server = clip->serverIdText();
        ids << clip->clipIdText;
    }
    return qvr::QVRMClient::clearClips(server, ids);
}
