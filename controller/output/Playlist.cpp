#include "Playlist.h"

#include "AppClipObj.h"
#include "SettingData.h"
#include "TimeCode.h"
#include "XAVCServerController.h"

#include <QMetaObject>

#include <algorithm>

PlaylistItem::PlaylistItem() = default;

PlaylistItem::PlaylistItem(const PlaylistItem &other) : qvr::VflClip(other) { *this = other; }

PlaylistItem &PlaylistItem::operator=(const PlaylistItem &other)
{
    if (this == &other)
        return *this;
    qvr::VflClip::operator=(other);
    clip = other.clip ? std::make_unique<AppClipObj>(*other.clip) : nullptr;
    clipNum = other.clipNum;
    duration = other.duration;
    isAux = other.isAux;
    isLocal = other.isLocal;
    serverConnected = other.serverConnected;
    chainSplitAmount = other.chainSplitAmount;
    audioEmpty = other.audioEmpty;
    avSyncCandidate = other.avSyncCandidate;
    avInSync = other.avInSync;
    return *this;
}

PlaylistItem::~PlaylistItem() = default;

int PlaylistItem::durationAtSpeed(int first, int last, int speed)
{
    if (speed == 0)
        speed = 100;
    const qint64 num = qint64(last - first + 1) * 100;
    // Ceiling for both signs: a negative length stays negative.
    qint64 q = num / speed;
    if (num % speed != 0 && ((num > 0) == (speed > 0)))
        ++q;
    return int(q);
}

void PlaylistItem::recomputeDuration()
{
    if (clip)
        duration = durationAtSpeed(videoIn, videoOut, speed);
}

namespace {

// The split of an item as it moves audio frames: delays count negative.
int signedSplit(const PlaylistItem &item)
{
    const int t = item.audioSplitType;
    return (t == 2 || t == 5 || t == 6) ? -item.audioSplitOffset : item.audioSplitOffset;
}

}  // namespace

void PlaylistItem::recomputeAudioIn() { audioIn = videoIn - int(qint64(signedSplit(*this)) * playSpeed() / 100); }

void PlaylistItem::recomputeAudioOut(const PlaylistItem *next)
{
    const int s = next ? signedSplit(*next) : 0;
    audioOut = videoOut - int(qint64(s) * playSpeed() / 100);
}

bool PlaylistItem::updateTiming()
{
    recomputeAudioIn();
    audioEmpty = !clip || audioLength() == 0;
    return audioEmpty;
}

void PlaylistItem::applyNextSplit(const PlaylistItem *next)
{
    recomputeAudioOut(next);
    audioEmpty = !clip || audioLength() == 0;
}

void PlaylistItem::clearSplit(PlaylistItem *previous)
{
    videoSplitType = videoSplitOffset = 0;
    audioSplitType = audioSplitOffset = 0;
    chainSplitAmount = 0;
    updateTiming();
    if (previous && previous->clip)
        previous->applyNextSplit(this);
}

void PlaylistItem::setEffectiveSplit(int kind, int amount)
{
    if (kind == 0)
        amount = 0;
    audioSplitType = kind;
    audioSplitOffset = amount;
    chainSplitAmount = amount;
    recomputeAudioIn();
}

int PlaylistItem::frameRatio() const
{
    // A ratio from a peer below 1 divides as 1.
    return clip && clip->fileValue > 1 ? clip->fileValue : 1;
}

Playlist::Playlist(const ClipLoc &loc, const QString &server) : location(loc), serverId(server)
{
    auxItem.isAux = true;
    auxItem.isLocal = true;
}

Playlist::Playlist(const Playlist &other) : QObject(nullptr)
{
    auxItem.isAux = true;
    assign(other);
}

void PlaylistItem::setClipObject(const AppClipObj *object)
{
    if (!object)
        return;
    if (clip)
        *clip = *object;
    else
        clip = std::make_unique<AppClipObj>(*object);
    if (object->isNetworkCopy) {
        bool ok = false;
        const uint number = object->sourceServerId.toUInt(&ok, 16);
        clip->serverNumber = ok ? int(number) : 0;
        clip->clipIdText = object->sourceClipId;
    }
}

Playlist::~Playlist() = default;

void Playlist::assign(const Playlist &other)
{
    location = other.location;
    serverId = other.serverId;
    name = other.name;
    allEffectKind = other.allEffectKind;
    allVideoEffectDuration = other.allVideoEffectDuration;
    allAudioEffectDuration = other.allAudioEffectDuration;
    allSpeed = other.allSpeed;
    items = other.items;
    auxItem = other.auxItem;
    cueTimecode = other.cueTimecode;
    cursor = other.cursor;
    cursor.editMode = 0;
    cursor.trimMode = 0;
    resetPreRollCheck();
}

