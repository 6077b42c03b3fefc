#pragma once
// The manager's per-server data folders under the program-data folder, and
// the write through a temporary file that every data file of them takes.

#include <QByteArray>
#include <QString>

// ...\Kuvo\QVRM\VFL\<server id>: edit lists and still points.
QString vflFolder(const QString& serverIdText);
// ...\Kuvo\QVRM\CutOutList\<server id>: cut-out lists and the real-time table.
QString cutOutListFolder(const QString& serverIdText);
// A playlist's edit-list file name: its name, "PL" when it has none.
QString vflFileName(const QString& playlistName);
// Writes a file of the folder through a temporary file; the folder is made
// when missing. False for a name that is not plain (isPlainNameText) or when the file could
// not be written (the old file stays).
bool writeServerDataFile(const QString& folder, const QString& fileName, const QByteArray& bytes);
