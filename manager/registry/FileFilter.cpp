#include "FileFilter.h"

#include "Timecode.h"

namespace {

// Base 10; a text that is not a number gives 0 (the filter stays on).
qint32 numberOf(const QString &text)
{
    bool ok = false;
    const qint32 v = text.toInt(&ok, 10);
    return ok ? v : 0;
}

QString hex8(quint32 v) { return QStringLiteral("%1").arg(v, 8, 16, QLatin1Char('0')); }

}  // namespace

FileFilter::FileFilter(const QString &criterion) : text(criterion) {}
FileFilter::~FileFilter() = default;

bool FileFilter::match(const qvr::RecordTrainInfo &) const { return text.isEmpty(); }

// ---------------------------------------------------------------------------

FileNameFilter::FileNameFilter(const QString &criterion) : FileFilter(criterion), name(criterion) {}

bool FileNameFilter::match(const qvr::RecordTrainInfo &record) const
{
    if (!isOn())
        return true;
    const auto *clip = dynamic_cast<const qvr::ClipInfo *>(&record);
    if (!clip)
        return true;
    return clip->clipName.contains(name, Qt::CaseSensitive);
}

FileKeywordFilter::FileKeywordFilter(const QString &criterion) : FileFilter(criterion)
{
    keywords = criterion.split(QChar(13), Qt::KeepEmptyParts);
    bool allEmpty = true;
    for (const QString &k : keywords)
        allEmpty = allEmpty && k.isEmpty();
    if (allEmpty)
        keywords.clear();
}

bool FileKeywordFilter::match(const qvr::RecordTrainInfo &record) const
{
    if (!isOn())
        return true;
    for (const QString &k : keywords) {
        if (k.isEmpty())
            continue;
        if (!record.keywords.contains(k, Qt::CaseSensitive))
            return false;
    }
    return true;
}

FileRatingFilter::FileRatingFilter(const QString &criterion) : FileFilter(criterion), minRating(numberOf(criterion)) {}

bool FileRatingFilter::match(const qvr::RecordTrainInfo &record) const
{
    return !isOn() || record.rating >= minRating;
}

FileColorFilter::FileColorFilter(const QString &criterion) : FileFilter(criterion), colorMask(numberOf(criterion)) {}

bool FileColorFilter::match(const qvr::RecordTrainInfo &record) const
{
    return !isOn() || (colorMask & record.color) == colorMask;
}

FileDateFilter::FileDateFilter(const QString &criterion) : FileFilter(criterion)
{
    const QStringList parts = criterion.split(QLatin1Char('/'), Qt::KeepEmptyParts);
    if (parts.size() > 0)
        from = QDate::fromString(parts[0], Qt::ISODate);
    if (parts.size() > 1)
        to = QDate::fromString(parts[1], Qt::ISODate);
}

bool FileDateFilter::match(const qvr::RecordTrainInfo &record) const
{
    if (!isOn())
        return true;
    const QDate date = QDate::fromString(record.date, QStringLiteral("yyyyMMdd"));
    // A date that cannot be read counts as earlier than every valid date.
    if (from.isValid() && (!date.isValid() || date < from))
        return false;
    if (to.isValid() && date.isValid() && date > to)
        return false;
    return true;
}

FileTCFilter::FileTCFilter(const QString &criterion) : FileFilter(criterion), timecode(numberOf(criterion)) {}

bool FileTCFilter::match(const qvr::RecordTrainInfo &record) const
{
    if (!isOn())
        return true;
    const cmn::timecode_format fmt = cmn::timecode_format_of_rate(qint32(record.frameRateCode), record.dropFrame);
    if (!fmt.mode)
        return false;  // no timecode format: no frame positions to compare
    const qint64 day = fmt.mode->frames_per_day();
    if (day <= 0)
        return false;
    auto wrap = [day](qint64 v) { return ((v % day) + day) % day; };
    const quint32 m = record.frameRatio == 0 ? 1u : record.frameRatio;

    // The record's offset from the start of its recording (value11) and the
    // recording's start (its own start less that offset).
    const quint32 offset = record.value11 == 0xFFFFFFFFu ? 0u : record.value11;
    const quint32 secondOffset = 0;  // the record carries none
    const qint64 t = fmt.mode->bcd_to_frames(cmn::tc_bin_to_bcd(timecode));
    const qint64 ownStart = fmt.mode->bcd_to_frames(cmn::tc_bin_to_bcd(record.startTc));
    const qint64 s = wrap(ownStart - qint64(offset / m));

    const qint64 first = wrap(s + qint64(offset / m));
    const qint64 lower = wrap(s + qint64((offset + secondOffset) / m));

    qint64 length = record.length;
    if (record.recording && recordingLength) {
        const qint64 current = recordingLength(hex8(record.serverSerial), record.fileName);
        if (current >= 0)
            length = current;
    }
    const quint32 lastOffset = quint32(length) - 1u;  // unsigned, as the server counts
    const qint64 upper = wrap(first + qint64(lastOffset / m));

    const qint64 pos = wrap(t - s);
    return wrap(lower - s) <= pos && pos <= wrap(upper - s);
}

