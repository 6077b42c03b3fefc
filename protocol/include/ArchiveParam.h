#pragma once
// ArchiveParam: the target of an archive to a media gateway.
// Wire form: mgwId, text2, text3, driveId, text5, folderId, fileNames.

#include "RecordStream.h"

#include <QDataStream>
#include <QMetaType>
#include <QString>
#include <QStringList>

class ArchiveParam {
public:
    QString mgwId;
    QString text2;
    QString text3;
    QString driveId;
    QString text5;
    QString folderId;
    QStringList fileNames;
};

bool operator==(const ArchiveParam &a, const ArchiveParam &b);
inline bool operator!=(const ArchiveParam &a, const ArchiveParam &b) { return !(a == b); }
QDataStream &operator<<(QDataStream &s, const ArchiveParam &p);
QDataStream &operator>>(QDataStream &s, ArchiveParam &p);

namespace qvr {
template <> struct WireSize<ArchiveParam> { static constexpr qint64 min = 7 * 4; };
} // namespace qvr

Q_DECLARE_METATYPE(ArchiveParam)
