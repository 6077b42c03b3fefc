#include "RecordTrainInfo.h"

#include "ClipNum.h"
#include "Timecode.h"

#include <mutex>

namespace qvr {

RecordTrainInfo::RecordTrainInfo()
{
    while (keywords.size() < kKeywordSlots)
        keywords.append(QString(""));
}

RecordTrainInfo::~RecordTrainInfo() = default;

bool RecordTrainInfo::isComplete() const
{
    return frameRateCode != 0 && !fileName.isEmpty() && startTc != -1 && value5 != -1 && width != 0
        && height != 0;
}

QString RecordTrainInfo::serverIdText() const
{
    return qvr::serverIdText(serverSerial);
}

QString RecordTrainInfo::codecName() const
{
    switch (codec) {
    case 5:
        return QStringLiteral("XAVC");
    case 6:
        return QStringLiteral("DNxHD");
    case 7:
        return QStringLiteral("ProRes");
    case 8:
        return QStringLiteral("HFR-DATA");
    default:
        return QStringLiteral("Unknown Codec");
    }
}

QString RecordTrainInfo::resolutionName() const
{
    if (height == 720)
        return QStringLiteral("720P");
    if (height == 1080 && width == 1920)
        return QStringLiteral("HD");
    if (height == 1080 && width == 2048)
        return QStringLiteral("2K");
    if (height == 2160 && width == 3840)
        return QStringLiteral("QFHD");
    if (height == 2160 && width == 4096)
        return QStringLiteral("4K");
    return QStringLiteral("Unknown Resolution");
}

QString RecordTrainInfo::frameRateText() const
{
    if (frameRateCode == 0)
        return QStringLiteral("Unkown");
    const bool twice = scan == 0 || scan == 2;
    QString text;
    switch (baseRateCode) {
    case 23:
        text = QStringLiteral("23.98");
        break;
    case 24:
        text = QStringLiteral("24");
        break;
    case 25:
        text = twice ? QStringLiteral("50") : QStringLiteral("25");
        break;
    case 29:
        text = twice ? QStringLiteral("59.94") : QStringLiteral("29.97");
        break;
    default:
        text = twice ? QStringLiteral("60") : QStringLiteral("30");
        break;
    }
    text += scan == 0 ? QLatin1Char('i') : QLatin1Char('p');
    if (frameRatio > 1)
        text += QStringLiteral(" %1x").arg(frameRatio);
    return text;
}

QString RecordTrainInfo::formatText() const
{
    if (!isComplete())
        return QString();
    if (date.isEmpty() || time.isEmpty())
        return QStringLiteral("Unknown");
    return date.left(4) + QLatin1Char('/') + date.mid(4, 2) + QLatin1Char('/') + date.right(2)
        + QLatin1Char(' ') + time.left(2) + QLatin1Char(':') + time.mid(2, 2);
}

qint32 RecordTrainInfo::currentTc() const
{
    if (!isComplete())
        return -1;
    const cmn::timecode_format fmt = cmn::timecode_format_of_rate(qint32(frameRateCode), dropFrame);
    if (!fmt.mode)
        return -1;
    const qint64 day = fmt.mode->frames_per_day();
    qint64 n = qint64(currentRecordTrainLength(*this, false))
        + fmt.mode->bcd_to_frames(cmn::tc_bin_to_bcd(startTc));
    n = ((n % day) + day) % day;
    n = ((n - 1) % day + day) % day;
    return cmn::tc_bcd_to_bin(fmt.mode->frames_to_bcd(qint32(n)));
}

QString umidText(const QByteArray &umid)
{
    return QString::fromLatin1(umid.toHex());
}

QDataStream &operator<<(QDataStream &s, const RecordTrainInfo &r)
{
    s << r.fileName << r.inTc << r.outTc << r.startTc << r.value5 << r.value6 << r.value7 << r.length
      << r.inFrame << r.outFrame << r.value11 << r.value12 << r.width << r.height << r.value15
      << r.value16 << r.baseRateCode << r.frameRateCode << r.dropFrame << r.scan << r.codec << r.date
      << r.time << r.flag24 << r.value25 << r.value26 << r.value27 << r.fileId << r.parentFileId
      << r.umid << r.bytes31 << r.frameRatio << r.serverSerial << r.recording << r.bytes35
      << r.keywords << r.rating << r.color << r.archiveStatus << r.memo;
    return s;
}

QDataStream &operator>>(QDataStream &s, RecordTrainInfo &r)
{
    readField(s, r.fileName);
    readField(s, r.inTc);
    readField(s, r.outTc);
    readField(s, r.startTc);
    readField(s, r.value5);
    readField(s, r.value6);
    readField(s, r.value7);
    readField(s, r.length);
    readField(s, r.inFrame);
    readField(s, r.outFrame);
    readField(s, r.value11);
    readField(s, r.value12);
    readField(s, r.width);
    readField(s, r.height);
    readField(s, r.value15);
    readField(s, r.value16);
    readField(s, r.baseRateCode);
    readField(s, r.frameRateCode);
    readField(s, r.dropFrame);
    readField(s, r.scan);
    readField(s, r.codec);
    readField(s, r.date);
    readField(s, r.time);
    readField(s, r.flag24);
    readField(s, r.value25);
    readField(s, r.value26);
    readField(s, r.value27);
    readField(s, r.fileId);
    readField(s, r.parentFileId);
    readField(s, r.umid);
    readField(s, r.bytes31);
    readField(s, r.frameRatio);
    readField(s, r.serverSerial);
    readField(s, r.recording);
    readField(s, r.bytes35);
    readField(s, r.keywords);
    readField(s, r.rating);
    readField(s, r.color);
    readField(s, r.archiveStatus);
    readField(s, r.memo);
    return s;
}

QDataStream &operator>>(QDataStream &s, QVector<RecordTrainInfo> &v)
{
    return readVector(s, v);
}

} // namespace qvr

namespace {

std::mutex g_providerMutex;
RecordTrainLengthProvider g_provider;

} // namespace

void setRecordTrainLengthProvider(RecordTrainLengthProvider provider)
{
    std::lock_guard<std::mutex> lock(g_providerMutex);
    g_provider = std::move(provider);
}

int currentRecordTrainLength(const qvr::RecordTrainInfo &record, bool flag)
{
    RecordTrainLengthProvider provider;
    {
        std::lock_guard<std::mutex> lock(g_providerMutex);
        provider = g_provider;
    }
    const qint64 length = provider ? provider(record, flag) : qint64(record.length);
    if (length < 0)
        return 0;
    return int(qMin<qint64>(length, std::numeric_limits<int>::max()));
}
