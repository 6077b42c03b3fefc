// Clips made from an output channel's marks: one clip per selected camera,
// cut from the record train that recorded it, at a location of the server
// the panel works on; and trims of the loaded clip to the position.
#include "PgmController.h"

#include <QDate>

#include <algorithm>

#include "AppClipManager.h"
#include "ChannelHost.h"
#include "ControllerLog.h"
#include "ChannelPanel.h"
#include "QVRMClient.h"
#include "SettingData.h"
#include "XAVCServerController.h"

namespace {

cmn::timecode_format formatOf(const qvr::RecordTrainInfo &t)
{
    return cmn::timecode_format_of_rate(int(t.frameRateCode), t.dropFrame);
}

bool isSet(const TimeCode &t) { return t.offset != -1; }

bool sameTrain(const RecordTrain &a, const RecordTrain &b)
{
    return a.serverIdText() == b.serverIdText() && a.fileName == b.fileName;
}

QByteArray utf8(const QString &s) { return s.toUtf8(); }

// A clip to be made on another server, until it has a free id there.
struct RemoteClip {
    MakeClipParam entry;
    PlaylistItem item;
};

}  // namespace

void PgmController::setEntryRole(QVector<MakeClipParam> &entries, int index, int role)
{
    if (index == -1) {
        for (int i = 0; i < entries.size(); ++i)
            if (entries[i].value12 == 0 && (index == -1 || entries[i].clipId < entries[index].clipId))
                index = i;
        if (index == -1)
            return;
    }
    if (index >= 0 && index < entries.size())
        entries[index].value12 = role;
}

bool PgmController::buildMakeClipParam(const ClipLoc &loc, int cam, const RecordTrain *train, TimeCode in,
                                       TimeCode out, MakeClipParam *entry, bool hfr, int port)
{
    if (!train || !entry || !m_pSetting)
        return false;
    const cmn::timecode_format fmt = formatOf(*train);
    const int start = packedTcToFrames(fmt, train->startTc);
    const int ratio = train->frameRatio < 1 ? 1 : int(train->frameRatio);
    const bool hasIn = isSet(in), hasOut = isSet(out);
    if (!hasIn && !hasOut)
        return false;
    int i = 0, o = 0;
    if (hfr) {
        if (hasIn) {
            in.normalize();
            i = ratio * wrapFrames(fmt, in.frames + in.offset - start);
        }
        if (hasOut) {
            out.normalize();
            o = ratio * wrapFrames(fmt, out.frames + out.offset - start) + ratio - 1;
        }
    } else {
        const int d = normalizeTcFrames(fmt, start - m_tcCur.frames);
        i = in.offset - d;
        o = out.offset - d;
    }
    if (!hasIn || !hasOut) {
        int packed = 0;
        {
            QMutexLocker lock(&m_pSetting->m_mutex);
            if (!m_pSetting->m_bEnableDefaultClipDur)
                return false;
            packed = m_pSetting->m_iDefaultClipDur;
        }
        const int dur = packedTcToFrames(fmt, packed) * (hfr ? ratio : 1);
        if (hasIn)
            o = i + dur - 1;
        else
            i = o - dur + 1;
    }
    const int length = o - i + 1;
    const cmn::timecode_format dayFmt = m_tcCur.format.mode ? m_tcCur.format : fmt;
    const int day = dayFmt.mode ? dayFmt.mode->frames_per_day() : 0;
    if (length < 10 || (day > 0 && length >= day))
        return false;

    entry->clipId = loc.toString() + QChar('A' + cam - 1);
    const QString date = QDate::currentDate().toString(QStringLiteral("yyyyMMdd"));
    const int inFrame = hfr ? start + i / ratio : start + i;
    const QString tcText =
        cmn::tc_to_string(cmn::frames_to_tc(int(train->frameRateCode), train->dropFrame, inFrame), nullptr,
                          train->dropFrame);
    const QString trainServer = train->serverIdText();
    const bool local = m_pServer && trainServer == m_pServer->localServerId();
    const int nameCam = !local && port != 255 ? port : cam;
    const int trainPort = m_pSetting->getPortOfCam(trainServer, nameCam);
    entry->clipName =
        m_pSetting->makeClipName(trainServer, nameCam, trainPort, date, tcText, m_pSetting->m_strClipNamePattern);
    // Guard bands are whole seconds (at most 60).
    const int secs = m_pSetting->Guardbands;
    const int guard = packedTcToFrames(fmt, ((secs / 60) << 16) | ((secs % 60) << 8)) * (hfr ? ratio : 1);
    entry->value3 = 2;
    entry->value4 = i;
    entry->value5 = o;
    entry->value6 = i - guard;
    entry->value7 = o + guard;
    entry->value8 = train->fileId;
    return true;
}