void Playlist::resetPreRollCheck()
{
    cursor.preRollCheckPos = 0;
    cursor.preRollCheckKey.clear();
    cursor.preRollCheckIn = -1;
}

bool Playlist::canUseEffects() const
{
    const XAVCServerController *link = XAVCServerController::current();
    if (!link)
        return false;
    const qvr::ServerSettings local = link->localSettings();
    if (local.flag18) {
        bool hfrData = false;
        for (const PlaylistItem &item : items)
            hfrData = hfrData || (item.clip && item.clip->codec == 8);
        if (!hfrData)
            return true;
    }
    const SettingData *settings = SettingData::current();
    return local.flag20 && settings && settings->m_bEffectByTwoPorts;
}

void Playlist::setAuxItem(const PlaylistItem &item, int as)
{
    if (&item == &auxItem || (!item.clip && !auxItem.clip))
        return;
    auxItem = item;
    auxItem.isAux = true;
    updateAvSync();
    emit sigPlaylistChanged(10, -1, as);
    if (!auxItem.clipNum.isValid() && items.isEmpty())
        clear(as);
}

void Playlist::updateAvSync()
{
    const bool auxValid = auxItem.clipNum.isValid();
    int sum = 0;
    int outOfSync = 0;
    for (PlaylistItem &item : items) {
        const bool candidate = auxValid && item.serverId == auxItem.serverId && item.clipId == auxItem.clipId &&
                               item.umid == auxItem.umid;
        // Exactly 100 %: the speed is a whole multiple of the ratio.
        const bool normalSpeed = item.playSpeed() == 100 * item.frameRatio();
        const bool inSync = candidate && normalSpeed && item.videoIn - auxItem.videoIn == sum;
        item.avSyncCandidate = candidate;
        item.avInSync = inSync;
        if (candidate && !inSync)
            ++outOfSync;
        sum += item.duration;
    }
    QMetaObject::invokeMethod(this, "sigAVSyncChanged", Qt::QueuedConnection, Q_ARG(bool, outOfSync > 0));
}

void Playlist::rebuildSplitChains()
{
    const int n = items.size();
    for (int j = 0; j < n; ++j) {
        PlaylistItem &q = items[j];
        const int m = q.audioSplitOffset;
        switch (q.audioSplitType) {
        case 5: {
            int t = m - q.duration;
            for (int k = j + 1; k < n; ++k) {
                PlaylistItem &item = items[k];
                if (t - item.duration <= 0) {
                    item.chainSplitAmount = m;
                    item.audioEmpty = t == item.duration;
                    break;
                }
                t -= item.duration;
            }
            break;
        }
        case 2:
            if (m == q.duration) {
                q.chainSplitAmount = m;
                q.audioEmpty = true;
            }
            break;
        case 3: {
            int t = m;
            for (int k = j - 1; k >= 0; --k) {
                PlaylistItem empty;
                PlaylistItem &before = k > 0 ? items[k - 1] : empty;
                before.recomputeAudioOut(&items[k]);
                t -= items[k].duration;
                if (before.duration >= t) {
                    items[k].chainSplitAmount = q.audioSplitOffset;
                    items[k].audioEmpty = t == before.duration;
                    break;
                }
            }
            break;
        }
        case 1:
            if (j > 0 && m == items[j - 1].duration) {
                items[j - 1].chainSplitAmount = m;
                items[j - 1].audioEmpty = true;
            }
            break;
        default:
            break;
        }
    }
}

int Playlist::totalDuration() const
{
    int total = 0;
    for (const PlaylistItem &item : items)
        total += item.duration;
    return total;
}

int Playlist::shortestItemTenths() const
{
    int best = -1;
    for (const PlaylistItem &item : items) {
        int ratio = item.clip ? item.clip->fileValue : 1;
        if (ratio < 1)
            ratio = 1;  // a ratio from a peer below 1 divides as 1
        const int tenths = (item.videoOut - item.videoIn + 1) / ratio * 10;
        if (best < 0 || tenths < best)
            best = tenths;
    }
    return best < 0 || best == 0 ? 100 : best;
}

bool Playlist::allItemsOnServer(const QString &server) const
{
    for (const PlaylistItem &item : items)
        if (!item.isLocal || (!server.isEmpty() && server != item.serverId))
            return false;
    return true;
}

