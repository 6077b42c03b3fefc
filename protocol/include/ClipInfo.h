#pragma once
// qvr::ClipInfo: a clip, which is a record train with clip fields added.
// Wire form: the 40 record-train fields, then fields 41 to 47 in order.

#include "RecordTrainInfo.h"

#include <QMetaType>
#include <QVector>

namespace qvr {

// The field of a clip that an update request changes or a clip-changed push
// names.
enum ClipField : qint32 {
    ClipFieldName = 2,          // clipName (renames the clip on the server)
    ClipFieldInTc = 3,          // inTc
    ClipFieldOutTc = 4,         // outTc
    ClipFieldValue46 = 5,       // the setting in value46, for clipId
    ClipFieldKeyword1 = 6,      // keyword slot 0 ... 10: slot 4
    ClipFieldKeyword2 = 7,
    ClipFieldKeyword3 = 8,
    ClipFieldKeyword4 = 9,
    ClipFieldKeyword5 = 10,
    ClipFieldKeywords = 11,     // the whole keyword list
    ClipFieldRating = 12,
    ClipFieldColor = 13,
    ClipFieldArchiveStatus = 14,
    ClipFieldMemo = 15,
    ClipFieldStartTc = 16
};

class ClipInfo : public RecordTrainInfo {
public:
    ClipInfo();
    ClipInfo(const ClipInfo &) = default;
    ClipInfo &operator=(const ClipInfo &) = default;
    ClipInfo(ClipInfo &&) = default;
    ClipInfo &operator=(ClipInfo &&) = default;
    ~ClipInfo() override;

    QString clipId;              // 41
    QString clipName;            // 42
    bool flag43 = false;         // 43
    quint32 value44 = 0xFFFFFFFFu; // 44
    QString text45;              // 45
    qint32 value46 = 0;          // 46
    quint16 value47 = 0xFFFF;    // 47
};

QDataStream &operator<<(QDataStream &s, const ClipInfo &c);
QDataStream &operator>>(QDataStream &s, ClipInfo &c);
QDataStream &operator>>(QDataStream &s, QVector<ClipInfo> &v);

template <> struct WireSize<ClipInfo> { static constexpr qint64 min = 147 + 23; };

} // namespace qvr

Q_DECLARE_METATYPE(qvr::ClipInfo)
Q_DECLARE_METATYPE(qvr::ClipField)
