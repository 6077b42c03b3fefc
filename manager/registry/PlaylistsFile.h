#pragma once
// The per-server playlists document, its metadata block, and the safe
// replacement of a data file on disk.

#include <QByteArray>
#include <QMap>
#include <QPair>
#include <QString>
#include <QVector>

#include <functional>

#include "CutoutKeyFrame.h"

#include "ServerRecords.h"

class QDomDocument;
class QDomElement;
class QXmlStreamWriter;

// File types of the metadata block.
enum DataFileType { DataFilePlaylist = 1, DataFileCutout = 2, DataFileClip = 3 };

void writeMetadataElement(QXmlStreamWriter& w, const QString& serverId, int fileType,
                          const QMap<QString, QString>& extra);
bool readMetadataElement(const QDomElement& element, QString* serverId, int* fileType,
                         QMap<QString, QString>* extra);

// Cap of a clips, playlists or cut-out document, on disk or retrieved.
constexpr qint64 kMaxDataFileBytes = 32 * 1024 * 1024;

// Parses one of the data documents (through the bounded XML reader) and
// checks its "qvr" root and the file type of its metadata. serverId receives
// the document's server id whenever the metadata could be read, also when
// the type is another. Refused: larger than kMaxDataFileBytes or nested
// deeper than any data document.
enum class DataDocumentCheck { Ok, Refused, WrongRoot, WrongMetadata };
DataDocumentCheck openDataDocument(const QByteArray& bytes, int fileType, QDomDocument* doc,
                                   QString* serverId);

// Playlists document of one server (playlist id -> playlist).
QByteArray playlistsToXml(const QString& serverId, const QMap<QString, qvr::VflObject>& table);
// Same, with the key frames of each referenced clip (server id, clip id)
// written inside its entry of the clips section.
using KeyFramesLookup = std::function<QVector<CutoutKeyFrame>(const QString&, const QString&)>;
QByteArray playlistsToXml(const QString& serverId, const QMap<QString, qvr::VflObject>& table,
                          const KeyFramesLookup& keyFrames);
bool parsePlaylistsXml(const QByteArray& bytes, QString* serverId,
                       QMap<QString, qvr::VflObject>* table);
// Same, also collecting the key frames of the clips section by (server id,
// clip id) (archive import).
using PlaylistKeyFrames = QMap<QPair<QString, QString>, QVector<CutoutKeyFrame>>;
bool parsePlaylistsXml(const QByteArray& bytes, QString* serverId, QMap<QString, qvr::VflObject>* table,
                       PlaylistKeyFrames* keyFrames);

// One log line for a data file that is kept aside instead of loaded.
void logDataFileRefused(const QString& path, const char* why);

// Writes bytes through a temporary file in the same folder renamed over the
// old file. When *keepOld is set (the old file failed to load), the old file
// is first moved aside to "<path>.bad" and *keepOld cleared.
bool writeFileReplacing(const QString& path, const QByteArray& bytes, bool* keepOld);