FileMemoFilter::FileMemoFilter(const QString &criterion) : FileFilter(criterion), memo(criterion) {}

bool FileMemoFilter::match(const qvr::RecordTrainInfo &record) const
{
    return !isOn() || record.memo.contains(memo, Qt::CaseSensitive);
}

FileArchiveStatusFilter::FileArchiveStatusFilter(const QString &criterion)
    : FileFilter(criterion), status(numberOf(criterion))
{
}

bool FileArchiveStatusFilter::match(const qvr::RecordTrainInfo &record) const
{
    if (!isOn())
        return true;
    const qint32 s = record.archiveStatus;
    return s == status || (status == 2 && s == 1) || (status == 0 && s == 4);
}

FileClipNumberFilter::FileClipNumberFilter(const QString &criterion) : FileFilter(criterion), clipNumber(criterion) {}

bool FileClipNumberFilter::match(const qvr::RecordTrainInfo &record) const
{
    if (!isOn())
        return true;
    const auto *clip = dynamic_cast<const qvr::ClipInfo *>(&record);
    if (!clip)
        return true;
    return clip->clipId.left(3) == clipNumber;
}

// ---------------------------------------------------------------------------

ClipFilterSet::ClipFilterSet(const QMap<qint32, QString> &criteria, RecordingLengthLookup recordingLength)
{
    auto tc = std::make_unique<FileTCFilter>(criteria.value(FilterKeyTimecode));
    tc->recordingLength = std::move(recordingLength);
    m_timecode = tc.get();
    // Test order: name, keywords, clip number, rating, colour, timecode,
    // date, memo, archive status.
    m_filters.push_back(std::make_unique<FileNameFilter>(criteria.value(FilterKeyName)));
    m_filters.push_back(std::make_unique<FileKeywordFilter>(criteria.value(FilterKeyKeywords)));
    m_filters.push_back(std::make_unique<FileClipNumberFilter>(criteria.value(FilterKeyClipNumber)));
    m_filters.push_back(std::make_unique<FileRatingFilter>(criteria.value(FilterKeyRating)));
    m_filters.push_back(std::make_unique<FileColorFilter>(criteria.value(FilterKeyColor)));
    m_filters.push_back(std::move(tc));
    m_filters.push_back(std::make_unique<FileDateFilter>(criteria.value(FilterKeyDate)));
    m_filters.push_back(std::make_unique<FileMemoFilter>(criteria.value(FilterKeyMemo)));
    m_filters.push_back(std::make_unique<FileArchiveStatusFilter>(criteria.value(FilterKeyArchiveStatus)));
}

bool ClipFilterSet::match(const qvr::ClipInfo &clip) const
{
    for (const auto &f : m_filters)
        if (!f->match(clip))
            return false;
    return true;
}

RecordTrainFilterSet::RecordTrainFilterSet(const QMap<qint32, QString> &criteria,
                                           RecordingLengthLookup recordingLength)
    : m_timecode(criteria.value(FilterKeyTimecode)), m_date(criteria.value(FilterKeyDate))
{
    m_timecode.recordingLength = std::move(recordingLength);
}

bool RecordTrainFilterSet::match(const qvr::RecordTrainInfo &record) const
{
    return m_timecode.match(record) && m_date.match(record);
}

bool criteriaUseTimecode(const QMap<qint32, QString> &criteria)
{
    return !criteria.value(FilterKeyTimecode).isEmpty();
}
