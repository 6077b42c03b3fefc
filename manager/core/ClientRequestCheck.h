#pragma once
// Checks of what a controller sends before it reaches a server, a file name
// or a clip: the form of server ids and clip ids, and the server's write
// right and protected clip pages.

#include <QString>
#include <QStringList>

#include "IdText.h"   // the id forms: isValidServerId, isValidClipId, ...

// Whether clients may delete, move or change these clips of the server: the
// server's settings entry must grant read-write, and no clip may lie on a
// protected clip page (the page is the clip id's first digit). An empty
// list checks the right and asks that the server has no protected page at
// all (the whole table is concerned). On refusal *reason says why.
bool clipsMayChange(const QString &serverId, const QStringList &clipIds, QString *reason);