bool Playlist::hasMissingItem() const
{
    for (const PlaylistItem &item : items)
        if (item.flag20)
            return true;
    return false;
}

bool Playlist::hasAuxClip() const { return auxItem.clipNum.isValid(); }

void Playlist::setName(const QString &newName)
{
    if (newName == name)
        return;
    name = newName;
    emit sigPlaylistChanged(9, -1, 0);
}

void Playlist::clear(int as)
{
    items.resize(0);  // keeps the capacity
    name.clear();
    emit sigPlaylistChanged(7, -1, as);
}

QString Playlist::totalDurationText() const
{
    int rate = 0;
    bool drop = false;
    if (!items.isEmpty() && items.first().clip) {
        rate = items.first().clip->frameRate;
        drop = items.first().clip->dropFrame;
    }
    return cmn::frames_text(rate, drop, totalDuration(), true);
}

void Playlist::notifyRefresh() { emit sigPlaylistChanged(11, 0, 0); }

qvr::VflObject Playlist::toVflObject() const
{
    qvr::VflObject out;
    if (location.isValid())
        out.location = location.toString();
    out.name = name;
    out.clips.reserve(items.size());
    for (const PlaylistItem &item : items)
        out.clips.append(item.wire());
    if (hasAuxClip())
        out.auxClip = auxItem.wire();
    return out;
}

namespace {

// Whole frames and sub-frame of an item's in point, in its clip's mode.
struct InPoint {
    int whole = 0;
    int part = 0;
};

InPoint inPointOf(const PlaylistItem &item, const cmn::timecode_format &fmt)
{
    const AppClipObj *clip = item.clip.get();
    const int start = clip ? packedTcToFrames(fmt, clip->startTc) : 0;
    const int s = clip ? clip->serverValue4 : 0;
    int r = clip ? clip->fileValue : 1;
    if (r < 1)
        r = 1;  // a ratio from a peer below 1 divides as 1
    const int frames = s + item.videoIn;
    int div = frames / r, mod = frames % r;
    if (mod < 0) {
        mod += r;
        --div;
    }
    return {wrapFrames(fmt, wrapFrames(fmt, start - s) + div), mod};
}

cmn::timecode_format formatOf(const PlaylistItem &item)
{
    const AppClipObj *clip = item.clip.get();
    return clip ? cmn::timecode_format_of_rate(clip->frameRate, clip->dropFrame)
                : cmn::timecode_format_of_rate(30, false);
}

int recomputedAudioIn(const PlaylistItem &item)
{
    const int s = (item.audioSplitType == 2 || item.audioSplitType == 5 || item.audioSplitType == 6)
                      ? -item.audioSplitOffset
                      : item.audioSplitOffset;
    const int speed = item.speed == 0 ? 100 : item.speed;
    return item.videoIn - int(qint64(s) * speed / 100);
}

int recomputedAudioOut(const PlaylistItem &item, const PlaylistItem &next)
{
    const int s = (next.audioSplitType == 2 || next.audioSplitType == 5 || next.audioSplitType == 6)
                      ? -next.audioSplitOffset
                      : next.audioSplitOffset;
    const int speed = item.speed == 0 ? 100 : item.speed;
    return item.videoOut - int(qint64(s) * speed / 100);
}

}  // namespace

bool playlistItemTcInLess(const PlaylistItem &a, const PlaylistItem &b)
{
    const cmn::timecode_format fmtA = formatOf(a);
    const InPoint ia = inPointOf(a, fmtA);
    const InPoint ib = inPointOf(b, formatOf(b));
    // Shifted by half a day so that the order runs from midnight on.
    const int halfDay = fmtA.mode ? fmtA.mode->frames_per_half_day() : 0;
    const int wa = normalizeTcFrames(fmtA, ia.whole - halfDay);
    const int wb = normalizeTcFrames(fmtA, ib.whole - halfDay);
    if (wa != wb)
        return wa < wb;
    return ia.part < ib.part;
}

void Playlist::sortByTcIn()
{
    for (int i = 1; i < items.size(); ++i) {
        PlaylistItem &item = items[i];
        item.audioSplitType = 0;
        item.audioSplitOffset = 0;
        item.videoSplitType = 0;
        item.videoSplitOffset = 0;
        item.chainSplitAmount = 0;
        item.audioIn = recomputedAudioIn(item);
        if (items[i - 1].clip)
            items[i - 1].audioOut = recomputedAudioOut(items[i - 1], item);
    }
    std::sort(items.begin(), items.end(), playlistItemTcInLess);
    emit sigPlaylistChanged(12, -1, 0);
}