namespace {

// Roles settled, the made clips' server watched, the request sent.
bool sendMadeClips(XAVCServerController *server, PgmNum pgm, const QString &target, QVector<MakeClipParam> list)
{
    if (list.isEmpty())
        return false;
    int p2 = -1, p1 = -1;
    for (int k = 0; k < list.size(); ++k) {
        if (list[k].value12 == 2)
            p2 = k;
        else if (list[k].value12 == 1)
            p1 = k;
    }
    if (p2 == -1) {
        PgmController::setEntryRole(list, p1, 2);
        p1 = -1;
    }
    PgmController::setEntryRole(list, p1, 1);
    server->registerNotifications(pgm, target, 1);
    if (!qvr::QVRMClient::instance())
        return false;
    return qvr::QVRMClient::makeClip(target, list);
}

}  // namespace

bool PgmController::makeClip(const ClipLoc &loc, int camMask, int primary, int secondary, int *err)
{
    if (!m_pServer || !m_pSetting)
        return false;
    refreshLocalRecordTrains();
    const QString local = m_pServer->localServerId();
    const QString target = m_pPanel && !m_pPanel->serverId().isEmpty() ? m_pPanel->serverId() : local;
    const bool targetIsLocal = target == local;
    const bool fromClipRec = m_bFromClip && m_recordTrain.recording;
    const bool hfr = m_pSetting->HfrTcMode == 1;
    const int mask = m_pSetting->RecordingPorts;

    // Cameras the controlling channels show.
    struct Controlled {
        bool fromClip;
        RecordTrain train;
    };
    QMap<int, Controlled> controlled;
    for (PgmNum pgm : {1, 2}) {
        ChannelHost *host = ChannelHost::current();
        std::shared_ptr<PgmController> held = host ? host->pgmController(pgm) : nullptr;
        const PgmController *c = held ? held.get() : (pgm == m_iPgm ? this : nullptr);
        if (!c || !c->m_bCtrl || controlled.contains(c->m_iCam))
            continue;
        controlled.insert(c->m_iCam, Controlled{bool(c->m_bFromClip), c->m_recordTrain});
        if (!fromClipRec)
            break;
    }

    QMap<int, RecordTrain> trains = m_recordTrains;
    if (camMask == -1)
        trains.clear();
    if (m_recordTrain.isComplete()) {
        const auto it = trains.constFind(m_iCam);
        if (it == trains.cend() || !sameTrain(it.value(), m_recordTrain))
            trains[m_iCam] = m_recordTrain;
    }

    idbg_api("[%04x] INFO <UI> PGM %d Make Clip, Loc: %s, enabled cams: %08x, primary: %d, secondary: %d",
             logThreadId(), m_iPgm, utf8(loc.toString()).constData(), camMask, primary, secondary);
    idbg_api("[%04x] INFO <UI> PGM %d Record Trains:", logThreadId(), m_iPgm);
    for (auto it = m_recordTrains.cbegin(); it != m_recordTrains.cend(); ++it)
        idbg_api("[%04x] INFO <UI> RT: CAM %d, filename: %s, server id: %s", logThreadId(), it.key(),
                 utf8(it->fileName).constData(), utf8(it->serverIdText()).constData());
    idbg_api("[%04x] INFO <UI> Mapped Cams:", logThreadId());
    for (auto it = m_pSetting->NetworkCams.cbegin(); it != m_pSetting->NetworkCams.cend(); ++it)
        idbg_api("[%04x] INFO <UI> Map: CAM %d to (%s, CAM %d)", logThreadId(), it.key(),
                 utf8(it->serverId).constData(), it->serverCam);

    QVector<MakeClipParam> list;
    QMap<QString, std::vector<RemoteClip>> remote;
    const bool liveLocal = m_strLiveServerId == local;
    for (int j = 1; j <= 8; ++j) {
        if (!(camMask & (1 << (j - 1))))
            continue;
        RecordTrain r;
        bool found = false;
        int p = j;
        NetworkCamEntry mapped;
        if (m_iRecTrainMode != 1 && liveLocal && (!m_bFromClip || fromClipRec) && !(mask & (1 << (j - 1))) &&
            m_pSetting->getNetworkCam(j, &mapped) && mapped.counts()) {
            const QMap<int, RecordTrain> theirs = m_pServer->recordTrainsOf(mapped.serverId);
            const auto it = theirs.constFind(mapped.serverCam);
            if (it == theirs.cend())
                continue;
            r = it.value();
            p = mapped.serverCam;
            found = true;
        } else if (controlled.contains(j) && m_bFromClip) {
            r = controlled.value(j).train;
            found = r.isComplete();
        } else if (trains.contains(j) && (!m_bFromClip || fromClipRec || m_iRecTrainMode == 1)) {
            r = trains.value(j);
            found = true;
        }
        if (!found)
            continue;
        const QString rServer = r.serverIdText();
        if (!targetIsLocal && rServer != target) {
            if (err)
                *err = 4;
            return false;
        }
        MakeClipParam entry;
        if (!buildMakeClipParam(loc, j, &r, markIn(j), markOut(j), &entry, hfr, p)) {
            if (err)
                *err = 1;
            return false;
        }
        idbg_api("[%04x] INFO <UI> Make Clip: CAM %d, filename: %s, server id: %s", logThreadId(), j,
                 utf8(r.fileName).constData(), utf8(rServer).constData());
        entry.value12 = j == primary ? 2 : (j == secondary ? 1 : 0);
        if (rServer == target) {
            list.append(entry);
        } else {
            RemoteClip rc;
            rc.entry = entry;
            auto clip = std::make_unique<AppClipObj>();
            clip->serverNumber = int(r.serverSerial);
            clip->clipIdText = entry.clipId;
            clip->cameraIndex = p - 1;
            clip->clipName = entry.clipName;
            clip->fileId = qint16(entry.value8);
            clip->markCode = entry.value12;
            clip->inOffset = entry.value4;
            clip->outOffset = entry.value5;
            clip->startTc = entry.value6;
            clip->endTc = entry.value7;
            rc.item.clip = std::move(clip);
            remote[rServer].push_back(std::move(rc));
        }
    }

    // Clips recorded by other servers are made there: their free ids come
    // from those servers' clip lists, asked on the server link's thread. The
    // request goes when the answers are in.
    QStringList others;
    for (auto it = remote.begin(); it != remote.end(); ++it) {
        if (m_pServer->getServerPortList(it.key()).isEmpty()) {
            if (err)
                *err = 2;
            continue;
        }
        others.append(it.key());
    }
    if (others.isEmpty())
        return sendMadeClips(m_pServer, m_iPgm, target, list);
    auto pending = std::make_shared<QMap<QString, std::vector<RemoteClip>>>(std::move(remote));
    XAVCServerController *server = m_pServer;
    const PgmNum pgm = m_iPgm;
    server->askClipRecords(others, [server, pgm, target, list, pending, others](
                                       const QMap<QString, QVector<qvr::ClipInfo>> &records) mutable {
        int assigned = 0;
        for (const QString &other : others) {
            std::vector<RemoteClip> &clips = (*pending)[other];
            QVector<PlaylistItem *> items;
            for (RemoteClip &rc : clips)
                items.append(&rc.item);
            const auto answer = records.constFind(other);
            if (answer == records.cend())
                continue;
            const QMap<PlaylistItem *, QString> ids = server->freeServerClipIds(other, items, answer.value());
            for (RemoteClip &rc : clips) {
                const QString id = ids.value(&rc.item);
                if (id.isEmpty())
                    continue;
                MakeClipParam e = rc.entry;
                e.text9 = other;
                e.text10 = id;
                list.append(e);
                ++assigned;
            }
        }
        if (assigned == 0)
            idbg_api("[%04x] WARNING <UI> PGM %d Make Clip: no free clip id on the other servers", logThreadId(),
                     pgm);
        sendMadeClips(server, pgm, target, list);
    });
    return true;
}

