#pragma once
// qvr::MgwInfo: one media gateway known to the manager.
// Wire form: text1, text2, text3, drives (count, then per drive its two
// texts).

#include "RecordStream.h"

#include <QDataStream>
#include <QList>
#include <QMetaType>
#include <QPair>
#include <QString>
#include <QVector>

namespace qvr {

typedef QPair<QString, QString> MgwDrive;

struct MgwInfo {
    QString text1;
    QString text2;
    QString text3;
    QList<MgwDrive> drives;
};

bool operator==(const MgwInfo &a, const MgwInfo &b);
inline bool operator!=(const MgwInfo &a, const MgwInfo &b) { return !(a == b); }
QDataStream &operator<<(QDataStream &s, const MgwInfo &m);
QDataStream &operator>>(QDataStream &s, MgwInfo &m);
QDataStream &operator>>(QDataStream &s, QVector<MgwInfo> &v);

template <> struct WireSize<MgwInfo> { static constexpr qint64 min = 4 * 4; };

// One entry of the four-text entry list a manager push carries.
struct FourTextEntry {
    QString text1;
    QString text2;
    QString text3;
    QString text4;
};

bool operator==(const FourTextEntry &a, const FourTextEntry &b);
QDataStream &operator<<(QDataStream &s, const FourTextEntry &e);
QDataStream &operator>>(QDataStream &s, FourTextEntry &e);
QDataStream &operator>>(QDataStream &s, QList<FourTextEntry> &v);

template <> struct WireSize<FourTextEntry> { static constexpr qint64 min = 4 * 4; };

} // namespace qvr

Q_DECLARE_METATYPE(qvr::MgwInfo)
Q_DECLARE_METATYPE(qvr::FourTextEntry)
