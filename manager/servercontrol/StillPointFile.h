#pragma once
// The still points of a playback port as the server takes them: one
// big-endian word per point, the frame in the low 28 bits and the direction
// in the top two (reverse only 0x80000000, forward only 0x40000000, both 0).

#include <QByteArray>
#include <QString>
#include <QVector>
#include <QtGlobal>

struct StillPoint {
    quint8 stopForward = 0;
    quint8 stopReverse = 0;
    qint32 frame = 0;
};

constexpr int kMaxStillPoints = 300;

// Points that stop in neither direction are left out; at most 300 words.
// written receives the number of words.
QByteArray stillPointWords(const QVector<StillPoint>& points, int* written);
// "port<n>-spdl.bin", in the server's VFL folder (ServerDataFiles.h).
QString stillPointFileName(int port);