bool PgmController::canTrimClip(const AppClipObj *clip) const
{
    if (!m_pServer || m_pServer->getPortState(m_iOutPort).value12 != 1)
        return false;
    return clip && clip->clipState == 2 && !clip->recording;
}

namespace {

bool itemClipComplete(const PlaylistItem &item)
{
    const AppClipObj *c = item.clip.get();
    return c && c->inTc != -1 && c->outTc != -1 && c->startTc != -1 && c->endTc != -1 && c->clipState == 2 &&
           !c->fileName.isEmpty();
}

}  // namespace

bool PgmController::trimClipIn()
{
    const AppClipObj *clip = m_pClipMgr ? m_pClipMgr->getClip(m_strClipServerId, m_clipNum) : nullptr;
    if (!canTrimClip(clip))
        return false;
    const TimeCode c = m_tcCur.relativeTo(m_tcShowOut, m_tcShowOut.ratio);
    if (m_tcShowOut.offset - c.offset < 10)
        return false;
    if (itemClipComplete(m_item)) {
        m_item.videoIn = c.offset;
        m_item.duration = PlaylistItem::durationAtSpeed(m_item.videoIn, m_item.videoOut, m_item.speed);
        m_item.updateTiming();
        return true;
    }
    return m_pServer->updateClipIn(clip, c.offset);
}

