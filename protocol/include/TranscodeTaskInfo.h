#pragma once
// TranscodeTaskInfo: one transcode task of the manager.
// progress gets no meaningful value from the constructor; it is set to 0 so
// that a default record writes deterministic bytes.
// Wire form: fields in declaration order.

#include "RecordStream.h"

#include <QDataStream>
#include <QDateTime>
#include <QMetaType>
#include <QString>
#include <QVector>

class TranscodeTaskInfo {
public:
    // The manager's task states; only the text travels.
    enum State { Queued = 0, Starting, Started, Processing, Completed, Canceled, Failed };
    // "Queued", "Starting", "Started", "Processing", "Completed", "Canceled",
    // "Failed"; empty for an unknown state.
    static QString stateText(int state);
    // Reverse of stateText; -1 for an unknown text.
    static int stateOfText(const QString &text);

    QString serverId;      // 1
    QString clipId;        // 2
    QString client;        // 3
    QString statusText;    // 4
    QString transcodeFile; // 5
    qint32 progress = 0;   // 6
    QDateTime time1;       // 7 queued, then started
    QDateTime time2;       // 8
    QDateTime time3;       // 9 ended
    QString tcText;        // 10
};

bool operator==(const TranscodeTaskInfo &a, const TranscodeTaskInfo &b);
inline bool operator!=(const TranscodeTaskInfo &a, const TranscodeTaskInfo &b) { return !(a == b); }
QDataStream &operator<<(QDataStream &s, const TranscodeTaskInfo &t);
QDataStream &operator>>(QDataStream &s, TranscodeTaskInfo &t);
QDataStream &operator>>(QDataStream &s, QVector<TranscodeTaskInfo> &v);

namespace qvr {
template <> struct WireSize<TranscodeTaskInfo> { static constexpr qint64 min = 5 * 4 + 4 + 3 * 13 + 4; };
} // namespace qvr

Q_DECLARE_METATYPE(TranscodeTaskInfo)
