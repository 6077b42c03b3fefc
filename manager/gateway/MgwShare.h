#pragma once
// The gateway host's share "MG_PLCD" as the manager uses it: where its
// folders lie under the local share root, the numbering of archived files,
// and the reading of the id lists that come back with retrieved documents.

#include <QMap>
#include <QPair>
#include <QString>
#include <QStringList>

// Caps on what is read back from the share: documents are playlists and
// cut-out tables, a few hundred kilobytes at most.
constexpr int kMgwMaxShareFileBytes = 4 * 1024 * 1024;

// "\\<address>\MG_PLCD\<direction>\qvrm\<name>" as a local path:
// "<shareRoot>/<address>/MG_PLCD/<direction>/qvrm/<name>". Empty when the
// name could leave the folder (a separator, "." or "..", empty).
QString mgwSharePath(const QString &shareRoot, const QString &address, const QString &direction,
                     const QString &fileName);
// The folder of one direction ("archive" or "retrieve"), ending in "/".
QString mgwShareFolder(const QString &shareRoot, const QString &address, const QString &direction);
// A file name that stays inside its share folder.
bool isSafeShareName(const QString &name);

// The path of an archived document as the gateway host sees it.
QString mgwGatewayDocumentPath(const QString &xmlName);

// The next free "<prefix><number>.<extension>" given the file names of the
// archive folder: one more than the highest number of the names matching
// "<prefix>*.txt" (case-insensitive), at least three digits.
QString nextShareName(const QStringList &folderFiles, const QString &prefix, const QString &extension);

// A retrieved playlist's id list: (server id, clip id) -> new clip id, and
// the server id of the list (that of the first record taken). Records whose
// ids do not have the id forms are skipped.
QMap<QPair<QString, QString>, QString> parsePlaylistIdList(const QString &text, QString *serverId);

// A retrieved cut-out id list: key -> clip id (may be empty), and the
// server id of the list.
QMap<QString, QString> parseCutoutIdList(const QString &text, QString *serverId);
