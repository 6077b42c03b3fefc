#pragma once
// Cut-out key frames in XML: the "keyframes" element shared by the cut-out
// data file and the playlists document, and the cut-out data document.

#include <QByteArray>
#include <QMap>
#include <QPair>
#include <QString>
#include <QVector>

#include "CutoutKeyFrame.h"

class QDomNode;
class QXmlStreamWriter;

// General notation with six significant digits (0.5, 1920, 1.23457e+06).
QString keyFrameNumber(float value);

void writeKeyFrames(QXmlStreamWriter& w, const QVector<CutoutKeyFrame>& keyFrames);
// Appends the key frames of a "keyframes" element; any other node adds nothing.
void readKeyFrames(const QDomNode& node, QVector<CutoutKeyFrame>& keyFrames);

// (clip id, UMID text) -> key frames, as read from a cut-out data document.
using CutoutFileEntries = QMap<QPair<QString, QString>, QVector<CutoutKeyFrame>>;

// The document: clips maps clip id -> UMID text of the clips to write (those
// in use); table gives their key frames.
QByteArray cutoutDocument(const QString& serverId, int clipCount, const QMap<QString, QString>& clips,
                          const QMap<QString, QVector<CutoutKeyFrame>>& table);
bool parseCutoutXml(const QByteArray& bytes, QString* serverId, CutoutFileEntries* entries);
