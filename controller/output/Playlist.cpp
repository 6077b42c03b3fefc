#include "Playlist.h"

#include "AppClipObj.h"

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
