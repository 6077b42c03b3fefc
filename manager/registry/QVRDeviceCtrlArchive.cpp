// Playlists and cut-out data handed to and taken back from a media
// gateway's archive: export of one playlist or one clip's key frames, and
// the merge of retrieved documents, whose clips may have new ids here.

#include "QVRDeviceCtrl.h"

#include <QDebug>

#include "CutoutDataFile.h"
#include "IdText.h"
#include "PlaylistsFile.h"

namespace {

// "PL11".."PL19", "PL10", "PL21".."PL20", ... "PL00": one hundred names.
QStringList playlistSlotNames()
{
    QStringList names;
    for (int i = 1; i <= 10; ++i)
        for (int j = 1; j <= 10; ++j)
            names.append(QStringLiteral("PL%1%2").arg(i % 10).arg(j % 10));
    return names;
}

}  // namespace

QString QVRDeviceCtrl::exportPlaylist(const QString& playlistId)
{
    QMap<QString, qvr::VflObject> table;
    {
        QMutexLocker lock(&m_playlistMutex);
        table.insert(playlistId, m_playlists.value(playlistId));
    }
    return QString::fromUtf8(playlistsToXml(serverId(), table, true));
}

QString QVRDeviceCtrl::exportCutoutData(const QString& clipId)
{
    QMap<QString, QVector<CutoutKeyFrame>> table;
    {
        QMutexLocker lock(&m_cutoutMutex);
        table.insert(clipId, m_cutouts.value(clipId));
    }
    const QString own = serverId();
    QMutexLocker lock(&m_clipMutex);
    return QString::fromUtf8(cutoutsToXml(own, table));
}

void QVRDeviceCtrl::importPlaylists(const QString& document, const QMap<ServerClipId, QString>& clipIds)
{
    QString fileServerId;
    QMap<QString, qvr::VflObject> parsed;
    PlaylistKeyFrames keyFrames;
    if (!parsePlaylistsXml(document.toUtf8(), &fileServerId, &parsed, &keyFrames) || parsed.isEmpty())
        return;
    const QString own = serverId();
    // (archived server id, archived clip id) -> the clip's id here, for the
    // key frames that came with the playlist.
    QMap<QPair<QString, QString>, QString> taken;

    // Points an archived clip at this server's clip; an empty clip when
    // this server has no such clip.
    auto repoint = [&](qvr::VflClip clip) {
        const QPair<QString, QString> archived(clip.serverId, clip.clipId);
        clip.serverId = own;
        clip.linkServerId.clear();
        clip.linkClipId.clear();
        clip.clipId = clipIds.value(ServerClipId(archived.first, archived.second), clip.clipId);
        QMutexLocker lock(&m_clipMutex);
        const qvr::ClipInfo* entry = clipInfo(clip.clipId);
        if (!entry || entry->fileName.isEmpty())
            return qvr::VflClip();
        clip.umid = qvr::umidText(entry->umid);
        taken.insert(archived, clip.clipId);
        return clip;
    };

    const QStringList slotNames = playlistSlotNames();
    for (auto it = parsed.constBegin(); it != parsed.constEnd(); ++it) {
        const qvr::VflObject& in = it.value();
        qvr::VflObject out;
        out.name = in.name;
        out.location = in.location;
        out.keywords = in.keywords;
        out.rating = in.rating;
        out.colors = in.colors;
        out.value8 = 9;
        out.value9 = 9;
        out.clips.clear();
        for (const qvr::VflClip& c : in.clips) {
            const qvr::VflClip here = repoint(c);
            if (!here.umid.isEmpty())
                out.clips.append(here);
        }
        const qvr::VflClip aux = repoint(in.auxClip);
        if (!aux.umid.isEmpty())
            out.auxClip = aux;

        bool stored = false;
        {
            QMutexLocker lock(&m_playlistMutex);
            const bool none = m_playlists.isEmpty();
            for (const QString& name : slotNames) {
                if (m_playlists.contains(name))
                    continue;
                if (none && (name == QLatin1String("PL11") || name == QLatin1String("PL21") ||
                             name == QLatin1String("PL31")))
                    continue;
                out.location = name;
                m_playlists.insert(name, out);
                stored = true;
                break;
            }
        }
        if (stored)
            pushPlaylistChanged(out, 1);
        else
            qDebug().noquote() << "Unable to find empty slot for: " + it.key();
    }

    for (auto it = taken.constBegin(); it != taken.constEnd(); ++it) {
        const auto kf = keyFrames.constFind(it.key());
        if (kf == keyFrames.constEnd())
            continue;
        if (setCutoutData(it.value(), kf.value()))
            pushCutoutDataChanged(it.value(), kf.value());
    }
}

void QVRDeviceCtrl::importCutoutData(const QString& document, const QMap<QString, QString>& clipIds)
{
    QString fileServerId;
    CutoutFileEntries entries;
    if (!parseCutoutXml(document.toUtf8(), &fileServerId, &entries) || entries.isEmpty())
        return;
    for (auto it = entries.constBegin(); it != entries.constEnd(); ++it) {
        const QString& archived = it.key().first;
        QString target;
        if (clipIds.contains(archived))
            target = clipIds.value(archived);
        else if (isValidClipId(archived))
            target = archived;
        else
            continue;
        if (setCutoutData(target, it.value()))
            pushCutoutDataChanged(target, it.value());
    }
}
