#pragma once
// The per-server playlists document, its metadata block, and the safe
// replacement of a data file on disk.

#include <QByteArray>
#include <QMap>
#include <QString>

#include "ServerRecords.h"

class QDomElement;
class QXmlStreamWriter;

// File types of the metadata block.
enum DataFileType { DataFilePlaylist = 1, DataFileCutout = 2, DataFileClip = 3 };

void writeMetadataElement(QXmlStreamWriter& w, const QString& serverId, int fileType,
                          const QMap<QString, QString>& extra);
bool readMetadataElement(const QDomElement& element, QString* serverId, int* fileType,
                         QMap<QString, QString>* extra);

// Playlists document of one server (playlist id -> playlist).
QByteArray playlistsToXml(const QString& serverId, const QMap<QString, qvr::VflObject>& table);
bool parsePlaylistsXml(const QByteArray& bytes, QString* serverId,
                       QMap<QString, qvr::VflObject>* table);

// Writes bytes through a temporary file in the same folder renamed over the
// old file. When *keepOld is set (the old file failed to load), the old file
// is first moved aside to "<path>.bad" and *keepOld cleared.
bool writeFileReplacing(const QString& path, const QByteArray& bytes, bool* keepOld);
