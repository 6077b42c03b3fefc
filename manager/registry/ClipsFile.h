#pragma once
// The per-server clips file: the manager's metadata record of each clip
// (level, keywords, rating, colour, archive status, memo, link target).

#include <QByteArray>
#include <QMap>
#include <QString>
#include <QVector>

#include "QVRDeviceCtrl.h"

// Copies the descriptive metadata of a record into a clip record.
void applyClipMetadata(qvr::ClipInfo& clip, const ClipMetaRecord& meta);

QByteArray clipsToXml(const QString& serverId, const QMap<QString, ClipMetaRecord>& records);

// One "clip" element as read: its id and record, in document order.
struct ClipsFileEntry {
    QString clipId;
    ClipMetaRecord record;
};
enum class ClipsFileError { None, Refused, WrongRoot, WrongMetadata };
// Parses a clips document of server serverId.
ClipsFileError parseClipsXml(const QByteArray& bytes, const QString& serverId, QVector<ClipsFileEntry>* out);
