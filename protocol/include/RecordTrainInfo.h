#pragma once
// qvr::RecordTrainInfo: one recording on a server (a record train or the file
// of a clip), as both applications exchange it.
//
// Wire form: the 40 fields in declaration order, no tag or length.
// Fields named by position are carried unchanged from reading to writing.
// value15 and value16 get no meaningful value from the constructor; it sets
// them to 0 so that a default record writes deterministic bytes. The five
// keyword slots of a new record are empty, non-null strings (count 0 on the
// wire); a received list keeps the number of entries that were sent.

#include "RecordStream.h"

#include <QByteArray>
#include <QDataStream>
#include <QMetaType>
#include <QString>
#include <QStringList>
#include <QVector>

#include <functional>

namespace qvr {

class RecordTrainInfo {
public:
    RecordTrainInfo();
    RecordTrainInfo(const RecordTrainInfo &) = default;
    RecordTrainInfo &operator=(const RecordTrainInfo &) = default;
    RecordTrainInfo(RecordTrainInfo &&) = default;
    RecordTrainInfo &operator=(RecordTrainInfo &&) = default;
    virtual ~RecordTrainInfo();

    // rate code set, file name set, startTc and value5 set, width and height
    // non-zero
    bool isComplete() const;

    // serverSerial as eight lower-case hex digits
    QString serverIdText() const;

    // "XAVC", "DNxHD", "ProRes", "HFR-DATA" or "Unknown Codec"
    QString codecName() const;
    // "720P", "HD", "2K", "QFHD", "4K" or "Unknown Resolution"
    QString resolutionName() const;
    // "59.94p", "50i", "59.94p 4x" ...; "Unkown" without a rate code
    QString frameRateText() const;
    // "2025/01/31 14:23"; "Unknown" without date or time; empty when the
    // record is incomplete
    QString formatText() const;
    // Same text as formatText().
    QString creationDateText() const { return formatText(); }
    // Binary timecode of the last recorded frame; -1 when incomplete.
    qint32 currentTc() const;

    QString fileName;          // 1
    qint32 inTc = -1;          // 2 binary timecode
    qint32 outTc = -1;         // 3
    qint32 startTc = -1;       // 4
    qint32 value5 = -1;        // 5
    qint32 value6 = -1;        // 6
    quint32 value7 = 0;        // 7
    quint32 length = 0;        // 8 frames
    quint32 inFrame = 0xFFFFFFFFu;  // 9
    quint32 outFrame = 0xFFFFFFFFu; // 10
    quint32 value11 = 0xFFFFFFFFu;  // 11
    quint32 value12 = 0;       // 12
    quint32 width = 0;         // 13
    quint32 height = 0;        // 14
    quint32 value15 = 0;       // 15
    quint32 value16 = 0;       // 16
    quint32 baseRateCode = 0;  // 17: 23, 24, 25, 29, other = 30
    quint32 frameRateCode = 0; // 18
    bool dropFrame = false;    // 19
    qint32 scan = 0;           // 20: 0 interlaced, 2 progressive x2, other progressive
    qint32 codec = 0;          // 21: 5 XAVC, 6 DNxHD, 7 ProRes, 8 HFR-DATA
    QString date;              // 22 YYYYMMDD
    QString time;              // 23 HHMM...
    bool flag24 = false;       // 24
    qint32 value25 = 0;        // 25
    qint32 value26 = 0;        // 26
    qint32 value27 = -1;       // 27
    quint16 fileId = 0xFFFF;   // 28
    quint16 parentFileId = 0xFFFF; // 29
    QByteArray umid;           // 30
    QByteArray bytes31;        // 31
    quint32 frameRatio = 1;    // 32
    quint32 serverSerial = 0xFFFFFFFFu; // 33
    bool recording = false;    // 34
    QByteArray bytes35;        // 35
    QStringList keywords;      // 36 five slots after construction
    qint32 rating = -1;        // 37
    qint32 color = 0;          // 38
    qint32 archiveStatus = 0;  // 39
    QString memo;              // 40

    static constexpr int kKeywordSlots = 5;
};

QDataStream &operator<<(QDataStream &s, const RecordTrainInfo &r);
QDataStream &operator>>(QDataStream &s, RecordTrainInfo &r);
QDataStream &operator>>(QDataStream &s, QVector<RecordTrainInfo> &v);

// Wire fields only, not the C++ object (lower bound used by the readers).
template <> struct WireSize<RecordTrainInfo> { static constexpr qint64 min = 147; };

// The hexadecimal text of a UMID (lower case, two digits a byte).
QString umidText(const QByteArray &umid);

} // namespace qvr

// Current length in frames of a record train (0 or more). The server link of
// the controller answers it through the provider below (set by the
// controller's main controller); without a provider the stored length is
// the answer.
typedef std::function<int(const qvr::RecordTrainInfo &, bool)> RecordTrainLengthProvider;
void setRecordTrainLengthProvider(RecordTrainLengthProvider provider);
int currentRecordTrainLength(const qvr::RecordTrainInfo &record, bool flag);

Q_DECLARE_METATYPE(qvr::RecordTrainInfo)
