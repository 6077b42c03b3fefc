#pragma once
// Clip search filters of the clip and record-train queries (commands 6 and
// 7). Each filter is built from one criterion text; an empty text switches
// it off and a filter that is off matches every record.

#include <QDate>
#include <QMap>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <vector>

#include "ClipInfo.h"
#include "RecordTrainInfo.h"

// Keys of the criteria map.
enum FileFilterKey : qint32 {
    FilterKeyName = 0,
    FilterKeyKeywords = 1,
    FilterKeyRating = 2,
    FilterKeyColor = 3,
    FilterKeyDate = 4,
    FilterKeyTimecode = 5,
    FilterKeyMemo = 6,
    FilterKeyArchiveStatus = 7,
    FilterKeyClipNumber = 8,
};

class FileFilter {
public:
    explicit FileFilter(const QString &criterion);
    virtual ~FileFilter();
    // Base: true exactly when the filter is off.
    virtual bool match(const qvr::RecordTrainInfo &record) const;

    bool isOn() const { return !text.isEmpty(); }

    QString text;
};

class FileNameFilter : public FileFilter {
public:
    explicit FileNameFilter(const QString &criterion);
    bool match(const qvr::RecordTrainInfo &record) const override;
    QString name;
};

class FileKeywordFilter : public FileFilter {
public:
    explicit FileKeywordFilter(const QString &criterion);
    bool match(const qvr::RecordTrainInfo &record) const override;
    QStringList keywords;
};

class FileRatingFilter : public FileFilter {
public:
    explicit FileRatingFilter(const QString &criterion);
    bool match(const qvr::RecordTrainInfo &record) const override;
    qint32 minRating = 0;
};

class FileColorFilter : public FileFilter {
public:
    explicit FileColorFilter(const QString &criterion);
    bool match(const qvr::RecordTrainInfo &record) const override;
    qint32 colorMask = 0;
};

class FileDateFilter : public FileFilter {
public:
    explicit FileDateFilter(const QString &criterion);
    bool match(const qvr::RecordTrainInfo &record) const override;
    QDate from;
    QDate to;
};

// Current length in frames of a recording that is still growing, found by
// the holding server's id and the file name; -1 when not known. The search
// resolves it from a snapshot taken before any clip lock is held.
using RecordingLengthLookup = std::function<qint64(const QString &serverId, const QString &fileName)>;

class FileTCFilter : public FileFilter {
public:
    explicit FileTCFilter(const QString &criterion);
    bool match(const qvr::RecordTrainInfo &record) const override;
    qint32 timecode = 0;  // packed binary HH:MM:SS:FF
    RecordingLengthLookup recordingLength;
};

class FileMemoFilter : public FileFilter {
public:
    explicit FileMemoFilter(const QString &criterion);
    bool match(const qvr::RecordTrainInfo &record) const override;
    QString memo;
};

class FileArchiveStatusFilter : public FileFilter {
public:
    explicit FileArchiveStatusFilter(const QString &criterion);
    bool match(const qvr::RecordTrainInfo &record) const override;
    qint32 status = 0;
};

class FileClipNumberFilter : public FileFilter {
public:
    explicit FileClipNumberFilter(const QString &criterion);
    bool match(const qvr::RecordTrainInfo &record) const override;
    QString clipNumber;
};

// The nine clip filters of one search, in the order they are tested.
class ClipFilterSet {
public:
    explicit ClipFilterSet(const QMap<qint32, QString> &criteria,
                           RecordingLengthLookup recordingLength = RecordingLengthLookup());
    bool match(const qvr::ClipInfo &clip) const;
    bool timecodeOn() const { return m_timecode && m_timecode->isOn(); }

private:
    std::vector<std::unique_ptr<FileFilter>> m_filters;
    FileTCFilter *m_timecode = nullptr;
};

// The two record-train filters (timecode, then date).
class RecordTrainFilterSet {
public:
    explicit RecordTrainFilterSet(const QMap<qint32, QString> &criteria,
                                  RecordingLengthLookup recordingLength = RecordingLengthLookup());
    bool match(const qvr::RecordTrainInfo &record) const;

private:
    FileTCFilter m_timecode;
    FileDateFilter m_date;
};

// Whether the timecode criterion is on (lets a search skip the port-state
// snapshot it only needs for that filter).
bool criteriaUseTimecode(const QMap<qint32, QString> &criteria);
