#include "RecordReaders.h"

#include "FuzzCheck.h"
#include "ProtocolRecords.h"
#include "RecordTrain.h"

#include <QBuffer>

#include <type_traits>

using namespace qvr;

namespace {

// Records that carry date-times. Qt writes a date-time in time-zone form
// under the zone it resolved the id to ("UTC" comes back as an offset zone),
// so such a value may take one more round to settle; nothing else may.
template <class T> struct CarriesDateTime : std::false_type {};
template <> struct CarriesDateTime<QDateTime> : std::true_type {};
template <> struct CarriesDateTime<TranscodeTaskInfo> : std::true_type {};
template <> struct CarriesDateTime<QVector<TranscodeTaskInfo>> : std::true_type {};

template <class T>
bool readWriteRead(const QByteArray &bytes)
{
    QBuffer in;
    in.setData(bytes);
    in.open(QIODevice::ReadOnly);
    QDataStream s(&in);
    setupStream(s);
    T value{};
    readValue(s, value);
    if (s.status() != QDataStream::Ok)
        return false;
    const bool usedUp = in.atEnd();
    // What was read can be written, and reads back to what was written.
    const QByteArray once = toBytes(value);
    T again{};
    FUZZ_CHECK(fromBytes(once, again));
    const QByteArray twice = toBytes(again);
    if (twice != once) {
        FUZZ_CHECK(CarriesDateTime<T>::value);
        T third{};
        FUZZ_CHECK(fromBytes(twice, third));
        FUZZ_CHECK(toBytes(third) == twice);
    }
    return usedUp;
}

#define KUVO_READER(...) {#__VA_ARGS__, &readWriteRead<__VA_ARGS__>}

const kuvo_fuzz::RecordReader kReaders[] = {
    KUVO_READER(RecordTrainInfo),
    KUVO_READER(QVector<RecordTrainInfo>),
    KUVO_READER(ClipInfo),
    KUVO_READER(QVector<ClipInfo>),
    KUVO_READER(VflClip),
    KUVO_READER(QVector<VflClip>),
    KUVO_READER(SwapPoint),
    KUVO_READER(QVector<SwapPoint>),
    KUVO_READER(VflObject),
    KUVO_READER(QVector<VflObject>),
    KUVO_READER(PortState),
    KUVO_READER(PortStateMap),
    KUVO_READER(RecordingStateMap),
    KUVO_READER(ServerInfo),
    KUVO_READER(QVector<ServerInfo>),
    KUVO_READER(ResourceState),
    KUVO_READER(ResourceStateMap),
    KUVO_READER(ServerSettings),
    KUVO_READER(ServerPort),
    KUVO_READER(ServerPortNames),
    KUVO_READER(ServerClipId),
    KUVO_READER(TranscodeTaskInfo),
    KUVO_READER(QVector<TranscodeTaskInfo>),
    KUVO_READER(ScheduleClip),
    KUVO_READER(ScheduleInfo),
    KUVO_READER(QList<ScheduleInfo>),
    KUVO_READER(ArchiveParam),
    KUVO_READER(MakeClipParam),
    KUVO_READER(QList<MakeClipParam>),
    KUVO_READER(CutoutCtrlKeyFrame),
    KUVO_READER(CutoutCtrlKeyFrames),
    KUVO_READER(CutoutDataMap),
    KUVO_READER(MgwInfo),
    KUVO_READER(QVector<MgwInfo>),
    KUVO_READER(FourTextEntry),
    KUVO_READER(QList<FourTextEntry>),
    KUVO_READER(QDateTime),
    KUVO_READER(QDate),
    KUVO_READER(QMap<qint32, QString>),
    KUVO_READER(QStringList),
};

} // namespace

namespace kuvo_fuzz {

const RecordReader *recordReaders(std::size_t *count)
{
    *count = sizeof kReaders / sizeof kReaders[0];
    return kReaders;
}

} // namespace kuvo_fuzz