bool PgmController::trimClipOut()
{
    const AppClipObj *clip = m_pClipMgr ? m_pClipMgr->getClip(m_strClipServerId, m_clipNum) : nullptr;
    if (!canTrimClip(clip))
        return false;
    const TimeCode c = m_tcCur.relativeTo(m_tcShowIn, m_tcShowIn.ratio);
    if (c.offset - m_tcShowIn.offset < 10)
        return false;
    if (itemClipComplete(m_item)) {
        m_item.videoOut = c.offset;
        m_item.duration = PlaylistItem::durationAtSpeed(m_item.videoIn, m_item.videoOut, m_item.speed);
        return true;
    }
    return m_pServer->updateClipOut(clip, c.offset);
}

bool PgmController::isLocationInUse(const ClipLoc &loc) const
{
    if (!m_pClipMgr || !m_pServer)
        return false;
    const QString server = m_pPanel && !m_pPanel->serverId().isEmpty() ? m_pPanel->serverId()
                                                                          : m_pServer->localServerId();
    for (const AppClipObj *c : m_pClipMgr->getServerClipsAtLoc(server, loc)) {
        if (!c)
            continue;
        if (c->clipState == 2)
            return true;
        if (c->clipState == 1 && c->transferProgress == -1 && c->fileName != QLatin1String("CLIP_RESERVED"))
            return true;
    }
    return false;
}
